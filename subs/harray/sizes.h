// The number of elements of an array from its sizes. Sizes and range lengths
// come from files and from callers that took them from files, so their
// product is taken by one routine that cannot overflow: a size 0 anywhere
// makes the product 0, and a product too large for any room is held at one
// value above every limit that the callers check.
#pragma once

#include <cstdint>
#include <span>

namespace vm {

// The value sizeProduct gives for a product this large or larger: above every
// room, element limit and record length of the system, and far enough below
// the largest 64-bit integer that a caller may add any offset of 62 bits to
// it without overflow.
inline constexpr int64_t kSizeProductCap = int64_t{1} << 62;

// The product of the sizes (1 for none): 0 when any size is 0, whatever the
// others; otherwise -1 when any size is negative (no array has such a size);
// otherwise the product, or kSizeProductCap when the product reaches it.
int64_t sizeProduct(std::span<const int32_t> sizes);

// The elements of a matrix of ROWS x COLUMNS.
inline int64_t sizeProduct(int32_t rows, int32_t columns) {
  const int32_t sizes[] = {rows, columns};
  return sizeProduct(sizes);
}

}  // namespace vm
