// Two-dimensional real and integer arrays: readers and writers by header, and
// the matrix data records under them. Both element types share one template;
// the routines differ only in their names, texts and named constants.
#include "subs/harray/matrices.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "build32/ckhln.h"
#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/harray/dataio.h"
#include "subs/harray/headers.h"
#include "subs/harray/records.h"
#include "subs/harray/sizes.h"
#include "subs/run/constants.h"
#include "subs/run/errors.h"
#include "subs/run/iofail.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

namespace {

// A matrix data record: filler, then KREC, N1, N2, R1, R2, C1, C2, then the
// block's values column by column.
enum Item { kKrec, kN1, kN2, kR1, kR2, kC1, kC2, kItems };

// Counts the indices from first to last inclusive, or zero when last is below first. The
// subtraction is done in 64 bits so it cannot overflow. For example, rowsOf(3, 7) is 5, and
// rowsOf(1, 0) is 0, which is the row range of an empty matrix's single record.
int64_t rowsOf(int32_t first, int32_t last) {
  return last >= first ? int64_t{last} - first + 1 : 0;
}

}  // namespace

// Reads records until one carries KREC 1 or lower. For each record it reads the head to learn the
// items and the record length, checks them, and then reads the record's values straight into
// place. The first record fixes NROWS and NCOLS, and FIRSTSIZES sees them before any value is
// stored. Every failure is reported and returns at once, so NROWS and NCOLS may already hold the
// first record's sizes.
template <typename T>
void readMatrixDataRecords(int32_t unit, std::string_view filler, Text fillerread, int32_t& nrows,
                           int32_t& ncols, std::string_view name,
                           const std::function<bool(int32_t n1, int32_t n2)>& firstSizes,
                           const std::function<BlockPlace<T>(int32_t r1, int32_t c1)>& place,
                           Text status) {
  // Receives the seven items that follow the filler, in Item order.
  std::array<int32_t, kItems> h{};
  // The filler lands in FILLERREAD's own storage and the items in h. The same two slots open every
  // later read of values, so those values land after the head's bytes.
  const RecordSlot head[] = {{fillerread.data(), fillerread.size()}, {h.data(), sizeof h}};
  const std::size_t headBytes = fillerread.size() + sizeof h;
  // Adds up the values of all blocks so the last record can check them against NROWS x NCOLS.
  // lastKrec holds the previous record's KREC for the count-down check.
  int64_t counted = 0;
  int32_t lastKrec = 0;
  std::vector<RecordSlot> slots;
  for (bool first = true;; first = false) {
    std::size_t length = 0;
    // Reads only the head of the next record and reports its whole length. Any nonzero code, end
    // of file included, is reported as a read failure under NAME.
    if (const int err = units().readRecordParts(unit, head, length); err != 0) {
      dataReadFailed(unit, err, name, status);
      return;
    }
    const int32_t n1 = h[kN1];
    const int32_t n2 = h[kN2];
    const int32_t r1 = h[kR1];
    const int32_t r2 = h[kR2];
    const int32_t c1 = h[kC1];
    const int32_t c2 = h[kC2];
    // The checks run in this order, and only the first to fail is reported, giving positions 205
    // to 270. For example, a record with R1 = 0 stops at 220.
    if (!checkFiller(fillerread, filler, "E 2 205", name, status)) return;
    // Each KREC must be exactly one below the one before. There is no check on the first record.
    // The widening keeps lastKrec - 1 from overflowing.
    if (!first && !checkEqual(h[kKrec], int64_t{lastKrec} - 1, "E 2 210", name, status)) return;
    if (!checkAtMost(1, r1, "E 2 220", name, status)) return;
    if (!checkAtMost(1, c1, "E 2 230", name, status)) return;
    if (n1 > 0 && !checkAtMost(r1, r2, "E 2 240", name, status)) return;
    if (n2 > 0 && !checkAtMost(c1, c2, "E 2 250", name, status)) return;
    if (!checkAtMost(r2, n1, "E 2 260", name, status)) return;
    if (!checkAtMost(c2, n2, "E 2 270", name, status)) return;
    // The sizes are taken from the first record. FIRSTSIZES checks them against the room before
    // anything is stored, and a false result has already made its report.
    if (first) {
      nrows = n1;
      ncols = n2;
      if (!firstSizes(n1, n2)) return;
    }
    // Every later record must carry the sizes of the first (positions 330 and 340). On the first
    // record these checks pass trivially.
    if (!checkEqual(n1, nrows, "E 3 330", name, status)) return;
    if (!checkEqual(n2, ncols, "E 3 340", name, status)) return;
    // Both lengths lie within the sizes (checked above), so each fits 32 bits.
    const int64_t rows = rowsOf(r1, r2);
    const int64_t cols = rowsOf(c1, c2);
    const int64_t values = sizeProduct(static_cast<int32_t>(rows), static_cast<int32_t>(cols));
    if (values > 0) {
      // The record must hold the whole block; a shorter one is a read error.
      // The bytes after the head are counted in values, which cannot overflow.
      if ((static_cast<int64_t>(length) - static_cast<int64_t>(headBytes)) / 4 < values) {
        dataReadFailed(unit, kIostatRecordTooShort, name, status);
        return;
      }
      // The block goes straight to its place: one piece when its columns are
      // whole columns of the matrix (or it has one column), else one piece per
      // column.
      slots.assign(head, head + 2);
      const BlockPlace<T> at = place(r1, c1);
      // When rows equals columnStep, consecutive columns of the block are adjacent in memory. For
      // example, a block of rows 1-2 and columns 1-2 of a 3-row matrix has rows 2 and step 3. It
      // therefore takes two pieces of 2 values, at first and first + 3.
      if (rows == at.columnStep || cols == 1) {
        slots.push_back({at.first, static_cast<std::size_t>(values) * sizeof(T)});
      } else {
        for (int64_t c = 0; c < cols; ++c) {
          slots.push_back({at.first + c * at.columnStep, static_cast<std::size_t>(rows) * sizeof(T)});
        }
      }
      // The record is read from its start again into the head slots and the value pieces.
      if (const int err = readAgain(unit, slots); err != 0) {
        dataReadFailed(unit, err, name, status);
        return;
      }
    }
    // An empty block adds 0 but still counts as one record in the KREC chain.
    counted += values;
    lastKrec = h[kKrec];
    // A KREC of 1 or lower ends the loop. All blocks together must then have supplied exactly
    // NROWS x NCOLS values, else position 360. An example is a single 2-value record for a 2x2
    // matrix.
    if (lastKrec <= 1) {
      checkEqual(counted, sizeProduct(nrows, ncols), "E 4 360", name, status);
      return;
    }
  }
}

