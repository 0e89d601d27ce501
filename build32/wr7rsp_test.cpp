/*
 * Checks WR7RSP by writing each block twice, through the entry and through WR7RBSS, and comparing
 * the file bytes; the fixture's debug entry chooses which of the entry's two record-writing paths
 * runs. Other tests check that a wrong NUMNZ and a block lying outside the array are refused, and
 * that PUT7R writes the same file and echo with the debug entry at index 212 off or on. Every
 * writer shares the fixture's `status`, so each case resets or checks it.
 */
#include "build32/wr7rsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modules/runstate.h"
#include "subs/harray/realwrite.h"
#include "tests/support/expected.h"
#include "tests/support/harray_bytes.h"

namespace vm::test {
namespace {

class SparseEntry : public HeaderArrayTest {
 protected:
  void SetUp() override {
    HeaderArrayTest::SetUp();
    // Echo is on, so the echo lines are built and the PUT7R test can compare them.
    runState().vmrun.pos(13) = 'y';
  }
  // Index 211 of the debug table picks WR7RSP's own record writing; every helper that sets it
  // turns it off again so later writes take the normal path.
  void ownPath(bool on) { runState().kldebg.debg[211] = on ? 1 : 0; }

  // The bytes WR7RSP writes for the block, by the path chosen.
  std::string viaEntry(bool own, const Dims7& dim, const std::vector<float>& a, const Dims7& first,
                       const Dims7& size, int32_t numnz) {
    ownPath(own);
    const int32_t unit = openNew("entry.har");
    // WR7RSP is called with no header records before it, so the file holds only the sparse data
    // records.
    WR7RSP(unit, dim, a, first, size, numnz, status);
    ownPath(false);
    return closeAndRead(unit, "entry.har");
  }
  // The bytes of the library's sparse writer for the same block.
  std::string viaWriter(const Dims7& dim, const std::vector<float>& a, const Dims7& first,
                        const Dims7& size, int32_t numnz) {
    const int32_t unit = openNew("writer.har");
    WR7RBSS(unit, "seq", dim, a, first, size, CopyGroup{}, Copy7Group{}, SubsetMaps{}, 0, 1, numnz,
            status);
    return closeAndRead(unit, "writer.har");
  }
};

// The expected sparse header record: four blanks, the count, two fields of 4, then 80 blanks.
std::string sparseHead(int32_t numnz) {
  return "    " + i32(numnz) + i32(4) + i32(4) + std::string(80, ' ');
}

// Counts the block's values the way the writers compare them: NaN counts because NaN != 0, while
// -0.0f equals 0 and does not. Only the first two dimensions are walked, with dim[0] as the column
// stride, which is all these cases use. Example: dim {6,4}, first {2,2}, size {3,3} visits
// positions 7-9, 13-15 and 19-21, and finds 3 values, at 7, 9 and 20.
int32_t nonZeros(const std::vector<float>& a, const Dims7& dim, const Dims7& first,
                 const Dims7& size) {
  // A zero size means no elements, so the huge-size case is never indexed into its empty vector.
  if (std::find(size.begin(), size.end(), 0) != size.end()) return 0;
  int32_t n = 0;
  for (int32_t j = 0; j < size[1]; ++j) {
    for (int32_t i = 0; i < size[0]; ++i) {
      const std::size_t at = static_cast<std::size_t>((first[1] - 1 + j) * dim[0] + first[0] - 1 + i);
      if (a[at] != 0.0f) ++n;
    }
  }
  return n;
}

// Both paths of the entry write what the library's sparse writer writes,
// byte for byte, for blocks of every kind.
TEST_F(SparseEntry, BothPathsMatchTheSparseWriter) {
  struct Case {
    std::string what;
    Dims7 dim, first, size;
    std::vector<float> values;
  };
  std::vector<float> many(5000, 0.0f);
  // 3997 non-zero values followed by 1003 zeros, enough for the pairs to fill more than one pair
  // record.
  for (std::size_t i = 0; i < 3997; ++i) many[i] = static_cast<float>(i + 1);
  std::vector<float> inside(6 * 4, 0.0f);
  inside[7] = 1.5f;   // (2, 2)
  inside[9] = -2.0f;  // (4, 2)
  inside[20] = 3.0f;  // (3, 4)
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {"zeros and counts", {2, 2, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, {2, 2, 1, 1, 1, 1, 1},
       {0, 5, 0, 7}},
      {"NaN kept, minus zero not", {3, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1},
       {3, 1, 1, 1, 1, 1, 1}, {nan, -0.0f, 2}},
      {"block inside the array", {6, 4, 1, 1, 1, 1, 1}, {2, 2, 1, 1, 1, 1, 1},
       {3, 3, 1, 1, 1, 1, 1}, inside},
      {"all zeros", {2, 2, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, {2, 2, 1, 1, 1, 1, 1},
       {0, 0, 0, 0}},
      {"empty block", {2, 2, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, {2, 0, 1, 1, 1, 1, 1},
       {1, 2, 3, 4}},
      {"no elements beside huge sizes", {2147483647, 2147483647, 2147483647, 1, 1, 1, 0},
       {1, 1, 1, 1, 1, 1, 1}, {2147483647, 2147483647, 2147483647, 1, 1, 1, 0}, {}},
      {"two pair records", {5000, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1},
       {5000, 1, 1, 1, 1, 1, 1}, many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t numnz = nonZeros(c.values, c.dim, c.first, c.size);
    const std::string expected = viaWriter(c.dim, c.values, c.first, c.size, numnz);
    // The library writer's own status must be blank, or the comparison below would be against an
    // error's bytes.
    ASSERT_TRUE(isBlank(status)) << status;
    for (const bool own : {false, true}) {
      EXPECT_EQ(viaEntry(own, c.dim, c.values, c.first, c.size, numnz), expected)
          << (own ? "own path" : "normal path");
      EXPECT_TRUE(isBlank(status)) << status;
    }
  }
  // The records themselves for the small cases.
  EXPECT_EQ(viaEntry(true, {2, 2, 1, 1, 1, 1, 1}, {0, 5, 0, 7}, {1, 1, 1, 1, 1, 1, 1},
                     {2, 2, 1, 1, 1, 1, 1}, 2),
            frames({sparseHead(2), "    " + i32(1) + i32(2) + i32(2) + i32(2) + i32(4) + r32(5) +
                                       r32(7)}));
  // Positions count within the 3x3 block in column-major order: array (2,2) is block position 1,
  // (4,2) is 3, and (3,4) is 2 + 2*3 = 8.
  EXPECT_EQ(viaEntry(true, {6, 4, 1, 1, 1, 1, 1}, inside, {2, 2, 1, 1, 1, 1, 1},
                     {3, 3, 1, 1, 1, 1, 1}, 3),
            frames({sparseHead(3), "    " + i32(1) + i32(3) + i32(3) + i32(1) + i32(3) + i32(8) +
                                       r32(1.5f) + r32(-2) + r32(3)}));
  // An empty block still writes the sparse header record with 0 and a pair record carrying no
  // pairs.
  EXPECT_EQ(viaEntry(true, {2, 2, 1, 1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1},
                     {2, 0, 1, 1, 1, 1, 1}, 0),
            frames({sparseHead(0), "    " + i32(1) + i32(0) + i32(0)}));
  const auto records = unframe(viaEntry(true, {5000, 1, 1, 1, 1, 1, 1}, many,
                                        {1, 1, 1, 1, 1, 1, 1}, {5000, 1, 1, 1, 1, 1, 1}, 3997));
  // One sparse header record and two pair records: the first pair record carries 3996 and the
  // second 1, both after 3997.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].substr(0, 16), "    " + i32(2) + i32(3997) + i32(3996));
  EXPECT_EQ(records[2].substr(0, 16), "    " + i32(1) + i32(3997) + i32(1));
}

// A count that does not match the block: on either path the sparse header
// record is on the file, the status says so and the run has an internal error.
TEST_F(SparseEntry, WrongCountOnEitherPath) {
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "own path" : "normal path");
    clearOutput();
    status = status70();
    // The block holds 2 non-zero values, but the count passed is 3.
    const std::string bytes = viaEntry(own, {2, 2, 1, 1, 1, 1, 1}, {0, 5, 0, 7},
                                       {1, 1, 1, 1, 1, 1, 1}, {2, 2, 1, 1, 1, 1, 1}, 3);
    EXPECT_EQ(status, status70("E-Bad NUMNZThisHA count"));
    // The sparse header record is written before the mismatch is found, so it stays on the file.
    EXPECT_EQ(bytes, frame(sparseHead(3)));
    EXPECT_TRUE(internalError());
    EXPECT_TRUE(wroteLine(own ? "  Bad count of non-zero values"
                              : "  Bad count of non-zero values. Found 2 but expected 3."));
    expectTrace("WR7RSP");
  }
}

// The block is checked against the array before anything is read or written.
TEST_F(SparseEntry, BlockOutsideTheArrayIsRefused) {
  struct Case {
    Dims7 dim, first, size;
    std::size_t elements;
    std::string message;
  };
  // The cases are, in order: the first dimension runs past its size of 2, a start of 0, a start of
  // 2 in the seventh dimension whose size is 1, a vector of 3 elements for declared sizes of 2 by
  // 2, and a negative size.
  const std::vector<Case> cases = {
      {{2, 2, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 1, 1, 1}, {2, 2, 1, 1, 1, 1, 1}, 4,
       "E-Block outside the array"},
      {{2, 2, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, 4,
       "E-Block outside the array"},
      {{2, 2, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 2}, {1, 1, 1, 1, 1, 1, 1}, 4,
       "E-Block outside the array"},
      {{2, 2, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, 3,
       "E-Array smaller than its declared sizes"},
      {{2, 2, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, {1, -1, 1, 1, 1, 1, 1}, 4,
       "E-Unexpected array size"},
  };
  for (const Case& c : cases) {
    for (const bool own : {false, true}) {
      SCOPED_TRACE(c.message + (own ? " own path" : " normal path"));
      clearOutput();
      status = status70();
      const std::vector<float> a(c.elements, 1.0f);
      // Nothing reaches the file, since the checks come before any write; the count of 1 is never
      // used.
      EXPECT_EQ(viaEntry(own, c.dim, a, c.first, c.size, 1), "");
      EXPECT_EQ(status, status70(c.message));
      EXPECT_EQ(out(), joined({internalErrorReport(), errorOrigin("WR7RSP", c.message)}));
    }
  }
}

// PUT7RE's second path (debug switch 213) writes the same file as the usual
// writer, sparse or full, with the same echo line.
TEST_F(SparseEntry, DebugPathOfTheWriterWritesTheSameFile) {
  // Of the 4 by 5 block, only element 17 lies inside it; element 3 is in the first column, before
  // the block starts. The full array has no zeros at all.
  std::vector<float> sparse(40, 0.0f);
  sparse[3] = 4;
  sparse[17] = -1;
  std::vector<float> full(40, 2.5f);
  const Dims7 dim{5, 8, 1, 1, 1, 1, 1};
  const Dims7 first{2, 3, 1, 1, 1, 1, 1};
  const Dims7 size{4, 5, 1, 1, 1, 1, 1};
  for (const auto* values : {&sparse, &full}) {
    for (const bool own : {false, true}) {
      ownPath(own);
      std::vector<std::vector<std::string>> echoes;
      std::vector<std::string> files;
      // The file and echo written with index 212 of the debug table off are compared with those
      // written with it on, for both choices of the entry's path.
      for (const int32_t debug : {0, 1}) {
        runState().kldebg.debg[212] = debug;
        clearOutput();
        const int32_t unit = openNew("w.har");
        status = status70();
        PUT7R(unit, "ABCD", *values, dim, first, size, "long name", 0, 1, status);
        EXPECT_TRUE(isBlank(status)) << status;
        files.push_back(closeAndRead(unit, "w.har"));
        echoes.push_back(out());
      }
      runState().kldebg.debg[212] = 0;
      EXPECT_EQ(files[1], files[0]);
      EXPECT_EQ(echoes[1], echoes[0]);
      // The echo must not be empty, so the echo comparison above tests something.
      EXPECT_FALSE(echoes[0].empty());
    }
  }
  // Leaves the entry's choice off for tests that follow.
  ownPath(false);
}

}  // namespace
}  // namespace vm::test
