/*
 * Tests finishRun and VMSTOP. SetUp starts a minimal run, each test hands finishRun a status text,
 * and the checks cover the exit code returned, the status left behind, the captured terminal
 * lines, and the log, report and registered files it closes, deletes or writes. Floating-point
 * flags are raised at run time by dividing volatile values. They are cleared in both SetUp and
 * TearDown so that one test's problem never reaches another. The last test calls VMSTOP inside a
 * death-test child, because VMSTOP ends the process.
 */
#include "subs/run/finish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "modules/runstate.h"
#include "platform/fpflags.h"
#include "subs/run/fpproblems.h"
#include "subs/run/dates.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/seqfiles.h"
#include "subs/run/start.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tests/support/capture.h"
#include "tests/support/expected.h"

namespace vm {
namespace {

// Volatile, so 1/0 is computed at run time and raises the division-by-zero flag instead of being
// folded away.
volatile double gOne = 1.0;
volatile double gZero = 0.0;
volatile double gResult = 0.0;

class FinishTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    std::string status = status70();
    setRunControlStartValues("TEST", 1, status);
    ASSERT_TRUE(isBlank(status));
    // What the rest of the start leaves: no silent log, the start stamp.
    VMSSIL(0, status);
    Vmbas1& b = runState().vmbas1;
    VMIELAPS(b.runstartyear, b.runstartdayno, b.runstartsecondsno, status);
    int32_t unit = 0;
    VMUNIT("begin", unit, status);
    // A value of 1 is the setting FloatingPointProblemFailsACompletedStart relies on; tests of the
    // earlier case set it to 0.
    b.arithmeticproblemfatal = 1;
    clearFlags();
  }
  void TearDown() override {
    // The flag reader is restored before clearing, so that clearing goes through the real flags.
    platform::setFloatingPointFlagsForTests({});
    clearFlags();
    LibraryTest::TearDown();
  }
  static void clearFlags() {
    int32_t found = 0;
    std::string text(128, ' ');
    std::string status(70, ' ');
    // Reads with mode 1, the mode the finish uses. Afterwards a read with mode 0 finds nothing.
    VMAPRB(1, found, text, status);
  }
  // Opens NAME as a new text file on a unit of the pool.
  int32_t openFile(const std::string& name) {
    std::string status = status70();
    int32_t unit = 0;
    VMUNIT("new", unit, status);
    int32_t length = 0, opened = 0;
    OPSEQ(unit, tempPath(name), "new", "formatted", 0, length, opened, status);
    EXPECT_EQ(opened, 1);
    return unit;
  }
  std::string finish(std::string_view message, int* code = nullptr) {
    // The message is padded to 70 characters. The status that finishRun leaves is returned
    // trimmed, for comparison.
    std::string status = status70(message);
    const int c = finishRun(status);
    if (code != nullptr) *code = c;
    return std::string(trimRight(status));
  }
};

TEST_F(FinishTest, CompletionLineAndExitCodeFollowTheStatus) {
  struct Case {
    std::string status;
    bool internalError;
    int code;
    std::string line;
  };
  // An internal error gives 4 whatever the status. Otherwise "E2" in the first two characters
  // gives 2 and any other 'E' status gives 1, so "E 2" gives 1. A warning still gives 0.
  const std::vector<Case> cases = {
      {"", false, 0, "  (The program has completed without error.)"},
      {"W-Something to note", false, 0, "  (The program has completed without error.)"},
      {"E-Failed", false, 1, "  (The program terminated with an error.)"},
      {"E2-Failed otherwise", false, 2, "  (The program terminated with an error.)"},
      {"E 2 stays 1", false, 1, "  (The program terminated with an error.)"},
      {"", true, 4, "  (The program has completed without error.)"},
      {"E2-Failed", true, 4, "  (The program terminated with an error.)"},
  };
  for (const Case& c : cases) {
    clearOutput();
    runState().vmbas1.vminternalerroroccurred = c.internalError ? 1 : 0;
    int code = -1;
    finish(c.status, &code);
    EXPECT_EQ(code, c.code) << c.status;
    EXPECT_TRUE(wroteLine(c.line)) << c.status;
    // Run-control position 21 is 'y' once the finish has begun, as each case shows.
    EXPECT_EQ(runState().vmrun.pos(21), 'y');
  }
}

