/*
 * Helpers that readers of data records share: reading one record again, turning 64-bit values into
 * 32-bit ones for messages, and wrapping the 32-bit checks and INCPAR. A failed check, or a failed
 * read reported through dataReadFailed, leaves its message in status and passes the failure up
 * under the caller's routine name.
 */
#include "subs/harray/dataio.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "subs/run/errors.h"
#include "subs/run/linewriters.h"
#include "subs/run/status.h"

namespace vm {

int readAgain(int32_t unit, std::span<const RecordSlot> slots) {
  // Backspacing first makes the next read take the same record again; a nonzero iostat from either
  // step is returned as it is.
  if (const int err = units().backspace(unit); err != 0) return err;
  std::size_t length = 0;
  // Only the slots' contents matter here, so the record length is dropped.
  return units().readRecordParts(unit, slots, length);
}

int32_t shown(int64_t v) {
  // For example, 3000000000 is shown as 2147483647 and -3000000000 as -2147483648.
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

namespace {

// The pair to show for a failed a <= b (a > b): the values themselves when they
// fit, else ends of the range that still fail the check.
void shownPair(int64_t a, int64_t b, int32_t& sa, int32_t& sb) {
  sa = shown(a);
  sb = shown(b);
  // Two values beyond the same end clamp to one number, which would no longer show the failure.
  // For example, a = 5e9 and b = 4e9 both show as INT32_MAX, so sb becomes INT32_MAX - 1; if both
  // are below the range, sa becomes INT32_MIN + 1.
  if (sa != sb) return;
  if (sa == std::numeric_limits<int32_t>::max()) {
    sb = sa - 1;
  } else {
    sa = sb + 1;
  }
}

}  // namespace

bool checkAtMost(int64_t a, int64_t b, std::string_view code, std::string_view routine,
                 Text status) {
  if (a <= b) return true;
  int32_t sa = 0;
  int32_t sb = 0;
  shownPair(a, b, sa, sb);
  TSTLEI(sa, sb, code, status);
  PERETM(routine, status);
  return false;
}

bool checkEqual(int64_t a, int64_t b, std::string_view code, std::string_view routine,
                Text status) {
  if (a == b) return true;
  int32_t sa = 0;
  int32_t sb = 0;
  // shownPair keeps the larger value shown as the larger, and the swap then restores the caller's
  // order. For example, a = -5e9 and b = -4e9 give sa = INT32_MIN and sb = INT32_MIN + 1, which
  // still differ.
  shownPair(std::max(a, b), std::min(a, b), sa, sb);
  if (a < b) std::swap(sa, sb);
  TSTEQI(sa, sb, code, status);
  PERETM(routine, status);
  return false;
}

bool checkFiller(std::string_view read, std::string_view expected, std::string_view code,
                 std::string_view routine, Text status) {
  TSTEQC(read, expected, code, status);
  // TSTEQC reports only through status, so success is judged by whether status holds an error.
  if (!isError(status)) return true;
  PERETM(routine, status);
  return false;
}

bool roomFor(int64_t need, int64_t have, std::string_view name, std::string_view routine,
             Text status) {
  if (have >= need) return true;
  int32_t sn = 0;
  int32_t sh = 0;
  shownPair(need, have, sn, sh);
  INCPAR(sn, sh, name, status);
  return !failed(status, routine);
}

void dataReadFailed(int32_t unit, int iostat, std::string_view routine, Text status) {
  // The two lines are written under a separate status, and status itself then gets only the read's
  // message.
  std::string own = blanks(kStatusLength);
  if (iostat == kIostatEndOfFile) {
    VMTO2("\\n  **STOP since end of file reached during",
          "\\n    a read statement from unit number %i.", " ", " ", unit, 0, own);
    fill(status, "E--END OF FILE DURING READ");
  } else {
    VMTO2("\\n  **STOP since error during read from unit number %i.",
          "\\n     (IOSTAT value is %i.)", " ", " ", unit, iostat, own);
    fill(status, "E--READ ERROR");
  }
  PERETM(routine, status);
}

bool isCreationHeader(std::string_view header) { return caseBlindEqual(fixed(header, 2), "XX"); }

}  // namespace vm
