// The end of a run.
#pragma once

#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Ends the run: exit code 4 after an internal error, 2 for a status that
// begins "E2", 1 for another 'E' status, else 0. Never returns.
[[noreturn]] void VMSTOP(Text status);

}  // namespace vm