// Explicit instantiations for the two element types, since the template is only declared in the
// header.
template void readMatrixDataRecords<float>(
    int32_t, std::string_view, Text, int32_t&, int32_t&, std::string_view,
    const std::function<bool(int32_t, int32_t)>&,
    const std::function<BlockPlace<float>(int32_t, int32_t)>&, Text);
template void readMatrixDataRecords<int32_t>(
    int32_t, std::string_view, Text, int32_t&, int32_t&, std::string_view,
    const std::function<bool(int32_t, int32_t)>&,
    const std::function<BlockPlace<int32_t>(int32_t, int32_t)>&, Text);

namespace {

// The value count of a record (bytes / 4) and the 4-byte values of the file rely on both element
// sizes.
static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4);

// What differs between the real and the integer routines.
struct MatrixKind {
  std::string_view dataType;  // "2R" or "2I"
  std::string_view reader;    // trace names
  std::string_view recordReader;
  std::string_view writer;
  std::string_view recordWriter;
  // Key passed to VMBNF1 to obtain the record bound of the writer.
  std::string_view boundKey;     // named constant of the record bound
  std::string_view words;        // "real" or "integer", in the report of too little room
  std::string_view vectorWords;  // "a real vector" or "an integer vector"
  std::string_view echoFirst;    // first piece of the echo line
};

constexpr MatrixKind kReal{"2R",     "GETRVN",        "XR2R1B",
                           "PUTRV ", "XW1R2B",        "mmrlr",
                           "real",   "a real vector", "  (Real matrix with %i rows and %i columns"};
constexpr MatrixKind kInteger{"2I",
                              "GETIVN",
                              "XR2I1B",
                              "PUTIV ",
                              "XW1I2B",
                              "mmrli",
                              "integer",
                              "an integer vector",
                              "  (Integer matrix with %i rows and %i columns"};

