// The processor's floating-point exception flags.
#pragma once

#include <cfenv>
#include <functional>

namespace platform {

// While it lives, floating-point exception flags raised by the code it guards
// are dropped: it saves the environment (and clears the flags) when made and
// puts the saved environment back when it goes, so a flag raised earlier in
// the run survives and one raised inside does not.
class QuietFloatingPoint {
 public:
  QuietFloatingPoint() { std::feholdexcept(&saved_); }
  ~QuietFloatingPoint() { std::fesetenv(&saved_); }
  QuietFloatingPoint(const QuietFloatingPoint&) = delete;
  QuietFloatingPoint& operator=(const QuietFloatingPoint&) = delete;

 private:
  std::fenv_t saved_;
};

// The sticky exception flags that count as problems of a run. Underflow,
// inexact results and denormal operands are left out on purpose.
struct FloatingPointProblems {
  bool overflow = false;
  bool divideByZero = false;
  bool invalid = false;
};

// Reads the sticky exception flags and, with `clear`, clears them all. The
// exceptions stay masked: nothing traps, problems are only found here.
// False when the flags could not be read (or cleared); `problems` is then
// not to be trusted.
bool readFloatingPointFlags(bool clear, FloatingPointProblems& problems);

// Test seam: an empty function restores the real flags.
void setFloatingPointFlagsForTests(std::function<bool(bool, FloatingPointProblems&)> reader);

// The floating-point state a thread hands to the helper threads it starts, as
// its flags and environment are the calling thread's own: taken on the
// calling thread, set first on each helper, so that a helper rounds and masks
// as the caller does and starts with no flag raised.
class FloatingPointHandOver {
 public:
  // The calling thread's environment (rounding mode, exception masks).
  FloatingPointHandOver();
  // Sets that environment on the calling thread, every exception flag clear.
  void adopt() const;

 private:
  std::fenv_t environment_;
};

// The exception flags raised on the calling thread, all of them (a set of
// FE_* bits), for a helper thread to hand back at its end.
int raisedFloatingPointExceptions();
// Raises the flags (as returned by raisedFloatingPointExceptions) on the
// calling thread, as if its own arithmetic had raised them; nothing when
// `flags` is 0.
void raiseFloatingPointExceptions(int flags);

}  // namespace platform
