// Lazy blocks on Linux: an anonymous private mapping without swap reservation,
// over-allocated by one huge page and trimmed to an aligned start, then
// madvise(MADV_HUGEPAGE). Transparent huge pages in "madvise" mode (a common
// setting) serve only regions so advised; in "always" mode the advice is
// harmless, in "never" mode it is ignored.
#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

void* reserveLazyBlock(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  if (rounded < bytes) return nullptr;  // wrapped
  const std::size_t span = rounded + kHugePageBytes;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  const std::size_t head = aligned - start;
  const std::size_t tail = span - head - rounded;
  if (head > 0) munmap(raw, head);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + rounded), tail);
  void* block = reinterpret_cast<void*>(aligned);
  // Advice only: a kernel without transparent huge pages refuses it, and the
  // block then works with ordinary pages.
#ifdef MADV_HUGEPAGE
  madvise(block, rounded, MADV_HUGEPAGE);
#endif
  return block;
}

bool hugePagesOffered() {
  std::FILE* setting = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
  if (setting == nullptr) return false;
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, setting) != nullptr;
  std::fclose(setting);
  return read && (std::strstr(line, "[always]") != nullptr || std::strstr(line, "[madvise]") != nullptr);
}

bool hugePagesAdvised(const void* address) {
  std::FILE* maps = std::fopen("/proc/self/smaps", "r");
  if (maps == nullptr) return false;
  const auto where = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  bool advised = false;
  char line[512];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long long from = 0, to = 0;
    // A mapping's first line: "from-to perms offset dev inode path".
    if (std::sscanf(line, "%llx-%llx ", &from, &to) == 2 && std::strchr(line, '-') != nullptr &&
        std::strncmp(line, "VmFlags", 7) != 0) {
      inside = where >= from && where < to;
      continue;
    }
    if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
      advised = std::strstr(line, " hg") != nullptr;
      break;
    }
  }
  std::fclose(maps);
  return advised;
}

}  // namespace platform
