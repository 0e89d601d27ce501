// Named constants, release text, compiler identification, operating-system word.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

void VMBNF1(std::string_view key, int32_t& value, Text status);
void VMBNFC(std::string_view key, Text value, int32_t& length, Text status);
void RELINF(Text text, Text status);
void VMSCMP(Text status);
void VMCCMP(Text cmpile, Text status);
void VMCCVER(Text text, Text status);
void VMWOPSYS(Text word, Text status);

}  // namespace vm
