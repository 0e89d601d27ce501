// Not built yet.
#include "subs/run/unitpool.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

void VMUNI2(std::string_view action, int32_t& unit, Text desc, Text status) { std::abort(); }
void VMUNIT(std::string_view action, int32_t& unit, Text status) { std::abort(); }
void SETVMISHAFILE(int32_t unit, int32_t flag, Text status) { std::abort(); }
void GETVMISHAFILE(int32_t unit, int32_t& flag, Text status) { std::abort(); }
void IARFD(int32_t value, int32_t size, const int32_t* array, int32_t first, int32_t count,
           int32_t& found, int32_t& position, Text status) { std::abort(); }

}  // namespace vm
