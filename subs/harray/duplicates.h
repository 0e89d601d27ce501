// The run-wide duplicate-header policy (run-control positions 16 and 18) and
// the name of the first new file found with duplicate headers.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// action "s" sets the policy and occurrence letters, "o" records an occurrence
// on unit's file and returns the policy in dupfat, "?" returns both letters,
// "m" writes the summary at the finish of a run.
void VMDPHS(std::string_view action, Text dupfat, Text dupocc, int32_t unit, Text status);

}  // namespace vm
