// The unit-number pool: units 51 to 290 with widths, descriptions and flags.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

void VMUNI2(std::string_view action, int32_t& unit, Text desc, Text status);
void VMUNIT(std::string_view action, int32_t& unit, Text status);
// The Header Array flag (64-bit build only).
void SETVMISHAFILE(int32_t unit, int32_t flag, Text status);
void GETVMISHAFILE(int32_t unit, int32_t& flag, Text status);
// Searches array(first..first+count-1), one-based, of `size` elements for value.
void IARFD(int32_t value, int32_t size, const int32_t* array, int32_t first, int32_t count,
           int32_t& found, int32_t& position, Text status);

}  // namespace vm
