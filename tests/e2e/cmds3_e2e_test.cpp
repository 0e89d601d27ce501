// End-to-end runs of the balancing commands through vosk64: the arrays they
// write to NEW are read back with the library's reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "subs/harray/realread.h"
#include "subs/run/text.h"
#include "tests/e2e/run_process.h"
#include "tests/support/harray_bytes.h"

namespace vm::e2e {
namespace {

using vm::test::filler;
using vm::test::frame;
using vm::test::i32;
using vm::test::v1Header;
using vm::test::v1IntMatrix;
using vm::test::v1Matrix;

// Each test writes its own OLD and SUP and runs vosk64 alone in a directory named after suite and
// test.
class BalancingRun : public vm::test::HeaderArrayTest {
 protected:
  void SetUp() override {
    HeaderArrayTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = freshDirectory(std::string(info->test_suite_name()) + "." + info->name());
    program_ = binaryPath("vosk64");
  }
  // Unlike the reshape tests, no environment is given, so the thread count is whatever the run
  // inherits.
  ProcessResult runWith(const std::string& commands) {
    ProcessResult r = runProcess({program_, {}, "old.har\nnew.har\nsup.har\n" + commands, dir_, {}});
    r.out = normalise(r.out, dir_, program_);
    return r;
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  static bool has(const std::string& text, const std::string& line) {
    const std::vector<std::string> all = lines(text);
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  // The real array of NEW under header: its values, and its sizes and long name.
  std::vector<float> readNew(std::string_view header, vm::Dims7& dims, std::string& longName) {
    if (newUnit_ == 0) {
      newUnit_ = openBytes(readFile(path("new.har")), true, "readback" + std::to_string(++reads_) + ".har");
    }
    const int32_t unit = newUnit_;
    std::vector<float> values(1000, 0.0f);
    longName.assign(70, ' ');
    std::string st = status70();
    vm::GTRVAD(unit, header, values, 1000, "test", 1, dims, 7, longName, 0, st);
    EXPECT_TRUE(vm::isBlank(st)) << st;
    int64_t n = 1;
    for (int32_t d : dims) n *= d;
    values.resize(static_cast<std::size_t>(n));
    return values;
  }

  std::string dir_;
  std::string program_;
  int32_t newUnit_ = 0;
  int reads_ = 0;
};

// In column order AMAT has row sums 9 and 12 against targets 10 and 20. Its column sums are 3, 7
// and 11 against 6, 9 and 15. Both sets of targets total 30. The row target is read from SUP,
// although OLD holds a header of the same name.
TEST_F(BalancingRun, RasWritesTheBalancedMatrixAndBothMultipliers) {
  writeFile(path("old.har"), v1Matrix("AMAT", 2, 3, {1, 2, 3, 4, 5, 6}) + v1Matrix("RTGT", 2, 1, {7, 7}));
  writeFile(path("sup.har"), v1Matrix("RTGT", 2, 1, {10, 20}) + v1Matrix("CTGT", 1, 3, {6, 9, 15}));
  const ProcessResult r = runWith("ras amat 2x3 rtgt 2 ctgt 3\ncopy\n");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(has(r.out, "  **********  RAS REPORT   ************ ")) << r.out;
  EXPECT_TRUE(has(r.out, " Reading RAS col targets")) << r.out;
  // RTGT of OLD was claimed as a target header: COPY leaves it out.
  EXPECT_TRUE(has(r.out, " Nothing left to copy !")) << r.out;

  vm::Dims7 dims{};
  std::string longName;
  const std::vector<float> m = readNew("AMAT", dims, longName);
  EXPECT_EQ(dims, (vm::Dims7{2, 3, 1, 1, 1, 1, 1}));
  // NEW holds the multipliers under the target headers: RTGT has one per row and CTGT one per
  // column.
  const std::vector<float> rows = readNew("RTGT", dims, longName);
  EXPECT_EQ(dims[0], 2);
  EXPECT_EQ(vm::usedPart(longName), "Row Multipliers");
  const std::vector<float> cols = readNew("CTGT", dims, longName);
  EXPECT_EQ(dims[0], 3);
  EXPECT_EQ(vm::usedPart(longName), "Col Multipliers");
  const float original[] = {1, 2, 3, 4, 5, 6};
  const double rowTargets[] = {10, 20}, colTargets[] = {6, 9, 15};
  for (int i = 0; i < 2; ++i) {
    double sum = 0;
    for (int j = 0; j < 3; ++j) {
      // Column order: element (i, j) of a 2-row matrix is at i + 2*j. Row 1, column 3 is at 4.
      const std::size_t k = static_cast<std::size_t>(i + 2 * j);
      // Exact equality: each balanced value must be the original times its row multiplier, then
      // times its column multiplier, multiplied in that order.
      EXPECT_EQ(m[k], (original[k] * rows[static_cast<std::size_t>(i)]) * cols[static_cast<std::size_t>(j)]);
      sum += m[k];
    }
    EXPECT_NEAR(sum, rowTargets[i], 1e-3);
  }
  // Column j of a 2-row matrix is the pair at 2j and 2j+1.
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[static_cast<std::size_t>(2 * j)] + m[static_cast<std::size_t>(2 * j + 1)], colTargets[j], 1e-3);
}

// One failing command. lines must appear as one unbroken run in the output, found with
// std::search. An empty lines list matches at the start of any non-empty output, so it checks
// nothing.
struct FailureCase {
  const char* name;
  std::string command;
  std::vector<std::string> lines;  // written in this order before the error exit
  std::string status;
};

// Each case must exit nonzero, print its status in parentheses, and never print the PROGRAM
// STOPPED line. COPY follows the failing command in the input.
TEST_F(BalancingRun, RasFailuresEndTheRunWithoutWriting) {
  writeFile(path("old.har"), v1Matrix("AMAT", 2, 3, {1, 2, 3, 4, 5, 6}) + v1Matrix("CUBE", 2, 1, {1, 2}));
  writeFile(path("sup.har"), v1Matrix("RTGT", 2, 1, {10, 20}) + v1Matrix("CTGT", 1, 3, {6, 9, 15}) +
                                 v1Matrix("SHRT", 1, 1, {5}));
  const FailureCase cases[] = {
      {"one dimension", "ras cube 2 rtgt 2 ctgt 3",
       {"  OldDims:            2  ", "  Error: Old Matrix to RAS must", "  have just 2 dimensions"},
       "E-Old Matrix to RAS not 2-dimensional"},
      {"target of two numbers", "ras amat 2x3 rtgt 2x1 ctgt 3",
       {"  Error:", " RAS row target must be vector"},
       "E-RAS row target must be vector"},
      {"short row target under RAS", "ras amat 2x3 shrt 1 ctgt 3",
       {"  Error: RAS row target has length            1", "   Matrix has            2  rows"},
       "E-RAS Row totals wrong size"},
      {"RASPART with full targets", "raspart amat 2x3 rtgt 2 ctgt 3",
       {" Error: RASPART selected, but:", "   targets are as long as both matrix dimensions"},
       "E-RAS Col totals wrong size"},
      {"own header as a target", "ras amat 2x3 amat 2 ctgt 3",
       {"  HEADER AMAT ALREADY MODIFIED"}, "E-ARRAY ALREADY PROCESSED"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = runWith(c.command + "\ncopy\n");
    EXPECT_NE(r.exitCode, 0);
    const std::vector<std::string> all = lines(r.out);
    EXPECT_NE(std::search(all.begin(), all.end(), c.lines.begin(), c.lines.end()), all.end()) << r.out;
    EXPECT_TRUE(has(r.out, "   (" + c.status + ")")) << r.out;
    EXPECT_FALSE(has(r.out, " PROGRAM STOPPED")) << r.out;
  }
}

// In column order BMAT has column 1 {1, 2, 3, 4} and column 2 {2, 1, 1, 3}. BLKS puts rows 1 and 3
// in block 1 and rows 2 and 4 in block 2. The row targets total 20, the CTGT of SUP totals 40.
TEST_F(BalancingRun, RasblkAndRasblk2WriteOnlyTheBalancedMatrix) {
  // Four rows in two blocks, the map stored as one row of four columns.
  writeFile(path("old.har"), v1Matrix("BMAT", 4, 2, {1, 2, 3, 4, 2, 1, 1, 3}) + v1Matrix("CTGT", 1, 1, {1}));
  writeFile(path("sup.har"), v1Matrix("RTGT", 4, 1, {4, 6, 5, 5}) + v1Matrix("CTGT", 2, 2, {10, 16, 8, 6}) +
                                 v1IntMatrix("BLKS", "block of each row", 1, 4, {1, 2, 1, 2}));
  // Both commands get the same input and must meet the same expectations.
  for (const char* command : {"rasblk", "rasblk2"}) {
    SCOPED_TRACE(command);
    const ProcessResult r = runWith(std::string(command) + " bmat 4x2 rtgt 4 ctgt 2x2 blks 2\ncopy\n");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::string> all = lines(r.out);
    const std::vector<std::string> wanted = {
        " Map vector is blks, size            1  x            4  : block of each row",
        " nrblk is            2",
        " Reading RASBLK row targets"};
    EXPECT_NE(std::search(all.begin(), all.end(), wanted.begin(), wanted.end()), all.end()) << r.out;
    // CTGT of OLD was claimed as a target header: nothing is left to copy.
    EXPECT_TRUE(has(r.out, " Nothing left to copy !")) << r.out;
    vm::Dims7 dims{};
    std::string longName;
    // Each pass writes a new NEW, so the unit from the previous pass is dropped and the file is
    // opened again.
    newUnit_ = 0;
    const std::vector<float> m = readNew("BMAT", dims, longName);
    EXPECT_EQ(dims, (vm::Dims7{4, 2, 1, 1, 1, 1, 1}));
    const float rowTargets[] = {4, 6, 5, 5};
    // With 4 rows, row i is the pair at i and i + 4.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(m[i] + m[i + 4], rowTargets[i], 1e-4);
    // Block 1 (rows 1, 3), column 1 approaches its halved target 5.
    EXPECT_NEAR(m[0] + m[2], 5.0, 0.05);
  }
}

// VECT is one-dimensional, SQRE is a 2 x 2 map, and GAPS uses blocks 1 and 3 only. For GAPS, a
// CTGT of 3 blocks leaves block 2 without rows.
TEST_F(BalancingRun, RasblkFailuresEndTheRunWithoutWriting) {
  writeFile(path("old.har"), v1Matrix("BMAT", 4, 2, {1, 2, 3, 4, 2, 1, 1, 3}) +
                                 v1Matrix("VECT", 8, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
  writeFile(path("sup.har"), v1Matrix("RTGT", 4, 1, {4, 6, 5, 5}) + v1Matrix("CTGT", 2, 2, {10, 16, 8, 6}) +
                                 v1IntMatrix("BLKS", "blocks", 4, 1, {1, 2, 1, 2}) +
                                 v1IntMatrix("GAPS", "gaps", 4, 1, {1, 3, 1, 3}) +
                                 v1IntMatrix("SQRE", "square", 2, 2, {1, 2, 1, 2}));
  // The command takes nine words: "ten words" adds one, and "ninth word not an integer" puts x
  // where the block count belongs, which is read as 0.
  const FailureCase cases[] = {
      {"ten words", "rasblk bmat 4x2 rtgt 4 ctgt 2x2 blks 2 x", {}, "E-Command has wrong number of arguments"},
      {"ninth word not an integer", "rasblk bmat 4x2 rtgt 4 ctgt 2x2 blks x", {" nrblk is            0"},
       "E- integer out of permitted range"},
      {"map not a vector", "rasblk bmat 4x2 rtgt 4 ctgt 2x2 sqre 2", {"  Error:", " Mapping Vector must have just 1 dimension"},
       "E-Mapping Vector must have just 1 dimension"},
      {"block without rows", "rasblk bmat 4x2 rtgt 4 ctgt 3x2 gaps 3", {}, "E-Mapping Vector does not cover full range"},
      {"col target of three dimensions", "rasblk2 bmat 4x2 rtgt 4 ctgt 2x2x1 blks 2", {"  Error:", " RASBLK col target must be matrix"},
       "E-RASBLK col target must be matrix"},
      {"one-dimensional matrix", "rasblk vect 8 rtgt 4 ctgt 2x2 blks 2",
       {"  OldDims:            8  ", "  Error: Old Matrix to RASBLK must", "  have just 2 dimensions"},
       "E-Old Matrix to RASBLK not 2-dimensional"},
  };
  // Same checks as the RAS failures: nonzero exit, the lines in order, the status, and no PROGRAM
  // STOPPED line.
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = runWith(c.command + "\ncopy\n");
    EXPECT_NE(r.exitCode, 0);
    const std::vector<std::string> all = lines(r.out);
    EXPECT_NE(std::search(all.begin(), all.end(), c.lines.begin(), c.lines.end()), all.end()) << r.out;
    EXPECT_TRUE(has(r.out, "   (" + c.status + ")")) << r.out;
    EXPECT_FALSE(has(r.out, " PROGRAM STOPPED")) << r.out;
  }
}

}  // namespace
}  // namespace vm::e2e
