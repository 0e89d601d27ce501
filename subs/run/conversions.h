// Text measures, case rules and conversions between texts and numbers.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Sets LENGTH to the used length: the position of the last non-blank character. An all-blank text
// gives 1 and an empty text gives 0.
void TBSLL(std::string_view text, int32_t& length, Text status);
// ICCHEQ compares case-blind over the whole texts, so texts of different lengths are unequal.
// ICCEQ2 compares only the used parts. Only ASCII letters fold.
void ICCHEQ(std::string_view a, std::string_view b, int32_t& equal, Text status);
void ICCEQ2(std::string_view a, std::string_view b, int32_t& equal, Text status);
void TBTRCS(Text text, std::string_view type, Text status);
void CHCS1(char c, char& d, Text status);
void CHCS(std::string_view text, Text result, Text status);
void VMPITC(int32_t value, Text chr, int32_t& n, Text status);
void VMAITC(int32_t value, Text chr, int32_t& n, Text status);
void VMCHTI(std::string_view text, int32_t& value, Text status);
void VMISDG(char c, int32_t& isdigit);
// ISREAL is 1 for a decimal real: an optional sign, a point, an E or D exponent and blanks only on
// the right. For anything else ISREAL and VALUE are 0 and the status is left alone.
void VMCHTR(std::string_view text, int32_t& isreal, float& value, Text status);
void VMCTIP2(std::string_view text, int32_t& alldigits, int32_t& toolarge, Text reason,
             int32_t& value, Text status);
void VMCTIP(std::string_view text, int32_t& ok, int32_t& value, Text status);
void VMRMCC2(std::string_view text, std::string_view blankSet, std::string_view keepSet,
             std::string_view replacement, int32_t copyWanted, Text outstr, int32_t& found,
             int32_t& firstPosition, int32_t& count, Text status);
void VMRMCC(std::string_view text, std::string_view blankSet, std::string_view keepSet,
            Text outstr, int32_t& found, int32_t& firstPosition, Text status);
void VMRCST(Text text, std::string_view inChar, std::string_view outChar, Text status);
void VMFPLC(std::string_view text, std::string_view sub, int32_t& found, int32_t& position,
            Text status);

}  // namespace vm
