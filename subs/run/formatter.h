// The message formatter: pieces with escapes and codes, wrapped to the width of
// the destination and handed line by line to VMTOW.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

void VMTOG(char act, int32_t unit, std::string_view piece1, std::string_view piece2,
           std::string_view piece3, std::string_view s1, std::string_view s2, std::string_view s3,
           int32_t i1, int32_t i2, float r1, float r2, Text status);

}  // namespace vm
