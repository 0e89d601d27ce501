// The processor's floating-point exception flags.
#pragma once

#include <cfenv>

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

}  // namespace platform
