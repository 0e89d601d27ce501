/*
 * Tests drive VMPBOP, VMSBOP and VMCBOP on the shared run state set up by the library fixture.
 * Standard input comes from `in()`, and terminal output is read from `out()`. The `apply` helper
 * passes one OptionState field by field and returns the trimmed status, so "" means success. The
 * cases check the result texts, the refusal rule for runs that cannot recover, and what VMSBOP and
 * the menu loop leave behind.
 */
#include "subs/dialogue/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/run/runcontrol.h"
#include "subs/run/seqfiles.h"
#include "subs/run/unitpool.h"
#include "subs/run/start.h"
#include "tests/support/capture.h"

namespace vm {
namespace {

class OptionsTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    std::string status = status70();
    // Run-control start values are set before each test, so positions such as `pos(1)` begin from
    // known letters.
    setRunControlStartValues("TEST", 1, status);
    VMSSIL(0, status);
  }
  // One VMPBOP call on STATE; returns the status.
  std::string apply(char onOff, std::string_view code, OptionState& state) {
    std::string status = status70();
    VMPBOP(onOff, code, state.batch, state.brief, state.storedInput, state.storing, state.logOn,
           state.result, "BANNER", state.temporaryLogActive, state.reportOn, state.keepTemporaryLog,
           status);
    // Trimming makes a blank status compare equal to "".
    return std::string(trimRight(status));
  }
  static std::string used(const std::string& s) { return std::string(trimRight(s)); }
};

TEST_F(OptionsTest, SimpleOptionsSwitchTheirSetting) {
  struct Case {
    char onOff;
    std::string code;
    std::string result;
  };
  // All cases run in order on one state, so each sees what the ones before it left; the '-' cases
  // for sti, asi, sif, log and rpt only report, since nothing is open.
  const std::vector<Case> cases = {
      {'+', "bat", "Running in batch"},
      {'-', "bat", "Not running in batch"},
      {'+', "bpr", "Brief prompts"},
      {'-', "bpr", "Full prompts"},
      {'+', "klg", "Keeping temporary log file"},
      {'-', "klg", "Not keeping temporary log file"},
      {'-', "whs", "Not writing Header Arrays in sparse format"},
      {'+', "whs", "Writing Header Arrays in sparse format"},
      {'+', "esh", "Echoing sparse header reads and writes"},
      {'-', "esh", "Not echoing sparse header reads and writes"},
      {'-', "sti", "Not taking inputs from a Stored-input file"},
      {'-', "asi", "Not adding to an incomplete Stored-input file"},
      {'-', "sif", "Not storing inputs on a file"},
      {'-', "log", "Not sending output to a log file"},
      {'-', "rpt", "Not writing a Report file"},
      {'-', "dro", "Invalid option"},
      {'+', "xyz", "Invalid option"},
  };
  OptionState state;
  for (const Case& c : cases) {
    EXPECT_EQ(apply(c.onOff, c.code, state), "") << c.onOff << c.code;
    EXPECT_EQ(used(state.result), c.result);
  }
  // What the last of each pair left.
  EXPECT_EQ(state.batch, 0);
  EXPECT_EQ(state.brief, 0);
  EXPECT_EQ(state.keepTemporaryLog, 0);
  EXPECT_EQ(runState().vmbas1.writesparseha, 1);
  EXPECT_EQ(runState().vmbas1.echosparseheaderreadswrites, 0);
  // None of these switches write to the terminal; an interactive invalid option is reported only
  // in the result.
  EXPECT_TRUE(out().empty());
}

