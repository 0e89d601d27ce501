// Large blocks of memory straight from the system: address space reserved at
// once and committed page by page when first touched, with transparent huge
// pages asked for, so that the first touch of a large array costs one fault per
// 2 MB instead of one per 4 KB.
#pragma once

#include <cstddef>

namespace platform {

// The size of a huge page on this system, and the alignment of every block.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Reserves `bytes` of zero-filled, readable and writable memory aligned to
// kHugePageBytes, and asks the system to back it with huge pages where it can
// (a system without them gives ordinary pages). Nothing is committed until it
// is touched. Returns nullptr when the address space cannot be had. The block
// is meant to live until the process ends: it is never given back.
void* reserveLazyBlock(std::size_t bytes);

// Whether this system offers transparent huge pages to a region that asks for
// them ("always" or "madvise" mode).
bool hugePagesOffered();

// Whether the system was asked for huge pages for the block holding `address`
// (tests: the advice shows in the process's own mapping list).
bool hugePagesAdvised(const void* address);

}  // namespace platform
