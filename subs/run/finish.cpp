// Not built yet.
#include "subs/run/finish.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

[[noreturn]] void VMSTOP(Text status) { std::abort(); }

}  // namespace vm
