/*
 * Reads the sticky floating-point problem flags, optionally clearing them, through a replaceable
 * reader for tests, and carries one thread's floating-point environment to another. The hand-over
 * is taken on the starting thread and adopted on each helper.
 */
#include "platform/fpflags.h"

#include <utility>

namespace platform {

namespace {

// A function-local static, so the seam exists on first use; while it is empty the real flags are
// read.
std::function<bool(bool, FloatingPointProblems&)>& testReader() {
  static std::function<bool(bool, FloatingPointProblems&)> reader;
  return reader;
}

}  // namespace

bool readFloatingPointFlags(bool clear, FloatingPointProblems& problems) {
  if (testReader()) return testReader()(clear, problems);
  // On x86-64 these cover both the SSE register and the x87 status word.
  std::fexcept_t saved;
  // Only a check that the flags can be read: on failure it returns false and leaves `problems`
  // untouched.
  if (std::fegetexceptflag(&saved, FE_ALL_EXCEPT) != 0) return false;
  const int raised = std::fetestexcept(FE_ALL_EXCEPT);
  problems.overflow = (raised & FE_OVERFLOW) != 0;
  problems.divideByZero = (raised & FE_DIVBYZERO) != 0;
  problems.invalid = (raised & FE_INVALID) != 0;
  if (clear && std::feclearexcept(FE_ALL_EXCEPT) != 0) return false;
  return true;
}

void setFloatingPointFlagsForTests(std::function<bool(bool, FloatingPointProblems&)> reader) {
  testReader() = std::move(reader);
}

FloatingPointHandOver::FloatingPointHandOver() { std::fegetenv(&environment_); }

void FloatingPointHandOver::adopt() const {
  std::fesetenv(&environment_);
  // The saved environment also holds the flags the caller had raised, so they are cleared after it
  // is set and the helper starts with none.
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace platform
