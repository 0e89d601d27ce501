// Line writers (VMTOWE raw, VMTOW checked), unit widths and the output front ends.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

void VMTOWE(char act, int32_t unit, char space, std::string_view text);
void VMTOW(char act, int32_t unit, char space, std::string_view text, Text status);
void VMWIDE(int32_t unit, int32_t& width, Text status);

void VMTO(std::string_view piece, Text status);
void VMTO1(std::string_view piece, std::string_view s1, int32_t i1, Text status);
void VMTO2(std::string_view piece1, std::string_view piece2, std::string_view s1,
           std::string_view s2, int32_t i1, int32_t i2, Text status);
void VMTO2I(std::string_view piece1, std::string_view piece2, int32_t i1, int32_t i2, Text status);
void VMTO2C(std::string_view piece1, std::string_view piece2, std::string_view s1,
            std::string_view s2, Text status);
void VMTO2R(std::string_view piece1, std::string_view piece2, std::string_view s1,
            std::string_view s2, float r1, float r2, Text status);
void VMTO2RB(std::string_view piece1, std::string_view piece2, float r1, float r2, Text status);
void VMTOL(std::string_view name, int32_t flag, Text status);
// Lines first to first+n-1 (one-based) of an array of `size` texts.
void VMTOAC(char act, int32_t unit, int32_t size, std::span<const std::string> array,
            int32_t first, int32_t n, Text status);

}  // namespace vm
