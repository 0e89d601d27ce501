// Creation information of a file: what program and library release wrote it,
// when, and with which compiler. Read (and echoed) when an old file is opened.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Looks for the creation information of the file on unit ("header",
// "formatted" or "unformatted") and, with echo non-zero, writes it (or its
// absence) to outputUnit (0: terminal and log).
void RCREPW(int32_t unit, std::string_view fileType, int32_t echo, int32_t outputUnit,
            Text status);

}  // namespace vm
