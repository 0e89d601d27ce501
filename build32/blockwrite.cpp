// Writing a block of a real matrix in memory as a "2R" array.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "build32/ckhln.h"
#include "build32/matrixblocks.h"
#include "subs/harray/fields.h"
#include "subs/harray/matrices.h"
#include "subs/harray/sizes.h"
#include "subs/run/constants.h"
#include "subs/run/errors.h"
#include "subs/run/iofail.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

namespace {

constexpr std::string_view kWriter = "PUTRS ";
constexpr std::string_view kRecords = "XW2R2B";
constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMinInt32 = std::numeric_limits<int32_t>::min();

int32_t clamped(int64_t v) { return static_cast<int32_t>(std::clamp(v, kMinInt32, kMaxInt32)); }

// A check of XW2R2B (TSTLEI a <= b, TSTEQI a = b): on failure the check's
// report, the internal error once more and the origin lines.
bool recordCheck(bool holds, int64_t a, int64_t b, bool equal, std::string_view code,
                 Text status) {
  if (holds) return true;
  // Values beyond 32 bits are shown at the ends of the range, still failing.
  int32_t sa = clamped(a);
  int32_t sb = clamped(b);
  if (sa == sb) {
    if (sb == kMaxInt32) {
      --sb;
    } else {
      ++sa;
    }
  }
  if (equal) {
    TSTEQI(sa, sb, code, status);
  } else {
    TSTLEI(sa, sb, code, status);
  }
  VMPGER(0, status);
  PERETM(kRecords, status);
  return false;
}

bool atMost(int64_t a, int64_t b, std::string_view code, Text status) {
  return recordCheck(a <= b, a, b, false, code, status);
}

// How many data records the block takes with at most `per` values each.
int64_t recordCount(int32_t nrows, int32_t ncols, int64_t per) {
  if (nrows <= 0 || ncols <= 0) return 1;
  if (nrows <= per) {
    const int64_t k = per / nrows;
    return (int64_t{ncols} - 1) / k + 1;
  }
  return ((int64_t{nrows} - 1) / per + 1) * ncols;
}

// The record count is a 32-bit field of every data record: a block that
// needs more records is refused before anything is written.
bool countFits(int32_t nrows, int32_t ncols, int64_t per, std::string_view name, Text status) {
  if (per < 1 || recordCount(nrows, ncols, per) <= kMaxInt32) return true;
  fail(status, "E-Too many data records for this matrix", name);
  return false;
}

bool writeFailed(int iostat, int32_t unit, std::string_view name, Text status) {
  if (iostat == 0) return false;
  VMWERR(unit, iostat, status);
  PERETM(name, status);
  return true;
}

}  // namespace

void PUTRS(int32_t UNIT, std::string_view HEADER, std::span<const float> MATRIX, int32_t MROWS,
           int32_t MCOLS, int32_t STARTROW, int32_t STARTCOL, int32_t NROWS, int32_t NCOLS,
           std::string_view LONGNAME, Text STATUS) {
  int32_t mmrecl = 0;
  VMBNF1("mmrlr", mmrecl, STATUS);
  if (failed(STATUS, kWriter)) return;
  std::string longName70 = blanks(kLongName70);
  CKHLN(HEADER, LONGNAME, longName70, STATUS);
  if (failed(STATUS, kWriter)) return;
  if (!countFits(NROWS, NCOLS, int64_t{mmrecl} - 9, kWriter, STATUS)) return;

  FieldWriter head;
  head.text(HEADER, 4);
  FieldWriter info;
  info.text("    ");
  info.text("2R");
  info.text("FULL");
  info.text(longName70, kLongName70);
  for (const int32_t v : {2, NROWS, NCOLS}) info.int32(v);
  for (const FieldWriter* w : {&head, &info}) {
    const std::string& bytes = w->bytes();
    if (writeFailed(units().writeRecord(UNIT, bytes.data(), bytes.size()), UNIT, kWriter, STATUS)) {
      return;
    }
  }
  XW2R2B(UNIT, MROWS, MCOLS, MATRIX, STARTROW, STARTCOL, NROWS, NCOLS, mmrecl, "    ", STATUS);
  if (failed(STATUS, kWriter)) return;
  echoTwoDimArray(HEADER, "  (Real matrix with %i rows and %i columns", " written. Header '%s')",
                  NROWS, NCOLS, STATUS);
  if (failed(STATUS, kWriter)) return;
}