TEST_F(FinishTest, FloatingPointProblemFailsACompletedStart) {
  gResult = gOne / gZero;
  int code = -1;
  EXPECT_EQ(finish("", &code), "E-Arithmetic problem");
  EXPECT_EQ(code, 1);
  // The problem is reported before the completion line, and the new error status makes that line
  // report failure.
  const std::vector<std::string> expected = {" %% Have encountered the arithmetic problem:",
                                             "  division by zero", "  ",
                                             "  (The program terminated with an error.)"};
  EXPECT_EQ(std::vector<std::string>(out().begin(), out().begin() + 4), expected);
  // The flags were cleared.
  int32_t found = 1;
  std::string text(128, ' ');
  std::string status = status70();
  VMAPRB(0, found, text, status);
  EXPECT_EQ(found, 0);
}

TEST_F(FinishTest, FloatingPointProblemBeforeTheStartCompletedIsAWarning) {
  // A value of 0 turns the same problem into a warning, which leaves exit code 0.
  runState().vmbas1.arithmeticproblemfatal = 0;
  gResult = gOne / gZero;
  int code = -1;
  EXPECT_EQ(finish("", &code), "W-Arithmetic problem");
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(wroteLine(" %%WARNING. Have encountered the arithmetic problem:"));
}

TEST_F(FinishTest, FloatingPointProblemKeepsAnEarlierError) {
  gResult = gOne / gZero;
  int code = -1;
  // An earlier error status is kept, with its code 2, but the problem text is still printed.
  EXPECT_EQ(finish("E2-Earlier failure", &code), "E2-Earlier failure");
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(wroteLine("  division by zero"));
}

TEST_F(FinishTest, UnreadableFlagsNeverGiveExitCodeZero) {
  platform::setFloatingPointFlagsForTests(
      [](bool, platform::FloatingPointProblems&) { return false; });
  for (int32_t fatal : {1, 0}) {
    runState().vmbas1.arithmeticproblemfatal = fatal;
    int code = -1;
    EXPECT_EQ(finish("W-A warning", &code), "E-Arithmetic problem");
    EXPECT_EQ(code, 1);
  }
}

TEST_F(FinishTest, WarningsSummary) {
  int32_t three = 3;
  // The count is right-aligned in 9 characters, hence eight blanks before the 3. Kind "T" adds the
  // Information-file line. The last warning is the status without its "W-".
  VMWRN("st", three);
  VMSAPN("T");
  finish("W-Have been duplicate headers");
  const std::vector<std::string> expected = {
      "  (There were        3 warnings.)",
      "  (If you have a LOG file, search for '%%W' to see them.)",
      "  (Alternatively, search the Information file for '%%W'.)",
      "  (The last was:",
      "   'Have been duplicate headers')"};
  const auto at = std::find(out().begin(), out().end(), expected[0]);
  ASSERT_NE(at, out().end());
  EXPECT_EQ(std::vector<std::string>(at, at + 5), expected);

  clearOutput();
  // Ten digits do not fit in 9 characters, so the generic line is used. The status is blank, so no
  // last warning is quoted.
  int32_t many = 2000000000;
  VMWRN("st", many);
  finish("");
  EXPECT_TRUE(wroteLine("  (There have been warnings.)"));
  EXPECT_FALSE(wroteLine("  (The last was:"));
}

TEST_F(FinishTest, RegisteredFilesAreDeletedOrKeptByTheOutcome) {
  struct Case {
    std::string status;
    bool keepAfterSuccess, keepAfterError;
  };
  // After success the file registered with "so" is deleted and the one registered with "se" is
  // kept; after an error it is the other way round.
  const std::vector<Case> cases = {{"", false, true}, {"E-Failed", true, false}};
  for (const Case& c : cases) {
    std::string status = status70();
    // Each case starts the run again, because the previous finish set the stopping position.
    setRunControlStartValues("TEST", 1, status);
    VMSSIL(0, status);
    const int32_t okUnit = openFile("ok.txt");
    const int32_t errUnit = openFile("err.txt");
    int32_t flag = 1;
    int32_t unit = okUnit;
    std::string name = tempPath("ok.txt");
    VMDFRO("so", flag, unit, name, status);
    unit = errUnit;
    name = tempPath("err.txt");
    VMDFRO("se", flag, unit, name, status);
    clearOutput();
    finish(c.status);
    EXPECT_EQ(std::filesystem::exists(tempPath("ok.txt")), c.keepAfterSuccess) << c.status;
    EXPECT_EQ(std::filesystem::exists(tempPath("err.txt")), c.keepAfterError) << c.status;
    EXPECT_TRUE(wroteLine(c.status.empty() ? " (Ran ok so deleting specified file)"
                                           : " (Ran with error so deleting specified file)"));
    EXPECT_TRUE(wroteLine(" (Specified file is " +
                          tempPath(c.status.empty() ? "ok.txt" : "err.txt")));
    std::filesystem::remove(tempPath("ok.txt"));
    std::filesystem::remove(tempPath("err.txt"));
  }
}

