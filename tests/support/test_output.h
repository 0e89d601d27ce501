// Test support: the output of a Google Test binary that a test runs as a
// process of its own, made fit to be quoted in that test's messages.
#pragma once

#include <string>

namespace vm::test {

// OUTPUT with each skip marker of Google Test ("[  SKIPPED ]") written
// "[  skipped ]". ctest takes a test whose output holds that marker anywhere
// for a skipped test (gtest_discover_tests gives every test the pattern), so
// a failure that quoted the lines of a child's skipped test as they were
// would be reported skipped, and pass. A child's output is quoted only
// through this.
std::string quotableTestOutput(std::string output);

}  // namespace vm::test
