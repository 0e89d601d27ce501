/*
 * Checks the shape kernels and commands of reshape.h against plain reference loops and against
 * small arrays worked by hand. The plain forms of CLAPS3, SWPDM5 and NORM3 run on the same inputs
 * as the fast kernels, and the results are compared bit for bit with sameBits. ShapeOperations
 * calls the kernels directly and catches ProcessEnded to read the exit code of a stop.
 * ShapeCommands opens OLD and SUP files in SetUp, runs command lines through runLine, and then
 * inspects the status, the printed lines and the arrays written to NEW.
 */
#include "program/reshape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "program/command_fixture.h"
#include "program/dims.h"
#include "tests/support/kernel_values.h"

namespace vosk {
namespace {

using vm::test::sameBits;
using vm::test::someValuesWithSpecials;

using test::CommandTest;
using test::ProcessEnded;
using test::RealArray;

// The straightforward forms of the kernels, kept to check the fast ones
// against: each sum walks its line, each block is copied where it lies.
void plainClaps3(std::span<const float> a, std::span<float> b, int32_t n1, int32_t n2, int32_t n3) {
  // Elements per outer slice l, formed in 64 bits so that large n1 * n2 cannot overflow.
  const int64_t plane = int64_t{n1} * n2;
  for (int64_t l = 0; l < n3; ++l) {
    for (int64_t i = 0; i < n1; ++i) {
      double sum = 0.0;
      // The double sum runs in increasing j, the same order CLAPS3 uses inside its tiles, which is
      // what lets the rounded floats match bit for bit.
      for (int64_t j = 0; j < n2; ++j) sum += a[static_cast<std::size_t>(i + n1 * j + plane * l)];
      b[static_cast<std::size_t>(i + n1 * l)] = static_cast<float>(sum);
    }
  }
}

// Reference transpose with no tiles and no threads: each block of m1 values is copied straight
// from A to its place in B.
void plainSwpdm5(std::span<const float> a, int32_t m1, int32_t m2, int32_t m3, int32_t m4, int32_t m5,
            std::span<float> b) {
  // Strides of A (i, j2, j3, j4, j5) and of B (i, j4, j3, j2, j5).
  const int64_t a2 = m1, a3 = a2 * m2, a4 = a3 * m3, a5 = a4 * m4;
  // For example, m1 = 2, m2 = 3, m3 = 2, m4 = 4 gives b3 = 8, b2 = 16 and b5 = 48, the size of the
  // whole array.
  const int64_t b4 = m1, b3 = b4 * m4, b2 = b3 * m3, b5 = b2 * m2;
  for (int64_t j5 = 0; j5 < m5; ++j5)
    for (int64_t j4 = 0; j4 < m4; ++j4)
      for (int64_t j3 = 0; j3 < m3; ++j3)
        for (int64_t j2 = 0; j2 < m2; ++j2) {
          const auto from = static_cast<std::size_t>(a2 * j2 + a3 * j3 + a4 * j4 + a5 * j5);
          const auto to = static_cast<std::size_t>(b4 * j4 + b3 * j3 + b2 * j2 + b5 * j5);
          std::copy_n(a.begin() + static_cast<std::ptrdiff_t>(from), m1,
                      b.begin() + static_cast<std::ptrdiff_t>(to));
        }
}

// Reference normalisation, one line at a time. The equal part is formed inside each zero line, and
// that gives the same value as NORM3's single shared part because n2 does not change.
void plainNorm3(std::span<float> w, int32_t n1, int32_t n2, int32_t n3) {
  const int64_t plane = int64_t{n1} * n2;
  for (int64_t l = 0; l < n3; ++l) {
    for (int64_t i = 0; i < n1; ++i) {
      float* line = w.data() + i + plane * l;
      double sum = 0.0;
      for (int64_t j = 0; j < n2; ++j) sum += line[n1 * j];
      // An exact comparison: a line of 1 and -1 sums to 0 and must take this branch in both forms.
      if (sum == 0.0) {
        const float part = 1.0f / static_cast<float>(n2);
        for (int64_t j = 0; j < n2; ++j) line[n1 * j] = part;
        continue;
      }
      // The reciprocal is kept in double and each product is rounded to float once, as in NORM3.
      const double f = 1.0 / sum;
      for (int64_t j = 0; j < n2; ++j) line[n1 * j] = static_cast<float>(line[n1 * j] * f);
    }
  }
}

// Product of the seven sizes; {3, 1, 5, 2, 1, 7, 2} gives 420.
std::size_t countOf(const DimensionList& dims) {
  std::size_t n = 1;
  for (const int32_t d : dims) n *= static_cast<std::size_t>(d);
  return n;
}

// Shapes of seven dimensions: sizes of 1, odd sizes, and lines longer than
// the tiles the fast kernels work in.
const DimensionList kShapes[] = {
    {1, 1, 1, 1, 1, 1, 1}, {3, 1, 5, 2, 1, 7, 2}, {2, 3, 2, 3, 2, 3, 2},
    {1, 67, 1, 45, 1, 1, 1}, {600, 3, 1, 1, 1, 1, 2}, {9, 1, 1, 1, 1, 1, 70},
    {5, 33, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 11},
};

// ---- Array operations ----

class ShapeOperations : public CommandTest {
 protected:
  // Returns the code of the ProcessEnded that f throws, or -1 if f returns normally, so a test
  // that expects a stop fails when none happens.
  template <typename F>
  int endCode(F f) {
    try {
      f();
    } catch (const ProcessEnded& e) {
      return e.code;
    }
    return -1;
  }
};

// The sum is kept in double precision: 1e8 + 1 - 1e8 is 1, where a
// single-precision sum would lose the 1.
TEST_F(ShapeOperations, CollapseSumsTheMiddleDimensionInDouble) {
  // 2 x 3 x 2, i fastest.
  const std::vector<float> a{1e8f, 1, 1, 2, -1e8f, 3, 10, 20, 30, 40, 50, 60};
  std::vector<float> b(4, -1.0f);
  // Worked, with element (i, j, l) at i + 2j + 6l: 1e8 + 1 - 1e8 = 1, 1 + 2 + 3 = 6, 10 + 30 + 50
  // = 90 and 20 + 40 + 60 = 120.
  CLAPS3(a, b, 2, 3, 2);
  EXPECT_EQ(b, (std::vector<float>{1, 6, 90, 120}));
}

TEST_F(ShapeOperations, KernelsKeepTheBitsOfThePlainLoops) {
  for (const DimensionList& dims : kShapes) {
    SCOPED_TRACE(::testing::PrintToString(dims));
    const std::vector<float> a = someValuesWithSpecials(countOf(dims), 1);
    for (int32_t k = 1; k <= 7; ++k) {
      SCOPED_TRACE(k);
      int32_t n1 = 0, n2 = 0, n3 = 0;
      // Views the seven sizes as n1 x n2 x n3 around dimension k, so every dimension in turn is
      // the one summed or normalised.
      DM7TO3(dims, n1, n2, n3, k);
      // A collapse writes a.size() / n2 values; the extra element, filled with -7, shows whether
      // either kernel writes past the end.
      std::vector<float> plain(a.size() / static_cast<std::size_t>(n2) + 1, -7.0f), fast = plain;
      plainClaps3(a, plain, n1, n2, n3);
      CLAPS3(a, fast, n1, n2, n3);
      EXPECT_TRUE(sameBits(fast, plain)) << "collapse";
      // Weights with a line of 1 and -1, whose sum is exactly 0.
      std::vector<float> weights = a;
      // Only lines of two or more can sum to zero. The first line gets 1, then -1, then zeros, so
      // its sum is exactly 0.
      if (n2 >= 2) {
        weights[0] = 1.0f;
        weights[static_cast<std::size_t>(n1)] = -1.0f;
        // Offset j * n1 is element (1, j + 1, 1).
        for (int32_t j = 2; j < n2; ++j) weights[static_cast<std::size_t>(j * n1)] = 0.0f;
      }
      std::vector<float> plainWeights = weights;
      plainNorm3(plainWeights, n1, n2, n3);
      NORM3(weights, n1, n2, n3);
      EXPECT_TRUE(sameBits(weights, plainWeights)) << "normalise";
      // Only k2 > k is tried: SWPDM5 exchanges the second and fourth parts of the five-part view,
      // so each pair of dimensions needs testing once.
      for (int32_t k2 = k + 1; k2 <= 7; ++k2) {
        SCOPED_TRACE(k2);
        int32_t m1 = 0, m2 = 0, m3 = 0, m4 = 0, m5 = 0;
        DM7TO5(dims, m1, m2, m3, m4, m5, k, k2);
        std::vector<float> plainSwap(a.size() + 1, -7.0f), fastSwap = plainSwap;
        plainSwpdm5(a, m1, m2, m3, m4, m5, plainSwap);
        SWPDM5(a, m1, m2, m3, m4, m5, fastSwap);
        EXPECT_TRUE(sameBits(fastSwap, plainSwap)) << "transpose";
      }
    }
  }
  // Transposes with first blocks of every length the fast kernel treats apart.
  for (const int32_t m1 : {1, 2, 3, 4, 5, 63, 64, 65}) {
    // Lengths 1, 2 and 4 use the fixed-length tile copies, 3, 5 and 63 the tile copy with a
    // run-time length, and 64 and 65 the whole-block copy.
    SCOPED_TRACE(m1);
    // 37 and 41 are not multiples of the 32-wide tiles, so partial tiles occur at both edges of
    // the (j2, j4) plane.
    const std::vector<float> a = someValuesWithSpecials(static_cast<std::size_t>(m1 * 37 * 2 * 41), 2);
    std::vector<float> plainSwap(a.size(), -7.0f), fastSwap = plainSwap;
    plainSwpdm5(a, m1, 37, 2, 41, 1, plainSwap);
    SWPDM5(a, m1, 37, 2, 41, 1, fastSwap);
    EXPECT_TRUE(sameBits(fastSwap, plainSwap));
  }
  // Arrays large enough to be shared out between threads, in ranges of the
  // second dimension that do not fall on tile edges.
  struct Large {
    int32_t m1, m2, m3, m4, m5;
  };
  // SWPDM5 passes a part length of 262144 / perJ2 + 1 values of j2. For the first case perJ2 = 3 *
  // 1201 = 3603, which gives 73, not a multiple of 32. For the last case perJ2 exceeds 262144,
  // which gives a length of 1.
  for (const Large& s : {Large{1, 301, 3, 1201, 1}, Large{3, 97, 2, 1801, 2}, Large{65, 103, 1, 171, 1},
                         Large{1, 4, 1, 300001, 1}}) {
    SCOPED_TRACE(::testing::Message() << s.m1 << " " << s.m2 << " " << s.m3 << " " << s.m4 << " " << s.m5);
    // The product is formed in 64 bits before the conversion.
    const auto n = static_cast<std::size_t>(int64_t{s.m1} * s.m2 * s.m3 * s.m4 * s.m5);
    const std::vector<float> a = someValuesWithSpecials(n, 3);
    std::vector<float> plainSwap(n + 1, -7.0f), fastSwap = plainSwap;
    plainSwpdm5(a, s.m1, s.m2, s.m3, s.m4, s.m5, plainSwap);
    SWPDM5(a, s.m1, s.m2, s.m3, s.m4, s.m5, fastSwap);
    EXPECT_TRUE(sameBits(fastSwap, plainSwap));
  }
}

TEST_F(ShapeOperations, SwapExchangesDimensionsTwoAndFour) {
  const int32_t m1 = 2, m2 = 3, m3 = 2, m4 = 4, m5 = 2;
  // Values that count up are all distinct, so any element copied to the wrong place fails the
  // comparison.
  const std::vector<float> a = count(m1 * m2 * m3 * m4 * m5);
  std::vector<float> b(a.size(), 0.0f);
  SWPDM5(a, m1, m2, m3, m4, m5, b);
  for (int j5 = 0; j5 < m5; ++j5)
    for (int j4 = 0; j4 < m4; ++j4)
      for (int j3 = 0; j3 < m3; ++j3)
        for (int j2 = 0; j2 < m2; ++j2)
          for (int i = 0; i < m1; ++i) {
            // The offsets are written in nested form, independent of the stride constants used by
            // the kernels.
            const int from = i + m1 * (j2 + m2 * (j3 + m3 * (j4 + m4 * j5)));
            const int to = i + m1 * (j4 + m4 * (j3 + m3 * (j2 + m2 * j5)));
            ASSERT_EQ(b[static_cast<std::size_t>(to)], a[static_cast<std::size_t>(from)]);
          }
}

TEST_F(ShapeOperations, DuplicateReplacesOneElementByCopies) {
  struct Case {
    int32_t element;
    int32_t copies;
    std::vector<float> result;  // of a 2 x 3 x 1 array 1..6
  };
  const Case cases[] = {
      {1, 2, {1, 2, 1, 2, 3, 4, 5, 6}},
      {2, 3, {1, 2, 3, 4, 3, 4, 3, 4, 5, 6}},
      {3, 2, {1, 2, 3, 4, 5, 6, 5, 6}},
  };
  for (const Case& c : cases) {
    std::vector<float> b(c.result.size(), -1.0f);
    // The middle size grows to 3 + copies - 1. For element 2 with 3 copies, the columns (1,2),
    // (3,4), (5,6) become (1,2), then (3,4) three times, then (5,6).
    DUPL3(count(6), 2, 3, 1, c.element, c.copies, b, 2, 3 + c.copies - 1, 1);
    EXPECT_EQ(b, c.result) << c.element;
  }
  // Over two outer slices: 1 x 2 x 2 with the second element doubled.
  std::vector<float> b(6, -1.0f);
  // The slices (1,2) and (3,4) each have their second element doubled, giving 1, 2, 2 and 3, 4, 4.
  DUPL3(count(4), 1, 2, 2, 2, 2, b, 1, 3, 2);
  EXPECT_EQ(b, (std::vector<float>{1, 2, 2, 3, 4, 4}));
}

TEST_F(ShapeOperations, SplitMultipliesTheElementByItsWeights) {
  // 2 x 2 x 1: element 1 of dimension 2 split into 3 parts with weights per row.
  const std::vector<float> a{8, 4, 1, 2};
  const std::vector<float> w{0.25f, 0.5f, 0.25f, 0.5f, 0.5f, 0.0f};
  std::vector<float> b(8, -1.0f);
  // Copy t of column (8, 4) takes the weights (w[2t-2], w[2t-1]): 0.25 and 0.5 give (2, 2) twice,
  // and 0.5 and 0 give (4, 0). Column (1, 2) then follows unchanged.
  SPLIT3(a, 2, 2, 1, 1, 3, w, 2, 3, 1, b, 2, 4, 1);
  EXPECT_EQ(b, (std::vector<float>{2, 2, 2, 2, 4, 0, 1, 2}));
}

TEST_F(ShapeOperations, NormaliseLinesOnTheirSums) {
  struct Case {
    std::vector<float> line;
    std::vector<float> result;
  };
  const Case cases[] = {
      {{1, 1, 2}, {0.25f, 0.25f, 0.5f}},
      {{0, 0, 0}, {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}},
      {{1, -1}, {0.5f, 0.5f}},      // the sum decides, not the values
      {{-1, -3}, {0.25f, 0.75f}},   // a negative sum changes the signs
  };
  for (const Case& c : cases) {
    std::vector<float> w = c.line;
    // The whole vector is one line: n1 = 1, n3 = 1.
    NORM3(w, 1, static_cast<int32_t>(w.size()), 1);
    // For example, the line {-1, -3} sums to -4, so the factor -0.25 turns it into 0.25 and 0.75.
    EXPECT_EQ(w, c.result);
  }
  // Lines run along the middle dimension: 2 x 2 x 2.
  std::vector<float> w{1, 0, 3, 0, 2, 5, 2, 5};
  NORM3(w, 2, 2, 2);
  // In slice 1, line (1, 3) becomes 0.25, 0.75 and line (0, 0) becomes halves; in slice 2, lines
  // (2, 2) and (5, 5) both become halves.
  EXPECT_EQ(w, (std::vector<float>{0.25f, 0.5f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}));
}

// Weights 1 x 3 x 2 for an OLD array 2 x 5 x 2 split in dimension 2 are
// repeated along dimension 1 only.
TEST_F(ShapeOperations, WeightsRepeatedWhereTheyHaveSizeOne) {
  const std::array<int32_t, 7> od{2, 5, 2, 1, 1, 1, 1};
  std::array<int32_t, 7> wd{1, 3, 2, 1, 1, 1, 1};
  std::vector<float> w = count(6);
  w.resize(12, -1.0f);
  std::vector<float> s(12, -1.0f);
  // Dimension 1 has weight size 1 against 2, so it is expanded; 2 is the split dimension and 3
  // already matches. Each of the six weights therefore becomes two adjacent copies, 12 values in
  // all.
  ARRDUP(w, s, od, wd, 2, 3);
  EXPECT_EQ(wd, (std::array<int32_t, 7>{2, 3, 2, 1, 1, 1, 1}));
  EXPECT_EQ(w, (std::vector<float>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}));
  EXPECT_EQ(out(), (std::vector<std::string>{"    Duplicating SUP array on dimension   1",
                                              "   New Weight dimensions   2   3   2 "}));
}

TEST_F(ShapeOperations, WeightsRepeatedAlongEveryDimensionWithoutExemption) {
  const std::array<int32_t, 7> od{2, 2, 2, 1, 1, 1, 1};
  std::array<int32_t, 7> wd{1, 2, 1, 1, 1, 1, 1};
  std::vector<float> w{7, 9, 0, 0, 0, 0, 0, 0};
  std::vector<float> s(8, 0.0f);
  // With no exempt dimension, dimension 1 turns 7, 9 into 7, 7, 9, 9, and dimension 3 then repeats
  // that whole block. Each expansion prints two lines, which makes four.
  ARRDUP(w, s, od, wd, 0, 3);
  EXPECT_EQ(wd, od);
  EXPECT_EQ(w, (std::vector<float>{7, 7, 9, 9, 7, 7, 9, 9}));
  EXPECT_EQ(out().size(), 4u);
  EXPECT_EQ(out()[2], "    Duplicating SUP array on dimension   3");
}

// Dimensions after lastStored are expanded in the list and the lines printed
// only; the stored weights repeat along the earlier ones alone.
TEST_F(ShapeOperations, WeightsKeptUnrepeatedAfterTheLastStoredDimension) {
  const std::array<int32_t, 7> od{2, 2, 3, 1, 1, 1, 1};
  std::array<int32_t, 7> all{1, 2, 1, 1, 1, 1, 1}, partly = all;
  std::vector<float> w{7, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<float> s(12, 0.0f), stored = w;
  ARRDUP(w, s, od, all, 0, 3);
  const std::vector<std::string> printed = out();
  clearOutput();
  // Dimension 3 is past lastStored = 2, so it is recorded in the list and printed, but its values
  // are not repeated.
  ARRDUP(stored, s, od, partly, 0, 3, 2);
  EXPECT_EQ(partly, all);
  EXPECT_EQ(out(), printed);
  EXPECT_EQ(printed.size(), 4u);
  EXPECT_EQ(stored, (std::vector<float>{7, 7, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(w, (std::vector<float>{7, 7, 9, 9, 7, 7, 9, 9, 7, 7, 9, 9}));
}

// A size the callers rule out makes the expansion pause for a line of input;
// at the end of input the process ends with code 2.
TEST_F(ShapeOperations, ExpansionPausesAfterAProgramError) {
  // nd = 1 while od has 3 in dimension 7, which raises Program Error 1 once. Dimension 1 matches
  // and is skipped.
  const std::array<int32_t, 7> od{2, 1, 1, 1, 1, 1, 3};
  std::array<int32_t, 7> wd{2, 1, 1, 1, 1, 1, 1};
  std::vector<float> w(8, 1.0f), s(8, 0.0f);
  // One line of input is given, so the pause consumes it and the call returns.
  in() = {"go on"};
  ARRDUP(w, s, od, wd, 0, 1);
  EXPECT_EQ(out(), (std::vector<std::string>{" Program Error 1 in ARRDUP", " Press Enter to continue"}));
  EXPECT_TRUE(in().empty());
  clearOutput();
  // With no input left, the read fails and the process ends with the standard-stream failure code,
  // after both lines have been printed.
  EXPECT_EQ(endCode([&] { ARRDUP(w, s, od, wd, 0, 1); }), kStandardStreamFailureCode);
  EXPECT_EQ(out(), (std::vector<std::string>{" Program Error 1 in ARRDUP", " Press Enter to continue"}));
}

TEST_F(ShapeOperations, InconsistentSizesStop) {
  std::vector<float> a(64, 1.0f), b(64, 0.0f);
  // A second size of 0 stops SWPDM5. DUPL3 stops because n2b = 3 is not 3 + 2 - 1. SPLIT3 has n2b
  // right but w2 = 3 against n = 2.
  EXPECT_EQ(endCode([&] { SWPDM5(a, 2, 0, 1, 1, 1, b); }), kConsistencyStopCode);
  EXPECT_EQ(endCode([&] { DUPL3(a, 2, 3, 1, 1, 2, b, 2, 3, 1); }), kConsistencyStopCode);
  EXPECT_EQ(endCode([&] { SPLIT3(a, 2, 3, 1, 1, 2, a, 2, 3, 1, b, 2, 4, 1); }),
            kConsistencyStopCode);
  EXPECT_EQ(out(), (std::vector<std::string>{
                       " Program Error swpdm5 - bad dims", " Program Error DUP3 - Array mismatch",
                       " Program Error - Array mismatch",
                       "  oldarr            2           3           1",
                       "  weight            2           3           1",
                       "  newarr            2           4           1"}));
  // Every check runs before any write, so B keeps its zeros.
  EXPECT_EQ(b, std::vector<float>(64, 0.0f));
}

// ---- Commands ----

class ShapeCommands : public CommandTest {
 protected:
  // OLD: ABCD 2 x 3 (1..6), CUBE 2 x 3 x 4 (1..24), VECT 4 (1..4).
  // SUP: WGT 1 x 3 (1, 1, 2), W3 2 x 3 x 1, WBAD 3 x 3.
  void SetUp() override {
    CommandTest::SetUp();
    openFiles({{"ABCD", {2, 3, 1, 1, 1, 1, 1}, count(6)},
               {"CUBE", {2, 3, 4, 1, 1, 1, 1}, count(24)},
               {"VECT", {4, 1, 1, 1, 1, 1, 1}, count(4)}},
              {{"WGT", {1, 3, 1, 1, 1, 1, 1}, {1, 1, 2}},
               {"W3", {2, 3, 1, 1, 1, 1, 1}, {1, 0, 1, 0, 2, 0}},
               {"WBAD", {3, 3, 1, 1, 1, 1, 1}, count(9)}});
  }
};

TEST_F(ShapeCommands, CollapseWritesTheSumsUnderTheOldHeader) {
  // Summing 1..6 as 2 x 3 over dimension 2 gives 1 + 3 + 5 = 9 and 2 + 4 + 6 = 12.
  runLine("collapse abcd 2x3 2", collapseCommand);
  EXPECT_EQ(status, status70());
  EXPECT_TRUE(wroteLine("  in dimension   2 above"));
  EXPECT_TRUE(wroteLine(" Collapsing OLD array:"));
  EXPECT_EQ(programState().headers.DONE[0], 1);
  runLine("collapse vect 4 1", collapseCommand);
  runLine("collapse cube 2x1x3x4 2", collapseCommand);
  EXPECT_EQ(status, status70());
  const auto w = written({"ABCD", "VECT", "CUBE"});
  EXPECT_EQ(w[0].dims, (DimensionList{2, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(w[0].values, (std::vector<float>{9, 12}));
  EXPECT_EQ(w[1].dims, (DimensionList{1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(w[1].values, (std::vector<float>{10}));
  // A dimension of size 1 that the expression adds: same values, 2 x 3 x 4.
  EXPECT_EQ(w[2].dims, (DimensionList{2, 3, 4, 1, 1, 1, 1}));
  EXPECT_EQ(w[2].values, count(24));
}

TEST_F(ShapeCommands, CollapseOfADimensionOutsideTheExpression) {
  // The expression 2x3 gives two dimensions, so AggDim 3 is refused before anything is read into
  // NEW.
  runLine("collapse abcd 2x3 3", collapseCommand);
  EXPECT_EQ(status, status70("E- integer out of permitted range"));
  EXPECT_TRUE(wroteLine(" Error: AggDim has value    3; value should be from    1 to    2"));
  EXPECT_EQ(written({}).size(), 0u);
}

TEST_F(ShapeCommands, TransposeExchangesTheTwoDimensions) {
  // The dimensions are put in order first, and 2 x 3 becomes 3 x 2 with B(j, i) = A(i, j), giving
  // 1, 3, 5, 2, 4, 6.
  runLine("transpose abcd 2x3 2 1", transposeCommand);
  EXPECT_EQ(status, status70());
  EXPECT_TRUE(wroteLine("  in dimensions   2 and   1 above"));
  runLine("transpose cube 2x3x4 3 1", transposeCommand);
  EXPECT_EQ(status, status70());
  const auto w = written({"ABCD", "CUBE"});
  EXPECT_EQ(w[0].dims, (DimensionList{3, 2, 1, 1, 1, 1, 1}));
  EXPECT_EQ(w[0].values, (std::vector<float>{1, 3, 5, 2, 4, 6}));
  EXPECT_EQ(w[1].dims, (DimensionList{4, 3, 2, 1, 1, 1, 1}));
  // B(l, j, i) = A(i, j, l): B(2, 1, 1) = A(1, 1, 2) = 7, B(1, 2, 2) = A(2, 2, 1) = 4.
  EXPECT_EQ(w[1].values[1], 7.0f);
  // In the 4 x 3 x 2 result, B(1, 2, 2) lies at 0 + 4 * 1 + 12 * 1 = 16.
  EXPECT_EQ(w[1].values[4 + 12], 4.0f);
  EXPECT_EQ(w[1].values[23], 24.0f);
}

TEST_F(ShapeCommands, TransposeRefusals) {
  struct Case {
    std::string line;
    std::string printed;
    std::string status;
  };
  // Since the smaller dimension is taken first, "3 1" fails as TranDim2 and "2 0" fails as
  // TranDim1.
  const Case cases[] = {
      {"transpose abcd 2x3 3 1", " Error: TranDim2 has value    3; value should be from    1 to    2",
       "E- integer out of permitted range"},
      {"transpose abcd 2x3 2 0", " Error: TranDim1 has value    0; value should be from    1 to    2",
       "E- integer out of permitted range"},
      {"transpose vect 4 1 1", " TranDim1=TranDim2", "E-TranDim1=TranDim2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Clears the DONE marks that the previous read set, so each case reads ABCD afresh.
    programState().headers.DONE.fill(0);
    status = status70();
    runLine(c.line, transposeCommand);
    EXPECT_EQ(status, status70(c.status));
    EXPECT_EQ(out().back(), c.printed);
  }
}

TEST_F(ShapeCommands, DuplicateInsertsCopies) {
  runLine("duplicate abcd 2x3 2 1 3", duplicateCommand);
  EXPECT_EQ(status, status70());
  EXPECT_TRUE(wroteLine("  in dimension   2 above, element   1 is to be replaced by   3 copies"));
  // VECT has four elements; element 4 replaced by 2 copies gives 1, 2, 3, 4, 4.
  runLine("duplicate vect 4 1 4 2", duplicateCommand);
  const auto w = written({"ABCD", "VECT"});
  EXPECT_EQ(w[0].dims, (DimensionList{2, 5, 1, 1, 1, 1, 1}));
  EXPECT_EQ(w[0].values, (std::vector<float>{1, 2, 1, 2, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(w[1].values, (std::vector<float>{1, 2, 3, 4, 4}));
}

TEST_F(ShapeCommands, DuplicateAndSplitRefusals) {
  struct Case {
    std::string line;
    CommandHandler handler;
    std::string printed;  // the last line
    std::string status;
  };
  const std::string range = "E- integer out of permitted range";
  // The refusals, in order: NumNew of 1 or -5 is at most 1. The huge count gives 2 * (3 + 99999999
  // - 1) = 200000002 values, more than kMmreal. 1x3x1 has three dimensions against two. 1x3 has a
  // split size of 3 against NumNew 2. WBAD has a size of 3 in dimension 1, which is neither 1 nor
  // 2.
  const Case cases[] = {
      {"duplicate abcd 2x3 2 1 1", duplicateCommand, " NumNew<2", "E-NumNew<2"},
      {"duplicate abcd 2x3 2 1 -5", duplicateCommand, " NumNew<2", "E-NumNew<2"},
      {"duplicate abcd 2x3 2 4 2", duplicateCommand,
       " Error: SplitElm has value    4; value should be from    1 to    3", range},
      {"duplicate abcd 2x3 0 1 2", duplicateCommand,
       " Error: SplitDim has value    0; value should be from    1 to    2", range},
      {"duplicate abcd 2x3 2 1 99999999", duplicateCommand,
       vm::kBuild32 ? " Error: parameter mmreal in VOSK must be increased from     20000000  to at least    200000002"
                    : " Error: parameter mmreal in VOSK must be increased from     90000000  to at least    200000002",
       "E- parameter too small"},
      {"split abcd 2x3 2 1 3 wgt 1x3x1", splitCommand, "  Error: OLD and SUP Matrices must have same number of dimensions",
       "E-OLD and SUP Matrices do not match"},
      {"split abcd 2x3 2 1 2 wgt 1x3", splitCommand, " Split dimension of SUP must be NumNew",
       "E-Split dimension of SUP must be NumNew"},
      {"split abcd 2x3 2 1 0 wgt 1x3", splitCommand, " NumNew<2", "E-NumNew<2"},
      {"split abcd 2x3 2 5 3 wgt 1x3", splitCommand,
       " Error: SpltElm has value    5; value should be from    1 to    3", range},
      {"split abcd 2x3 2 1 3 wbad 3x3", splitCommand, "with dimensions    3   3",
       "E-Weight Array dimensions do not match old array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    programState().headers.DONE.fill(0);
    status = status70();
    runLine(c.line, c.handler);
    EXPECT_EQ(status, status70(c.status));
    ASSERT_FALSE(out().empty());
    EXPECT_TRUE(out().back().ends_with(c.printed)) << out().back();
  }
  // No refusal writes anything to NEW.
  EXPECT_EQ(written({}).size(), 0u);
}

// Weights 1, 1, 2 split 8 into 2, 2 and 4; the weights of one row serve both
// rows after the expansion, and a weight array of the full shape needs none.
TEST_F(ShapeCommands, SplitShareOutTheElementByTheWeights) {
  programState().headers.HEDLST[0] = "ABCD";
  // The weights 1, 1, 2 are normalised to 0.25, 0.25, 0.5 and repeated along dimension 1. Column
  // (3, 4) then becomes (0.75, 1), (0.75, 1) and (1.5, 2).
  runLine("split abcd 2x3 2 2 3 WGT 1x3", splitCommand);
  EXPECT_EQ(status, status70());
  EXPECT_TRUE(wroteLine("  in dimension   2 above, element   2 is to be split into   3"));
  EXPECT_TRUE(wroteLine(" Weight array is:"));
  EXPECT_TRUE(wroteLine("    Duplicating SUP array on dimension   1"));
  EXPECT_TRUE(wroteLine("   New Weight dimensions   2   3 "));
  // W3 has size 1 in dimension 3 against 4, so it is repeated over the four slices. Element 3 of
  // the first slice, (5, 6), becomes (1.25, 2), (1.25, 2) and (2.5, 2).
  runLine("split cube 2x3x4 2 3 3 w3 2x3x1", splitCommand);
  EXPECT_EQ(status, status70());
  const auto w = written({"ABCD", "CUBE"});
  EXPECT_EQ(w[0].dims, (DimensionList{2, 5, 1, 1, 1, 1, 1}));
  EXPECT_EQ(w[0].values, (std::vector<float>{1, 2, 0.75f, 1, 0.75f, 1, 1.5f, 2, 5, 6}));
  EXPECT_EQ(w[1].dims, (DimensionList{2, 5, 4, 1, 1, 1, 1}));
  // Rows of weights (1, 1, 2) / 4 and (0, 0, 0) -> thirds; element 3 of the first slice is 5, 6.
  EXPECT_EQ(std::vector<float>(w[1].values.begin(), w[1].values.begin() + 10),
            (std::vector<float>{1, 2, 3, 4, 1.25f, 2, 1.25f, 2, 2.5f, 2}));
}

}  // namespace
}  // namespace vosk
