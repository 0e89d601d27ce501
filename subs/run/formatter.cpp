// Not built yet.
#include "subs/run/formatter.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

void VMTOG(char act, int32_t unit, std::string_view piece1, std::string_view piece2,
           std::string_view piece3, std::string_view s1, std::string_view s2, std::string_view s3,
           int32_t i1, int32_t i2, float r1, float r2, Text status) { std::abort(); }

}  // namespace vm
