/*
 * Tests the command table and the command-line path. Table tests check that each table name finds
 * its own entry by whole-word match and carries the expected pattern, flag and handler. The
 * CommandLines fixture resets the program state and drives a line as the command loop does:
 * prepareCommandLine first, then dispatchCommand only when it returned true. Dispatch cases check
 * the final status for unknown words, wrong word counts, non-integer arguments and absent arrays.
 */
#include "program/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/capture.h"

namespace vosk {
namespace {

TEST(CommandTable, NamesMatchWholeAndInTableOrder) {
  ASSERT_EQ(commandTable().size(), 19u);
  for (const CommandSpec& command : commandTable()) {
    // The name is padded to 80 blanks, as CMDWRD holds it, so the lookup must ignore trailing
    // blanks.
    const CommandSpec* found = findCommand(vm::fixed(command.name, 80));
    ASSERT_NE(found, nullptr) << command.name;
    EXPECT_EQ(found->name, command.name);
    // The first pattern letter is always 'S' because the command word itself is the line's first
    // word.
    EXPECT_LE(command.pattern.size(), 9u);
    EXPECT_EQ(command.pattern[0], 'S');
  }
  // RAS and RASBLK2 share flag 1, while RASPART has 0, so a shared handler can tell them apart by
  // flag alone.
  EXPECT_EQ(findCommand("RAS")->pattern, "SSSSSSS");
  EXPECT_EQ(findCommand("RAS")->flag, 1);
  EXPECT_EQ(findCommand("RASPART")->flag, 0);
  EXPECT_EQ(findCommand("RASBLK2")->flag, 1);
  EXPECT_EQ(findCommand("REMAP")->pattern, "SSSNSN");
  EXPECT_EQ(findCommand("REMAP2")->pattern, "SSSNSNS");
  // A longer word, a prefix of a name, lower case and an empty word all find nothing, since the
  // match is whole and case-sensitive.
  for (const char* word : {"RASPARTX", "RA", "STO", "stop", ""}) EXPECT_EQ(findCommand(word), nullptr) << word;
}

class CommandLines : public vm::test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Clears the words and lists left by an earlier test so each line starts from the same state.
    resetProgramState();
  }
  // Reads the line as the command loop does and runs it; false for a line that
  // is blank after cleaning.
  bool run(std::string_view line, std::string& status) {
    ProgramState& state = programState();
    state.CMDLIN = vm::fixed(line, kCommandLineLength);
    // Status starts as 70 blanks, the blank status a handler expects.
    status = status70();
    if (!prepareCommandLine(state)) return false;
    dispatchCommand(state, status);
    return true;
  }
};

TEST_F(CommandLines, BlankAndCommentLinesAreNotEchoed) {
  std::string status;
  EXPECT_FALSE(run("", status));
  EXPECT_FALSE(run("   ! only a comment", status));
  EXPECT_FALSE(run("\t \r", status));
  EXPECT_TRUE(out().empty());
}

TEST_F(CommandLines, EchoSplitAndUpperCaseFirstWord) {
  ProgramState& state = programState();
  // The tab acts as a word separator, and the text after "!" is a comment that is dropped before
  // the echo.
  state.CMDLIN = vm::fixed("   scale\tabc 2  3   ! halve it", kCommandLineLength);
  EXPECT_TRUE(prepareCommandLine(state));
  // The echo keeps the double blank between 2 and 3, while the tab shows as one blank.
  EXPECT_EQ(out(), (std::vector<std::string>{"", "  Command was: scale abc 2  3"}));
  EXPECT_EQ(state.CMDWRD, vm::fixed("SCALE", 80));
  EXPECT_EQ(state.words.WORDS[1], vm::fixed("abc", 80)) << "other words stay as typed";
  // Words are indexed from 0, so index 3 is the fourth word "3", read as an integer.
  EXPECT_EQ(state.words.IVALS[3], 3);
}

struct DispatchCase {
  const char* line;
  const char* status;
};

class Dispatch : public CommandLines, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(Dispatch, EndsWithStatus) {
  std::string status;
  ASSERT_TRUE(run(GetParam().line, status));
  EXPECT_EQ(status, status70(GetParam().status)) << GetParam().line;
}

// "scale abc 2 3" passes the argument check and fails only in the handler because no array exists.
// "stop now" and "copy x" fail because those commands take no further words, and the 20-word
// DELETE line exceeds its pattern.
INSTANTIATE_TEST_SUITE_P(
    Lines, Dispatch,
    ::testing::Values(
        DispatchCase{"scale abc 2 3", "E-NO SUCH ARRAY"},
        DispatchCase{"Scale abc x 3", "E- Non-integer argument where integer required"},
        DispatchCase{"SCALE abc 2", "E-Command has wrong number of arguments"},
        DispatchCase{"scale abc 2 3 4", "E-Command has wrong number of arguments"},
        DispatchCase{"stop now", "E-Command has wrong number of arguments"},
        DispatchCase{"copy x", "E-Command has wrong number of arguments"},
        DispatchCase{"rasblk2 a b c d e f g h", "E-NO SUCH ARRAY"},
        DispatchCase{"delete 1990", "E-NO SUCH ARRAY"},
        DispatchCase{"delete a b c d e f g h i j k l m n o p q r s t", "E-Command has wrong number of arguments"},
        DispatchCase{"raspartx a", "E-CANNOT INTERPRET COMMAND LINE"}));

TEST_F(CommandLines, UnknownWordShownUpperCasedAtFullLength) {
  std::string status;
  ASSERT_TRUE(run("raspartx a", status));
  EXPECT_EQ(out().back(), " UNRECOGNIZED COMMAND:" + vm::fixed("RASPARTX", 80));
  EXPECT_EQ(status, status70("E-CANNOT INTERPRET COMMAND LINE"));

  // A line that is one word of 80 characters is that one word.
  ASSERT_TRUE(run(std::string(80, 'q'), status));
  EXPECT_EQ(out().back(), " UNRECOGNIZED COMMAND:" + std::string(80, 'Q'));
}

TEST(CommandTable, EveryCommandHasAHandler) {
  EXPECT_EQ(commandTable().size(), 19u);
  for (const CommandSpec& command : commandTable()) EXPECT_NE(command.handler, nullptr) << command.name;
}

}  // namespace
}  // namespace vosk