void PUTRM(int32_t UNIT, std::string_view HEADER, std::span<const float> MATRIX, int32_t MROWS,
           int32_t MCOLS, int32_t NROWS, int32_t NCOLS, std::string_view LONGNAME, Text STATUS) {
  PUTRS(UNIT, HEADER, MATRIX, MROWS, MCOLS, 1, 1, NROWS, NCOLS, LONGNAME, STATUS);
  if (failed(STATUS, "PUTRM ")) return;
}

void XW2R2B(int32_t UNIT, int32_t MROWS, int32_t MCOLS, std::span<const float> MATRIX,
            int32_t STARTROW, int32_t STARTCOL, int32_t NROWS, int32_t NCOLS, int32_t MMRECL,
            std::string_view LEADER, Text STATUS) {
  if (!atMost(0, NROWS, "E 1 150", STATUS)) return;
  if (!atMost(0, NCOLS, "E 1 160", STATUS)) return;
  if (NROWS > 0) {
    if (!atMost(1, STARTROW, "E 1 110", STATUS)) return;
    if (!atMost(STARTROW, MROWS, "E 1 130", STATUS)) return;
    if (!atMost(int64_t{STARTROW} + NROWS - 1, MROWS, "E 1 170", STATUS)) return;
  }
  if (NCOLS > 0) {
    if (!atMost(1, STARTCOL, "E 1 120", STATUS)) return;
    if (!atMost(STARTCOL, MCOLS, "E 1 140", STATUS)) return;
    if (!atMost(int64_t{STARTCOL} + NCOLS - 1, MCOLS, "E 1 180", STATUS)) return;
  }
  const int64_t per = int64_t{MMRECL} - 9;
  if (!atMost(1, per, "E 1 190", STATUS)) return;
  const bool empty = NROWS == 0 || NCOLS == 0;
  // The checks above put the block inside the declared matrix; the matrix
  // itself must hold its declared sizes.
  if (!empty && sizeProduct(MROWS, MCOLS) > static_cast<int64_t>(MATRIX.size())) {
    failInternal(STATUS, "E-Matrix smaller than its declared sizes", kRecords);
    return;
  }
  if (!countFits(NROWS, NCOLS, per, kRecords, STATUS)) return;

  int32_t krec = static_cast<int32_t>(recordCount(NROWS, NCOLS, per));
  std::vector<RecordPiece> pieces;
  // One record: rows r1..r2 and columns c1..c2 of the block (from 1), whose
  // values are the matrix's, column by column.
  auto put = [&](int32_t r1, int32_t r2, int32_t c1, int32_t c2) -> bool {
    FieldWriter head;
    head.text(LEADER);
    for (const int32_t v : {krec, NROWS, NCOLS, r1, r2, c1, c2}) head.int32(v);
    pieces.assign({RecordPiece{head.bytes().data(), head.bytes().size()}});
    const int64_t rows = r2 >= r1 ? int64_t{r2} - r1 + 1 : 0;
    for (int64_t c = c1; rows > 0 && c <= c2; ++c) {
      const int64_t at = (STARTCOL + c - 2) * MROWS + (STARTROW + r1 - 2);
      pieces.push_back({MATRIX.data() + at, static_cast<std::size_t>(rows) * sizeof(float)});
    }
    --krec;
    return !writeFailed(units().writeRecordParts(UNIT, pieces), UNIT, kRecords, STATUS);
  };

  if (empty) {
    put(1, NROWS, 1, NCOLS);
    return;
  }
  if (NROWS <= per) {
    const int32_t k = static_cast<int32_t>(per / NROWS);
    for (int64_t c = 1; c <= NCOLS; c += k) {
      const int32_t m = static_cast<int32_t>(std::min<int64_t>(k, NCOLS - c + 1));
      if (!put(1, NROWS, static_cast<int32_t>(c), static_cast<int32_t>(c + m - 1))) return;
    }
    recordCheck(krec == 0, krec, 0, true, "E 4 210", STATUS);
    return;
  }
  const int32_t l = static_cast<int32_t>(per);
  for (int32_t c = 1; c <= NCOLS; ++c) {
    for (int32_t r = 1; r <= NROWS; r += l) {
      const int32_t m = std::min(l, NROWS - r + 1);
      if (!put(r, r + m - 1, c, c)) return;
      if (r > NROWS - l) break;  // the next step would pass the end of 32 bits
    }
  }
  recordCheck(krec == 0, krec, 0, true, "E 4 310", STATUS);
}

}  // namespace vm
