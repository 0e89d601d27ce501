// Reading "2R" and "2I" arrays into a block of a larger matrix in memory.
// The real and integer routines share one template and differ only in their
// names, texts and the data types they take.
#include <array>
#include <string>
#include <type_traits>
#include <vector>

#include "build32/matrixblocks.h"
#include "modules/runstate.h"
#include "subs/harray/dataio.h"
#include "subs/harray/headers.h"
#include "subs/harray/matrices.h"
#include "subs/harray/records.h"
#include "subs/harray/sizes.h"
#include "subs/harray/strings.h"
#include "subs/run/errors.h"
#include "subs/run/linewriters.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

namespace {

// Bundles every text that differs between the real and integer readers, so one template body
// serves both kinds and only the chosen constant changes.
struct BlockKind {
  std::string_view dataType;      // "2R" or "2I"
  std::string_view reader;        // trace names
  std::string_view recordReader;
  std::string_view words;         // "real" or "integer"
  std::string_view article;       // "an real" or "an integer", as the room report words it
  std::string_view echoFirst;     // first piece of the echo line
};

// In echoFirst the two %i take the rows and columns read when echoTwoDimArray reports the block.
constexpr BlockKind kReal{"2R",   "GETRSC",  "XR2R2B",
                          "real", "an real", "  (Real matrix with %i rows and %i columns"};
constexpr BlockKind kInteger{"2I",      "GETISC",     "XR2I2B",
                             "integer", "an integer", "  (Integer matrix with %i rows and %i columns"};

// The data type of the information record is not the kind's own: its report.
void wrongDataType(const BlockKind& kind, std::string_view header, std::string_view dataType,
                   Text status) {
  // The kind is chosen by its data type alone, so any kind other than "2R" is treated as integer.
  const bool real = kind.dataType == "2R";
  std::string_view found;
  if (real && dataType == "2I") {
    found = "integer";
  } else if (!real && (dataType == "2R" || dataType == "RE" || dataType == "RL")) {
    found = "real";
  } else if (dataType == "1C") {
    found = "character";
  }
  const std::string expected = real ? "real" : "integer";
  const std::string words =
      found.empty() ? "Unexpected data type"
                    : "Expected " + expected + " data, found " + std::string(found) + " data";
  VMTO("\\n " + words, status);
  // Each written line can itself fail, and the first failure ends the report with status as that
  // write left it.
  if (failed(status, kind.reader)) return;
  VMTO1("  at header '%s'.", header, 0, status);
  if (failed(status, kind.reader)) return;
  // A type this function does not recognise is raised as an internal failure, while a recognised
  // mismatch is an ordinary failure.
  if (found.empty()) {
    failInternal(status, "E-Unexpected data type: " + std::string(dataType), kind.reader);
  } else {
    fail(status, "E-" + words, kind.reader);
  }
}

// The report of a block that does not fit the matrix; false when a line
// could not be written.
bool reportNoRoom(const BlockKind& kind, std::string_view header, int32_t rows, int32_t cols,
                  int32_t mrows, int32_t mcols, int32_t startRow, int32_t startCol,
                  int64_t lastRow, int64_t lastCol, Text status) {
  // Every line is checked after it is written. The first failed write returns false, so the caller
  // can tell a failed report from a finished one.
  VMTO1("\\n  ** Unable to read matrix with header '%s'.", header, 0, status);
  if (isError(status)) return false;
  VMTO1("\\n Insufficient memory has been allocated to read this\\n%s",
        "  " + std::string(kind.words) + " matrix, because", 0, status);
  if (isError(status)) return false;
  VMTO2("    (i) the matrix on the file has %i rows", "\\n        and %i columns, but", " ", " ",
        rows, cols, status);
  if (isError(status)) return false;
  VMTO2("   (ii) you are attempting to read into " + std::string(kind.article) + " matrix in ",
        "\\n        memory with %i rows and %i %s", "columns altogether,", " ", mrows, mcols, status);
  if (isError(status)) return false;
  VMTO2("        starting in row %i and column %i.", "\\x", " ", " ", startRow, startCol, status);
  if (isError(status)) return false;
  VMTO(" This can only be remedied by increasing the size of the", status);
  if (isError(status)) return false;
  VMTO2("  matrix in (ii) to at least %i rows and %i columns.", "\\x", " ", " ", shown(lastRow),
        shown(lastCol), status);
  if (isError(status)) return false;
  VMTO1("   (You may be able to do this by increasing one or more\\n%s",
        "    parameter values, as declared in the main program.)", 0, status);
  return !isError(status);
}

// The matrix must hold its declared sizes.
template <typename T>
bool matrixHolds(std::span<T> matrix, int32_t mrows, int32_t mcols, std::string_view name,
                 Text status) {
  // Negative sizes fail. Otherwise the span must have room for mrows*mcols values, for example at
  // least 12 for a 3 by 4 matrix.
  if (mrows >= 0 && mcols >= 0 &&
      sizeProduct(mrows, mcols) <= static_cast<int64_t>(matrix.size())) {
    return true;
  }
  failInternal(status, "E-Matrix smaller than its declared sizes", name);
  return false;
}

template <typename T>
void readRecords(const BlockKind& kind, int32_t unit, int32_t mrows, int32_t mcols,
                 std::span<T> matrix, int32_t startRow, int32_t startCol, int32_t& rowsRead,
                 int32_t& colsRead, std::string_view expected, Text leader, Text status) {
  const std::string_view name = kind.recordReader;
  // The block must start at row 1 and column 1 or later, and the leader must be exactly as long as
  // the expected text. These checks run before anything is read from the unit.
  if (!checkAtMost(1, startRow, "E 1 110", name, status)) return;
  if (!checkAtMost(1, startCol, "E 1 120", name, status)) return;
  if (!checkEqual(static_cast<int64_t>(expected.size()), static_cast<int64_t>(leader.size()),
                  "E 1 150", name, status)) {
    return;
  }
  // matrixHolds guards the raw pointer arithmetic below: together with the size checks, every
  // computed place stays inside the span.
  if (!matrixHolds(matrix, mrows, mcols, name, status)) return;

  // The first callback rejects a block whose last row or column would pass mrows or mcols, doing
  // the sums in 64 bits so no overflow occurs. The second gives the column-major place of a piece
  // starting at block row r1 and column c1. For example, with startRow 2, startCol 3, mrows 10 and
  // r1 = c1 = 1, the offset is (3+1-2)*10 + (2+1-2) = 21, which is row 2, column 3.
  readMatrixDataRecords<T>(
      unit, expected, leader, rowsRead, colsRead, name,
      [&](int32_t n1, int32_t n2) {
        return checkAtMost(int64_t{startRow} + n1 - 1, mrows, "E 3 310", name, status) &&
               checkAtMost(int64_t{startCol} + n2 - 1, mcols, "E 3 320", name, status);
      },
      [&](int32_t r1, int32_t c1) {
        // The checks on the sizes keep rows r1..r2 and columns c1..c2 of the
        // block within the matrix, so the values go straight to their places.
        return BlockPlace<T>{
            matrix.data() + (int64_t{startCol} + c1 - 2) * mrows + (int64_t{startRow} + r1 - 2),
            mrows};
      },
      status);
}

// Each step runs only if the previous one passed: it checks the counts and header, finds the
// header, reads the information record, compares the data type and the sizes, checks that the
// block fits, reads the data records and confirms the counts read, then echoes.
template <typename T>
void readBlock(const BlockKind& kind, int32_t unit, std::string_view header, std::span<T> matrix,
               int32_t mrows, int32_t mcols, int32_t startRow, int32_t startCol, int32_t nrows,
               int32_t ncols, Text longName, Text status) {
  const std::string_view name = kind.reader;
  // nrows and ncols may be zero but not negative.
  if (!checkAtMost(0, nrows, "E 1 110", name, status)) return;
  if (!checkAtMost(0, ncols, "E 1 120", name, status)) return;
  // Headers must be exactly four characters before the unit is searched.
  if (header.size() != 4) {
    failInternal(status, "E-UNEXPECTED HEADER LENGTH", name);
    return;
  }
  if (!findHeader(unit, header, name, status)) return;
  // The buffers are sized for RDR2HA to fill: two characters of type, four of storage and up to
  // seven dimensions.
  std::string dataType = blanks(2);
  std::string storage = blanks(4);
  std::array<int32_t, 7> dims{};
  int32_t ndim = 0;
  RDR2HA(unit, dataType, storage, 7, ndim, dims, longName, status);
  if (failed(status, name)) return;
  // The type must equal the kind's own exactly, so an integer kind rejects "RE" even though
  // wrongDataType calls it real.
  if (dataType != kind.dataType) {
    wrongDataType(kind, header, dataType, status);
    return;
  }
  // Only the first two dimensions are used, as rows and columns.
  const int32_t fileRows = dims[0];
  const int32_t fileCols = dims[1];
  // The file's sizes must equal the requested nrows and ncols exactly. Reading only part of an
  // array is not supported here.
  if (fileRows != nrows || fileCols != ncols) {
    VMTO1("\\n  ** Unable to read matrix with header '%s'.", header, 0, status);
    if (failed(status, name)) return;
    VMTO2("  The " + std::string(kind.words) + " matrix on the file has ",
          "\\n    %i rows and %i columns.", " ", " ", fileRows, fileCols, status);
    if (failed(status, name)) return;
    VMTO2("  This does not match the specified size of", "\\n    %i rows and %i columns.", " ",
          " ", nrows, ncols, status);
    if (failed(status, name)) return;
    fail(status, "E-SIZES DO NOT MATCH", name);
    return;
  }
  // The last row and column are worked out in 64 bits so a large start cannot overflow. For
  // example, startRow 5 with nrows 3 gives lastRow 7, which fails when mrows is 6.
  const int64_t lastRow = int64_t{startRow} + nrows - 1;
  const int64_t lastCol = int64_t{startCol} + ncols - 1;
  if (lastRow > mrows || lastCol > mcols) {
    // If the report could not be written, PERET is called with this routine's name instead of
    // raising the memory failure.
    if (!reportNoRoom(kind, header, fileRows, fileCols, mrows, mcols, startRow, startCol, lastRow,
                      lastCol, status)) {
      PERET(name);
      return;
    }
    failInternal(status, "E-INSUFFICIENT MEMORY TO READ DATA", name);
    return;
  }
  // The expected text and the leader are both four blanks, which satisfies the length check in
  // readRecords.
  int32_t rowsRead = 0;
  int32_t colsRead = 0;
  std::string leader = blanks(4);
  readRecords(kind, unit, mrows, mcols, matrix, startRow, startCol, rowsRead, colsRead, "    ",
              leader, status);
  if (failed(status, name)) return;
  // The rows and columns the data records report must agree with the information record, or the
  // read is treated as failed.
  if (!checkEqual(rowsRead, fileRows, "E 3 510", name, status)) return;
  if (!checkEqual(colsRead, fileCols, "E 3 520", name, status)) return;
  echoTwoDimArray(header, kind.echoFirst, " read. Header '%s')", rowsRead, colsRead, status);
  if (failed(status, name)) return;
}

}  // namespace

