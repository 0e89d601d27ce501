/*
 * Checks VMAPRB and readArithmeticProblems against flags raised by real arithmetic on volatile
 * operands. Each test starts and ends with the flags cleared through VMAPRB with CLEAR 1, and
 * TearDown also drops any flag reader a test installed, so neither a replaced reader nor a
 * leftover flag reaches the next test.
 */
#include "subs/run/fpproblems.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/fpflags.h"
#include "tests/support/capture.h"

namespace vm {
namespace {

// Arithmetic the compiler cannot fold away.
volatile double gBig = 1e308;
// Small enough that dividing it by 1e10 raises only underflow and inexact, which VMAPRB must not
// report.
volatile double gTiny = 1e-308;
volatile double gZero = 0.0;
volatile double gOne = 1.0;
volatile double gThree = 3.0;

class FloatingPointProblemsTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    clearFlags();
  }
  void TearDown() override {
    platform::setFloatingPointFlagsForTests({});
    clearFlags();
    LibraryTest::TearDown();
  }
  static void clearFlags() {
    int32_t found = 0;
    std::string text(128, ' ');
    std::string status(70, ' ');
    VMAPRB(1, found, text, status);
  }
};

TEST_F(FloatingPointProblemsTest, NamesTheProblemsRaisedInTheirOrder) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    int32_t found;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}, 0, ""},
      {"division by zero", [] { gBig = gOne / gZero; }, 1, " division by zero"},
      {"overflow", [] { gOne = gBig * gBig; }, 1, " arithmetic overflow"},
      {"invalid", [] { gThree = gZero / gZero; }, 1, " invalid operation"},
      {"all three",
       [] {
         gThree = gZero / gZero;
         gOne = gBig * gBig;
         // Divides 1.0 rather than gOne, because the line before has just made gOne infinite, and
         // infinity over zero would raise no division-by-zero flag.
         gBig = 1.0 / gZero;
       },
       1, " arithmetic overflow, division by zero, invalid operation"},
      // Underflow and inexact results are no problem.
      {"underflow", [] { gTiny = gTiny / 1e10; }, 0, ""},
      {"inexact", [] { gThree = 1.0 / gThree; }, 0, ""},
  };
  // Earlier cases leave operands changed (gBig is infinite after "division by zero"), so each is
  // reset first; otherwise "overflow" would multiply infinities and raise nothing.
  for (const Case& c : cases) {
    gBig = 1e308;
    gTiny = 1e-308;
    gZero = 0.0;
    gOne = 1.0;
    gThree = 3.0;
    clearFlags();
    c.raise();
    // Start values VMAPRB must overwrite: -1 and a text of 'x' show both outputs are really
    // written, blanked text included.
    int32_t found = -1;
    std::string text(128, 'x');
    std::string status = status70();
    VMAPRB(1, found, text, status);
    EXPECT_EQ(found, c.found) << c.what;
    EXPECT_EQ(std::string(trimRight(text)), c.text) << c.what;
    EXPECT_TRUE(isBlank(status));
  }
}

TEST_F(FloatingPointProblemsTest, FlagsStayUntilCleared) {
  gBig = gOne / gZero;
  int32_t found = 0;
  std::string text(128, ' ');
  std::string status = status70();
  VMAPRB(0, found, text, status);
  EXPECT_EQ(found, 1);
  VMAPRB(1, found, text, status);
  EXPECT_EQ(found, 1);  // still there: the first call did not clear
  VMAPRB(1, found, text, status);
  EXPECT_EQ(found, 0);
  EXPECT_TRUE(isBlank(text));
}

TEST_F(FloatingPointProblemsTest, UnreadableFlagsCountAsAProblem) {
  platform::setFloatingPointFlagsForTests(
      [](bool, platform::FloatingPointProblems&) { return false; });
  int32_t found = 0;
  std::string text(128, ' ');
  EXPECT_FALSE(readArithmeticProblems(1, found, text));
  EXPECT_EQ(found, 1);
  EXPECT_FALSE(isBlank(text));
}

}  // namespace
}  // namespace vm
