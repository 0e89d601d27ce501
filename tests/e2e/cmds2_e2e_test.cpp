// End-to-end runs of the commands that reshape and remap arrays (COLLAPSE,
// TRANSPOSE, DUPLICATE, SPLIT, REMAP, REMAP2, AGGREG) through the real
// programs: OLD and SUP are built from bytes, and the arrays written to NEW are
// read back with the library's reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "subs/harray/realread.h"
#include "tests/e2e/run_process.h"
#include "tests/support/harray_bytes.h"

namespace vm::e2e {
namespace {

using vm::test::v1IntMatrix;
using vm::test::v1RealArray;

using Sizes = std::array<int32_t, 7>;

// Returns the values 1 to n as floats, the fill the OLD arrays use: count(6) is {1, 2, 3, 4, 5,
// 6}, and count(0) is empty.
std::vector<float> count(int n) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
  return v;
}

// What NEW holds under one header.
struct Array {
  // All seven sizes of the array as the reader reports them. readNew trims values to their
  // product.
  Sizes dims{};
  std::vector<float> values;
};

// The parameter is the name of the program under test, so every test runs once for each build
// listed at the end of the file. Each test gets its own directory, so runs never see each other's
// NEW.
class ShapeAndMapRuns : public vm::test::HeaderArrayTest,
                        public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    HeaderArrayTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The directory is named after the current test, so a failed run's files can be found by the
    // test's name.
    dir_ = freshDirectory(std::string("cmds2.") + info->name());
    program_ = binaryPath(GetParam());
    // OLD: ABCD 2 x 3 (1..6), CUBE 2 x 3 x 4 (1..24), VECT 4 (1..4), KEEP 1 value.
    writeFile(dir_ + "/old.har",
              v1RealArray("ABCD", "six values", {2, 3, 1, 1, 1, 1, 1}, count(6)) +
                  v1RealArray("CUBE", "cube", {2, 3, 4, 1, 1, 1, 1}, count(24)) +
                  v1RealArray("VECT", "vector", {4, 1, 1, 1, 1, 1, 1}, count(4)) +
                  v1RealArray("KEEP", "kept", {1, 1, 1, 1, 1, 1, 1}, {9}));
    // SUP: weights WGT 1 x 3 (1, 1, 2), WMAP 1 x 3 (1, 3, 5); maps M112 and ROW.
    writeFile(dir_ + "/sup.har",
              v1RealArray("WGT", "split weights", {1, 3, 1, 1, 1, 1, 1}, {1, 1, 2}) +
                  v1RealArray("WMAP", "weights", {1, 3, 1, 1, 1, 1, 1}, {1, 3, 5}) +
                  v1IntMatrix("M112", "map", 3, 1, {1, 1, 2}) + v1IntMatrix("ROW", "map", 1, 4, {2, 1, 1, 2}));
  }

  // The program first asks for the three file names, answered in the order OLD, NEW, SUP. The
  // commands follow. The thread count is fixed so that output is the same on every machine. The
  // output is normalised with the run's directory and program path before any line is compared.
  ProcessResult runWith(const std::string& commands) {
    ProcessResult r = runProcess({program_, {}, "old.har\nnew.har\nsup.har\n" + commands, dir_,
                                  {"OMP_NUM_THREADS=2"}});
    r.out = normalise(r.out, dir_, program_);
    return r;
  }

  // The arrays of NEW under the headers, read with the library's reader.
  std::vector<Array> readNew(const std::vector<std::string>& headers) {
    const int32_t unit = openBytes(readFile(dir_ + "/new.har"), true, "back.har");
    std::vector<Array> result;
    for (const std::string& header : headers) {
      Array a;
      // GTRVAD writes into this buffer and is told that its capacity is 4096. The buffer must
      // therefore exist at that size before the call.
      a.values.assign(4096, 0.0f);
      vm::Dims7 dims{};
      std::string longName(70, ' ');
      // The status starts as status70(), and a read that succeeds leaves it unchanged. Any other
      // value names the header that failed.
      std::string readStatus = status70();
      vm::GTRVAD(unit, header, a.values, 4096, "test", 1, dims, 7, longName, 0, readStatus);
      EXPECT_EQ(readStatus, status70()) << header;
      // The count of values is the product of the seven sizes; CUBE as 2 x 3 x 4 gives 24. It is
      // clamped to 0..4096 so that odd sizes from a failed read cannot resize past the buffer that
      // was filled.
      int64_t n = 1;
      for (std::size_t k = 0; k < 7; ++k) {
        a.dims[k] = dims[k];
        n *= dims[k];
      }
      a.values.resize(static_cast<std::size_t>(std::clamp<int64_t>(n, 0, 4096)));
      result.push_back(a);
    }
    return result;
  }

  // Matches a whole output line exactly, blanks included, not a substring of one.
  static bool has(const std::string& text, const std::string& line) {
    const std::vector<std::string> all = lines(text);
    return std::find(all.begin(), all.end(), line) != all.end();
  }

  std::string dir_;
  std::string program_;
};

