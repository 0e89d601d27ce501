/*
 * Tests the start routine VMSTRT, and VMEOPSYS, ECHPRV and VMPNCD on their own. The fixture makes
 * the test's temporary directory current so that the temporary log is made there. It restores the
 * earlier directory and clears the program arguments afterwards. The start helper sets the command
 * line and seeds a status with a warning text. It returns VMSTRT's status without trailing blanks,
 * so an empty result means the seed was overwritten with blanks.
 */
#include "subs/run/start.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <string>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "platform/args.h"
#include "platform/measure.h"
#include "platform/os.h"
#include "tests/support/capture.h"

namespace vm {
namespace {

class StartTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    saved_ = std::filesystem::current_path();
    // The temporary log opens in the current directory.
    std::filesystem::current_path(tempDir());
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    // Cleared so that a later test's start does not find this test's extra words on its command
    // line.
    platform::setProgramArguments(std::vector<std::string>{});
    LibraryTest::TearDown();
  }
  std::string start(std::vector<std::string> args, int32_t show = 1) {
    platform::setProgramArguments(std::move(args));
    std::string status = status70("W-left over");
    VMSTRT("<BANNER>", "1999-2000", show, 0, "TESTER", 7, status);
    return std::string(trimRight(status));
  }

 private:
  std::filesystem::path saved_;
};

TEST_F(StartTest, CompletedStartWritesItsLinesAndMakesProblemsFatal) {
  EXPECT_EQ(start({}), "");
  const Vmbas1& b = runState().vmbas1;
  EXPECT_EQ(b.arithmeticproblemfatal, 1);
  EXPECT_EQ(b.currentdirectoryknown, 1);
  EXPECT_EQ(b.programfullpathnameknown, 1);
  EXPECT_TRUE(wroteLine(" <BANNER>"));
  EXPECT_TRUE(wroteLine("     <<Copyright (C) 1999-2000, the makers of the VELMORA software>>"));
  EXPECT_TRUE(wroteLine("  Operating system is Unix"));
  // Run-control start values: recovery, program name, version, temporary log.
  EXPECT_EQ(runState().vmrun.pos(1), 'r');
  // Zero-based offset 29 of the run-control text holds the program name, blank-padded to eight
  // characters.
  EXPECT_EQ(std::string(runState().vmrun.VMRCON.data() + 29, 8), "TESTER  ");
  // Word 15 holds the 7 passed to VMSTRT.
  EXPECT_EQ(runState().vmruni.word(15), 7);
  EXPECT_EQ(runState().vmrun.pos(19), 'b');
  EXPECT_TRUE(std::filesystem::exists(tempPath("vmxx1.log")));
  // The start date as day of the year and year.
  const platform::LocalDateTime now = platform::localNow();
  EXPECT_EQ(runState().vmruni.word(50), now.year);
  // Only a range is checked, so the test passes on any day, day 366 of a leap year included.
  EXPECT_GE(runState().vmruni.word(49), 1);
  EXPECT_LE(runState().vmruni.word(49), 366);
}

TEST_F(StartTest, OwnershipLineOnlyWhenShown) {
  EXPECT_EQ(start({}, 0), "");
  // The ownership line is the only one expected to contain "<<"; with show 0 no line may contain
  // it.
  for (const std::string& line : out()) EXPECT_EQ(line.find("<<"), std::string::npos) << line;
}

TEST_F(StartTest, CommandLineErrorEndsTheStartBeforeItsLines) {
  EXPECT_EQ(start({"extra"}), "E-No extra words allowed on the Command line");
  expectTrace("VMSTRT");
  // Still 0, because the error returned before the start made arithmetic problems fatal.
  EXPECT_EQ(runState().vmbas1.arithmeticproblemfatal, 0);
  EXPECT_FALSE(wroteLine(" <BANNER>"));
  EXPECT_FALSE(wroteLine("  Operating system is Unix"));
}

TEST_F(StartTest, ThreadCountLineOnlyIn64BitBuild) {
  EXPECT_EQ(start({}), "");
  bool threadLine = false;
  for (const std::string& line : out()) {
    // rfind from position 0 is a prefix test; the prefix is 28 characters long, so substr(28) is
    // the count.
    if (line.rfind("  OPENMP number of threads: ", 0) == 0) {
      threadLine = true;
      EXPECT_GT(std::stoi(line.substr(28)), 0);
    }
  }
  EXPECT_EQ(threadLine, !kBuild32);
}

// The thread-count line tells the size of a default parallel region, and
// the start leaves no thread behind it: a team left waiting would spin on
// the other processors while the program runs on one.
TEST_F(StartTest, ThreadCountLineLeavesNoThreadRunning) {
  if constexpr (kBuild32) GTEST_SKIP() << "the 32-bit build writes no thread count";
  // The process's thread count before the start; the same count after it means no thread was left
  // behind.
  const int before = platform::threadsOfThisProcess();
  ASSERT_GT(before, 0);
  EXPECT_EQ(start({}), "");
  EXPECT_EQ(platform::threadsOfThisProcess(), before);

  int32_t printed = 0;
  for (const std::string& line : out()) {
    if (line.rfind("  OPENMP number of threads: ", 0) == 0) printed = std::stoi(line.substr(28));
  }
  int32_t team = 0;
#pragma omp parallel default(none) shared(team)
  {
#pragma omp single
    // One thread of a default parallel region records the team size, which the printed count must
    // match.
    team = omp_get_num_threads();
  }
  EXPECT_EQ(printed, team);
}

TEST_F(StartTest, OperatingSystemLine) {
  struct Case {
    std::string word;
    std::string status;
  };
  // Linux gives no Windows version: "windows" then writes no line.
  const std::vector<Case> cases = {
      {"unix   ", ""}, {"windows", ""}, {"vms    ", "E-Unexpected OpSystem:vms"}};
  for (const Case& c : cases) {
    // Emptied in each round so that wroteLine sees only this case's lines.
    clearOutput();
    // Seven characters, blank-padded; the error status of an unknown word carries the word
    // trimmed, as in "E-Unexpected OpSystem:vms".
    runState().operatingSystemWord = c.word;
    std::string status = status70();
    VMEOPSYS(status);
    EXPECT_EQ(std::string(trimRight(status)), c.status);
    EXPECT_EQ(wroteLine("  Operating system is Unix"), c.word == "unix   ");
    if (!c.status.empty()) {
      EXPECT_TRUE(internalError());
      expectOrigin("VMEOPSYS", c.status);
    }
  }
}

TEST_F(StartTest, ReleaseLinesAndDirectoryLines) {
  std::string status = status70();
  ECHPRV("<B>", status);
  VMPNCD(status);
  EXPECT_TRUE(isBlank(status));
  const std::vector<std::string> expected = {
      "  ", " <B>", "   This program accesses some of the routines in the VELMORA software release",
      "  "};
  // The first four lines exactly: a blank line, the banner, the release line and another blank
  // line.
  EXPECT_EQ(std::vector<std::string>(out().begin(), out().begin() + 4), expected);
  EXPECT_EQ(runState().vmbas1.currentdirectoryknown, 1);
  // The fixture made the temporary directory current, and VMPNCD records that directory.
  EXPECT_EQ(std::string(trimRight(runState().vmbas1.currentdirectory)),
            std::filesystem::current_path().string());
}

}  // namespace
}  // namespace vm