TEST_F(FinishTest, LogIsEndedKeptAndNamed) {
  struct Case {
    char routing;
    bool silent;
    bool terminalSeesFinish;
  };
  // With 'b', or with 'l' when not silent, the closing lines reach the terminal. With 'l' and
  // silent, they go to the log only, and the log's name is not announced.
  const std::vector<Case> cases = {{'b', false, true}, {'l', false, true}, {'l', true, false}};
  for (const Case& c : cases) {
    std::string status = status70();
    const int32_t unit = openFile("run.log");
    VMSLOG(1, unit, std::string(1, c.routing), status);
    VMSSIL(c.silent ? 1 : 0, status);
    clearOutput();
    finish("");
    EXPECT_EQ(wroteLine("  (The program has completed without error.)"), c.terminalSeesFinish);
    // The name of a long path follows on a line of its own.
    const bool named = std::any_of(out().begin(), out().end(), [](const std::string& line) {
      return line.find("(Output has also been written to log file") != std::string::npos;
    });
    EXPECT_EQ(named, !c.silent);
    // Position 19 is set to 'n' when the log ends, and the log unit is closed.
    EXPECT_EQ(runState().vmrun.pos(19), 'n');
    EXPECT_FALSE(units().isConnected(unit));
    const std::vector<std::string> log = test::splitLines(readFile(tempPath("run.log")));
    ASSERT_GE(log.size(), 3u);
    // The captured lines and the log lines both carry a leading blank. The log opens with a blank
    // line and the completion line, and ends with a blank line and the "This run ended" stamp.
    EXPECT_EQ(log[0], "  ");
    EXPECT_EQ(log[1], "  (The program has completed without error.)");
    EXPECT_EQ(log[log.size() - 2], "  ");
    EXPECT_EQ(log.back().substr(0, 20), "  This run ended at ");
    std::filesystem::remove(tempPath("run.log"));
  }
}

TEST_F(FinishTest, ReportFileIsCompleted) {
  for (const std::string message : {"", "E-Something went wrong"}) {
    std::string status = status70();
    const int32_t unit = openFile("run.rpt");
    VMSRPT(1, unit);
    Vmbas1& b = runState().vmbas1;
    b.programfullpathnameknown = 1;
    b.programfullpathname = fixed("/bin/prog", 512);
    b.currentdirectoryknown = 0;
    finish(message);
    const std::vector<std::string> report = test::splitLines(readFile(tempPath("run.rpt")));
    std::vector<std::string> expected = {"Full path name of EXE known = yes",
                                         "Full path name of EXE = /bin/prog",
                                         "Current directory known = no", "Internal error = no"};
    if (message.empty()) {
      expected.push_back("Status = ok");
    } else {
      expected.push_back("Status = error");
      expected.push_back("Error = " + message);
    }
    ASSERT_GE(report.size(), expected.size());
    // The elapsed seconds come first.
    EXPECT_EQ(report[0].substr(0, 22), "TotalElapsedSeconds = ");
    // Only the last lines are compared, because the elapsed-time lines come first and their number
    // is not fixed.
    EXPECT_EQ(std::vector<std::string>(report.end() - static_cast<long>(expected.size()), report.end()),
              expected);
    EXPECT_FALSE(units().isConnected(unit));
    std::filesystem::remove(tempPath("run.rpt"));
  }
}

// A terminal that calls the formatter with an error status on its first
// write, as a step of the finish that went wrong would.
class FormatterCallingTerminal : public TerminalSink {
 public:
  // On its first write, calls the formatter with an error status, as a failing step of the finish
  // would. The flag keeps later writes from calling it again.
  int write(int, std::string_view) override {
    if (!called_) {
      called_ = true;
      std::string bad = fixed("E-Error status handed to the formatter", 70);
      VMTO("never written", bad);
    }
    return 0;
  }
  int readLine(std::string&) override { return -1; }

 private:
  bool called_ = false;
};

TEST_F(FinishTest, FinishIsNeverEnteredAgain) {
  // The child must exit with 2, the code of the "E2" status being finished, instead of starting
  // the finish over for the new error.
  EXPECT_EXIT(
      {
        units().setTerminalSink(std::make_shared<FormatterCallingTerminal>());
        std::string status = fixed("E2-The run's own failure", 70);
        VMSTOP(status);
      },
      ::testing::ExitedWithCode(2), "");
}

}  // namespace
}  // namespace vm
