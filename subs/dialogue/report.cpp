#include "subs/dialogue/report.h"

namespace vm {

void VMFNRP(std::string_view, int32_t, Text) {}
void VMLFRP(Text) {}
void ENDSEQ(int32_t, std::string_view, int32_t& done, Text) { done = 0; }

}  // namespace vm
