/*
 * Checks a mapping vector in two passes over its first oldsiz elements. The first pass checks that
 * each element lies in 1..newsiz, and the second checks that every new element is reached. Each
 * failing element gets its own report lines, and the status is set once at the end of the failing
 * pass.
 */
#include "program/badmap.h"

#include <vector>

#include "program/checks.h"
#include "program/lines.h"
#include "subs/run/status.h"

namespace vosk {

int32_t BADMAP(std::span<const int32_t> map, int32_t oldsiz, int32_t newsiz, vm::Text status) {
  if (BADRNG(newsiz, 1, oldsiz, "NewSiz", status)) return 1;
  // BADRNG leaves oldsiz >= newsiz >= 1 here.
  const auto length = static_cast<std::size_t>(oldsiz);
  // The span may hold more than oldsiz elements, and only the first oldsiz are checked, so a
  // shorter span is refused before any element is read.
  if (map.size() < length) {
    vm::failInternal(status, "E-MAPPING VECTOR SHORTER THAN ITS LENGTH", "BADMAP");
    return 1;
  }
  bool bad = false;
  // The loop does not stop at the first bad element, so every one is reported; positions are
  // printed from 1.
  for (std::size_t i = 0; i < length; ++i) {
    const int32_t v = map[i];
    if (v >= 1 && v <= newsiz) continue;
    writeInformation({"oldsiz = ", oldsiz, " newsiz = ", newsiz});
    writeInformation({"Bad Mapping vector: element ", static_cast<int32_t>(i + 1), " is ", v});
    bad = true;
  }
  if (bad) {
    vm::fill(status, "E-Mapping Vector element out of range");
    return 1;
  }
  // Index 0 stays unused so that new element numbers index the vector directly; the range pass has
  // already passed, so every map value is a valid index. For example, map {1,1} with newsiz 2
  // marks only reached[1], and element 2 is reported.
  std::vector<char> reached(static_cast<std::size_t>(newsiz) + 1, 0);
  for (std::size_t i = 0; i < length; ++i) reached[static_cast<std::size_t>(map[i])] = 1;
  for (int32_t j = 1; j <= newsiz; ++j) {
    if (reached[static_cast<std::size_t>(j)] != 0) continue;
    writeInformation({"oldsiz = ", oldsiz, " newsiz = ", newsiz});
    writeInformation({"No old element maps to new element ", j});
    bad = true;
  }
  if (bad) {
    vm::fill(status, "E-Mapping Vector does not cover full range");
    return 1;
  }
  return 0;
}

}  // namespace vosk
