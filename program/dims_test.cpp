/*
 * Tests the dimension helpers. PARSDM is driven with parameterised expressions through
 * expressionOfWord, including its cut at 60 characters. The other tests check REGDM7 compaction,
 * LOOSEM matching, the WRDIMS and PRINT3 lines, ARRCPY bounds, and the three- and five-part views.
 * The ConsistencyStops fixture swaps the process end for a thrown Stopped, so bad view arguments
 * can be checked for their lines and stop code. A separate death test checks that the real stop
 * exits with code 4.
 */
#include "program/dims.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "program/stops.h"
#include "tests/support/capture.h"

namespace vosk {
namespace {

using Dims = std::array<int32_t, 7>;

struct ExpressionCase {
  std::string typed;
  bool valid;
  Dims dims;
  int32_t ndim;
};

class DimensionExpression : public vm::test::LibraryTest,
                            public ::testing::WithParamInterface<ExpressionCase> {};

TEST_P(DimensionExpression, Parses) {
  const ExpressionCase& c = GetParam();
  std::string expression = expressionOfWord(c.typed);
  // Starting from a warning shows that a successful parse leaves the status untouched.
  std::string status = warningStatus();
  Dims dims{};
  // -1 shows that ndim is always set, including to 0 for a blank expression.
  int32_t ndim = -1;
  PARSDM(expression, dims, ndim, status);
  if (c.valid) {
    EXPECT_EQ(status, warningStatus()) << c.typed;
    EXPECT_TRUE(out().empty());
    EXPECT_EQ(dims, c.dims) << c.typed;
    EXPECT_EQ(ndim, c.ndim) << c.typed;
    EXPECT_TRUE(vm::isBlank(expression)) << "the expression is used up";
  } else {
    EXPECT_EQ(status, status70("E-INVALID DIMENSION EXPRESSION")) << c.typed;
    // The error line pads the typed text to 70, although the expression itself was cut to 60.
    EXPECT_EQ(out(), std::vector<std::string>{" Not a valid dimension expression: " + vm::fixed(c.typed, 70)});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, DimensionExpression,
    ::testing::Values(
        ExpressionCase{"10x5x3", true, {10, 5, 3, 1, 1, 1, 1}, 3},
        ExpressionCase{"10X5*3", true, {10, 5, 3, 1, 1, 1, 1}, 3},
        ExpressionCase{"1x10x1", true, {1, 10, 1, 1, 1, 1, 1}, 3},
        ExpressionCase{"7", true, {7, 1, 1, 1, 1, 1, 1}, 1},
        ExpressionCase{"", true, {1, 1, 1, 1, 1, 1, 1}, 0},
        ExpressionCase{"123456789", true, {12345678, 1, 1, 1, 1, 1, 1}, 1},
        ExpressionCase{"+0000005999x2", true, {5, 2, 1, 1, 1, 1, 1}, 2},
        ExpressionCase{"1x2x3x4x5x6x7", true, {1, 2, 3, 4, 5, 6, 7}, 7},
        ExpressionCase{"1x2x3x4x5x6x7x8", false, {}, 0},
        ExpressionCase{"10xx5", false, {}, 0},
        ExpressionCase{"x10", false, {}, 0},
        ExpressionCase{"10x", false, {}, 0},
        ExpressionCase{"10X", false, {}, 0},
        ExpressionCase{"0x5", false, {}, 0},
        ExpressionCase{"-5", false, {}, 0},
        ExpressionCase{"1.5", false, {}, 0},
        ExpressionCase{"4*a", false, {}, 0},
        ExpressionCase{"10x1234567y", false, {}, 0}));

TEST_F(DimensionExpression, WordIsCutAtSixtyCharacters) {
  // 55 characters, a separator, then a size that the cut at 60 shortens.
  const std::string word = "10x+0000005" + std::string(44, '9') + "x123456";
  ASSERT_EQ(word.size(), 62u);
  std::string expression = expressionOfWord(word);
  ASSERT_EQ(expression.size(), 60u);
  std::string status = status70();
  Dims dims{};
  int32_t ndim = 0;
  PARSDM(expression, dims, ndim, status);
  EXPECT_EQ(status, status70());
  EXPECT_EQ(dims, (Dims{10, 5, 1234, 1, 1, 1, 1}));
  EXPECT_EQ(ndim, 3);
}

TEST(DimensionLists, CompactionMovesSizesOtherThanOneToTheFront) {
  Dims dims{1, 10, 1, 5, 1, 1, 1};
  int32_t count = -1;
  REGDM7(dims, count);
  EXPECT_EQ(dims, (Dims{10, 5, 1, 1, 1, 1, 1}));
  EXPECT_EQ(count, 2);

  // Zero and negative sizes are not 1, so they move to the front and count.
  dims = {0, 1, -3, 1, 1, 1, 2};
  REGDM7(dims, count);
  EXPECT_EQ(dims, (Dims{0, -3, 2, 1, 1, 1, 1}));
  EXPECT_EQ(count, 3);

  dims = {1, 1, 1, 1, 1, 1, 1};
  REGDM7(dims, count);
  EXPECT_EQ(count, 0);
}

struct MatchCase {
  Dims a;
  Dims b;
  bool match;
};

class LooseMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(LooseMatch, IgnoresSizesOfOne) {
  const MatchCase& c = GetParam();
  // The earlier warning is replaced whether or not the lists match.
  std::string status = vm::fixed("W-earlier warning", 70);
  const Dims a = c.a;
  const Dims b = c.b;
  LOOSEM(a, b, status);
  EXPECT_EQ(status, vm::fixed(c.match ? "" : "E-ARRAY DIMENSIONS DO NOT MATCH", 70));
  // The inputs stay as given because only copies are compacted.
  EXPECT_EQ(a, c.a);
  EXPECT_EQ(b, c.b);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, LooseMatch,
    ::testing::Values(MatchCase{{10, 5, 1, 1, 1, 1, 1}, {10, 1, 5, 1, 1, 1, 1}, true},
                      MatchCase{{10, 5, 1, 1, 1, 1, 1}, {1, 10, 5, 1, 1, 1, 1}, true},
                      MatchCase{{10, 1, 5, 1, 1, 1, 1}, {10, 5, 1, 1, 1, 1, 1}, true},
                      MatchCase{{5, 10, 1, 1, 1, 1, 1}, {10, 5, 1, 1, 1, 1, 1}, false},
                      MatchCase{{1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, true},
                      MatchCase{{1, 1, 1, 1, 1, 1, 1}, {3, 1, 1, 1, 1, 1, 1}, false},
                      MatchCase{{10, 5, 1, 1, 1, 1, 1}, {10, 5, 2, 1, 1, 1, 1}, false}));

class DimensionLines : public vm::test::LibraryTest {};

TEST_F(DimensionLines, CaptionAndSizes) {
  // 12000 overflows its 4-wide field. The caption " Weights" gains the line's leading blank,
  // giving two blanks.
  WRDIMS("Array read from OLD", "ABCD", vm::fixed("Sales by region", 70), Dims{10, 12000, 3, 1, 1, 1, 1}, 3);
  WRDIMS(" Weights", "W   ", std::string(70, ' '), Dims{1, 1, 1, 1, 1, 1, 1}, 0);
  EXPECT_EQ(out(), (std::vector<std::string>{" Array read from OLD",
                                              " ABCD: Sales by region   with dimensions   10****   3",
                                              "  Weights", " W   :     with dimensions "}));
}

TEST_F(DimensionLines, PrintThreeDimensions) {
  std::vector<float> array(20);
  for (std::size_t i = 0; i < array.size(); ++i) array[i] = static_cast<float>(i) + 0.25f;
  PRINT3(array, 2, 1, 10);  // element (i1, 1, i3) at i1 - 1 + 2 (i3 - 1)
  // Eight values per line, so each i1 block of ten values takes two lines and then an empty one.
  EXPECT_EQ(out(), (std::vector<std::string>{
                       "        0.2       2.2       4.2       6.2       8.2      10.2      12.2      14.2",
                       "       16.2      18.2", "",
                       "        1.2       3.2       5.2       7.2       9.2      11.2      13.2      15.2",
                       "       17.2      19.2", ""}));
}

TEST(ArrayCopy, CopiesFirstElementsOnly) {
  const std::vector<float> source{1, 2, 3, 4};
  std::vector<float> target(4, -1.0f);
  // Counts of 0 and below copy nothing.
  ARRCPY(source, target, 0);
  ARRCPY(source, target, -3);
  EXPECT_EQ(target, (std::vector<float>{-1, -1, -1, -1}));
  ARRCPY(source, target, 3);
  EXPECT_EQ(target, (std::vector<float>{1, 2, 3, -1}));
}

TEST(Views, ThreeAndFiveParts) {
  const Dims dims{2, 3, 4, 5, 6, 1, 1};
  int32_t n1 = 0, n2 = 0, n3 = 0;
  DM7TO3(dims, n1, n2, n3, 3);
  // Products around k 3 of {2,3,4,5,6,1,1}: 2*3, 4, 5*6*1*1. The empty range at k 1 gives 1.
  EXPECT_EQ((Dims{n1, n2, n3}), (Dims{6, 4, 30}));
  DM7TO3(dims, n1, n2, n3, 1);
  EXPECT_EQ((Dims{n1, n2, n3}), (Dims{1, 2, 360}));
  DM7TO3(dims, n1, n2, n3, 7);
  EXPECT_EQ((Dims{n1, n2, n3}), (Dims{720, 1, 1}));

  int32_t m1 = 0, m2 = 0, m3 = 0, m4 = 0, m5 = 0;
  DM7TO5(dims, m1, m2, m3, m4, m5, 2, 4);
  EXPECT_EQ((Dims{m1, m2, m3, m4, m5}), (Dims{2, 3, 4, 5, 6}));
  DM7TO5(dims, m1, m2, m3, m4, m5, 1, 2);
  // With d1 1 and d2 2, both the leading and the middle runs are empty (1), and m5 = 4*5*6 = 120.
  EXPECT_EQ((Dims{m1, m2, m3, m4, m5}), (Dims{1, 2, 1, 3, 120}));
  DM7TO5(dims, m1, m2, m3, m4, m5, 6, 7);
  EXPECT_EQ((Dims{m1, m2, m3, m4, m5}), (Dims{720, 1, 1, 1, 1}));
}

// The end of the process, turned into an exception the test catches.
struct Stopped {
  int code;
};

class ConsistencyStops : public vm::test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Throwing instead of ending lets a consistency stop return to the test with its code.
    setProcessEndForTests([](int code) { throw Stopped{code}; });
  }
  void TearDown() override {
    // Restores the default process end so later tests stop for real.
    setProcessEndForTests({});
    LibraryTest::TearDown();
  }
  template <typename F>
  int stopCode(F f) {
    try {
      f();
    } catch (const Stopped& s) {
      return s.code;
    }
    // -1 marks a call that did not stop.
    return -1;
  }
};

struct ViewCase {
  Dims dims;
  int32_t a;
  int32_t b;
};

TEST_F(ConsistencyStops, ThreePartViewOfBadArguments) {
  // k 0, k 8 and a size of 0 each fail the check. Every integer on the second line takes 12
  // characters: a blank and 11 digits' room.
  for (const ViewCase& c : {ViewCase{{2, 3, 1, 1, 1, 1, 1}, 0, 0}, ViewCase{{2, 3, 1, 1, 1, 1, 1}, 8, 0},
                            ViewCase{{2, 0, 1, 1, 1, 1, 1}, 1, 0}}) {
    clearOutput();
    int32_t n1 = 0, n2 = 0, n3 = 0;
    EXPECT_EQ(stopCode([&] { DM7TO3(c.dims, n1, n2, n3, c.a); }), kConsistencyStopCode);
    const std::string k = vm::rightAligned(c.a, 11);
    const std::string d1 = vm::rightAligned(c.dims[1], 11);
    const std::string one = "           1";
    EXPECT_EQ(out(), (std::vector<std::string>{" Program Error REDIM",
                                                " " + k + "           2 " + d1 + one + one + one + one + one}));
  }
}

TEST_F(ConsistencyStops, FivePartViewOfBadArguments) {
  for (const ViewCase& c : {ViewCase{{2, 3, 1, 1, 1, 1, 1}, 2, 2}, ViewCase{{2, 3, 1, 1, 1, 1, 1}, 0, 3},
                            ViewCase{{2, 3, 1, 1, 1, 1, 1}, 3, 8}, ViewCase{{2, 3, 1, -1, 1, 1, 1}, 1, 2}}) {
    clearOutput();
    int32_t m[5] = {};
    EXPECT_EQ(stopCode([&] { DM7TO5(c.dims, m[0], m[1], m[2], m[3], m[4], c.a, c.b); }), kConsistencyStopCode);
    ASSERT_EQ(out().size(), 2u);
    EXPECT_EQ(out()[0], " Program Error dm7to5");
    EXPECT_EQ(out()[1].substr(0, 24), " " + vm::rightAligned(c.a, 11) + " " + vm::rightAligned(c.b, 11));
    // Nine integers, d1, d2 and the seven sizes, at 12 characters each.
    EXPECT_EQ(out()[1].size(), 9u * 12u);
  }
}

TEST(ConsistencyStopDeath, EndsTheProcessWithCodeFour) {
  const Dims dims{2, 3, 1, 1, 1, 1, 1};
  int32_t n1 = 0, n2 = 0, n3 = 0;
  // A plain TEST installs no hook, so the process really ends, and with code 4.
  EXPECT_EXIT(DM7TO3(dims, n1, n2, n3, 0), ::testing::ExitedWithCode(4), "");
}

}  // namespace
}  // namespace vosk