TEST_F(OptionsTest, VersionTwoOptionsExistOnlyInThe64BitBuild) {
  OptionState state;
  EXPECT_EQ(apply('+', "rh2", state), "");
  // A fresh run state reports "Never" here, so the setting starts as 'n' in the 64-bit build.
  EXPECT_EQ(used(state.result), kBuild32 ? "Invalid option" : "Never writing V2 header arrays");
  if constexpr (kBuild32) return;
  struct Case {
    std::string answer;
    char setting;
    std::string report;
  };
  // A blank answer stores 'y', and an upper-case N is taken as 'n'.
  const std::vector<Case> cases = {{"", 'y', "Only writing V2 header arrays if needed"},
                                   {"N", 'n', "Never writing V2 header arrays"},
                                   {"a", 'a', "Always writing V2 header arrays"}};
  for (const Case& c : cases) {
    in() = {c.answer};
    EXPECT_EQ(apply('+', "sh2", state), "");
    EXPECT_EQ(runState().vmbas1.writehav2char, c.setting);
    EXPECT_EQ(used(state.result), std::string("Set WriteHAV2Char=") + c.setting);
    EXPECT_EQ(apply('+', "rh2", state), "");
    EXPECT_EQ(used(state.result), c.report);
  }
  EXPECT_EQ(apply('-', "sh2", state), "");
  EXPECT_EQ(used(state.result), "Invalid option");
}

TEST_F(OptionsTest, WhatCannotBeDoneEndsABatchOrStoredInputSelection) {
  struct Case {
    int32_t batch;
    char stored;
    char onOff;
    std::string code;
    std::string line;  // the line written before the failure
  };
  // Each case is non-interactive through batch 1 or a Stored-input letter other than 'n', so every
  // refusal writes its line and then fails.
  const std::vector<Case> cases = {
      {1, 'n', '+', "xyz", "  Invalid option"},
      {0, 'u', '-', "dre", "  Invalid option"},
      {0, 'u', '-', "sti", "  Cannot turn off Stored-input file input."},
      {0, 'a', '-', "asi", "  Cannot turn off adding to Stored-input file."},
      {0, 'u', '+', "sti", "  Input is already being taken from a Stored-input file."},
      {0, 'a', '+', "asi", "  Input is already being taken from a Stored-input file."},
  };
  for (const Case& c : cases) {
    clearOutput();
    OptionState state;
    state.batch = c.batch;
    state.storedInput = c.stored;
    EXPECT_EQ(apply(c.onOff, c.code, state), "E-Unexpected input in non-recovery mode") << c.code;
    EXPECT_TRUE(wroteLine(c.line)) << c.line;
    expectOrigin("VMPBOP", "E-Unexpected input in non-recovery mode");
  }
}

