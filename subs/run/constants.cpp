// Not built yet.
#include "subs/run/constants.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

void VMBNF1(std::string_view key, int32_t& value, Text status) { std::abort(); }
void VMBNFC(std::string_view key, Text value, int32_t& length, Text status) { std::abort(); }
void RELINF(Text text, Text status) { std::abort(); }
void VMSCMP(Text status) { std::abort(); }
void VMCCMP(Text cmpile, Text status) { std::abort(); }
void VMCCVER(Text text, Text status) { std::abort(); }
void VMWOPSYS(Text word, Text status) { std::abort(); }

}  // namespace vm
