// Reports of failed reads, writes, allocations and deallocations.
#pragma once

#include <cstdint>

#include "subs/run/text.h"

namespace vm {

void VMTUN(int32_t unit);
void VMTIOS(int32_t iostat);
void VMRERR(int32_t unit, int32_t iostat, Text status);
void VMEOFE(int32_t unit, Text status);
void VMWERR(int32_t unit, int32_t iostat, Text status);
void VMAERR(int32_t stat, Text status);
void VMDERR(int32_t stat, Text status);

}  // namespace vm
