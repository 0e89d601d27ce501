#include "program/arrays.h"

#include <algorithm>

#include "program/language.h"
#include "program/lines.h"

namespace vosk {

namespace {

// Upper-cases the header and claims its OLD array. Returns false when the header
// is not in the list (or the list is empty); a claimed array is an error.
bool claim(vm::Text header, std::span<const std::string> HEDLST, std::span<int32_t> DONE,
           int32_t nhead, vm::Text status) {
  UPCASE(header);
  const auto count = static_cast<std::size_t>(std::clamp<int64_t>(
      nhead, 0, static_cast<int64_t>(std::min(HEDLST.size(), DONE.size()))));
  std::size_t found = count;
  for (std::size_t i = 0; i < count; ++i) {
    if (vm::blankEqual(header.view(), HEDLST[i])) found = i;  // the last equal entry
  }
  if (found == count) return false;
  if (DONE[found] == 0) {
    DONE[found] = 1;
  } else {
    writeFree({" HEADER ", header, " ALREADY MODIFIED"});
    vm::fill(status, "E-ARRAY ALREADY PROCESSED");
  }
  return true;
}

}  // namespace

void HEDOK1(vm::Text header, std::span<const std::string> HEDLST, std::span<int32_t> DONE,
            int32_t nhead, vm::Text status) {
  if (claim(header, HEDLST, DONE, nhead, status)) return;
  writeFree({" HEADER ", header, " IS NOT ON OLD FILE"});
  vm::fill(status, "E-NO SUCH ARRAY");
}

void HEDOK2(vm::Text header, std::span<const std::string> HEDLST, std::span<int32_t> DONE,
            int32_t nhead, vm::Text status) {
  claim(header, HEDLST, DONE, nhead, status);
}

}  // namespace vosk
