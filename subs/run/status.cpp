/*
 * Applies the status convention: failed traces only an error status, while fail writes the message
 * into the status and traces, and failInternal also reports an internal error in between.
 */
#include "subs/run/status.h"

#include "subs/run/errors.h"

namespace vm {

bool failed(std::string_view status, std::string_view name) {
  if (!isError(status)) return false;
  PERET(name);
  return true;
}

void fail(Text status, std::string_view message, std::string_view name) {
  fill(status, message);
  PERETM(name, status);
}

void failInternal(Text status, std::string_view message, std::string_view name) {
  fill(status, message);
  VMPGER(0, status);
  PERETM(name, status);
}

}  // namespace vm