// Header records: the data-type failures of the readers by header.
void wrongDataType(const MatrixKind& kind, std::string_view header, std::string_view dataType,
                   Text status) {
  // The real reader is recognised by its data type "2R"; any other kind is treated as the integer
  // reader.
  const bool real = kind.dataType == "2R";
  std::string line;
  std::string message;
  bool internal = false;
  if (real && dataType == "2I") {
    line = "\\n Expected real data, found integer data";
    message = "E-Expected real data, found integer data";
  } else if (real && dataType == "1C") {
    line = "\\n Expected real data, found character data";
    message = "E-Expected real data, found character data";
  } else if (!real && (dataType == "2R" || dataType == "RL" || dataType == "RE")) {
    line = "\\n Expected integer data, found real data";
    message = "E-Expected integer data, found real data";
  } else if (!real && dataType == "1C") {
    line = "\\n Expected integer data, found character data";
    message = "E-Expected integer data, found character data";
  } else {
    line = "\\n Unexpected data type";
    message = "E-Unexpected data type: " + std::string(dataType);
    internal = !real;
  }
  // Two report lines come before the status. A failed write ends the report early under the
  // reader's name.
  VMTO(line, status);
  if (failed(status, kind.reader)) return;
  VMTO1("  at header '%s'.", header, 0, status);
  if (failed(status, kind.reader)) return;
  if (internal) {
    failInternal(status, message, kind.reader);
  } else {
    fail(status, message, kind.reader);
  }
}

// The report of a matrix that does not fit the caller's vector.
bool reportNoRoom(const MatrixKind& kind, std::string_view header, int32_t rows, int32_t cols,
                  int64_t dimarr, int64_t start, int64_t need, Text status) {
  // Writes the multi-line report of too little room. It returns false as soon as any line fails
  // and true once all are written. For example, a 1000x1000 matrix from start 1 needs 1000000 and
  // ends with "vector in (ii) to at least 1000000."
  VMTO1("\\n  ** Unable to read matrix with header '%s'.", header, 0, status);
  if (isError(status)) return false;
  VMTO1("\\n Insufficient memory has been allocated to read this\\n%s",
        "  " + std::string(kind.words) + " matrix, because", 0, status);
  if (isError(status)) return false;
  VMTO2("    (i) the matrix on the file has %i rows", "\\n        and %i columns, but", " ", " ",
        rows, cols, status);
  if (isError(status)) return false;
  VMTO2("   (ii) you are attempting to read into " + std::string(kind.vectorWords) + " in ",
        "\\n        memory of total size %i,", " ", " ", shown(dimarr), 0, status);
  if (isError(status)) return false;
  VMTO1("        starting in position %i.", " ", shown(start), status);
  if (isError(status)) return false;
  VMTO(" This can only be remedied by increasing the size of the", status);
  if (isError(status)) return false;
  VMTO1("  vector in (ii) to at least %i.", " ", shown(need), status);
  if (isError(status)) return false;
  VMTO1("   (You may be able to do this by increasing one or more\\n%s",
        "    parameter values, as declared in the main program.)", 0, status);
  // After a complete report the caller still fails with an internal error.
  return !isError(status);
}