// Reads a real block into MATRIX starting at STARTROW and STARTCOL, where the caller must already
// know the sizes.
void GETRSC(int32_t UNIT, std::string_view HEADER, std::span<float> MATRIX, int32_t MROWS,
            int32_t MCOLS, int32_t STARTROW, int32_t STARTCOL, int32_t NROWS, int32_t NCOLS,
            Text LONGNAME, Text STATUS) {
  readBlock(kReal, UNIT, HEADER, MATRIX, MROWS, MCOLS, STARTROW, STARTCOL, NROWS, NCOLS, LONGNAME,
            STATUS);
}

void GETISC(int32_t UNIT, std::string_view HEADER, std::span<int32_t> MATRIX, int32_t MROWS,
            int32_t MCOLS, int32_t STARTROW, int32_t STARTCOL, int32_t NROWS, int32_t NCOLS,
            Text LONGNAME, Text STATUS) {
  readBlock(kInteger, UNIT, HEADER, MATRIX, MROWS, MCOLS, STARTROW, STARTCOL, NROWS, NCOLS,
            LONGNAME, STATUS);
}

// The sizes are not known beforehand: FNDARR fills NROWS and NCOLS, which are then handed on to
// GETRSC and returned to the caller.
void GETRSN(int32_t UNIT, std::string_view HEADER, std::span<float> MATRIX, int32_t MROWS,
            int32_t MCOLS, int32_t STARTROW, int32_t STARTCOL, int32_t& NROWS, int32_t& NCOLS,
            Text LONGNAME, Text STATUS) {
  constexpr std::string_view name = "GETRSN";
  std::string dataType = blanks(2);
  int32_t found = 0;
  FNDARR(UNIT, HEADER, dataType, NROWS, NCOLS, LONGNAME, found, STATUS);
  if (failed(STATUS, name)) return;
  // A zero found means the header is absent, which is reported without attempting a read.
  if (found == 0) {
    headerNotFound(HEADER, name, STATUS);
    return;
  }
  GETRSC(UNIT, HEADER, MATRIX, MROWS, MCOLS, STARTROW, STARTCOL, NROWS, NCOLS, LONGNAME, STATUS);
  if (failed(STATUS, name)) return;
}