// In column order ABCD is (1 3 5 / 2 4 6). Collapsing dimension 2 sums each row: 1+3+5 = 9 and
// 2+4+6 = 12. The transpose of dimensions 3 and 1 turns 2x3x4 into 4x3x2. Duplicating element 4 of
// VECT into 2 copies gives five values.
TEST_P(ShapeAndMapRuns, ReshapeCommandsWriteTheirResults) {
  const ProcessResult r = runWith(
      "collapse abcd 2x3 2\n"
      "transpose cube 2x3x4 3 1\n"
      "duplicate vect 4 1 4 2\n"
      "copy\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(has(r.out, " Collapsing OLD array:")) << r.out;
  EXPECT_TRUE(has(r.out, "  in dimensions   3 and   1 above")) << r.out;
  EXPECT_TRUE(has(r.out, "  in dimension   1 above, element   4 is to be replaced by   2 copies"))
      << r.out;
  // ABCD, CUBE and VECT were already written by their commands, so COPY moves KEEP alone.
  EXPECT_TRUE(has(r.out, "           1  items copied")) << r.out;
  const std::vector<Array> a = readNew({"ABCD", "CUBE", "VECT", "KEEP"});
  EXPECT_EQ(a[0].dims, (Sizes{2, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(a[0].values, (std::vector<float>{9, 12}));
  EXPECT_EQ(a[1].dims, (Sizes{4, 3, 2, 1, 1, 1, 1}));
  // Index 1 of the result is B(2,1,1). In CUBE, A(1,1,2) sits at 0 + 2*3*1 = 6, which holds the
  // value 7.
  EXPECT_EQ(a[1].values[1], 7.0f);  // B(2, 1, 1) = A(1, 1, 2)
  EXPECT_EQ(a[2].values, (std::vector<float>{1, 2, 3, 4, 4}));
  EXPECT_EQ(a[3].values, (std::vector<float>{9}));
}

TEST_P(ShapeAndMapRuns, SplitSharesOutByTheWeights) {
  // Splits element 2 of dimension 2 of ABCD into 3 parts by the weights WGT. The 1 x 3 weights are
  // first spread over ABCD's 2 rows, which the output reports as 2 x 3.
  const ProcessResult r = runWith("split abcd 2x3 2 2 3 wgt 1x3\nstop\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(has(r.out, "    Duplicating SUP array on dimension   1")) << r.out;
  EXPECT_TRUE(has(r.out, "   New Weight dimensions   2   3 ")) << r.out;
  const std::vector<Array> a = readNew({"ABCD"});
  // Column 2 of ABCD is {3, 4}. The weights 1, 1, 2 sum to 4, so the parts are {0.75, 1}, {0.75,
  // 1} and {1.5, 2}. Columns 1 and 3 stay on either side, which makes 2 x 5.
  EXPECT_EQ(a[0].dims, (Sizes{2, 5, 1, 1, 1, 1, 1}));
  EXPECT_EQ(a[0].values, (std::vector<float>{1, 2, 0.75f, 1, 0.75f, 1, 1.5f, 2, 5, 6}));
}

// A failed check ends the run with its status; what earlier commands wrote stays.
TEST_P(ShapeAndMapRuns, FailedChecksEndTheRun) {
  struct Case {
    std::string commands;
    std::string line;  // printed by the check
    std::string status;
  };
  const Case cases[] = {
      {"duplicate abcd 2x3 2 1 1\n", " NumNew<2", "E-NumNew<2"},
      // The weights' expression has two sizes, the OLD one one.
      {"aggreg vect 4 1 row 2 wgt 1x3\n",
       "  Error: OLD and SUP Matrices must have same number of dimensions",
       "E-OLD and SUP Matrices do not match"},
      // ABCD was claimed by REMAP.
      {"remap abcd 2x3 2 m112 2\naggreg abcd 2x3 2 m112 2 wmap 1x3\n",
       "  HEADER ABCD ALREADY MODIFIED", "E-ARRAY ALREADY PROCESSED"},
      {"transpose vect 4 1 1\n", " TranDim1=TranDim2", "E-TranDim1=TranDim2"},
  };
  // Every case is a separate run in the same directory and on the same OLD and SUP. Each must end
  // with exit code 1, print the check's own line, and print its status in parentheses.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    const ProcessResult r = runWith(c.commands);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(has(r.out, c.line)) << r.out;
    EXPECT_TRUE(has(r.out, "   (" + c.status + ")")) << r.out;
  }
}

// Replaces the SUP written by SetUp. WV gives VECT weights, and ROW now maps elements 1 and 2 to
// part 1 and elements 3 and 4 to part 2.
TEST_P(ShapeAndMapRuns, RemapAndAggregate) {
  writeFile(dir_ + "/sup.har",
            v1RealArray("WMAP", "weights", {1, 3, 1, 1, 1, 1, 1}, {1, 3, 5}) +
                v1RealArray("WV", "vector weights", {4, 1, 1, 1, 1, 1, 1}, {1, 3, 0, 0}) +
                v1IntMatrix("M112", "map", 3, 1, {1, 1, 2}) + v1IntMatrix("ROW", "map", 1, 4, {1, 1, 2, 2}));
  const ProcessResult r = runWith(
      "remap abcd 2x3 2 m112 2\n"
      "remap2 cube 2x3x4 2 M112 2 rslt\n"
      "aggreg vect 4 1 row 2 wv 4\n"
      "stop\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(has(r.out, " Map vector is row , size            1  x            4  : map")) << r.out;
  EXPECT_TRUE(has(r.out, " To be aggregated into   2 parts in dimension   1 above")) << r.out;
  const std::vector<Array> a = readNew({"abcd", "RSLT", "VECT"});
  // M112 maps columns 1 and 2 of ABCD to column 1 and column 3 to column 2. That gives {1+3, 2+4}
  // = {4, 6}, then {5, 6}.
  EXPECT_EQ(a[0].values, (std::vector<float>{4, 6, 5, 6}));
  EXPECT_EQ(a[1].dims, (Sizes{2, 2, 4, 1, 1, 1, 1}));
  // REMAP2 writes under the new header RSLT. Its first value is CUBE(1,1,1) + CUBE(1,2,1) = 1 + 3.
  EXPECT_EQ(a[1].values[0], 4.0f);
  // (1*1 + 3*2) / 4, then weights 0 + 0: the plain mean of 3 and 4.
  EXPECT_EQ(a[2].values, (std::vector<float>{1.75f, 3.5f}));
}

// The test names end with the program's name, vosk64 or vosk.
INSTANTIATE_TEST_SUITE_P(Builds, ShapeAndMapRuns, ::testing::Values("vosk64", "vosk"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace vm::e2e
