/*
 * Checks sizeProduct against a table of sizes and expected products, then checks that a 0 in any
 * of seven places wins over huge sizes around it. The table covers no sizes, both sides of the
 * cap, negative sizes, and a 0 next to a negative size.
 */
#include "subs/harray/sizes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vm {
namespace {

// The largest int32_t. Its square, 2^62 - 2^32 + 1, stays below kSizeProductCap, so two of them
// fit and a third is capped.
constexpr int32_t kMax = 2147483647;

struct ProductCase {
  const char* what;
  std::vector<int32_t> sizes;
  int64_t expected;
};

TEST(SizeProduct, TableOfSizes) {
  // At the cap's edge 2^30 x 2^30 gives 2^60. Before the step by 3 the test is 2^60 > (2^62 - 1) /
  // 3, which is false, so 3 x 2^60 is returned. For 4 the bound is 2^60 - 1, so the cap is
  // returned.
  const ProductCase cases[] = {
      {"no sizes", {}, 1},
      {"ordinary array", {3, 4, 1, 1, 1, 1, 2}, 24},
      {"largest single size", {kMax}, kMax},
      {"two largest sizes fit", {kMax, kMax}, int64_t{kMax} * kMax},
      {"three largest sizes are capped", {kMax, kMax, kMax, 1, 1, 1, 1}, kSizeProductCap},
      {"seven largest sizes are capped", {kMax, kMax, kMax, kMax, kMax, kMax, kMax},
       kSizeProductCap},
      {"just below the cap", {1 << 30, 1 << 30, 3}, (int64_t{3} << 60)},
      {"exactly the cap", {1 << 30, 1 << 30, 4}, kSizeProductCap},
      {"one past the cap", {1 << 30, 1 << 30, 4, 1}, kSizeProductCap},
      {"just past the cap", {1 << 30, (1 << 30) + 1, 4}, kSizeProductCap},
      {"2^31 elements are not capped", {65536, 32768}, int64_t{1} << 31},
      {"a size 0 alone", {0}, 0},
      {"negative size", {2, -3, 4}, -1},
      {"negative and a 0", {-1, 0}, 0},
      {"negative among huge sizes", {kMax, kMax, kMax, -1}, -1},
  };
  for (const ProductCase& c : cases) {
    EXPECT_EQ(sizeProduct(c.sizes), c.expected) << c.what;
  }
}

// A 0 in any of seven places makes the product 0 whatever the other sizes,
// also where the sizes before it alone run past 64 bits.
TEST(SizeProduct, ZeroAnywhereAmongHugeSizes) {
  for (const int32_t huge : {kMax, 99999999, 65536, 46341}) {
    for (std::size_t at = 0; at < 7; ++at) {
      std::array<int32_t, 7> sizes;
      sizes.fill(huge);
      sizes[at] = 0;
      EXPECT_EQ(sizeProduct(sizes), 0) << huge << " with 0 at " << at;
      // The second pattern is three huge sizes followed by ones, so the 0 falls among the huge
      // sizes in the first three places and among the ones after that.
      sizes.fill(1);
      sizes[0] = sizes[1] = sizes[2] = huge;
      sizes[at] = 0;
      EXPECT_EQ(sizeProduct(sizes), 0) << huge << " x3 with 0 at " << at;
    }
  }
}

}  // namespace
}  // namespace vm