// Reads a whole real matrix that starts at row 1, column 1 of the memory matrix.
void GETRMC(int32_t UNIT, std::string_view HEADER, std::span<float> MATRIX, int32_t MROWS,
            int32_t MCOLS, int32_t NROWS, int32_t NCOLS, Text LONGNAME, Text STATUS) {
  GETRSC(UNIT, HEADER, MATRIX, MROWS, MCOLS, 1, 1, NROWS, NCOLS, LONGNAME, STATUS);
  if (failed(STATUS, "GETRMC")) return;
}

void GETIMC(int32_t UNIT, std::string_view HEADER, std::span<int32_t> MATRIX, int32_t MROWS,
            int32_t MCOLS, int32_t NROWS, int32_t NCOLS, Text LONGNAME, Text STATUS) {
  GETISC(UNIT, HEADER, MATRIX, MROWS, MCOLS, 1, 1, NROWS, NCOLS, LONGNAME, STATUS);
  if (failed(STATUS, "GETIMC")) return;
}

// Like GETRSN but always at row 1, column 1, and it also returns the sizes found.
void GETRMN(int32_t UNIT, std::string_view HEADER, std::span<float> MATRIX, int32_t MROWS,
            int32_t MCOLS, int32_t& NROWS, int32_t& NCOLS, Text LONGNAME, Text STATUS) {
  GETRSN(UNIT, HEADER, MATRIX, MROWS, MCOLS, 1, 1, NROWS, NCOLS, LONGNAME, STATUS);
  if (failed(STATUS, "GETRMN")) return;
}

