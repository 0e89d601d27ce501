// Not built yet.
#include "subs/run/dates.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

void VMDATE(Text date, Text status) { std::abort(); }
void VMTIME(Text time, Text status) { std::abort(); }
void VMMNTH(std::string_view monthDigits, Text monthName, Text status) { std::abort(); }
void VMCMN(std::string_view monthName, int32_t& month, int32_t& ok) { std::abort(); }
int32_t VMDNO(int32_t month, int32_t day, int32_t year) { std::abort(); }
void VMIELAPS(int32_t& year, int32_t& dayOfYear, int32_t& secondOfDay, Text status) { std::abort(); }
void VMRELAPS2(std::string_view caption1, std::string_view caption2, std::string_view caption3,
               std::string_view caption4, int32_t startYear, int32_t startDay,
               int32_t startSecond, Text elapsed, int32_t& length, Text status) { std::abort(); }
void VMRELAPS(std::string_view caption1, std::string_view caption2, std::string_view caption3,
              std::string_view caption4, int32_t startYear, int32_t startDay,
              int32_t startSecond, Text status) { std::abort(); }
void VMTDC(Text tmdate, Text status) { std::abort(); }

}  // namespace vm
