// Test support: terminal records that many tests expect, as the capture sees
// them (the line writer puts one blank in front of every terminal line and
// writes an all-blank line as two blanks).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace vm::test {

// The internal-error report of VMPGER on the terminal.
std::vector<std::string> internalErrorReport();
// The error-origin lines of PERETM.
std::vector<std::string> errorOrigin(const std::string& name, const std::string& status);
// The lines of a text file's bytes, without their line ends.
std::vector<std::string> splitLines(const std::string& bytes);
// The parts one after the other.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts);

}  // namespace vm::test