// Reads the real data records directly from the current position, with no header or
// information-record checks. The caller supplies the expected text and the leader, and gets the
// counts read back.
void XR2R2B(int32_t UNIT, int32_t MROWS, int32_t MCOLS, std::span<float> MATRIX,
            int32_t STARTROW, int32_t STARTCOL, int32_t& ROWSREAD, int32_t& COLSREAD,
            std::string_view EXPECTED, Text LEADER, Text STATUS) {
  readRecords(kReal, UNIT, MROWS, MCOLS, MATRIX, STARTROW, STARTCOL, ROWSREAD, COLSREAD, EXPECTED,
              LEADER, STATUS);
}

// The integer counterpart of XR2R2B, with the same checks and the same way of placing values.
void XR2I2B(int32_t UNIT, int32_t MROWS, int32_t MCOLS, std::span<int32_t> MATRIX,
            int32_t STARTROW, int32_t STARTCOL, int32_t& ROWSREAD, int32_t& COLSREAD,
            std::string_view EXPECTED, Text LEADER, Text STATUS) {
  readRecords(kInteger, UNIT, MROWS, MCOLS, MATRIX, STARTROW, STARTCOL, ROWSREAD, COLSREAD,
              EXPECTED, LEADER, STATUS);
}

}  // namespace vm
