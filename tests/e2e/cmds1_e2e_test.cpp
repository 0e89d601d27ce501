// End-to-end runs of the array commands DELETE, SCALE, ADD, PLUS, MATMAP and
// MATAGG through vosk64 and vosk: OLD and SUP are written with the library's
// writer, and the arrays of NEW are read back with its reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/run_process.h"
#include "tests/support/harray_bytes.h"
#include "tests/support/real_files.h"

namespace vm::e2e {
namespace {

using vm::test::RealArray;

// The one test parameter: the name of the program binary that every test of the suite runs.
struct Build {
  const char* program;
};

// Lets gtest print a parameter as its program name in failure messages instead of as raw bytes.
void PrintTo(const Build& build, std::ostream* os) { *os << build.program; }

class ArrayCommands : public vm::test::HeaderArrayTest, public ::testing::WithParamInterface<Build> {
 protected:
  // Calls the base SetUp first, then gives each test a directory named "cmds1." plus the test's
  // name, so OLD, SUP and NEW of one test are kept apart from those of another.
  void SetUp() override {
    HeaderArrayTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = freshDirectory(std::string("cmds1.") + info->name());
    program_ = binaryPath(GetParam().program);
  }
  // Runs the program on old.har, new.har and sup.har with the commands.
  ProcessResult runWith(const std::string& commands) {
    // Standard input answers the program's three file prompts in the order OLD, NEW, SUP, then
    // feeds the command lines; no arguments and no extra environment are passed.
    ProcessResult r = runProcess({program_, {}, "old.har\nnew.har\nsup.har\n" + commands, dir_, {}});
    // Only the normalised output is compared below, so expected lines are written against that
    // form.
    r.out = normalise(r.out, dir_, program_);
    return r;
  }
  // Writes only OLD and SUP; NEW is always the program's own output.
  void files(const std::vector<RealArray>& old, const std::vector<RealArray>& sup) {
    vm::test::writeRealArrays(path("old.har"), old);
    vm::test::writeRealArrays(path("sup.har"), sup);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  RealArray onNew(std::string_view header) {
    std::string s;
    // Reads the array from NEW; the status string comes back in s.
    RealArray a = vm::test::readRealArray(path("new.har"), header, s);
    // A nonblank status fails the check, but the array is still returned so later expectations
    // still run.
    EXPECT_TRUE(vm::isBlank(s)) << header << ": " << s;
    return a;
  }
  // Matches a whole line exactly, leading spaces included, not a substring.
  static bool has(const std::string& text, const std::string& line) {
    const std::vector<std::string> all = lines(text);
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  // Whether the lines appear in this order, each right after the one before.
  static bool adjacent(const std::string& text, const std::vector<std::string>& wanted) {
    const std::vector<std::string> all = lines(text);
    // std::search finds wanted as one unbroken run of lines inside all.
    return std::search(all.begin(), all.end(), wanted.begin(), wanted.end()) != all.end();
  }

  std::string dir_;
  std::string program_;
};

// Both finish lines are compared exactly as whole lines, so their leading spaces matter.
const std::string kCompleted = "  (The program has completed without error.)";
const std::string kErrorReturn = "   (ERROR RETURN FROM ROUTINE: VOSK  )";

TEST_P(ArrayCommands, DeleteScaleAddAndPlusThenCopy) {
  files({{"ABCD", {2, 1, 3, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6}, "abcd old"},
         {"EFGH", {2, 3, 1, 1, 1, 1, 1}, {7, 8, 9, 10, 11, 12}, "efgh old"},
         {"IJKL", {2, 1, 1, 1, 1, 1, 1}, {0.25f, 100}, "ijkl old"},
         {"KEEP", {1, 2, 1, 1, 1, 1, 1}, {5, 6}, "kept"}},
        {{"NEWA", {3, 1, 1, 1, 1, 1, 1}, {-1, -2, -3}, "newa sup"},
         {"ijks", {1, 2, 1, 1, 1, 1, 1}, {0.5f, 1}, "ijks sup"}});
  // abcdef is asked for as abcd scaled by 1/2, EFGH is dropped, NEWA comes from SUP, IJKL gets
  // twice-nothing-more than ijks added element by element, and copy carries the remaining KEEP
  // over.
  const ProcessResult r = runWith("scale abcdef 1 2\ndelete efgh\nadd newa\nplus ijkl 2 ijks 2\ncopy\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(adjacent(r.out, {"  Command was: scale abcdef 1 2", " Scaling array abcd by            1 /           2"}))
      << r.out;
  EXPECT_TRUE(adjacent(r.out, {"  Command was: delete efgh", " Deleting array efgh"})) << r.out;
  EXPECT_TRUE(has(r.out, " Adding OLD array:")) << r.out;
  EXPECT_TRUE(has(r.out, " To SUP array:")) << r.out;
  EXPECT_TRUE(has(r.out, "           1  items copied")) << r.out;
  EXPECT_TRUE(has(r.out, kCompleted)) << r.out;

  // EFGH is absent and NEWA sits between ABCD and IJKL.
  EXPECT_EQ(vm::test::headersOf(path("new.har")), (std::vector<std::string>{"ABCD", "NEWA", "IJKL", "KEEP"}));
  const RealArray scaled = onNew("ABCD");
  EXPECT_EQ(scaled.sizes, (Dims7{2, 3, 1, 1, 1, 1, 1}));
  // Each old value 1 to 6 times 1/2.
  EXPECT_EQ(scaled.values, (std::vector<float>{0.5f, 1, 1.5f, 2, 2.5f, 3}));
  EXPECT_EQ(scaled.longName, "abcd old");
  const RealArray added = onNew("NEWA");
  EXPECT_EQ(added.values, (std::vector<float>{-1, -2, -3}));
  EXPECT_EQ(added.longName, "newa sup");
  const RealArray sum = onNew("IJKL");
  EXPECT_EQ(sum.sizes, (Dims7{2, 1, 1, 1, 1, 1, 1}));
  // 0.25 + 0.5 = 0.75 and 100 + 1 = 101, with IJKL's sizes and long name kept.
  EXPECT_EQ(sum.values, (std::vector<float>{0.75f, 101}));
  EXPECT_EQ(sum.longName, "ijkl old");
}

TEST_P(ArrayCommands, PlusOfMismatchedArraysEndsWithTheError) {
  files({{"ABCD", {2, 3, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6}, "abcd"}},
        {{"SUPP", {3, 2, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6}, "supp"}});
  // Both arrays hold six elements, but 2x3 against 3x2 is refused, and the run ends with exit code
  // 1.
  const ProcessResult r = runWith("plus abcd 2x3 supp 3x2\nstop\n");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_TRUE(adjacent(r.out, {"  Error:", " OLD and SUP array dimensions mismatch", "  ", kErrorReturn,
                               "   (E-OLD and SUP array dimensions mismatch)"}))
      << r.out;
}

TEST_P(ArrayCommands, ScaleByZeroWritesInfinitiesAndEndsWithTheArithmeticError) {
  files({{"ABCD", {2, 1, 1, 1, 1, 1, 1}, {2, -3}, "abcd"}}, {{"SUPP", {1, 1, 1, 1, 1, 1, 1}, {1}, "s"}});
  // 2/0 gives +inf and -3/0 gives -inf; the run fails but NEW still holds the scaled array.
  const ProcessResult r = runWith("scale abcd 1 0\nstop\n");
  EXPECT_NE(r.exitCode, 0) << r.out;
  EXPECT_FALSE(has(r.out, kCompleted)) << r.out;
  const RealArray a = onNew("ABCD");
  EXPECT_EQ(a.values, (std::vector<float>{std::numeric_limits<float>::infinity(),
                                          -std::numeric_limits<float>::infinity()}));
}

TEST_P(ArrayCommands, MatmapAndMataggThenStop) {
  // OLD: 2 x 2 x 2, each old element of dimension 2 a (1, 2) pair scaled by k.
  files({{"CUBE", {2, 2, 2, 1, 1, 1, 1}, {10, 20, 20, 40, 100, 200, 200, 400}, "cube"},
         {"VECT", {2, 1, 1, 1, 1, 1, 1}, {10, 20}, "vector"}},
        {{"MAPM", {2, 3, 1, 1, 1, 1, 1}, {1, 0, 1, 1, 0, 1}, "map"},
         {"WGTS", {2, 1, 1, 1, 1, 1, 1}, {1, 3}, "weights"}});
  // MAPM is column-major, so its rows are (1, 1, 0) and (0, 1, 1), each summing to 2; WGTS weights
  // VECT's two entries by 1 and 3.
  const ProcessResult r = runWith("matmap cube 2x2x2 2 mapm 3\nmatagg vect 2 1 mapm 3 wgts\nstop\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(has(r.out, " Remapping OLD array:")) << r.out;
  EXPECT_TRUE(has(r.out, "  in dimension   2 above")) << r.out;
  EXPECT_TRUE(has(r.out, " NewSiz is   3")) << r.out;
  EXPECT_TRUE(has(r.out, " Reading weight vector wgts")) << r.out;
  EXPECT_TRUE(has(r.out, kCompleted)) << r.out;
  const RealArray mapped = onNew("CUBE");
  EXPECT_EQ(mapped.sizes, (Dims7{2, 3, 2, 1, 1, 1, 1}));
  // Each old entry of dimension 2 is split over its map row divided by the row sum: for i = 1, k =
  // 1 the new values are 10/2 = 5, 10/2 + 20/2 = 15 and 20/2 = 10.
  EXPECT_EQ(mapped.values, (std::vector<float>{5, 10, 15, 30, 10, 20, 50, 100, 150, 300, 100, 200}));
  EXPECT_EQ(mapped.longName, "cube");
  const RealArray averaged = onNew("VECT");
  EXPECT_EQ(averaged.sizes, (Dims7{3, 1, 1, 1, 1, 1, 1}));
  // Each new entry is the weighted mean over its map column: (10·1 + 20·3)/4 = 17.5, while columns
  // (1, 0) and (0, 1) pass 10 and 20 through.
  EXPECT_EQ(averaged.values, (std::vector<float>{10, 17.5f, 20}));
}

TEST_P(ArrayCommands, MatmapWithAZeroRowWritesNothing) {
  files({{"VECT", {2, 1, 1, 1, 1, 1, 1}, {10, 20}, "vector"}},
        {{"MAPM", {2, 2, 1, 1, 1, 1, 1}, {1, 0, 1, 0}, "map"}});
  // Column-major {1, 0, 1, 0} makes row 2 of the map (0, 0), whose sum of 0 is refused.
  const ProcessResult r = runWith("matmap vect 2 1 mapm 2\nstop\n");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_TRUE(adjacent(r.out, {" Error: row sum of map matrix <= 0 at row            2      0.0000000000000000     ",
                               "  ", kErrorReturn, "   (E - row sum of map matrix <= 0)"}))
      << r.out;
}

// One instantiation per program, and each test name ends in that program's name.
INSTANTIATE_TEST_SUITE_P(Builds, ArrayCommands, ::testing::Values(Build{"vosk64"}, Build{"vosk"}),
                         [](const auto& info) { return std::string(info.param.program); });

}  // namespace
}  // namespace vm::e2e
