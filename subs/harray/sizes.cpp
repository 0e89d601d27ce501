#include "subs/harray/sizes.h"

#include <algorithm>

namespace vm {

int64_t sizeProduct(std::span<const int32_t> sizes) {
  if (std::find(sizes.begin(), sizes.end(), 0) != sizes.end()) return 0;
  if (std::any_of(sizes.begin(), sizes.end(), [](int32_t s) { return s < 0; })) return -1;
  // Every size is at least 1. The running product stays below the cap: the
  // test before each step, by division, keeps every multiplication within it.
  int64_t p = 1;
  for (const int32_t s : sizes) {
    if (p > (kSizeProductCap - 1) / s) return kSizeProductCap;
    p *= s;
  }
  return p;
}

}  // namespace vm
