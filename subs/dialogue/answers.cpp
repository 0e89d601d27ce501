#include "subs/dialogue/answers.h"

namespace vm {

void VMINCS(Text, Text) {}
void VMINC2(int32_t, Text, int32_t& done, Text) { done = 0; }
void VMCPMT(Text) {}
void VMISEX(Text, int32_t&, Text) {}
void VMSTIL(char, char, Text, int32_t&, int32_t&, int32_t&, Text) {}
void ANSCK(Text, std::string_view, Text) {}

}  // namespace vm
