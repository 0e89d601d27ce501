#include "subs/dialogue/logs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "modules/runstate.h"
#include "platform/os.h"
#include "subs/run/constants.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tests/support/capture.h"
#include "tests/support/expected.h"

namespace vm::test {

namespace {

constexpr std::string_view kBanner = "<VOSK        VERSION 3a          Sep  2006>";

// The test's own directory is the current directory, where the temporary log
// goes; the clock stands still; terminal only, not silent, nothing stopping.
class LogsTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(tempDir());
    platform::setClockForTests([] { return platform::LocalDateTime{2024, 3, 5, 14, 7, 9}; });
    runState().vmrun.pos(8) = 'n';
    runState().vmrun.pos(15) = 'y';
    runState().vmrun.pos(21) = 'n';
    runState().vmrun.pos(23) = 'n';
    int32_t unused = 0;
    VMUNIT("begin", unused, status);
  }
  void TearDown() override {
    units().reset();
    std::filesystem::current_path(saved_);
    platform::setClockForTests({});
    LibraryTest::TearDown();
  }

  int32_t logUnit() const { return runState().vmruni.word(3); }
  char routing() const { return runState().vmrun.pos(19); }
  static bool exists(const std::string& name) { return std::filesystem::exists(name); }

  // A named log opened on a new unit.
  int32_t openNamedLog(const std::string& name) {
    int32_t unit = 0;
    VMUNIT("new", unit, status);
    std::string message;
    EXPECT_EQ(units().open(unit, name, UnitOpen::New, UnitForm::Formatted, message), 0);
    return unit;
  }

  // The heading lines of a log started now.
  static std::vector<std::string> heading() {
    std::string release(70, ' ');
    std::string own(70, ' ');
    RELINF(release, own);
    return {" ",
            " This VELMORA log file was created at 14:07:09 on 05-MAR-2024 by the program",
            "  " + std::string(kBanner),
            " which accesses some of the routines in the VELMORA software release",
            "  " + std::string(trimRight(release)),
            " "};
  }

  std::string status = blanks(70);

 private:
  std::filesystem::path saved_;
};

TEST_F(LogsTest, TheTemporaryLogTakesTheFirstFreeNameAndBeginsWithTheHeading) {
  writeFile("vmxx1.log", "another run's log\n");
  VMTLOG(kBanner, status);
  ASSERT_TRUE(isBlank(status));
  EXPECT_EQ(units().fileName(logUnit()), "vmxx2.log");
  EXPECT_EQ(routing(), 'b');
  EXPECT_EQ(runState().vmrun.pos(15), 'y') << "echo of file openings on again";
  EXPECT_EQ(readFile("vmxx1.log"), "another run's log\n");
  EXPECT_TRUE(out().empty()) << "neither an opening nor a deletion is announced";

  VMTOWE('t', 0, 'x', "a line of the run");
  EXPECT_EQ(splitLines(readFile("vmxx2.log")), joined({heading(), {" a line of the run"}}));
  EXPECT_EQ(out(), (std::vector<std::string>{" a line of the run"}));
}

TEST_F(LogsTest, WhenEveryNumberedNameIsTakenTheLastNameIsCreatedExclusively) {
  for (int i = 1; i <= 99; ++i) {
    const std::string digits = std::to_string(i);
    writeFile("vm" + std::string(3 - digits.size(), 'x') + digits + ".log", "taken\n");
  }
  VMTLOG(kBanner, status);
  ASSERT_TRUE(isBlank(status));
  EXPECT_EQ(units().fileName(logUnit()), "vmxxx.log");
  units().close(logUnit(), false);

  // With that one taken as well, no log can be had, and no other run's log is touched.
  resetRunState();
  runState().vmrun.pos(8) = 'n';
  runState().vmrun.pos(19) = 'n';
  int32_t unused = 0;
  VMUNIT("begin", unused, status);
  writeFile("vmxxx.log", "taken\n");
  VMTLOG(kBanner, status);
  EXPECT_EQ(trimRight(status), "E-Unable to open temporary log file");
  expectTrace("VMTLOG");
  EXPECT_EQ(readFile("vmxxx.log"), "taken\n");
  EXPECT_EQ(readFile("vmx42.log"), "taken\n");
}

