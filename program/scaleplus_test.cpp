/*
 * Checks SCALE7 and ADD3 against plain loops bit for bit and on their edge cases, then runs the
 * four commands end to end. The Add3 fixture makes the process end throw Stopped, so a consistency
 * stop can be caught and its lines inspected. The Commands fixture writes small OLD and SUP files,
 * opens them with a new NEW, fills the header list by hand and turns on echo. command() then runs
 * one line through prepareCommandLine and dispatchCommand, as the command loop does. written() and
 * headersOnNew() close NEW, so a test calls them only after its last command.
 */
#include "program/scaleplus.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "modules/runstate.h"
#include "program/commands.h"
#include "program/copystop.h"
#include "program/state.h"
#include "program/stops.h"
#include "tests/support/kernel_values.h"
#include "tests/support/harray_bytes.h"
#include "tests/support/real_files.h"

namespace vosk {
namespace {

using vm::test::sameBits;
using vm::test::someValuesWithSpecials;

using vm::test::RealArray;

using Dims = std::array<int32_t, 7>;

// The straightforward form of SCALE7, kept to check the fast one against.
void plainScale7(std::span<float> array, std::span<const int32_t, 7> dims, int32_t numerator,
            int32_t denominator) {
  // n grows one size at a time and is clamped after each factor. For sizes 1000 x 1000 on a
  // one-element span: 1000 clamps to 1, then 1000 clamps to 1 again. Any partial product below 1
  // returns before anything is scaled.
  int64_t n = 1;
  for (const int32_t d : dims) {
    n *= d;
    if (n < 1) return;
    // The sizes come from a file: no more elements than the array holds.
    n = std::min(n, static_cast<int64_t>(array.size()));
  }
  const auto num = static_cast<float>(numerator);
  const auto den = static_cast<float>(denominator);
  for (int64_t i = 0; i < n; ++i) {
    float& x = array[static_cast<std::size_t>(i)];
    const float product = x * num;
    x = product / den;
  }
}

TEST(Scale7, SameBitsAsThePlainLoop) {
  // 1001 values cover the largest case: 7 x 11 x 13 = 1001, 3^6 = 729 and 10^3 = 1000.
  const std::vector<float> values = someValuesWithSpecials(1001, 1);
  struct Case {
    Dims dims;
    int32_t numerator, denominator;
  };
  // The cases include a zero denominator and a zero numerator with a negative denominator.
  // Comparing bits makes not-a-number and signed zeros count exactly.
  const Case cases[] = {
      {{1, 1, 1, 1, 1, 1, 1}, 1, 3},  {{7, 1, 11, 1, 1, 1, 13}, -5, 7}, {{1001, 1, 1, 1, 1, 1, 1}, 2, 0},
      {{3, 3, 3, 3, 3, 3, 1}, 0, -1}, {{10, 10, 10, 1, 1, 1, 1}, 1, 1},
  };
  for (const Case& c : cases) {
    std::vector<float> plain = values, fast = values;
    plainScale7(plain, c.dims, c.numerator, c.denominator);
    SCALE7(fast, c.dims, c.numerator, c.denominator);
    EXPECT_TRUE(sameBits(fast, plain)) << c.numerator << "/" << c.denominator;
  }
}

TEST(Scale7, ScalesInSinglePrecisionOverTheWholeList) {
  struct Case {
    std::vector<float> values;
    Dims dims;
    int32_t numerator;
    int32_t denominator;
    std::vector<float> expected;
  };
  const float big = std::numeric_limits<float>::max();
  // In the 0/5 case, -2 * 0 gives -0 and -0 / 5 gives -0. In the -3/-2 case, 1.5 * -3 = -4.5 and
  // -4.5 / -2 = 2.25.
  const Case cases[] = {
      // (x * 1) / 3 rounded once to single precision.
      {{1.0f, 2.0f, 10.0f}, {3, 1, 1, 1, 1, 1, 1}, 1, 3, {1.0f / 3.0f, 2.0f / 3.0f, 10.0f / 3.0f}},
      {{1.5f, -2.0f, 7.0f, 8.0f}, {2, 1, 1, 1, 1, 1, 2}, 0, 5, {0.0f, -0.0f, 0.0f, 0.0f}},
      {{1.5f, -2.0f}, {2, 1, 1, 1, 1, 1, 1}, -3, -2, {2.25f, -3.0f}},
      // Only the product of the seven sizes is scaled.
      {{4.0f, 4.0f, 4.0f}, {2, 1, 1, 1, 1, 1, 1}, 1, 2, {2.0f, 2.0f, 4.0f}},
      {{4.0f, 4.0f}, {2, 0, 1, 1, 1, 1, 1}, 1, 2, {4.0f, 4.0f}},
      // The product overflows in single precision before the division.
      {{big}, {1, 1, 1, 1, 1, 1, 1}, 2, 2, {std::numeric_limits<float>::infinity()}},
  };
  for (const Case& c : cases) {
    std::vector<float> a = c.values;
    SCALE7(a, c.dims, c.numerator, c.denominator);
    EXPECT_EQ(a, c.expected) << c.numerator << "/" << c.denominator;
  }
  // A denominator of 0: infinities, and not-a-number where x * numerator is 0.
  std::vector<float> a{2.0f, -1.0f, 0.0f};
  // 2 / 0 gives infinity, -1 / 0 gives minus infinity, and 0 / 0 gives not-a-number.
  SCALE7(a, Dims{3, 1, 1, 1, 1, 1, 1}, 1, 0);
  EXPECT_EQ(a[0], std::numeric_limits<float>::infinity());
  EXPECT_EQ(a[1], -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(a[2]));
  // These divisions raise the floating-point division-by-zero and invalid flags. They are cleared
  // so later tests start without them.
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(Scale7, NeverBeyondTheArray) {
  std::vector<float> a{2.0f, 2.0f};
  // The sizes ask for a million elements on a span of one. Only a[0] becomes 2 * 3 = 6 and a[1]
  // keeps 2.
  SCALE7(std::span<float>(a.data(), 1), Dims{1000, 1000, 1, 1, 1, 1, 1}, 3, 1);
  EXPECT_EQ(a, (std::vector<float>{6.0f, 2.0f}));
}

// Carries the code given to the process end, so the consistency stop can be caught as an
// exception.
struct Stopped {
  int code;
};

class Add3 : public vm::test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Any process end in these tests throws Stopped. TearDown resets it so later tests do not
    // inherit the throw.
    setProcessEndForTests([](int code) { throw Stopped{code}; });
  }
  void TearDown() override {
    setProcessEndForTests({});
    LibraryTest::TearDown();
  }
};

TEST_F(Add3, AddsEqualShapes) {
  const std::vector<float> a{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
  const std::vector<float> b{0.5f, -2.0f, 1e8f, 0.0f, 1.0f, 2.0f};
  std::vector<float> c(7, -9.0f);
  // c holds 7 elements for a 1 x 2 x 3 shape, so its last -9 shows that nothing is written past n
  // = 6.
  ADD3(a, 1, 2, 3, b, 1, 2, 3, c, 1, 2, 3);
  EXPECT_EQ(c, (std::vector<float>{1.5f, 0.0f, 1e8f + 3.0f, 4.0f, 6.0f, 8.0f, -9.0f}));
  // A size of 0 or below: nothing happens.
  std::vector<float> d(6, -9.0f);
  // A size of 0 returns before the shape check, and out() stays empty because no message is
  // written.
  ADD3(a, 2, 0, 3, b, 2, 0, 3, d, 2, 0, 3);
  EXPECT_EQ(d, std::vector<float>(6, -9.0f));
  EXPECT_TRUE(out().empty());
}

TEST_F(Add3, SameBitsAsThePlainLoop) {
  const std::vector<float> a = someValuesWithSpecials(1001, 2);
  const std::vector<float> b = someValuesWithSpecials(1001, 3);
  for (const auto& [n1, n2, n3] : {std::array<int32_t, 3>{1, 1, 1}, {7, 11, 13}, {1, 1001, 1}}) {
    const auto n = static_cast<std::size_t>(n1 * n2 * n3);
    // plain holds one element more than n, with -9 in it, so a write past n would make the two
    // vectors differ.
    std::vector<float> plain(n + 1, -9.0f), fast = plain;
    for (std::size_t i = 0; i < n; ++i) plain[i] = a[i] + b[i];
    ADD3(a, n1, n2, n3, b, n1, n2, n3, fast, n1, n2, n3);
    EXPECT_TRUE(sameBits(fast, plain)) << n;
  }
  // The sum written over one of its terms.
  std::vector<float> c = a;
  std::vector<float> plain(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) plain[i] = a[i] + b[i];
  // c is passed as both A and C, so each sum is written over its own term.
  ADD3(c, 1, 1001, 1, b, 1, 1001, 1, c, 1, 1001, 1);
  EXPECT_TRUE(sameBits(c, plain));
}

TEST_F(Add3, MismatchIsAConsistencyStop) {
  const std::vector<float> a(6, 1.0f);
  std::vector<float> c(6, 0.0f);
  int code = -1;
  try {
    // Shapes 1 x 2 x 3 and 1 x 3 x 2 both hold 6 elements but disagree, so the call stops.
    ADD3(a, 1, 2, 3, a, 1, 3, 2, c, 1, 2, 3);
  } catch (const Stopped& s) {
    code = s.code;
  }
  EXPECT_EQ(code, kConsistencyStopCode);
  // Each size is printed right-aligned in a field of 12, after the label.
  const std::string one = "           1";
  EXPECT_EQ(out(), (std::vector<std::string>{" Program Error - Array mismatch",
                                              "  oldarr " + one + "           2           3",
                                              "  suparr " + one + "           3           2",
                                              "  newarr " + one + "           2           3"}));
  // The stop comes before the loop, so c is untouched.
  EXPECT_EQ(c, std::vector<float>(6, 0.0f));
}

// The four commands run as the command loop runs them, on OLD and SUP files
// written by the library's writer.
class Commands : public vm::test::HeaderArrayTest {
 protected:
  // OLD and SUP both hold an ABCD, but SUP's is 3 x 2 and OLD's is 2 x 1 x 3, which gives the PLUS
  // refusals something to refuse.
  void SetUp() override {
    HeaderArrayTest::SetUp();
    resetProgramState();
    ProgramState& run = programState();
    // OLD: ABCD 2 x 1 x 3, EFGH 2 x 3; SUP: ABCD 3 x 2, SUPP 2 x 3, LONG 6.
    const std::vector<RealArray> old{
        {"ABCD", {2, 1, 3, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6}, "old abcd"},
        {"EFGH", {2, 3, 1, 1, 1, 1, 1}, {7, 8, 9, 10, 11, 12}, "old efgh"},
    };
    const std::vector<RealArray> sup{
        {"ABCD", {3, 2, 1, 1, 1, 1, 1}, {0.5f, 1, 2, 3, 4, 5}, "sup abcd"},
        {"SUPP", {2, 3, 1, 1, 1, 1, 1}, {10, 20, 30, 40, 50, 60}, "sup supp"},
        {"LONG", {6, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, "sup long"},
    };
    vm::test::writeRealArrays(tempPath("old0.har"), old);
    vm::test::writeRealArrays(tempPath("sup0.har"), sup);
    run.oldFile.unit = openBytes(readFile(tempPath("old0.har")), true, "old.har");
    run.supFile.unit = openBytes(readFile(tempPath("sup0.har")), true, "sup.har");
    run.newFile.unit = openNew("new.har");
    // The header list is filled by hand in upper case, in the form listOldHeaders leaves it in.
    run.headers.HEDLST[0] = "ABCD";
    run.headers.HEDLST[1] = "EFGH";
    run.headers.TYPLST[0] = "RL";
    run.headers.TYPLST[1] = "RL";
    run.headers.NHEAD = 2;
    vm::runState().vmrun.pos(13) = 'y';  // echo arrays read and written
  }
  void TearDown() override {
    resetProgramState();
    HeaderArrayTest::TearDown();
  }
  // Runs one command line; returns its status.
  std::string command(std::string_view line) {
    ProgramState& run = programState();
    // The line is blank-padded to the command-line length, as readCommandLine would leave it.
    run.CMDLIN = vm::fixed(line, kCommandLineLength);
    std::string s = status70();
    // Output is cleared so that out() holds only this command's lines.
    clearOutput();
    EXPECT_TRUE(prepareCommandLine(run));
    dispatchCommand(run, s);
    return s;
  }
  // The program's lines after the echo of the command.
  std::vector<std::string> lines() const { return {out().begin() + 2, out().end()}; }
  // Closes NEW and reads an array of it back.
  RealArray written(std::string_view header) {
    // NEW must be closed before it can be read, so no command can follow in the same test.
    closeAndRead(programState().newFile.unit);
    std::string s;
    RealArray a = vm::test::readRealArray(tempPath("new.har"), header, s);
    EXPECT_TRUE(vm::isBlank(s)) << s;
    return a;
  }
  std::vector<std::string> headersOnNew() {
    closeAndRead(programState().newFile.unit);
    return vm::test::headersOf(tempPath("new.har"));
  }
  // Sets every claim back to 0, so each refusal case starts with nothing claimed.
  void resetClaims() { programState().headers.DONE.fill(0); }
  int32_t done(int i) const { return programState().headers.DONE[static_cast<std::size_t>(i)]; }
};

TEST_F(Commands, DeleteClaimsOnceAndCopyLeavesItOut) {
  EXPECT_EQ(command("delete abcd"), status70());
  EXPECT_EQ(lines(), std::vector<std::string>{" Deleting array abcd"});
  EXPECT_EQ(done(0), 1);
  // "ABCDXYZ" keeps only its first four characters, ABCD, which is already claimed.
  EXPECT_EQ(command("DELETE ABCDXYZ"), status70("E-ARRAY ALREADY PROCESSED"));
  EXPECT_EQ(lines(), (std::vector<std::string>{" Deleting array ABCD", "  HEADER ABCD ALREADY MODIFIED"}));
  // The line comes before the check, with the header as typed.
  EXPECT_EQ(command("delete zz"), status70("E-NO SUCH ARRAY"));
  EXPECT_EQ(lines(), (std::vector<std::string>{" Deleting array zz  ", "  HEADER ZZ   IS NOT ON OLD FILE"}));
  std::string s = status70();
  // Only EFGH is unclaimed, so the copy writes one array, and the deleted ABCD is left out.
  EXPECT_EQ(copyUnclaimedArrays(programState(), s), 1);
  EXPECT_EQ(headersOnNew(), std::vector<std::string>{"EFGH"});
}

TEST_F(Commands, ScaleWritesTheOldArrayScaledWithoutSizesOfOne) {
  // "abcdef" becomes the header abcd, shown lower case as typed. Each value x becomes (x * 1) / 3.
  EXPECT_EQ(command("scale abcdef 1 3"), status70());
  ASSERT_GE(lines().size(), 1u);
  EXPECT_EQ(lines()[0], " Scaling array abcd by            1 /           3");
  EXPECT_EQ(done(0), 1);
  const RealArray a = written("ABCD");
  EXPECT_EQ(a.sizes, (vm::Dims7{2, 3, 1, 1, 1, 1, 1}));
  EXPECT_EQ(a.values, (std::vector<float>{1.0f / 3, 2.0f / 3, 3.0f / 3, 4.0f / 3, 5.0f / 3, 6.0f / 3}));
  EXPECT_EQ(a.longName, "old abcd");
}

TEST_F(Commands, ScaleRefusals) {
  struct Case {
    const char* before;
    const char* line;
    std::vector<std::string> lines;
    const char* status;
  };
  const Case cases[] = {
      {nullptr, "scale wxyz -2 7",
       {" Scaling array wxyz by           -2 /           7", "  HEADER WXYZ IS NOT ON OLD FILE"},
       "E-NO SUCH ARRAY"},
      {"delete efgh", "scale efgh 2 1",
       {" Scaling array efgh by            2 /           1", "  HEADER EFGH ALREADY MODIFIED"},
       "E-ARRAY ALREADY PROCESSED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.before != nullptr) {
      ASSERT_EQ(command(c.before), status70());
    }
    EXPECT_EQ(command(c.line), status70(c.status));
    EXPECT_EQ(lines(), c.lines);
  }
  // Neither refusal wrote an array to NEW.
  EXPECT_TRUE(headersOnNew().empty());
}

TEST_F(Commands, AddCopiesTheSupArrayAndClaimsTheOldOne) {
  // SUPP is not on OLD, yet ADD accepts it and claims nothing on OLD.
  EXPECT_EQ(command("add supp"), status70());
  EXPECT_EQ(command("add abcd"), status70());
  EXPECT_EQ(done(0), 1);
  EXPECT_EQ(done(1), 0);
  // ADD writes no line of its own: only the echo lines of the read and the write.
  EXPECT_EQ(lines().size(), 2u);
  std::string s = status70();
  EXPECT_EQ(copyUnclaimedArrays(programState(), s), 1);
  const RealArray a = written("ABCD");
  EXPECT_EQ(a.sizes, (vm::Dims7{3, 2, 1, 1, 1, 1, 1}));
  EXPECT_EQ(a.values, (std::vector<float>{0.5f, 1, 2, 3, 4, 5}));
  EXPECT_EQ(a.longName, "sup abcd");
  // The two ADDs write SUPP and then ABCD, and the copy of unclaimed arrays adds EFGH last.
  EXPECT_EQ(vm::test::headersOf(tempPath("new.har")), (std::vector<std::string>{"SUPP", "ABCD", "EFGH"}));
}

TEST_F(Commands, AddAfterScaleOfTheSameHeaderFails) {
  ASSERT_EQ(command("scale abcd 2 1"), status70());
  EXPECT_EQ(command("add ABCD"), status70("E-ARRAY ALREADY PROCESSED"));
  // Only HEDOK2's message appears, because ADD writes no line of its own before the check.
  EXPECT_EQ(lines(), std::vector<std::string>{"  HEADER ABCD ALREADY MODIFIED"});
  // A header on neither file: the library's failure.
  EXPECT_EQ(command("add nope")[0], 'E');
}

TEST_F(Commands, PlusAddsMatchingArraysUnderTheOldHeader) {
  // OLD stored 2 x 1 x 3, SUP stored 2 x 3: the expressions match loosely.
  EXPECT_EQ(command("plus abcd 2x3 supp 2x3"), status70());
  EXPECT_EQ(done(0), 1);
  const std::vector<std::string> shown = lines();
  // The first two lines and the last one lie outside WRDIMS's four lines.
  ASSERT_EQ(shown.size(), 4u + 3u);
  EXPECT_EQ(std::vector<std::string>(shown.begin() + 2, shown.begin() + 6),
            (std::vector<std::string>{" Adding OLD array:", " ABCD: old abcd   with dimensions    2   3",
                                      " To SUP array:", " supp: sup supp   with dimensions    2   3"}));
  const RealArray a = written("ABCD");
  EXPECT_EQ(a.sizes, (vm::Dims7{2, 3, 1, 1, 1, 1, 1}));
  // Elementwise sums: 1 + 10 = 11 up to 6 + 60 = 66.
  EXPECT_EQ(a.values, (std::vector<float>{11, 22, 33, 44, 55, 66}));
  EXPECT_EQ(a.longName, "old abcd");
}

TEST_F(Commands, PlusRefusals) {
  struct Case {
    const char* line;
    const char* status;
    int32_t claimed;  // the OLD array claimed before the refusal
  };
  // GETOLD claims before any check, so every refusal but the one for a header missing from OLD
  // leaves one claim.
  const Case cases[] = {
      {"plus abcd 2x1x3 supp 2x3", "E-OLD and SUP Matrices do not match", 1},
      {"plus abcd 2x3 long 6", "E-OLD and SUP Matrices do not match", 1},
      {"plus efgh 2x3 abcd 3x2", "E-OLD and SUP array dimensions mismatch", 1},
      {"plus efgh 3x2 supp 2x3", "E-ARRAY DIMENSIONS DO NOT MATCH", 1},
      {"plus efgh 2y3 supp 2x3", "E-INVALID DIMENSION EXPRESSION", 1},
      {"plus efgh 2x3 supp 3x2", "E-ARRAY DIMENSIONS DO NOT MATCH", 1},
      {"plus wxyz 2x3 supp 2x3", "E-NO SUCH ARRAY", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    resetClaims();
    EXPECT_EQ(command(c.line), status70(c.status));
    EXPECT_EQ(done(0) + done(1), c.claimed);
  }
  EXPECT_TRUE(headersOnNew().empty());
}

}  // namespace
}  // namespace vosk
