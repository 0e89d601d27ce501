// Not built yet.
#include "subs/run/conversions.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

void TBSLL(std::string_view text, int32_t& length, Text status) {
  length = static_cast<int32_t>(usedLength(text));
}
void ICCHEQ(std::string_view a, std::string_view b, int32_t& equal, Text status) { std::abort(); }
void ICCEQ2(std::string_view a, std::string_view b, int32_t& equal, Text status) { std::abort(); }
void TBTRCS(Text text, std::string_view type, Text status) { std::abort(); }
void CHCS1(char c, char& d, Text status) { std::abort(); }
void CHCS(std::string_view text, Text result, Text status) { std::abort(); }
void VMPITC(int32_t value, Text chr, int32_t& n, Text status) { std::abort(); }
void VMAITC(int32_t value, Text chr, int32_t& n, Text status) { std::abort(); }
void VMCHTI(std::string_view text, int32_t& value, Text status) { std::abort(); }
void VMISDG(char c, int32_t& isdigit) { std::abort(); }
void VMCHTR(std::string_view text, int32_t& isreal, float& value, Text status) { std::abort(); }
void VMCTIP2(std::string_view text, int32_t& alldigits, int32_t& toolarge, Text reason,
             int32_t& value, Text status) { std::abort(); }
void VMCTIP(std::string_view text, int32_t& ok, int32_t& value, Text status) { std::abort(); }
void VMRMCC2(std::string_view text, std::string_view blankSet, std::string_view keepSet,
             std::string_view replacement, int32_t copyWanted, Text outstr, int32_t& found,
             int32_t& firstPosition, int32_t& count, Text status) { std::abort(); }
void VMRMCC(std::string_view text, std::string_view blankSet, std::string_view keepSet,
            Text outstr, int32_t& found, int32_t& firstPosition, Text status) { std::abort(); }
void VMRCST(Text text, std::string_view inChar, std::string_view outChar, Text status) { std::abort(); }
void VMFPLC(std::string_view text, std::string_view sub, int32_t& found, int32_t& position,
            Text status) { std::abort(); }

}  // namespace vm