TEST_F(LogsTest, TheNamedLogReceivesTheTemporaryLogWhichIsThenDeleted) {
  VMTLOG(kBanner, status);
  ASSERT_TRUE(isBlank(status));
  VMTOWE('t', 0, 'x', "early line   ");
  VMTOWE('t', 0, 'x', std::string(1100, 'z'));
  const int32_t named = openNamedLog("run.log");
  VMPLOG(named, status);
  ASSERT_TRUE(isBlank(status));
  EXPECT_FALSE(exists("vmxx1.log"));
  EXPECT_EQ(routing(), 'b') << "the routing is the caller's";
  // Trailing blanks are not copied and a long line is cut to 1024 characters.
  EXPECT_EQ(splitLines(readFile("run.log")),
            joined({heading(), {" early line", " " + std::string(1023, 'z')}}));
}

TEST_F(LogsTest, CopyingNeedsTheRoutingOfATemporaryLog) {
  VMTLOG(kBanner, status);
  const int32_t named = openNamedLog("run.log");
  VMSLOG(1, logUnit(), "l", status);  // log only, but not silent
  VMPLOG(named, status);
  EXPECT_EQ(trimRight(status), "E-Unexpected TLOGCH");
  EXPECT_TRUE(internalError());
  EXPECT_TRUE(exists("vmxx1.log"));

  // A silent log routes to the log only, which is then what is expected.
  status = blanks(70);
  runState().vmrun.pos(8) = 's';
  int32_t active = 1;
  VMTLG(active, 0, status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(active, 0);
}

TEST_F(LogsTest, EndingTheTemporaryLogDeletesItUnlessItIsKept) {
  for (const int32_t keep : {0, 1}) {
    SCOPED_TRACE(keep);
    std::filesystem::remove("vmxx1.log");
    runState().vmrun.pos(19) = 'n';
    VMTLOG(kBanner, status);
    ASSERT_TRUE(isBlank(status));
    int32_t active = 1;
    VMTLG(active, keep, status);
    EXPECT_TRUE(isBlank(status));
    EXPECT_EQ(active, 0);
    EXPECT_EQ(exists("vmxx1.log"), keep == 1);
    EXPECT_EQ(routing(), keep == 1 ? 'b' : 'n');
    if (keep == 1) units().close(logUnit(), false);
  }
  // Not active: only the report line (none here), nothing else changes.
  runState().vmrun.pos(19) = 'x';
  int32_t active = 0;
  VMTLG(active, 0, status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(routing(), 'x');
}

TEST_F(LogsTest, ASilentLogThatWasNotOpenedLeavesTheTemporaryLogAndEndsTheSilence) {
  // With -los the temporary log is routed to the log only; when the named log
  // could not be opened the temporary log alone holds why, so it is kept and
  // the run is no longer silent: its finish names the log on the terminal.
  // Kept without KLG, it is the log of the terminal's lines as in a run
  // without a log option; kept with KLG, log only as before.
  struct Case {
    int32_t keep;
    char routing;
  };
  for (const Case& c : {Case{0, 'b'}, Case{1, 'l'}}) {
    SCOPED_TRACE(c.keep);
    std::filesystem::remove("vmxx1.log");
    runState().vmrun.pos(19) = 'n';
    VMTLOG(kBanner, status);
    ASSERT_TRUE(isBlank(status));
    runState().vmrun.pos(8) = 's';
    VMSLOG(1, logUnit(), "l", status);
    VMTOWE('t', 0, 'x', " (Not sending output to a log file)");
    int32_t active = 1;
    VMTLG(active, c.keep, status);
    EXPECT_TRUE(isBlank(status));
    EXPECT_EQ(active, 0);
    EXPECT_EQ(routing(), c.routing);
    EXPECT_EQ(runState().vmrun.pos(8), 'n');
    VMTOWE('t', 0, 'x', " later line");
    units().close(logUnit(), false);
    EXPECT_EQ(splitLines(readFile("vmxx1.log")),
              joined({heading(), {"  (Not sending output to a log file)", "  later line"}}));
  }
}

}  // namespace

}  // namespace vm::test