TEST_F(OptionsTest, AFileNotOpenedInBatchShowsItsResultBeforeTheFailure) {
  struct Case {
    std::string code;
    std::vector<std::string> answers;  // standard input
    std::string result;
  };
  Vmbas1& b = runState().vmbas1;
  // Command-line names point at a missing file and at a missing directory, so neither file can be
  // opened.
  b.sticml = true;
  b.stifil = fixed(tempPath("none.sti"), 512);
  b.logcml = true;
  b.logfil = fixed(tempPath("nodir/run.log"), 512);
  const std::vector<Case> cases = {
      {"sti", {}, " (Not taking inputs from a Stored-input file)"},
      {"log", {}, " (Not sending output to a log file)"},
      {"sif", {tempPath("nodir/answers.sif"), "n"}, " (Not storing inputs on a file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    clearOutput();
    in() = c.answers;
    OptionState state;
    // With batch 1 each failed open must show its result itself, since no menu loop will.
    state.batch = 1;
    EXPECT_EQ(apply('+', c.code, state), "E-Unexpected input in non-recovery mode");
    EXPECT_EQ(used(state.result), c.result.substr(1));
    // The result line and its empty line, then the error's origin.
    const auto at = std::find(out().begin(), out().end(), c.result);
    if (at == out().end()) {
      ADD_FAILURE() << "no result line";
      continue;
    }
    // After the result come two empty lines and then the two lines naming the failing routine and
    // its error.
    EXPECT_EQ(std::vector<std::string>(at, out().end()),
              (std::vector<std::string>{c.result, "  ", "  ", "   (ERROR RETURN FROM ROUTINE: VMPBOP)",
                                        "   (E-Unexpected input in non-recovery mode)"}));
  }
}

TEST_F(OptionsTest, OnOffMustBePlusOrMinus) {
  OptionState state;
  // A character other than '+' or '-' fails as an internal error, not as an invalid option.
  EXPECT_EQ(apply('*', "bat", state), "E-Unexpcted ONOFF");
  EXPECT_TRUE(internalError());
}

TEST_F(OptionsTest, LogCannotBeTurnedOffWhenTheCommandLineAskedForIt) {
  runState().vmbas1.loncml = true;
  OptionState state;
  EXPECT_EQ(apply('-', "log", state), "");
  EXPECT_EQ(used(state.result), "Cannot turn off since -LOG or -LON was on command line");
}

TEST_F(OptionsTest, FileToDeleteIsRegisteredOnce) {
  writeFile(tempPath("old.txt"), "x\n");
  OptionState state;
  in() = {tempPath("old.txt")};
  // The first dro asks for the file, opens the existing file and registers it, shown in
  // run-control position 20 and in `drofl`.
  EXPECT_EQ(apply('+', "dro", state), "");
  EXPECT_EQ(used(state.result), "Deleting specified file if run ok");
  EXPECT_TRUE(wroteLine("  FILE TO DELETE IF RUN OK"));
  EXPECT_EQ(runState().vmrun.pos(20), 'y');
  EXPECT_EQ(used(runState().vmbas1.drofl), tempPath("old.txt"));
  // A second dro is turned down from the registration alone, without asking for a name.
  EXPECT_EQ(apply('+', "dro", state), "");
  EXPECT_EQ(used(state.result), "DRO already chosen");
}

TEST_F(OptionsTest, FinishingSetsBatchBriefPromptsAndClearsDebugSwitches) {
  runState().kldebg.debg[7] = 3;
  std::string status = status70();
  VMSBOP(1, 1, status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(runState().vmrun.pos(1), 'n');
  EXPECT_EQ(runState().vmrun.pos(5), 'b');
  EXPECT_EQ(runState().kldebg.debg[7], 0);
  // Zero arguments change nothing, so the 'n' in position 1 from the first call stays.
  VMSBOP(0, 0, status);
  EXPECT_EQ(runState().vmrun.pos(1), 'n');  // nothing turns recovery back on
}

TEST_F(OptionsTest, MenuSelectionReadsUntilAnEmptyAnswer) {
  // A temporary log as the start of a run leaves it.
  std::string status = status70();
  int32_t unit = 0;
  VMUNIT("begin", unit, status);
  VMUNIT("new", unit, status);
  int32_t length = 0, opened = 0;
  OPSEQ(unit, tempPath("vmxx1.log"), "new", "formatted", 0, length, opened, status);
  VMSLOG(1, unit, "b", status);
  ASSERT_TRUE(isBlank(status));

  // "BAT" is lower-cased to bat on. The '-bat' turns it off again. The "?sti" answer and the "/"
  // answer only show text, zzz is reported as invalid and the selection goes on, and "" ends it.
  in() = {"BAT", "-bat", "?sti", "/", "zzz", ""};
  VMCBOP("BANNER", 0, 0, status);
  EXPECT_TRUE(isBlank(status)) << status;
  // Answers are taken in lower case, each result follows its answer.
  std::vector<std::string> results;
  for (const std::string& line : out()) {
    if (line == " Running in batch" || line == " Not running in batch" || line == " Invalid option")
      results.push_back(line);
  }
  EXPECT_EQ(results, (std::vector<std::string>{" Running in batch", " Not running in batch",
                                                " Invalid option"}));
  EXPECT_TRUE(in().empty());
  // The last batch setting was 0, so VMSBOP did not turn recovery off and position 1 keeps 'r'.
  EXPECT_EQ(runState().vmrun.pos(1), 'r');  // batch was turned off again
  // Shown the menu, the selection ends the temporary log (no klg).
  EXPECT_EQ(runState().vmrun.pos(19), 'n');
  // With no klg, settling the temporary log deletes its file.
  EXPECT_FALSE(std::filesystem::exists(tempPath("vmxx1.log")));
}

}  // namespace
}  // namespace vm
