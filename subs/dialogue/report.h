// Lines naming files in the report file, and positioning a sequential file at
// its end so that records can be added.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Writes "LABEL = name" for the file open on UNIT to the report file, when one is open.
void VMFNRP(std::string_view label, int32_t unit, Text status);
// The same for the current log file, with the label "Log file".
void VMLFRP(Text status);
// Positions the file on UNIT after its last record. TYPE: "header", "formatted"
// or "unformatted" (any case, exact length). DONE is 1 on success.
void ENDSEQ(int32_t unit, std::string_view type, int32_t& done, Text status);

}  // namespace vm
