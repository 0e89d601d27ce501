/*
 * Tests the real and integer matrix routines against files made in memory. Writers are checked by
 * unframing the written bytes and comparing each matrix data record's head and values, and files
 * are read back through GETRVN or GETIVN. Damaged and unsuitable files are read from hand-built
 * records, and each status and error flag is compared. Every read vector has a guard element whose
 * -1 must survive, showing nothing was stored beyond the room.
 */
#include "subs/harray/matrices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/run/units.h"
#include "tests/support/harray_bytes.h"

namespace vm::test {

namespace {

// A matrix data record: filler, KREC, N1, N2, R1, R2, C1, C2 and the values.
std::string matrixRecord(int32_t krec, int32_t n1, int32_t n2, int32_t r1, int32_t r2, int32_t c1,
                         int32_t c2, const std::vector<float>& values,
                         std::string_view fill = "    ") {
  // Builds the unframed body of one record. The head is 32 bytes with the default four-blank
  // filler, and the float values follow.
  std::string r =
      std::string(fill) + i32(krec) + i32(n1) + i32(n2) + i32(r1) + i32(r2) + i32(c1) + i32(c2);
  for (float v : values) r += r32(v);
  return r;
}

class MatricesTest : public HeaderArrayTest {
 protected:
  void SetUp() override {
    HeaderArrayTest::SetUp();
    runState().vmrun.pos(13) = 'y';  // echo arrays read and written
    // Set to 'a' later for the version-2 case.
    runState().vmbas1.writehav2char = 'n';
  }

  // Reads "2R" header ABCD from the file of `bytes` into a vector of `room`
  // elements filled with -1, from position start.
  std::vector<float> readReal(const std::string& bytes, int64_t room, int64_t start = 1) {
    // The extra element past the room must stay -1 after any read.
    std::vector<float> a(static_cast<std::size_t>(room) + 1, -1.0f);  // one guard element
    const int32_t unit = openBytes(bytes);
    GETRVN(unit, "ABCD", a.data(), room, start, rows, cols, longName, status);
    units().close(unit, false);
    return a;
  }

