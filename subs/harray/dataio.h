// Helpers shared by the readers and writers of matrix, string and set records:
// reading a data record's values in place, consistency checks on 64-bit values, and
// the report of a failed read of data records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "subs/harray/fields.h"
#include "subs/run/text.h"
#include "subs/run/units.h"

namespace vm {

// A reader that has taken the head of a record (and so passed over it) reads
// the same record again into `slots`, once the head has shown where its values
// go. A record that lies in the unit's read window is read again from it; the
// part of a longer one beyond the window goes straight into the slots.
int readAgain(int32_t unit, std::span<const RecordSlot> slots);

// The value as a 32-bit integer for a message; values beyond the range are
// shown at its ends.
int32_t shown(int64_t v);

// Consistency checks (TSTLEI, TSTEQI) on 64-bit values: true when a <= b
// (a == b). On failure the check's report, then PERETM under routine.
bool checkAtMost(int64_t a, int64_t b, std::string_view code, std::string_view routine,
                 Text status);
bool checkEqual(int64_t a, int64_t b, std::string_view code, std::string_view routine, Text status);
// TSTEQC on two fillers, PERETM under routine on failure.
bool checkFiller(std::string_view read, std::string_view expected, std::string_view code,
                 std::string_view routine, Text status);
// INCPAR on 64-bit values: true when have >= need; the failure is passed up
// with PERET under routine.
bool roomFor(int64_t need, int64_t have, std::string_view name, std::string_view routine,
             Text status);

// A read of data records failed with iostat: the two lines of the failed read
// (end of file or error, with the unit), the status "E--END OF FILE DURING
// READ" or "E--READ ERROR", and PERETM under routine.
void dataReadFailed(int32_t unit, int iostat, std::string_view routine, Text status);

// Whether the header is one of creation information ("XX" in either case),
// whose arrays are never echoed.
bool isCreationHeader(std::string_view header);

}  // namespace vm
