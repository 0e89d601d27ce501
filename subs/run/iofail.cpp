// Not built yet.
#include "subs/run/iofail.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

void VMTUN(int32_t unit) { std::abort(); }
void VMTIOS(int32_t iostat) { std::abort(); }
void VMRERR(int32_t unit, int32_t iostat, Text status) { std::abort(); }
void VMEOFE(int32_t unit, Text status) { std::abort(); }
void VMWERR(int32_t unit, int32_t iostat, Text status) { std::abort(); }
void VMAERR(int32_t stat, Text status) { std::abort(); }
void VMDERR(int32_t stat, Text status) { std::abort(); }

}  // namespace vm