  // Start at -9 so a test can see that a reader set them.
  int32_t rows = -9;
  int32_t cols = -9;
  std::string longName = std::string(70, ' ');
};

// Values 1 to n make every value name its own position.
std::vector<float> sequence(int64_t n) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
  return v;
}

// How matrices are cut into records, KREC counting down, and every value back
// in its place.
TEST_F(MatricesTest, SplittingIntoRecordsAndBack) {
  struct Block {
    int32_t r1, r2, c1, c2;
  };
  struct Case {
    int32_t rows, cols;
    std::vector<Block> blocks;
  };
  // For example, 7991x3: 7991 rows fill one record, so each column takes a record. 7992x2 splits
  // each column into 7991 rows and 1 row.
  const std::vector<Case> cases = {
      {0, 5, {{1, 0, 1, 5}}},
      {7991, 3, {{1, 7991, 1, 1}, {1, 7991, 2, 2}, {1, 7991, 3, 3}}},
      {7992, 2, {{1, 7991, 1, 1}, {7992, 7992, 1, 1}, {1, 7991, 2, 2}, {7992, 7992, 2, 2}}},
      {100, 200, {{1, 100, 1, 79}, {1, 100, 80, 158}, {1, 100, 159, 200}}},
      {1, 1, {{1, 1, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
    const int64_t n = int64_t{c.rows} * c.cols;
    const std::vector<float> values = sequence(n);
    const int32_t unit = openNew();
    PUTRV(unit, "ABCD", values.data(), n, 1, c.rows, c.cols, "matrix", status);
    ASSERT_TRUE(isBlank(status)) << status;
    const std::string bytes = closeAndRead(unit);
    const auto records = unframe(bytes);
    // The two records before the data records are the version-1 header records.
    ASSERT_EQ(records.size(), c.blocks.size() + 2);
    for (std::size_t k = 0; k < c.blocks.size(); ++k) {
      const std::string& r = records[k + 2];
      const Block& b = c.blocks[k];
      // KREC counts down to 1 at the last record.
      const int32_t krec = static_cast<int32_t>(c.blocks.size() - k);
      // Only the 32-byte head is compared, since an empty value list gives the head alone.
      EXPECT_EQ(r.substr(0, 32), matrixRecord(krec, c.rows, c.cols, b.r1, b.r2, b.c1, b.c2, {}))
          << "record " << k;
      const int64_t count = int64_t{b.r2 - b.r1 + 1} * (b.c2 - b.c1 + 1);
      ASSERT_EQ(static_cast<int64_t>(r.size()), 32 + 4 * count);
      if (count > 0) {
        // First and last value of the block: elements (r1, c1) and (r2, c2).
        float first = 0;
        float last = 0;
        std::memcpy(&first, r.data() + 32, 4);
        std::memcpy(&last, r.data() + r.size() - 4, 4);
        // Column-major position (c - 1) * rows + r - 1, as the writer lays the matrix out.
        EXPECT_EQ(first, values[static_cast<std::size_t>((b.c1 - 1) * int64_t{c.rows} + b.r1 - 1)]);
        EXPECT_EQ(last, values[static_cast<std::size_t>((b.c2 - 1) * int64_t{c.rows} + b.r2 - 1)]);
      }
    }
    // The room is exactly the matrix, so the guard is the element just after it.
    const std::vector<float> back = readReal(bytes, n);
    ASSERT_TRUE(isBlank(status)) << status;
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(cols, c.cols);
    EXPECT_TRUE(std::equal(values.begin(), values.end(), back.begin()));
    EXPECT_EQ(back.back(), -1.0f);
    EXPECT_EQ(trimRight(longName), "matrix");
  }
}

// The whole file of a small matrix, byte for byte, with its echo line; the
// integer matrix under a version-2 header has the same data record.
TEST_F(MatricesTest, FileBytesInBothHeaderVersions) {
  const std::vector<float> reals = {1.5f, -2, 3, 4, 5, 6};
  int32_t unit = openNew();
  PUTRV(unit, "ABCD", reals.data(), 6, 1, 2, 3, " ", status);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(closeAndRead(unit), v1Matrix("ABCD", 2, 3, {1.5f, -2, 3, 4, 5, 6}));
  EXPECT_TRUE(wroteLine("   (Real matrix with 2 rows and 3 columns written. Header 'ABCD')"));

  // The 32-bit build cannot write version-2 headers, so this part needs the other build.
  if constexpr (kBuild32) return;
  runState().vmbas1.writehav2char = 'a';
  const std::vector<int32_t> ints = {0, 7, -8, 9};
  unit = openNew("v2.har");
  PUTIV(unit, "INTS", ints.data(), 5, 1, 2, 2, "integers", status);
  ASSERT_TRUE(isBlank(status)) << status;
  const std::string bytes = closeAndRead(unit, "v2.har");
  const auto records = unframe(bytes);
  ASSERT_EQ(records.size(), 10u);
  // Characters 4-5 of the second record show header version "02".
  EXPECT_EQ(records[1].substr(4, 2), "02");
  EXPECT_EQ(records[9], filler() + i32(1) + i32(2) + i32(2) + i32(1) + i32(2) + i32(1) + i32(2) +
                            i32(0) + i32(7) + i32(-8) + i32(9));
  std::vector<int32_t> back(4, -1);
  unit = openBytes(bytes, true, "v2in.har");
  // The lowercase "ints" finds the header written as "INTS", and the echo line shows the name as
  // asked.
  GETIVN(unit, "ints", back.data(), 4, 1, rows, cols, longName, status);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(back, ints);
  EXPECT_TRUE(wroteLine("   (Integer matrix with 2 rows and 2 columns read. Header 'ints')"));
}

// Blocks of any shape are placed by their rows and columns, from START.
TEST_F(MatricesTest, ReaderPlacesBlocksOfAnyShape) {
  // A 3x2 matrix as a block of rows 1-2 of both columns, then row 3.
  const std::string bytes = v1Header("ABCD", "2R", "FULL", "", {3, 2}) +
                            frame(matrixRecord(2, 3, 2, 1, 2, 1, 2, {11, 21, 12, 22})) +
                            frame(matrixRecord(1, 3, 2, 3, 3, 1, 2, {31, 32}));
  // Room 7 from START 2 leaves a[0] and a[7] at -1 around the matrix.
  const std::vector<float> a = readReal(bytes, 7, 2);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(a, (std::vector<float>{-1, 11, 21, 31, 12, 22, 32, -1}));
}

// Damaged matrix records: each refused with its status, nothing stored
// outside the matrix's room.
TEST_F(MatricesTest, DamagedRecordsAreRefused) {
  const std::string header = v1Header("ABCD", "2R", "FULL", "", {2, 2});
  struct Case {
    std::string name;
    std::string data;  // the records after the header
    std::string status;
  };
  const std::string good1 = matrixRecord(2, 2, 2, 1, 2, 1, 1, {1, 2});
  // Dropping the last value leaves a consistent frame around a record too short for its 2x2 block.
  std::string truncated = matrixRecord(1, 2, 2, 1, 2, 1, 2, {1, 2, 3, 4});
  truncated.resize(truncated.size() - 4);
  std::string badLength = frame(matrixRecord(1, 2, 2, 1, 2, 1, 2, {1, 2, 3, 4}));
  // Changing the trailing length marker leaves the frame inconsistent.
  badLength[badLength.size() - 1] = 9;  // trailing length differs
  const std::vector<Case> cases = {
      {"truncated record", frame(truncated), "E--READ ERROR"},
      {"bad length marker", badLength, "E--READ ERROR"},
      {"no data record", "", "E--END OF FILE DURING READ"},
      {"second record missing", frame(good1), "E--END OF FILE DURING READ"},
      {"filler", frame(matrixRecord(1, 2, 2, 1, 2, 1, 2, {1, 2, 3, 4}, "x   ")),
       "E--TYPE: 2  POSITION: 205"},
      {"KREC not counting down", frame(good1) + frame(matrixRecord(2, 2, 2, 1, 2, 2, 2, {3, 4})),
       "E--TYPE: 2  POSITION: 210"},
      {"row 0", frame(matrixRecord(1, 2, 2, 0, 2, 1, 2, {1, 2, 3, 4, 5, 6})),
       "E--TYPE: 2  POSITION: 220"},
      {"negative column", frame(matrixRecord(1, 2, 2, 1, 2, -3, 2, {})),
       "E--TYPE: 2  POSITION: 230"},
      {"rows reversed", frame(matrixRecord(1, 2, 2, 2, 1, 1, 2, {})), "E--TYPE: 2  POSITION: 240"},
      {"row beyond the matrix", frame(matrixRecord(1, 2, 2, 1, 3, 1, 2, {1, 2, 3, 4, 5, 6})),
       "E--TYPE: 2  POSITION: 260"},
      {"column beyond the matrix", frame(matrixRecord(1, 2, 2, 1, 2, 1, 3, {1, 2, 3, 4, 5, 6})),
       "E--TYPE: 2  POSITION: 270"},
      {"sizes larger than the room", frame(matrixRecord(1, 1 << 30, 4, 1, 1 << 30, 1, 4, {})),
       "E--TYPE: 3  POSITION: 310"},
      {"sizes change", frame(good1) + frame(matrixRecord(1, 1, 2, 1, 1, 2, 2, {3})),
       "E--TYPE: 3  POSITION: 330"},
      {"values missing", frame(matrixRecord(1, 2, 2, 1, 2, 1, 1, {1, 2})),
       "E--TYPE: 4  POSITION: 360"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status = status70();
    clearOutput();
    // A room of 4 exactly fits the header's 2x2 matrix.
    const std::vector<float> a = readReal(header + c.data, 4);
    EXPECT_EQ(trimRight(status), c.status);
    EXPECT_EQ(a.back(), -1.0f);
    // Every failure adds GETRVN to the trace.
    expectTrace("GETRVN");
  }
}

// Reading by header: the wrong kind of array, a missing header, too little room.
TEST_F(MatricesTest, ReadersByHeaderRefuse) {
  // ARR7 is a seven-dimension RL header and BIGM a 1000x1000 header, neither with data. INTS's
  // single data record carries the value 5.
  const std::string file =
      v1Matrix("REAL", 1, 1, {1}) + v1Strings("CHAR", "", {"ab"}, 2) +
      v1Header("INTS", "2I", "FULL", "", {1, 1}) +
      frame(filler() + i32(1) + i32(1) + i32(1) + i32(1) + i32(1) + i32(1) + i32(1) + i32(5)) +
      v1Header("ARR7", "RL", "FULL", "", {1, 1, 1, 1, 1, 1, 1}) + v1Matrix("BIGM", 1000, 1000, {});
  struct Case {
    bool integer;
    std::string header;
    std::string status;
    bool internal;
  };
  const std::vector<Case> cases = {
      {false, "INTS", "E-Expected real data, found integer data", false},
      {false, "CHAR", "E-Expected real data, found character data", false},
      {false, "ARR7", "E-Unexpected data type: RL", false},
      {true, "REAL", "E-Expected integer data, found real data", false},
      {true, "ARR7", "E-Expected integer data, found real data", false},
      {true, "CHAR", "E-Expected integer data, found character data", false},
      {false, "NONE", "E-HEADER NOT FOUND", false},
      {false, "BIGM", "E-INSUFFICIENT MEMORY TO READ DATA", true},
      {true, "BIGM", "E-Expected integer data, found real data", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // Cleared so each case sees only its own internal error.
    runState().vmbas1.vminternalerroroccurred = 0;
    status = status70();
    const int32_t unit = openBytes(file);
    std::vector<float> reals(10, -1);
    std::vector<int32_t> ints(10, -1);
    if (c.integer) {
      GETIVN(unit, c.header, ints.data(), 10, 1, rows, cols, longName, status);
    } else {
      GETRVN(unit, c.header, reals.data(), 10, 1, rows, cols, longName, status);
    }
    EXPECT_EQ(trimRight(status), c.status);
    EXPECT_EQ(internalError(), c.internal);
    // Every case fails before any value is stored.
    EXPECT_EQ(reals[0], -1.0f);
    units().close(unit, false);
  }
  EXPECT_TRUE(wroteLine("   vector in (ii) to at least 1000000."));
  EXPECT_TRUE(wroteLine("  There is no header 'NONE' on the file."));
}

// Creation-information headers are never echoed, and nothing is echoed with
// the echo setting off.
TEST_F(MatricesTest, EchoLines) {
  const std::vector<float> one = {1};
  int32_t unit = openNew();
  // The creation-header test ignores case, so "xxci" is skipped too.
  PUTRV(unit, "XXCI", one.data(), 1, 1, 1, 1, " ", status);
  PUTRV(unit, "xxci", one.data(), 1, 1, 1, 1, " ", status);
  // The echo setting 'n' gives no line, while 'l' below does.
  runState().vmrun.pos(13) = 'n';
  PUTRV(unit, "ABCD", one.data(), 1, 1, 1, 1, " ", status);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_TRUE(out().empty());
  runState().vmrun.pos(13) = 'l';
  PUTRV(unit, "ABCD", one.data(), 1, 1, 1, 1, " ", status);
  EXPECT_TRUE(wroteLine("   (Real matrix with 1 rows and 1 columns written. Header 'ABCD')"));
}

// The writers refuse before writing anything: a header needing version 2
// while only version 1 may be written, a matrix outside the vector.
TEST_F(MatricesTest, WritersRefuseBeforeWriting) {
  const std::vector<float> v = {1, 2, 3, 4};
  int32_t unit = openNew();
  // A 5-character header, refused differently in the two builds before anything is written.
  PUTRV(unit, "ABCDE", v.data(), 4, 1, 2, 2, " ", status);
  EXPECT_EQ(trimRight(status),
            kBuild32 ? "E-UNEXPECTED HEADER LENGTH" : "E-Cannot write version 2 header here");
  EXPECT_EQ(closeAndRead(unit), "");

  status = status70();
  unit = openNew("b.har");
  // 2x2 from START 2 in a room of 4 needs position 5. The failure is reported as internal and no
  // record is written.
  XW1R2B(unit, 4, v.data(), 2, 2, 2, 8000, "    ", status);
  EXPECT_EQ(trimRight(status), "E--TYPE: 1  POSITION: 140");
  EXPECT_TRUE(internalError());
  EXPECT_EQ(closeAndRead(unit, "b.har"), "");
}

}  // namespace

}  // namespace vm::test
