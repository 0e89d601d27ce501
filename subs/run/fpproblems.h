// Floating-point problems of a run: overflow, division by zero and invalid
// operation, found afterwards from the processor's sticky exception flags.
#pragma once

#include <cstdint>

#include "subs/run/text.h"

namespace vm {

// FOUND := 1 when overflow, division by zero or invalid operation has been
// flagged since the flags were last cleared, else 0; TEXT := a blank and their
// names, in that order, separated by ", " (blank when none). With CLEAR
// non-zero every flag is cleared after reading. STATUS is not used. Flags
// that cannot be read count as a problem, so that such a run never passes
// for one without problems.
void VMAPRB(int32_t clear, int32_t& found, Text text, Text status);

// VMAPRB for the finish of a run, which must also know whether the flags
// could be read at all: false when they could not (FOUND is then 1).
bool readArithmeticProblems(int32_t clear, int32_t& found, Text text);

}  // namespace vm
