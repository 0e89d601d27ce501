#include "subs/dialogue/logs.h"

namespace vm {

void VMTLOG(std::string_view, Text) {}
void VMPLOG(int32_t, Text) {}
void VMTLG(int32_t& active, int32_t, Text) { active = 0; }
void writeLogHeading(int32_t, std::string_view, Text) {}

}  // namespace vm
