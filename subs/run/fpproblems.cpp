// The flags are read and cleared through the standard floating-point
// environment; no code is ever placed in executable memory for it.
#include "subs/run/fpproblems.h"

#include <string>

#include "platform/fpflags.h"

namespace vm {

bool readArithmeticProblems(int32_t clear, int32_t& found, Text text) {
  platform::FloatingPointProblems problems;
  const bool readable = platform::readFloatingPointFlags(clear != 0, problems);
  if (!readable) {
    found = 1;
    fill(text, " (the floating-point exception flags could not be read)");
    return false;
  }
  std::string names;
  auto add = [&](bool flagged, const char* name) {
    if (!flagged) return;
    names += names.empty() ? " " : ", ";
    names += name;
  };
  add(problems.overflow, "arithmetic overflow");
  add(problems.divideByZero, "division by zero");
  add(problems.invalid, "invalid operation");
  found = names.empty() ? 0 : 1;
  fill(text, names);
  return true;
}

void VMAPRB(int32_t clear, int32_t& found, Text text, Text /*status*/) {
  readArithmeticProblems(clear, found, text);
}

}  // namespace vm
