#include "program/remap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "program/command_fixture.h"
#include "tests/support/kernel_values.h"

namespace vosk {
namespace {

using vm::test::sameBits;
using vm::test::someValuesWithSpecials;

using test::CommandTest;

// The straightforward forms of the kernels, kept to check the fast ones
// against: each B(i, ., k) walks its line of A along l.
void plainRemap3(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3,
            std::span<const int32_t> map, std::span<float> b, int32_t newsiz) {
  const int64_t oldPlane = int64_t{n1} * n2;
  const int64_t newPlane = int64_t{n1} * newsiz;
  for (int64_t k = 0; k < n3; ++k) {
    float* to = b.data() + newPlane * k;
    std::fill_n(to, newPlane, 0.0f);
    // Each B(i, j, k) receives its A(i, l, k) in increasing l, as a line by
    // line walk would add them.
    for (int64_t l = 0; l < n2; ++l) {
      const float* from = a.data() + oldPlane * k + int64_t{n1} * l;
      float* column = to + int64_t{n1} * (map[static_cast<std::size_t>(l)] - 1);
      for (int64_t i = 0; i < n1; ++i) column[i] += from[i];
    }
  }
}

void plainAggreg3(std::span<const float> a, std::span<const float> w, int32_t n1, int32_t n2, int32_t n3,
             std::span<const int32_t> map, std::span<float> b, int32_t newsiz, vm::Text status) {
  if (n1 <= 0 || n3 <= 0 || newsiz <= 0) return;
  // How many old elements each new one receives is the same for every line.
  std::vector<int64_t> count(static_cast<std::size_t>(newsiz), 0);
  for (int64_t l = 0; l < n2; ++l) {
    const int32_t j = map[static_cast<std::size_t>(l)];
    if (j >= 1 && j <= newsiz) ++count[static_cast<std::size_t>(j - 1)];
  }
  if (n2 <= 0 || std::find(count.begin(), count.end(), 0) != count.end()) {
    vm::fill(status, "E - mapping vector does not cover space");
    return;
  }
  std::vector<double> weights(count.size()), values(count.size()), products(count.size());
  const int64_t oldPlane = int64_t{n1} * n2;
  const int64_t newPlane = int64_t{n1} * newsiz;
  for (int64_t k = 0; k < n3; ++k) {
    for (int64_t i = 0; i < n1; ++i) {
      std::fill(weights.begin(), weights.end(), 0.0);
      std::fill(values.begin(), values.end(), 0.0);
      std::fill(products.begin(), products.end(), 0.0);
      for (int64_t l = 0; l < n2; ++l) {
        const int32_t j = map[static_cast<std::size_t>(l)];
        if (j < 1 || j > newsiz) continue;
        const auto at = static_cast<std::size_t>(i + n1 * l + oldPlane * k);
        const auto x = static_cast<std::size_t>(j - 1);
        const float product = w[at] * a[at];
        weights[x] += w[at];
        values[x] += a[at];
        products[x] += product;
      }
      for (std::size_t x = 0; x < count.size(); ++x) {
        const double quotient = weights[x] != 0.0
                                    ? products[x] / weights[x]
                                    : values[x] / static_cast<double>(count[x]);
        b[static_cast<std::size_t>(i + n1 * static_cast<int64_t>(x) + newPlane * k)] =
            static_cast<float>(quotient);
      }
    }
  }
}

class MapOperations : public CommandTest {};

TEST_F(MapOperations, RemapSumsInSinglePrecision) {
  struct Case {
    std::vector<float> a;  // n1 x 3 x n3 as given below
    int32_t n1, n3;
    std::vector<int32_t> map;
    int32_t newsiz;
    std::vector<float> b;
  };
  const Case cases[] = {
      // B(.,1,.) = A(.,1,.) + A(.,2,.), B(.,2,.) = A(.,3,.).
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 2, 2, {1, 1, 2}, 2, {4, 6, 5, 6, 16, 18, 11, 12}},
      {{1, 2, 3}, 1, 1, {3, 1, 2}, 3, {2, 3, 1}},
      // 2^24 + 1 + 1 stays 2^24 when each addition is rounded to single.
      {{16777216.0f, 1, 1}, 1, 1, {1, 1, 1}, 1, {16777216.0f}},
  };
  for (const Case& c : cases) {
    std::vector<float> b(c.b.size(), -1.0f);
    REMAP3(c.a, c.n1, 3, c.n3, c.map, b, c.newsiz);
    EXPECT_EQ(b, c.b);
  }
}

TEST_F(MapOperations, KernelsKeepTheBitsOfThePlainLoops) {
  struct Case {
    int32_t n1, n2, n3, newsiz;
  };
  const Case cases[] = {
      {1, 1, 1, 1}, {1, 7, 3, 3}, {3, 5, 2, 2}, {8, 4, 3, 3}, {13, 9, 2, 5}, {600, 6, 2, 3}, {9, 700, 1, 600},
      // Large enough to be shared out between threads.
      {600, 6, 301, 3}, {3, 5, 70001, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n1 << " x " << c.n2 << " x " << c.n3 << " to " << c.newsiz);
    const auto oldCount = static_cast<std::size_t>(c.n1 * c.n2 * c.n3);
    const auto newCount = static_cast<std::size_t>(c.n1 * c.newsiz * c.n3) + 1;
    const std::vector<float> a = someValuesWithSpecials(oldCount, 1);
    std::vector<float> w = someValuesWithSpecials(oldCount, 2);
    // Weights of 1 and -1 for the first two old elements of the first line:
    // a new element reached by only those two takes the plain mean.
    if (c.n2 >= 2) {
      w[0] = 1.0f;
      w[static_cast<std::size_t>(c.n1)] = -1.0f;
    }
    // Every new element is reached; old elements 1 and 2 go to new element 1.
    std::vector<int32_t> map(static_cast<std::size_t>(c.n2));
    for (int32_t l = 0; l < c.n2; ++l) map[static_cast<std::size_t>(l)] = l < 2 ? 1 : (l * 5) % c.newsiz + 1;
    for (int32_t j = 1; j < c.newsiz && j + 1 < c.n2; ++j) map[static_cast<std::size_t>(j + 1)] = j + 1;
    std::vector<float> plain(newCount, -7.0f), fast = plain;
    plainRemap3(a, c.n1, c.n2, c.n3, map, plain, c.newsiz);
    REMAP3(a, c.n1, c.n2, c.n3, map, fast, c.newsiz);
    EXPECT_TRUE(sameBits(fast, plain)) << "remap";
    std::string plainStatus = status70(), fastStatus = status70();
    std::fill(plain.begin(), plain.end(), -7.0f);
    std::fill(fast.begin(), fast.end(), -7.0f);
    plainAggreg3(a, w, c.n1, c.n2, c.n3, map, plain, c.newsiz, plainStatus);
    AGGREG3(a, w, c.n1, c.n2, c.n3, map, fast, c.newsiz, fastStatus);
    EXPECT_EQ(fastStatus, status70());
    EXPECT_EQ(fastStatus, plainStatus);
    EXPECT_TRUE(sameBits(fast, plain)) << "aggregate";
  }
}

// Weights stored with size 1 along some of the dimensions after the mapped
// one, read in place, give the bits of the weights repeated in full.
TEST_F(MapOperations, AggregateReadsRepeatedWeightsInPlace) {
  struct Case {
    int32_t n1, n2, newsiz;
    std::vector<int32_t> sizes;   // the dimensions after the mapped one
    std::vector<bool> repeated;   // the weights have size 1 there
  };
  const Case cases[] = {
      {1, 3, 2, {4}, {true}},
      {3, 4, 2, {5}, {true}},
      {3, 4, 2, {5}, {false}},
      {20, 5, 3, {3, 1, 4}, {false, false, true}},
      {9, 6, 4, {2, 3, 2}, {true, false, true}},
      {40, 3, 2, {1, 2, 1, 3, 1, 2}, {true, true, false, true, false, true}},
      {600, 2, 1, {3, 2}, {true, true}},
      // Large enough to be shared out between threads, each starting inside
      // the outer dimensions.
      {64, 8, 2, {701, 3}, {false, true}},
      {2, 3, 2, {3, 50001}, {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n1 << " x " << c.n2 << ", " << c.sizes.size() << " outer");
    WeightSlabs slabs;
    int64_t n3 = 1, stored = 1;
    for (std::size_t d = 0; d < c.sizes.size(); ++d) {
      slabs.sizes[d] = c.sizes[d];
      slabs.repeated[d] = c.repeated[d];
      n3 *= c.sizes[d];
      if (!c.repeated[d]) stored *= c.sizes[d];
    }
    slabs.count = static_cast<int32_t>(c.sizes.size());
    const int64_t plane = int64_t{c.n1} * c.n2;
    const std::vector<float> a = someValuesWithSpecials(static_cast<std::size_t>(plane * n3), 3);
    const std::vector<float> w = someValuesWithSpecials(static_cast<std::size_t>(plane * stored), 4);
    // The weights repeated in full: block k takes the stored block of k's
    // indices along the dimensions that are not repeated.
    std::vector<float> full(static_cast<std::size_t>(plane * n3));
    for (int64_t k = 0; k < n3; ++k) {
      int64_t rest = k, block = 0, stride = 1;
      for (std::size_t d = 0; d < c.sizes.size(); ++d) {
        const int64_t index = rest % c.sizes[d];
        rest /= c.sizes[d];
        if (c.repeated[d]) continue;
        block += index * stride;
        stride *= c.sizes[d];
      }
      std::copy_n(w.begin() + plane * block, plane, full.begin() + plane * k);
    }
    std::vector<int32_t> map(static_cast<std::size_t>(c.n2));
    for (int32_t l = 0; l < c.n2; ++l) map[static_cast<std::size_t>(l)] = l % c.newsiz + 1;
    const auto newCount = static_cast<std::size_t>(int64_t{c.n1} * c.newsiz * n3);
    std::vector<float> plain(newCount, -7.0f), fast = plain;
    std::string plainStatus = status70(), fastStatus = status70();
    const auto n3i = static_cast<int32_t>(n3);
    plainAggreg3(a, full, c.n1, c.n2, n3i, map, plain, c.newsiz, plainStatus);
    AGGREG3(a, w, c.n1, c.n2, n3i, map, fast, c.newsiz, fastStatus, slabs);
    EXPECT_EQ(fastStatus, status70());
    EXPECT_EQ(plainStatus, status70());
    EXPECT_TRUE(sameBits(fast, plain));
  }
}

TEST_F(MapOperations, AggregateTakesWeightedAverages) {
  struct Case {
    std::vector<float> a, w;
    std::vector<int32_t> map;
    int32_t newsiz;
    std::vector<float> b;
  };
  const Case cases[] = {
      {{2, 4, 6}, {1, 3, 5}, {1, 1, 2}, 2, {3.5f, 6}},
      {{2, 4, 6}, {1, -1, 0}, {1, 1, 2}, 2, {3, 6}},     // weights add up to 0: plain mean
      {{3, 5, 7}, {2, -1, 0}, {1, 1, 2}, 2, {1, 7}},     // mixed signs, sum 1
      {{0.1f, 0.7f, 3}, {3, 7, 0}, {1, 2, 3}, 3, {0.1f, 0.7f, 3}},  // one old element each
  };
  for (const Case& c : cases) {
    std::vector<float> b(c.b.size(), -1.0f);
    AGGREG3(c.a, c.w, 1, 3, 1, c.map, b, c.newsiz, status);
    EXPECT_EQ(status, status70());
    ASSERT_EQ(b.size(), c.b.size());
    for (std::size_t j = 0; j < b.size(); ++j) EXPECT_FLOAT_EQ(b[j], c.b[j]) << j;
  }
  // Lines across the outer dimensions: 2 x 2 x 2 onto 2 x 1 x 2.
  std::vector<float> b(4, -1.0f);
  AGGREG3(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}, std::vector<float>{1, 1, 1, 3, 0, 0, 1, 1},
          2, 2, 2, std::vector<int32_t>{1, 1}, b, 1, status);
  EXPECT_EQ(b, (std::vector<float>{2, 3.5f, 7, 8}));
}

TEST_F(MapOperations, AggregateRefusesANewElementWithoutOldOnes) {
  std::vector<float> b(2, -1.0f);
  const std::vector<float> a{1, 2};
  AGGREG3(a, a, 1, 2, 1, std::vector<int32_t>{2, 2}, b, 2, status);
  EXPECT_EQ(status, status70("E - mapping vector does not cover space"));
  EXPECT_TRUE(out().empty());
}

class RemapCommands : public CommandTest {
 protected:
  // OLD: ABCD 2 x 3 (1..6), CUBE 2 x 3 x 2 (1..12).
  // SUP: maps M112 (3 x 1: 1 1 2), ROW (1 x 3: 1 1 2), SQ (2 x 2), LONG (4 x 1),
  // BAD (3 x 1: 0 1 9), TWO (2 x 1: 1 1); weights W (2 x 3), WMAP (1 x 3: 1 3 5), W3D (2 x 3 x 2).
  void SetUp() override {
    CommandTest::SetUp();
    openFiles({{"ABCD", {2, 3, 1, 1, 1, 1, 1}, count(6), "six values"},
               {"CUBE", {2, 3, 2, 1, 1, 1, 1}, count(12)}},
              {{"W", {2, 3, 1, 1, 1, 1, 1}, {1, 0, 3, 0, 5, 1}},
               {"WMAP", {1, 3, 1, 1, 1, 1, 1}, {1, 3, 5}},
               {"W3D", {2, 3, 2, 1, 1, 1, 1}, count(12)}},
              {{"M112", 3, 1, {1, 1, 2}, "one one two"},
               {"ROW", 1, 3, {1, 1, 2}},
               {"SQ", 2, 2, {1, 1, 2, 2}},
               {"LONG", 4, 1, {1, 1, 2, 2}},
               {"BAD", 3, 1, {0, 1, 9}},
               {"TWO", 2, 1, {1, 1}}});
  }
};

TEST_F(RemapCommands, RemapWritesUnderTheHeaderAsTyped) {
  runLine("remap abcd 2x3 2 m112 2", remapCommand);
  EXPECT_EQ(status, status70());
  EXPECT_TRUE(wroteLine(" Remapping OLD array:"));
  EXPECT_TRUE(wroteLine("  in dimension   2 above"));
  EXPECT_TRUE(wroteLine(" Map vector is m112, size            3  x            1  : one one two"));
  EXPECT_TRUE(wroteLine(" NewSiz is   2"));
  EXPECT_EQ(programState().headers.DONE[0], 1);
  // A 1 x 3 matrix serves as well; the line shows the sizes as stored.
  runLine("REMAP CUBE 2x3x2 2 ROW 2", remapCommand);
  EXPECT_EQ(status, status70());
  EXPECT_TRUE(wroteLine(" Map vector is ROW , size            1  x            3  : mapping"));
  const auto w = written({"abcd", "CUBE"});
  EXPECT_EQ(w[0].dims, (DimensionList{2, 2, 1, 1, 1, 1, 1}));
  EXPECT_EQ(w[0].values, (std::vector<float>{4, 6, 5, 6}));
  EXPECT_EQ(w[1].values, (std::vector<float>{4, 6, 5, 6, 16, 18, 11, 12}));
}

TEST_F(RemapCommands, Remap2WritesUnderTheSeventhWord) {
  runLine("remap2 abcd 2x3 2 m112 2 rslt", remap2Command);
  EXPECT_EQ(status, status70());
  const auto w = written({"RSLT"});
  EXPECT_EQ(w[0].values, (std::vector<float>{4, 6, 5, 6}));
}

TEST_F(RemapCommands, RemapAndAggregateRefusals) {
  struct Case {
    std::string line;
    CommandHandler handler;
    std::string printed;  // the last line
    std::string status;
  };
  const std::string range = "E- integer out of permitted range";
  const Case cases[] = {
      {"remap2 abcd 2x3 2 m112 2 abcd", remap2Command, "  HEADER ABCD ALREADY MODIFIED",
       "E-ARRAY ALREADY PROCESSED"},
      {"remap abcd 2x3 3 m112 2", remapCommand,
       " Error: MapDim has value    3; value should be from    1 to    2", range},
      {"remap abcd 2x3 2 sq 2", remapCommand, " Mapping Vector must have just 1 dimension",
       "E-Mapping Vector must have just 1 dimension"},
      {"aggreg abcd 2x3 2 long 2 w 2x3", aggregCommand, " Mapping Vector is wrong length",
       "E-Mapping Vector is wrong length"},
      {"remap abcd 2x3 2 m112 4", remapCommand,
       " Error: NewSiz has value    4; value should be from    1 to    3", range},
      {"remap2 abcd 2x3 2 bad 2 new", remap2Command, " Bad Mapping vector: element   3 is   9",
       "E-Mapping Vector element out of range"},
      {"remap abcd 2x3 2 m112 3", remapCommand, " No old element maps to new element   3",
       "E-Mapping Vector does not cover full range"},
      {"aggreg abcd 2x3 2 m112 2 w 2x3x1", aggregCommand,
       "  Error: OLD and SUP Matrices must have same number of dimensions",
       "E-OLD and SUP Matrices do not match"},
      {"aggreg abcd 2x3 1 two 1 wmap 1x3", aggregCommand, " OLD and SUP array dimensions mismatch",
       "E-OLD and SUP array dimensions mismatch"},
      {"aggreg abcd 2x3x1 2 m112 2 w3d 2x3x2", aggregCommand,
       " OLD and SUP array dimensions mismatch", "E-OLD and SUP array dimensions mismatch"},
      {"aggreg abcd 2x3 1 row 2 w 2x3", aggregCommand, " Mapping Vector is wrong length",
       "E-Mapping Vector is wrong length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    programState().headers.DONE.fill(0);
    status = status70();
    runLine(c.line, c.handler);
    EXPECT_EQ(status, status70(c.status));
    ASSERT_FALSE(out().empty());
    EXPECT_EQ(out().back(), c.printed);
  }
  EXPECT_EQ(written({}).size(), 0u);
}

TEST_F(RemapCommands, AggregateAveragesWithExpandedWeights) {
  // Weights for dimension 2 only are repeated along dimension 1:
  // (1*1 + 3*3) / 4 = 2.5, (1*2 + 3*4) / 4 = 3.5, then 5 and 6.
  runLine("aggreg abcd 1x3 2 m112 2 wmap 1x3", aggregCommand);
  EXPECT_EQ(status, status70("E-ARRAY DIMENSIONS DO NOT MATCH"));
  programState().headers.DONE.fill(0);
  status = status70();
  runLine("aggreg abcd 2x3 2 m112 2 wmap 1x3", aggregCommand);
  EXPECT_EQ(status, status70());
  EXPECT_TRUE(wroteLine(" To be aggregated into   2 parts in dimension   2 above"));
  EXPECT_TRUE(wroteLine("    Duplicating SUP array on dimension   1"));
  // Full weights 2 x 3 x 2 along dimension 3, no expansion: (1*1 + 7*7) / 8,
  // (2*2 + 8*8) / 10, ...
  runLine("aggreg cube 2x3x2 3 two 1 w3d 2x3x2", aggregCommand);
  EXPECT_EQ(status, status70());
  for (const std::string& line : out()) EXPECT_EQ(line.find("Duplicating SUP"), std::string::npos);
  const auto w = written({"ABCD", "CUBE"});
  EXPECT_EQ(w[0].dims, (DimensionList{2, 2, 1, 1, 1, 1, 1}));
  EXPECT_EQ(w[0].values, (std::vector<float>{2.5f, 3.5f, 5, 6}));
  EXPECT_EQ(w[1].dims, (DimensionList{2, 3, 1, 1, 1, 1, 1}));
  ASSERT_EQ(w[1].values.size(), 6u);
  EXPECT_FLOAT_EQ(w[1].values[0], 6.25f);
  EXPECT_FLOAT_EQ(w[1].values[1], 6.8f);
}

TEST_F(RemapCommands, AggregateRepeatsWeightsAfterTheMappedDimension) {
  // Weights for dimension 2 only, repeated along dimension 1 and along
  // dimension 3 after the mapped one: each k takes the weights of k = 1.
  runLine("aggreg cube 2x3x2 2 m112 2 wmap 1x3x1", aggregCommand);
  EXPECT_EQ(status, status70());
  EXPECT_TRUE(wroteLine("    Duplicating SUP array on dimension   1"));
  EXPECT_TRUE(wroteLine("    Duplicating SUP array on dimension   3"));
  EXPECT_TRUE(wroteLine("   New Weight dimensions   2   3   2 "));
  const auto repeated = written({"CUBE"});
  EXPECT_EQ(repeated[0].dims, (DimensionList{2, 2, 2, 1, 1, 1, 1}));
  EXPECT_EQ(repeated[0].values, (std::vector<float>{2.5f, 3.5f, 5, 6, 8.5f, 9.5f, 11, 12}));
}

}  // namespace
}  // namespace vosk
