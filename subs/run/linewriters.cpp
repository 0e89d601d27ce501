// Not built yet.
#include "subs/run/linewriters.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

void VMTOWE(char act, int32_t unit, char space, std::string_view text) { std::abort(); }
void VMTOW(char act, int32_t unit, char space, std::string_view text, Text status) { std::abort(); }
void VMWIDE(int32_t unit, int32_t& width, Text status) { std::abort(); }
void VMTO(std::string_view piece, Text status) { std::abort(); }
void VMTO1(std::string_view piece, std::string_view s1, int32_t i1, Text status) { std::abort(); }
void VMTO2(std::string_view piece1, std::string_view piece2, std::string_view s1,
           std::string_view s2, int32_t i1, int32_t i2, Text status) { std::abort(); }
void VMTO2I(std::string_view piece1, std::string_view piece2, int32_t i1, int32_t i2, Text status) { std::abort(); }
void VMTO2C(std::string_view piece1, std::string_view piece2, std::string_view s1,
            std::string_view s2, Text status) { std::abort(); }
void VMTO2R(std::string_view piece1, std::string_view piece2, std::string_view s1,
            std::string_view s2, float r1, float r2, Text status) { std::abort(); }
void VMTO2RB(std::string_view piece1, std::string_view piece2, float r1, float r2, Text status) { std::abort(); }
void VMTOL(std::string_view name, int32_t flag, Text status) { std::abort(); }
void VMTOAC(char act, int32_t unit, int32_t size, std::span<const std::string> array,
            int32_t first, int32_t n, Text status) { std::abort(); }

}  // namespace vm
