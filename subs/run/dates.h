// Dates, clock times and elapsed time.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

void VMDATE(Text date, Text status);
void VMTIME(Text time, Text status);
void VMMNTH(std::string_view monthDigits, Text monthName, Text status);
// Only the upper-case three-letter names match. On a match month becomes 1 to 12 and ok becomes 1.
// Otherwise ok is 0 and month keeps its value.
void VMCMN(std::string_view monthName, int32_t& month, int32_t& ok);
// Every year divisible by 4 counts as a leap year, 1900 included, so (3, 1, 2016) gives 61. Months
// outside 1 to 12 give -1.
int32_t VMDNO(int32_t month, int32_t day, int32_t year);
void VMIELAPS(int32_t& year, int32_t& dayOfYear, int32_t& secondOfDay, Text status);
void VMRELAPS2(std::string_view caption1, std::string_view caption2, std::string_view caption3,
               std::string_view caption4, int32_t startYear, int32_t startDay,
               int32_t startSecond, Text elapsed, int32_t& length, Text status);
void VMRELAPS(std::string_view caption1, std::string_view caption2, std::string_view caption3,
              std::string_view caption4, int32_t startYear, int32_t startDay,
              int32_t startSecond, Text status);
void VMTDC(Text tmdate, Text status);

}  // namespace vm