// Finds HEADER, reads its header records and checks data type, storage, sizes and room, in that
// order. It then reads the data records through the record reader and checks their sizes against
// the header. Because the type is checked first, a real matrix too large for the room is reported
// as the wrong type when read as integer.
template <typename T>
void readMatrix(const MatrixKind& kind, int32_t unit, std::string_view header, T* array,
                int64_t dimarr, int64_t start, int32_t& nrows, int32_t& ncols, Text longname,
                Text status) {
  const std::string_view name = kind.reader;
  // findHeader positions the unit at the header; a missing header ends here with its own report.
  if (!headerLengthOk(header.size(), name, status)) return;
  if (!findHeader(unit, header, name, status)) return;
  // Fixed-width fields filled by RDR2HAV2. The exact comparisons with "2R" and "FULL" below depend
  // on these widths.
  std::string dataType = blanks(2);
  std::string storage = blanks(4);
  std::array<int32_t, 7> dims{};
  int32_t ndim = 0;
  int32_t isV2 = 0;
  HAExtraInfo extra;
  RDR2HAV2(unit, dataType, storage, 7, ndim, dims, longname, header, header.size() >= 40 ? 1 : 0, 0,
           isV2, extra, status);
  if (failed(status, name)) return;
  if (dataType != kind.dataType) {
    wrongDataType(kind, header, dataType, status);
    return;
  }
  if (storage != "FULL") {
    fail(status, "E-UNEXPECTED STORAGE METHOD", name);
    return;
  }
  // Header sizes must not be negative (positions 340 and 350).
  if (!checkAtMost(0, dims[0], "E 3 340", name, status)) return;
  if (!checkAtMost(0, dims[1], "E 3 350", name, status)) return;
  // The last vector position the matrix would use. For example, 2 rows x 3 columns from START 1
  // need 6.
  const int64_t need = sizeProduct(dims[0], dims[1]) + start - 1;
  // With the report written, the failure is internal. If the report itself fails, only PERET is
  // called.
  if (dimarr < need) {
    if (!reportNoRoom(kind, header, dims[0], dims[1], dimarr, start, need, status)) {
      PERET(name);
      return;
    }
    failInternal(status, "E-INSUFFICIENT MEMORY TO READ DATA", name);
    return;
  }
  // Both record readers are given the four-blank filler and tfilpb to receive the filler read.
  if constexpr (std::is_same_v<T, float>) {
    XR2R1B(unit, dimarr, array, start, nrows, ncols, "    ", runState().vmbas1.tfilpb, status);
  } else {
    XR2I1B(unit, dimarr, array, start, nrows, ncols, "    ", runState().vmbas1.tfilpb, status);
  }
  if (failed(status, name)) return;
  // The sizes carried by the data records must match the header's (positions 510 and 520).
  if (!checkEqual(nrows, dims[0], "E 3 510", name, status)) return;
  if (!checkEqual(ncols, dims[1], "E 3 520", name, status)) return;
  echoTwoDimArray(header, kind.echoFirst, " read. Header '%s')", nrows, ncols, status);
  if (failed(status, name)) return;
}

template <typename T>
void readMatrixRecords(const MatrixKind& kind, int32_t unit, int64_t dimarr, T* array,
                       int64_t start, int32_t& nrows, int32_t& ncols, std::string_view filler,
                       Text fillerread, Text status) {
  const std::string_view name = kind.recordReader;
  // START must be at least 1 (position 110). FILLER and FILLERREAD must be the same length
  // (position 150), because the head slot takes FILLERREAD's length while the check compares
  // against FILLER.
  if (!checkAtMost(1, start, "E 1 110", name, status)) return;
  if (!checkEqual(static_cast<int64_t>(filler.size()), static_cast<int64_t>(fillerread.size()),
                  "E 1 150", name, status)) {
    return;
  }
  readMatrixDataRecords<T>(
      unit, filler, fillerread, nrows, ncols, name,
      [&](int32_t n1, int32_t n2) {
        // Every block lies within the matrix (checked by the loop), so this
        // keeps every value inside ARRAY; it is checked before any value is
        // stored.
        return checkAtMost(sizeProduct(n1, n2) + start - 1, dimarr, "E 3 310", name, status);
      },
      [&](int32_t r1, int32_t c1) {
        // The matrix lies in ARRAY with columns of nrows values.
        return BlockPlace<T>{array + (start - 1) + (int64_t{c1} - 1) * nrows + (r1 - 1), nrows};
      },
      status);
}

// A failed check of a matrix writer: the internal-error report once more.
bool writerCheck(bool ok, std::string_view name, Text status) {
  // A passing check leaves the status untouched; a failing one adds VMPGER and PERETM.
  if (ok) return true;
  VMPGER(0, status);
  PERETM(name, status);
  return false;
}

