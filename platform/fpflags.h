// The processor's floating-point exception flags.
#pragma once

#include <cfenv>
#include <functional>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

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

// A set of the problem flags (overflow, division by zero, invalid operation)
// of float and double arithmetic, for a kernel that works ahead of the order
// of its loops and must not leave raised the problems of work that order
// would never reach, or for a helper thread handing its problems back to the
// thread that started it. raisedNow() reads the sticky flags; lower() clears the
// flags of the set and raise() sets them again (the exceptions stay masked:
// nothing traps). On x86-64 all float and double arithmetic is done by the
// SSE unit, whose flags are read and written through its control register
// in a few cycles, cheap enough for a kernel's inner blocks; the x87 unit's
// flags are left alone.
class ProblemFlags {
 public:
  ProblemFlags() = default;
  static ProblemFlags raisedNow() { return ProblemFlags(readBits()); }
  // Lowers every problem flag raised since `earlier` was read.
  static void restore(ProblemFlags earlier) { raisedNow().without(earlier).lower(); }

  ProblemFlags without(ProblemFlags other) const { return ProblemFlags(bits_ & ~other.bits_); }
  ProblemFlags& operator|=(ProblemFlags other) {
    bits_ |= other.bits_;
    return *this;
  }
  bool empty() const { return bits_ == 0; }
  void lower() const {
    if (bits_ != 0) lowerBits(bits_);
  }
  void raise() const {
    if (bits_ != 0) raiseBits(bits_);
  }

 private:
  explicit ProblemFlags(unsigned bits) : bits_(bits) {}
#if defined(__SSE2__)
  // The invalid-operation, division-by-zero and overflow flags of MXCSR.
  static constexpr unsigned kProblems = 0x01u | 0x04u | 0x08u;
  static unsigned readBits() { return _mm_getcsr() & kProblems; }
  static void lowerBits(unsigned bits) { _mm_setcsr(_mm_getcsr() & ~bits); }
  static void raiseBits(unsigned bits) { _mm_setcsr(_mm_getcsr() | bits); }
#else
  static constexpr int kProblems = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;
  static unsigned readBits() { return static_cast<unsigned>(std::fetestexcept(kProblems)); }
  static void lowerBits(unsigned bits) { std::feclearexcept(static_cast<int>(bits)); }
  static void raiseBits(unsigned bits) { std::feraiseexcept(static_cast<int>(bits)); }
#endif
  unsigned bits_ = 0;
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
// as the caller does and starts with no flag raised. The helper hands back
// the problems it raised as ProblemFlags, which the caller raises.
class FloatingPointHandOver {
 public:
  // The calling thread's environment (rounding mode, exception masks).
  FloatingPointHandOver();
  // Sets that environment on the calling thread, every exception flag clear.
  void adopt() const;

 private:
  std::fenv_t environment_;
};

}  // namespace platform
