#include "build32/cmdfile.h"

#include <gtest/gtest.h>

#include "modules/runstate.h"
#include "subs/run/runcontrol.h"
#include "tests/support/capture.h"
#include "tests/support/expected.h"

namespace vm::test {
namespace {

class CommandFileSetting : public LibraryTest {};

TEST_F(CommandFileSetting, FollowsTheSetterAndRefusesOtherLetters) {
  struct Case {
    int32_t setter;  // -1: the position is set directly to `letter`
    char letter;
    int32_t flag;
  };
  for (const Case c : {Case{0, ' ', 0}, Case{7, ' ', 1}, Case{-1, 'y', 1}, Case{-1, 'n', 0}}) {
    std::string s = warningStatus();
    if (c.setter >= 0) {
      VMSCMF(c.setter, s);
    } else {
      runState().vmrun.pos(7) = c.letter;
    }
    int32_t flag = -5;
    VMCMDF(flag, s);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(s, warningStatus());
  }
  EXPECT_TRUE(out().empty());
  EXPECT_FALSE(internalError());
}

// Before the start of a run the position is unset: an internal error, the
// flag untouched, the letter left as it was, and any earlier error replaced.
TEST_F(CommandFileSetting, UnsetPositionIsAnInternalError) {
  for (const char letter : {'?', '\0', 'Y'}) {
    clearOutput();
    runState().vmrun.pos(7) = letter;
    int32_t flag = -5;
    std::string s = status70("E-earlier error");
    VMCMDF(flag, s);
    EXPECT_EQ(flag, -5);
    EXPECT_EQ(s, status70("E-UNEXPECTED VALUE OF VMRCON(7:7)"));
    EXPECT_EQ(runState().vmrun.pos(7), letter);
    EXPECT_EQ(out(), joined({internalErrorReport(),
                             errorOrigin("VMCMDF", "E-UNEXPECTED VALUE OF VMRCON(7:7)")}));
    EXPECT_TRUE(internalError());
  }
}

}  // namespace
}  // namespace vm::test
