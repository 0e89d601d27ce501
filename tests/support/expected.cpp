/*
 * Builds the terminal lines that tests expect: the framed internal-error report, the three-line
 * error-origin block, text split into lines, and several line lists joined in order.
 */
#include "tests/support/expected.h"

namespace vm::test {

std::vector<std::string> internalErrorReport() {
  // The frame line is three spaces and 56 percent signs, placed above and below the message.
  const std::string frame = "   " + std::string(56, '%');
  return {"  ",
          frame,
          "   A fatal error has occurred while running this program.",
          "  This is probably the result of an internal program error.",
          "  Please keep a copy of all relevant files EXACTLY as they",
          "   are now in case they are needed to reproduce the error.",
          "   (Ideally ZIP them into a single ZIP file now",
          "    and attach that ZIP file to your email.)",
          frame,
          "  "};
}

std::vector<std::string> errorOrigin(const std::string& name, const std::string& status) {
  return {"  ", "   (ERROR RETURN FROM ROUTINE: " + name + ")", "   (" + status + ")"};
}

std::vector<std::string> splitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t nl = bytes.find('\n', at);
    // With no newline left, nl is npos and substr takes the rest, so "a\nb\n" gives {"a","b"}; a
    // trailing newline adds no empty line, and empty input gives no lines.
    lines.push_back(bytes.substr(at, nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return lines;
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  // Parts are appended in the order listed.
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace vm::test
