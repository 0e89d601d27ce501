#include "tests/support/test_output.h"

#include <string_view>

namespace vm::test {

// The search goes on past each replacement. Both markers have the same length, so the text after a
// replacement keeps its place.
std::string quotableTestOutput(std::string output) {
  constexpr std::string_view marker = "[  SKIPPED ]";
  constexpr std::string_view quoted = "[  skipped ]";
  for (std::size_t at = output.find(marker); at != std::string::npos;
       at = output.find(marker, at + quoted.size())) {
    output.replace(at, marker.size(), quoted);
  }
  return output;
}

}  // namespace vm::test
