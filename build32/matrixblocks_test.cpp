/*
 * Checks the block readers and writers declared in matrixblocks.h against byte images of Header
 * Array files. Blocks written by PUTRS and PUTRM are compared record by record, then read back by
 * GETRSC, GETRSN, GETRMN, GETRMC and GETIMC into blocks of other matrices. Hand-built and damaged
 * files are fed to the readers and to XR2R2B. Files come from the HeaderArrayTest helpers
 * (openNew, closeAndRead, openBytes, frames). Each test checks the status text, the lines written
 * to out() and whether an internal error was flagged, and numbered fills matrices so that every
 * value tells its row and column.
 */
#include "build32/matrixblocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules/runstate.h"
#include "subs/harray/matrices.h"
#include "subs/harray/strings.h"
#include "tests/support/expected.h"
#include "tests/support/harray_bytes.h"

namespace vm::test {
namespace {

// A matrix data record: leader, KREC, N1, N2, R1, R2, C1, C2 and the values.
std::string dataRecord(int32_t krec, int32_t n1, int32_t n2, int32_t r1, int32_t r2, int32_t c1,
                       int32_t c2, const std::vector<float>& values = {}) {
  // The leader and seven integers make the 32 bytes that the splitting test compares through
  // substr(0, 32); each value then adds 4 bytes.
  std::string r = "    " + i32(krec) + i32(n1) + i32(n2) + i32(r1) + i32(r2) + i32(c1) + i32(c2);
  for (const float v : values) r += r32(v);
  return r;
}

// A matrix whose element (r, c) is 1000 r + c.
std::vector<float> numbered(int32_t mrows, int32_t mcols) {
  std::vector<float> m(static_cast<std::size_t>(mrows) * static_cast<std::size_t>(mcols));
  for (int32_t c = 1; c <= mcols; ++c) {
    for (int32_t r = 1; r <= mrows; ++r) {
      // Column by column like MATRIX in the header: in a 10 x 10 matrix, element (2, 3) lands at
      // index 2 * 10 + 1 = 21 and holds 2003.
      m[static_cast<std::size_t>((c - 1) * mrows + r - 1)] = static_cast<float>(1000 * r + c);
    }
  }
  return m;
}

class MatrixBlocks : public HeaderArrayTest {
 protected:
  void SetUp() override {
    HeaderArrayTest::SetUp();
    runState().vmrun.pos(13) = 'y';
  }
  // Seventy blanks, the length the readers fill; each test reuses it together with the fixture's
  // status.
  std::string longName = std::string(70, ' ');
};

// The documented block: a 3 x 2 block at row 2, column 3 of a 10 x 10 matrix,
// record by record, with its echo line.
TEST_F(MatrixBlocks, WrittenBlockBytes) {
  const std::vector<float> m = numbered(10, 10);
  const int32_t unit = openNew();
  PUTRS(unit, "ABCD", m, 10, 10, 2, 3, 3, 2, "a block", status);
  ASSERT_TRUE(isBlank(status)) << status;
  // Rows 2 to 4 of columns 3 and 4, taken column by column, give 2003, 3003, 4003, 2004, 3004,
  // 4004. R1 to R2 and C1 to C2 in the data record count from the block's own corner (1 to 3, 1 to
  // 2), not from the matrix's. The information record is the leader, "2R", "FULL", the long name
  // padded to 70, then 2, 3 and 2, the last two being the block's rows and columns.
  EXPECT_EQ(closeAndRead(unit),
            frames({"ABCD", "    2RFULL" + txt("a block", 70) + i32(2) + i32(3) + i32(2),
                    dataRecord(1, 3, 2, 1, 3, 1, 2, {2003, 3003, 4003, 2004, 3004, 4004})}));
  EXPECT_EQ(out(), (std::vector<std::string>{
                       "   (Real matrix with 3 rows and 2 columns written. Header 'ABCD')"}));
}

// How blocks are cut into records, and every value back in its place when
// read into a block of another matrix, by each reader.
TEST_F(MatrixBlocks, SplittingAndRoundTrips) {
  struct Piece {
    int32_t r1, r2, c1, c2;
  };
  struct Case {
    int32_t rows, cols;
    std::vector<Piece> pieces;
  };
  // The pieces show at most 7991 values to a record. A 3995-row array packs two whole columns
  // (7990 values) into one record and the third into another. A 7991-row array takes one column
  // per record, and a 7992-row array splits each column into rows 1 to 7991 and row 7992. The 0 x
  // 5 array still gets one record, rows 1 to 0, with no values.
  const std::vector<Case> cases = {
      {0, 5, {{1, 0, 1, 5}}},
      {7991, 3, {{1, 7991, 1, 1}, {1, 7991, 2, 2}, {1, 7991, 3, 3}}},
      {3995, 3, {{1, 3995, 1, 2}, {1, 3995, 3, 3}}},
      {7992, 2, {{1, 7991, 1, 1}, {7992, 7992, 1, 1}, {1, 7991, 2, 2}, {7992, 7992, 2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
    // The block sits at row 3, column 2 of a matrix two rows and columns larger.
    const int32_t mrows = c.rows + 4;
    const int32_t mcols = c.cols + 3;
    const std::vector<float> m = numbered(mrows, mcols);
    int32_t unit = openNew();
    PUTRS(unit, "MBLK", m, mrows, mcols, 3, 2, c.rows, c.cols, "blocks", status);
    ASSERT_TRUE(isBlank(status)) << status;
    const std::string bytes = closeAndRead(unit);
    const auto records = unframe(bytes);
    // Two records come before the data: the header name and the information record.
    ASSERT_EQ(records.size(), c.pieces.size() + 2);
    for (std::size_t k = 0; k < c.pieces.size(); ++k) {
      const Piece& p = c.pieces[k];
      // KREC counts down, so the last data record carries KREC 1.
      const int32_t krec = static_cast<int32_t>(c.pieces.size() - k);
      EXPECT_EQ(records[k + 2].substr(0, 32),
                dataRecord(krec, c.rows, c.cols, p.r1, p.r2, p.c1, p.c2))
          << "record " << k;
      const int64_t n = int64_t{p.r2 - p.r1 + 1} * (p.c2 - p.c1 + 1);
      // 32 bytes of leader and integers plus 4 per value; the 0 x 5 piece (rows 1 to 0) has n = 0
      // and is only those 32 bytes.
      EXPECT_EQ(static_cast<int64_t>(records[k + 2].size()), 32 + 4 * (n > 0 ? n : 0));
    }

    // Back into a block at row 2, column 4 of a matrix of other sizes.
    const int32_t brows = c.rows + 2;
    const int32_t bcols = c.cols + 5;
    auto expectBlock = [&](const std::vector<float>& back, int32_t atRow, int32_t atCol) {
      int64_t wrong = 0;
      for (int32_t col = 1; col <= bcols; ++col) {
        for (int32_t row = 1; row <= brows; ++row) {
          const float got = back[static_cast<std::size_t>((col - 1) * brows + row - 1)];
          const int32_t i = row - atRow + 1;
          const int32_t j = col - atCol + 1;
          const bool inBlock = i >= 1 && i <= c.rows && j >= 1 && j <= c.cols;
          // Block element (i, j) came from row i + 2 and column j + 1 of the written matrix; for i
          // = j = 1 that is 3002.
          const float want = inBlock ? static_cast<float>(1000 * (i + 2) + j + 1) : -1.0f;
          if (got != want) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0);
    };
    std::vector<float> back(static_cast<std::size_t>(brows) * static_cast<std::size_t>(bcols),
                            -1.0f);
    unit = openBytes(bytes);
    // The lower-case "mblk" still finds "MBLK", so header matching ignores case, while the echo
    // line checked at the end keeps the caller's spelling.
    GETRSC(unit, "mblk", back, brows, bcols, 2, 4, c.rows, c.cols, longName, status);
    ASSERT_TRUE(isBlank(status)) << status;
    expectBlock(back, 2, 4);
    EXPECT_EQ(trimRight(longName), "blocks");

    std::fill(back.begin(), back.end(), -1.0f);
    // Set to -1 so that the test sees GETRSN fill them from the file.
    int32_t rows = -1;
    int32_t cols = -1;
    // The same unit is still open after GETRSC, and GETRSN finds the header again.
    GETRSN(unit, "MBLK", back, brows, bcols, 2, 4, rows, cols, longName, status);
    ASSERT_TRUE(isBlank(status)) << status;
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(cols, c.cols);
    expectBlock(back, 2, 4);

    std::fill(back.begin(), back.end(), -1.0f);
    // GETRMN puts the block at row 1, column 1; brows and bcols still leave room for it.
    GETRMN(unit, "MBLK", back, brows, bcols, rows, cols, longName, status);
    ASSERT_TRUE(isBlank(status)) << status;
    expectBlock(back, 1, 1);
    units().close(unit, false);
  }
  EXPECT_TRUE(wroteLine("   (Real matrix with 0 rows and 5 columns read. Header 'mblk')"));
}

// Integer arrays, in records of any split, into a block; PUTRM and GETRMC
// and GETIMC start at row 1, column 1.
TEST_F(MatrixBlocks, IntegerBlocksAndCornerForms) {
  // The 3 x 2 integer array arrives in three records: rows 1 to 2 of column 1, row 3 of column 1,
  // then all of column 2. The value 10 r + c marks element (r, c).
  const std::string ints =
      v1Header("INTS", "2I", "FULL", "ints", {3, 2}) +
      frames({"    " + i32(3) + i32(3) + i32(2) + i32(1) + i32(2) + i32(1) + i32(1) + i32(11) +
                  i32(21),
              "    " + i32(2) + i32(3) + i32(2) + i32(3) + i32(3) + i32(1) + i32(1) + i32(31),
              "    " + i32(1) + i32(3) + i32(2) + i32(1) + i32(3) + i32(2) + i32(2) + i32(12) +
                  i32(22) + i32(32)});
  std::vector<int32_t> m(4 * 3, -1);
  int32_t unit = openBytes(ints);
  GETISC(unit, "INTS", m, 4, 3, 2, 2, 3, 2, longName, status);
  ASSERT_TRUE(isBlank(status)) << status;
  // In the 4 x 3 matrix the block fills rows 2 to 4 of columns 2 and 3, indices 5 to 7 and 9 to
  // 11; every other index keeps -1.
  EXPECT_EQ(m, (std::vector<int32_t>{-1, -1, -1, -1, -1, 11, 21, 31, -1, 12, 22, 32}));
  EXPECT_TRUE(wroteLine("   (Integer matrix with 3 rows and 2 columns read. Header 'INTS')"));
  std::fill(m.begin(), m.end(), -1);
  GETIMC(unit, "INTS", m, 3, 4, 3, 2, longName, status);
  ASSERT_TRUE(isBlank(status)) << status;
  // In a 3 x 4 matrix at row 1, column 1, the first six indices take the array and the last two
  // columns keep -1.
  EXPECT_EQ(m, (std::vector<int32_t>{11, 21, 31, 12, 22, 32, -1, -1, -1, -1, -1, -1}));
  units().close(unit, false);

  // PUTRM and GETRMC; a header beginning "xx" shows no echo line.
  const std::vector<float> a = numbered(3, 3);
  unit = openNew();
  clearOutput();
  PUTRM(unit, "xxAB", a, 3, 3, 2, 2, "corner", status);
  ASSERT_TRUE(isBlank(status)) << status;
  const std::string bytes = closeAndRead(unit);
  std::vector<float> back(4, 0.0f);
  unit = openBytes(bytes);
  GETRMC(unit, "XXAB", back, 2, 2, 2, 2, longName, status);
  ASSERT_TRUE(isBlank(status)) << status;
  // NROWS and NCOLS of 2 take rows 1 to 2 and columns 1 to 2 of the 3 x 3 numbered matrix, so
  // 1001, 2001, 1002, 2002 come back.
  EXPECT_EQ(back, (std::vector<float>{1001, 2001, 1002, 2002}));
  // clearOutput ran before PUTRM, so neither the writer nor the reader of the "xx" header wrote a
  // line.
  EXPECT_TRUE(out().empty());
  units().close(unit, false);
}

// The readers' refusals with their texts.
TEST_F(MatrixBlocks, ReaderRefusals) {
  // One file holds a 3 x 2 real array, a 1 x 1 integer array, a character array and a
  // seven-dimension array of type "RE", so each reader meets every wrong type.
  const std::string file = v1Matrix("REAL", 3, 2, {1, 2, 3, 4, 5, 6}) +
                           v1Header("INTS", "2I", "FULL", "i", {1, 1}) +
                           frame(dataRecord(1, 1, 1, 1, 1, 1, 1).substr(0, 32) + i32(7)) +
                           v1Strings("CHRS", "c", {"ab"}, 2) +
                           v1Header("ARRE", "RE", "FULL", "r", {1, 1, 1, 1, 1, 1, 1});
  const int32_t unit = openBytes(file);
  std::vector<float> m(20, -1.0f);
  std::vector<int32_t> im(20, -1);

  // The block does not fit: eight lines, an internal error.
  GETRSC(unit, "REAL", std::span<float>(m).first(20), 4, 5, 3, 3, 3, 2, longName, status);
  EXPECT_EQ(status, status70("E-INSUFFICIENT MEMORY TO READ DATA"));
  EXPECT_EQ(out(), joined({{"  ", "   ** Unable to read matrix with header 'REAL'.", "  ",
                            "  Insufficient memory has been allocated to read this",
                            "   real matrix, because", "     (i) the matrix on the file has 3 rows",
                            "         and 2 columns, but",
                            "    (ii) you are attempting to read into an real matrix in",
                            "         memory with 4 rows and 5 columns altogether,",
                            "         starting in row 3 and column 3.",
                            "  This can only be remedied by increasing the size of the",
                            "   matrix in (ii) to at least 5 rows and 4 columns.",
                            "    (You may be able to do this by increasing one or more",
                            "     parameter values, as declared in the main program.)"},
                           internalErrorReport(),
                           errorOrigin("GETRSC", "E-INSUFFICIENT MEMORY TO READ DATA")}));
  // The refusal comes before any value is stored.
  EXPECT_EQ(m, std::vector<float>(20, -1.0f));

  // Sizes that differ from the file's: three lines, no internal error.
  runState().vmbas1.vminternalerroroccurred = 0;
  clearOutput();
  status = status70();
  // The block fits, but 2 x 2 differs from the file's 3 x 2.
  GETRSC(unit, "REAL", m, 4, 5, 1, 1, 2, 2, longName, status);
  EXPECT_EQ(status, status70("E-SIZES DO NOT MATCH"));
  EXPECT_EQ(out(), joined({{"  ", "   ** Unable to read matrix with header 'REAL'.",
                            "   The real matrix on the file has", "     3 rows and 2 columns.",
                            "   This does not match the specified size of",
                            "     2 rows and 2 columns."},
                           errorOrigin("GETRSC", "E-SIZES DO NOT MATCH")}));
  EXPECT_FALSE(internalError());

  struct Case {
    bool integer;
    std::string header;
    std::string status;
    bool internal;
    std::string line;  // the first line of the report
  };
  // Every case asks for a 1 x 1 block, which also differs from REAL's 3 x 2, yet the status is the
  // type message, so the type is checked before the sizes. The integer reader reports the "RE"
  // array as real data, while the real reader calls its type unexpected. The three-character "ABC"
  // fails on its length.
  const std::vector<Case> cases = {
      {false, "INTS", "E-Expected real data, found integer data", false,
       "  Expected real data, found integer data"},
      {false, "CHRS", "E-Expected real data, found character data", false,
       "  Expected real data, found character data"},
      {false, "ARRE", "E-Unexpected data type: RE", true, "  Unexpected data type"},
      {true, "REAL", "E-Expected integer data, found real data", false,
       "  Expected integer data, found real data"},
      {true, "ARRE", "E-Expected integer data, found real data", false,
       "  Expected integer data, found real data"},
      {true, "CHRS", "E-Expected integer data, found character data", false,
       "  Expected integer data, found character data"},
      {false, "NONE", "E-HEADER NOT FOUND", false, "  There is no header 'NONE' on the file."},
      {true, "ABC", "E-UNEXPECTED HEADER LENGTH", true, internalErrorReport()[1]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header + (c.integer ? " integer" : " real"));
    runState().vmbas1.vminternalerroroccurred = 0;
    clearOutput();
    status = status70();
    if (c.integer) {
      GETISC(unit, c.header, im, 4, 5, 1, 1, 1, 1, longName, status);
    } else {
      GETRSC(unit, c.header, m, 4, 5, 1, 1, 1, 1, longName, status);
    }
    EXPECT_EQ(status, status70(c.status));
    EXPECT_EQ(internalError(), c.internal);
    ASSERT_GE(out().size(), 2u);
    EXPECT_EQ(out()[1], c.line);
    // Type reports add a second line naming the header.
    if (c.line.starts_with("  Expected") || c.line.starts_with("  Unexpected")) {
      EXPECT_EQ(out()[2], "   at header '" + c.header + "'.");
    }
    expectOrigin(c.integer ? "GETISC" : "GETRSC", c.status);
  }
  units().close(unit, false);
}

// Data records that do not hold together: nothing outside the matrix is
// touched and the checks say where.
TEST_F(MatrixBlocks, DamagedDataRecords) {
  struct Case {
    std::string what;
    std::vector<std::string> records;
    std::string status;
  };
  // XR2R2B reads from the start of the file, so each case holds data records only. In order: KREC
  // jumps from 3 to 1; rows 1 to 3 of a 2-row array; a 3 x 2 array from row 2 of a 3-row matrix
  // needs row 4; three values where 2 x 2 = 4 are stated; KREC 2 with no record after it; KREC 1
  // while column 2 is still unread.
  const std::vector<Case> cases = {
      {"KREC does not fall by one",
       {dataRecord(3, 2, 2, 1, 2, 1, 1, {1, 2}), dataRecord(1, 2, 2, 1, 2, 2, 2, {3, 4})},
       "E--TYPE: 2  POSITION: 210"},
      {"rows beyond the array", {dataRecord(1, 2, 2, 1, 3, 1, 2, {1, 2, 3, 4, 5, 6})},
       "E--TYPE: 2  POSITION: 260"},
      {"array larger than the room", {dataRecord(1, 3, 2, 1, 3, 1, 2, {1, 2, 3, 4, 5, 6})},
       "E--TYPE: 3  POSITION: 310"},
      {"values missing", {dataRecord(1, 2, 2, 1, 2, 1, 2, {1, 2, 3})}, "E--READ ERROR"},
      {"end of file", {dataRecord(2, 2, 2, 1, 2, 1, 1, {1, 2})}, "E--END OF FILE DURING READ"},
      {"count short", {dataRecord(1, 2, 2, 1, 2, 1, 1, {1, 2})}, "E--TYPE: 4  POSITION: 360"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes;
    for (const std::string& r : c.records) bytes += frame(r);
    const int32_t unit = openBytes(bytes);
    // Room for a 2 x 2 block at row 2, column 2 of a 3 x 3 matrix.
    std::vector<float> m(9, -1.0f);
    std::string leader(4, ' ');
    int32_t rows = -1;
    int32_t cols = -1;
    status = status70();
    XR2R2B(unit, 3, 3, m, 2, 2, rows, cols, "    ", leader, status);
    EXPECT_EQ(status, status70(c.status));
    expectOrigin("XR2R2B", c.status);
    // Indices 0 to 2 are column 1, and 3 and 6 are row 1 of columns 2 and 3: everything the 3 x 3
    // matrix holds outside rows 2 to 3 and columns 2 to 3.
    for (const std::size_t outside : {0u, 1u, 2u, 3u, 6u}) EXPECT_EQ(m[outside], -1.0f);
    units().close(unit, false);
  }
}

// The writer's refusals: checks of the block after the header records, the
// record count before anything, the trace of PUTRM, a cut long name.
TEST_F(MatrixBlocks, WriterRefusals) {
  const std::vector<float> m = numbered(4, 4);
  int32_t unit = openNew();
  // NROWS 5 exceeds MROWS 4; the two header records are already written when XW2R2B refuses the
  // block.
  PUTRM(unit, "ABCD", m, 4, 4, 5, 2, "too many rows", status);
  EXPECT_EQ(status, status70("E--TYPE: 1  POSITION: 170"));
  EXPECT_EQ(unframe(closeAndRead(unit)).size(), 2u);  // the header records only
  EXPECT_TRUE(internalError());
  const std::vector<std::string>& lines = out();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), internalErrorReport()[2]), 2);
  expectOrigin("XW2R2B", "E--TYPE: 1  POSITION: 170");
  // PUTRM reaches XW2R2B through PUTRS, so both names appear in the trace.
  expectTrace("PUTRS ");
  expectTrace("PUTRM ");

  // 2 x 2^30 pieces of 7991 rows: record counts beyond 32 bits.
  unit = openNew();
  status = status70();
  // At 7991 values to a record, each 7992-row column takes two records, so 2^31 records would
  // exceed the largest int32_t. The refusal comes before any record, leaving the file empty.
  PUTRS(unit, "ABCD", m, 7992, 1 << 30, 1, 1, 7992, 1 << 30, "huge", status);
  EXPECT_EQ(status, status70("E-Too many data records for this matrix"));
  EXPECT_EQ(closeAndRead(unit), "");

  unit = openNew();
  status = status70();
  PUTRS(unit, "ABCD", m, 4, 4, 1, 1, 1, 1, std::string(70, 'n') + "Q", status);
  EXPECT_EQ(status, status70("W-Long name truncated"));
  // A 71-character long name only warns. The information record holds its first 70 characters from
  // offset 10, after the 4-byte leader, "2R" and "FULL".
  EXPECT_EQ(unframe(closeAndRead(unit))[1].substr(10, 70), std::string(70, 'n'));

  unit = openNew();
  status = status70();
  // A blank header is refused before anything is written.
  PUTRS(unit, "    ", m, 4, 4, 1, 1, 1, 1, "blank", status);
  EXPECT_EQ(status, status70("E-INVALID HEADER"));
  EXPECT_EQ(closeAndRead(unit), "");
}

}  // namespace
}  // namespace vm::test
