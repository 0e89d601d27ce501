#include "program/state.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/measure.h"
#include "platform/memory.h"

namespace vosk {
namespace {

// The work arrays are one block of huge pages, committed only where touched:
// the first touch of a large array costs a fault per 2 MB, and a run that
// touches none of them stays small.
TEST(WorkArraysTest, OneLazyBlockOfHugePages) {
  const int64_t before = platform::peakResidentBytes();
  Vosk1& arrays = workArrays();
  EXPECT_EQ(&workArrays(), &arrays);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&arrays) % platform::kHugePageBytes, 0u);
  if (platform::hugePagesOffered()) {
    EXPECT_TRUE(platform::hugePagesAdvised(arrays.OLDARR));
    EXPECT_TRUE(platform::hugePagesAdvised(&arrays.WGTVEC[kMaxvec - 1]));
  }
  arrays.SUPARR[kMmreal - 1] = 1.5f;
  arrays.INTARR[0] = 7;
  EXPECT_EQ(arrays.SUPARR[kMmreal - 1] + static_cast<float>(arrays.INTARR[0]), 8.5f);
  EXPECT_LT(platform::peakResidentBytes() - before, int64_t{64} << 20);
}

}  // namespace
}  // namespace vosk
