/*
 * Holds one process-wide RunState, created on first use; resetting replaces it wholesale.
 */
#include "modules/runstate.h"

namespace vm {

namespace {
RunState& storage() {
  static RunState state;
  return state;
}
}  // namespace

RunState& runState() { return storage(); }

void resetRunState() { storage() = RunState(); }

}  // namespace vm
