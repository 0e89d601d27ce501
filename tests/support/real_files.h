// Test support: Header Array files of real arrays written and read back with
// the library's own writer and reader, for tests that care about values and
// sizes rather than the exact records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "subs/harray/realread.h"

namespace vm::test {

struct RealArray {
  std::string header;
  Dims7 sizes{1, 1, 1, 1, 1, 1, 1};
  std::vector<float> values;  // the product of the sizes, column-major
  std::string longName;
};

// Writes the arrays, in order, as "RL" arrays to a new file at path. The unit
// pool must have been started.
void writeRealArrays(const std::string& path, const std::vector<RealArray>& arrays);

// Reads the array of header from the file at path; status receives the
// reader's status (blank on success).
RealArray readRealArray(const std::string& path, std::string_view header, std::string& status);

// The headers of the file at path, in file order.
std::vector<std::string> headersOf(const std::string& path);

}  // namespace vm::test
