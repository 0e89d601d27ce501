// Error-return trace, internal-error report, check codes and consistency checks.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Trace line "  (ERROR RETURN FROM ROUTINE: NAME)" to terminal and log.
void PERET(std::string_view name);
// A blank line, the trace line and "  (STATUS)".
void PERETM(std::string_view name, std::string_view status);
// The framed internal-error report; the run will end with exit code 4.
void VMPGER(int32_t unit, std::string_view text);
// Expands a check code such as "E 3 110" into the status text.
void DCDEV(std::string_view errval, Text status);
void TSTEQI(int32_t a, int32_t b, std::string_view errval, Text status);
void TSTLEI(int32_t a, int32_t b, std::string_view errval, Text status);
void TSTEQC(std::string_view c1, std::string_view c2, std::string_view errval, Text status);
void INCPAR(int32_t need, int32_t have, std::string_view name, Text status);
void VMIWER(int32_t iostat, Text status);

}  // namespace vm