template <typename T>
void writeMatrixRecords(const MatrixKind& kind, int32_t unit, int64_t dimarr, const T* array,
                        int64_t start, int32_t nrows, int32_t ncols, int32_t recbound,
                        std::string_view filler, Text status) {
  const std::string_view name = kind.recordWriter;
  // Sizes must not be negative. START and the room are checked only for a non-empty matrix, so an
  // empty one passes whatever START is.
  if (!writerCheck(checkAtMost(0, nrows, "E 1 120", name, status), name, status)) return;
  if (!writerCheck(checkAtMost(0, ncols, "E 1 130", name, status), name, status)) return;
  if (nrows > 0 && ncols > 0) {
    if (!writerCheck(checkAtMost(1, start, "E 1 110", name, status), name, status)) return;
    // The last position used must lie within DIMARR. For example, 2x2 from START 2 in a room of 4
    // needs 5, giving position 140.
    if (!writerCheck(
            checkAtMost(sizeProduct(nrows, ncols) + start - 1, dimarr, "E 1 140", name, status), name,
            status)) {
      return;
    }
  }
  // The most values one record may carry, which must be at least 1 (position 150).
  const int32_t per = recbound - 9;
  if (!writerCheck(checkAtMost(1, per, "E 1 150", name, status), name, status)) return;

  // One record: rows r1..r2 and columns c1..c2, whose values lie one after the
  // other in ARRAY from `from` (whole columns, or a piece of one column).
  int64_t krec = 0;
  auto put = [&](int32_t r1, int32_t r2, int32_t c1, int32_t c2, int64_t from,
                 int64_t count) -> bool {
    FieldWriter head;
    head.text(filler);
    // The head is the filler followed by KREC, NROWS, NCOLS, R1, R2, C1 and C2 as 4-byte integers,
    // in Item order.
    for (const int32_t v : {static_cast<int32_t>(krec), nrows, ncols, r1, r2, c1, c2}) {
      head.int32(v);
    }
    std::array<RecordPiece, 2> pieces{
        RecordPiece{head.bytes().data(), head.bytes().size()},
        RecordPiece{array + from, static_cast<std::size_t>(count) * sizeof(T)}};
    // A record with no values is written as the head piece alone.
    const int err = units().writeRecordParts(unit, std::span(pieces.data(), count > 0 ? 2 : 1));
    --krec;
    if (err == 0) return true;
    VMWERR(unit, err, status);
    PERETM(name, status);
    return false;
  };

  // An empty matrix gets exactly one record with KREC 1. For example, 0x5 gives rows 1-0 and
  // columns 1-5, which the reader accepts because N1 = 0.
  if (nrows == 0 || ncols == 0) {
    krec = 1;
    if (!put(1, nrows, 1, ncols, 0, 0)) return;
    return;
  }
  // cpr whole columns go to each record, and krec is ncols / cpr rounded up. For example, 100x200
  // with per = 7991 gives cpr = 79, krec = 3, and columns 1-79, 80-158 and 159-200.
  if (nrows <= per) {
    // Whole columns, cpr of them to a record.
    const int32_t cpr = per / nrows;
    krec = (ncols - 1) / cpr + 1;
    for (int32_t c1 = 1; c1 <= ncols; c1 += cpr) {
      // The last record's columns stop at ncols. The sum is formed in 64 bits to avoid overflow.
      const int32_t c2 = std::min<int64_t>(int64_t{c1} + cpr - 1, ncols);
      if (!put(1, nrows, c1, c2, start - 1 + (int64_t{c1} - 1) * nrows,
               int64_t{nrows} * (c2 - c1 + 1))) {
        return;
      }
    }
    // All planned records must have been written (position 210).
    writerCheck(checkEqual(krec, 0, "E 4 210", name, status), name, status);
    return;
  }
  // Pieces of columns of `per` rows, column by column.
  krec = (int64_t{nrows} - 1) / per + 1;
  krec *= ncols;
  for (int32_t c = 1; c <= ncols; ++c) {
    // The next R1 is capped at nrows + 1 in 64 bits so it cannot overflow. The break at r2 ==
    // nrows also ends each column.
    for (int32_t r1 = 1; r1 <= nrows;
         r1 = static_cast<int32_t>(std::min<int64_t>(int64_t{r1} + per, nrows + int64_t{1}))) {
      const int32_t r2 = static_cast<int32_t>(std::min<int64_t>(int64_t{r1} + per - 1, nrows));
      if (!put(r1, r2, c, c, start - 1 + (int64_t{c} - 1) * nrows + r1 - 1, int64_t{r2} - r1 + 1)) {
        return;
      }
      if (r2 == nrows) break;
    }
  }
  // All planned records must have been written (position 310).
  writerCheck(checkEqual(krec, 0, "E 4 310", name, status), name, status);
}

