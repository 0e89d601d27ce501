/*
 * Tests the lazy blocks: each size comes back aligned to a huge page, zero-filled and writable at
 * its last byte, and size zero gives nullptr. A gigabyte block touched in two places raises the
 * peak resident size, read through peakResidentBytes, by far less than its size. Where the system
 * offers huge pages, the advice shows at both ends of a block but not on the stack.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/measure.h"

namespace platform {
namespace {

constexpr std::size_t kMegabyte = std::size_t{1} << 20;

TEST(LazyBlockTest, AlignedZeroFilledAndWritableToItsEnd) {
  // 3 * kHugePageBytes + 5 is rounded up to four huge pages, so its last byte lies inside the
  // fourth.
  for (const std::size_t bytes : {std::size_t{1}, kHugePageBytes - 1, kHugePageBytes, 3 * kHugePageBytes + 5}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<unsigned char*>(reserveLazyBlock(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugePageBytes, 0u);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[bytes - 1], 0);
    block[bytes - 1] = 2;
    EXPECT_EQ(block[bytes - 1], 2);
  }
  EXPECT_EQ(reserveLazyBlock(0), nullptr);
}

// The block is reserved, not committed: a gigabyte costs the process only
// the pages it touches (a huge page at most for each touched place).
TEST(LazyBlockTest, OnlyTouchedPagesAreCommitted) {
  const int64_t before = peakResidentBytes();
  auto* block = static_cast<unsigned char*>(reserveLazyBlock(1024 * kMegabyte));
  ASSERT_NE(block, nullptr);
  std::memset(block + 512 * kMegabyte, 7, 8 * kMegabyte);
  block[1000 * kMegabyte] = 1;
  // The 8 MB written plus the single byte commit about 10 MB even with huge pages, well under the
  // 64 MB bound.
  EXPECT_LT(peakResidentBytes() - before, static_cast<int64_t>(64 * kMegabyte));
  EXPECT_EQ(block[512 * kMegabyte + 12345], 7);
}

TEST(LazyBlockTest, HugePagesAreAskedForWhereTheSystemOffersThem) {
  if (!hugePagesOffered()) GTEST_SKIP() << "no transparent huge pages on this system";
  void* block = reserveLazyBlock(4 * kHugePageBytes);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(hugePagesAdvised(block));
  EXPECT_TRUE(hugePagesAdvised(static_cast<char*>(block) + 4 * kHugePageBytes - 1));
  int onTheStack = 0;
  EXPECT_FALSE(hugePagesAdvised(&onTheStack));
}

}  // namespace
}  // namespace platform