template <typename T>
void writeMatrix(const MatrixKind& kind, int32_t unit, std::string_view header, const T* array,
                 int64_t dimarr, int64_t start, int32_t nrows, int32_t ncols,
                 std::string_view longname, Text status) {
  const std::string_view name = kind.writer;
  int32_t recbound = 0;
  // Fetches the record bound named by the kind; it sets how many values each record may carry.
  VMBNF1(kind.boundKey, recbound, status);
  if (failed(status, name)) return;
  // Element counts must fit a 32-bit signed integer, as every reader of the
  // format counts them: refused before anything is written.
  if (sizeProduct(nrows, ncols) >= (int64_t{1} << 31)) {
    VMTO1("\\n \\%\\% Array at header \"%t\" has 2^31 or more elements.", header, 0, status);
    if (failed(status, name)) return;
    fail(status, "E-Array too large to write", name);
    return;
  }
  std::string longName70;
  // Only the 32-bit build checks HEADER and LONGNAME this way. A 5-character header is then
  // refused as an unexpected length.
  if constexpr (kBuild32) {
    if (!checkVersion1Names(header, longname, longName70, status, name)) return;
  }
  int32_t version = 0;
  // Writes the header records before the data records follow.
  WRITER2HAM(unit, header, kind.dataType, "FULL", longname, nrows, ncols, version, status);
  if (failed(status, name)) return;
  if constexpr (std::is_same_v<T, float>) {
    XW1R2B(unit, dimarr, array, start, nrows, ncols, recbound, "    ", status);
  } else {
    XW1I2B(unit, dimarr, array, start, nrows, ncols, recbound, "    ", status);
  }
  if (failed(status, name)) return;
  echoTwoDimArray(header, kind.echoFirst, " written. Header '%s')", nrows, ncols, status);
  if (failed(status, name)) return;
}

}  // namespace

void GETRVN(int32_t unit, std::string_view header, float* array, int64_t dimarr, int64_t start,
            int32_t& nrows, int32_t& ncols, Text longname, Text status) {
  // Each public routine only chooses its kind and element type.
  readMatrix(kReal, unit, header, array, dimarr, start, nrows, ncols, longname, status);
}

void GETIVN(int32_t unit, std::string_view header, int32_t* array, int64_t dimarr, int64_t start,
            int32_t& nrows, int32_t& ncols, Text longname, Text status) {
  readMatrix(kInteger, unit, header, array, dimarr, start, nrows, ncols, longname, status);
}

void PUTRV(int32_t unit, std::string_view header, const float* array, int64_t dimarr, int64_t start,
           int32_t nrows, int32_t ncols, std::string_view longname, Text status) {
  writeMatrix(kReal, unit, header, array, dimarr, start, nrows, ncols, longname, status);
}

void PUTIV(int32_t unit, std::string_view header, const int32_t* array, int64_t dimarr,
           int64_t start, int32_t nrows, int32_t ncols, std::string_view longname, Text status) {
  writeMatrix(kInteger, unit, header, array, dimarr, start, nrows, ncols, longname, status);
}

void XR2R1B(int32_t unit, int64_t dimarr, float* array, int64_t start, int32_t& nrows,
            int32_t& ncols, std::string_view filler, Text fillerread, Text status) {
  readMatrixRecords(kReal, unit, dimarr, array, start, nrows, ncols, filler, fillerread, status);
}

void XR2I1B(int32_t unit, int64_t dimarr, int32_t* array, int64_t start, int32_t& nrows,
            int32_t& ncols, std::string_view filler, Text fillerread, Text status) {
  readMatrixRecords(kInteger, unit, dimarr, array, start, nrows, ncols, filler, fillerread, status);
}

void XW1R2B(int32_t unit, int64_t dimarr, const float* array, int64_t start, int32_t nrows,
            int32_t ncols, int32_t recbound, std::string_view filler, Text status) {
  writeMatrixRecords(kReal, unit, dimarr, array, start, nrows, ncols, recbound, filler, status);
}

void XW1I2B(int32_t unit, int64_t dimarr, const int32_t* array, int64_t start, int32_t nrows,
            int32_t ncols, int32_t recbound, std::string_view filler, Text status) {
  writeMatrixRecords(kInteger, unit, dimarr, array, start, nrows, ncols, recbound, filler, status);
}

void echoTwoDimArray(std::string_view header, std::string_view piece1, std::string_view piece2,
                     int32_t i1, int32_t i2, Text status) {
  // Creation-information headers return before the echo setting is even read.
  if (isCreationHeader(header)) return;
  std::string word = blanks(5);
  VMEHA(word, status);
  if (isError(status)) return;
  // Only the trimmed setting "on" or "local" gives a line.
  if (trimRight(word) != "on" && trimRight(word) != "local") return;
  VMTO2(piece1, piece2, header, " ", i1, i2, status);
}

}  // namespace vm
