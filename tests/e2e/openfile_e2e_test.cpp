// End-to-end runs of the test driver opening an existing unformatted file whose
// creation information cannot be read: the warning it gives is counted in the
// finish, and a converted temporary copy of such a file never outlives the run,
// whether the user tries another name, says no, or input ends at the question.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_process.h"
#include "tests/support/harray_bytes.h"

namespace vm::e2e {
namespace {

// A file that says it holds creation information ("CREI") and then ends: in
// this build's record layout, and in the other layout (file mark 0xFD, start
// marker 0x10 for a length of 4, the four bytes, end marker 0x14 for the 5 bytes
// of marker and data), which the open converts into a copy in TEMP.
const std::string kBrokenCreation = vm::test::frame("CREI");
const std::string kBrokenCreationOtherLayout = std::string("\xFD\x10" "CREI" "\x14", 7);
// A file without creation information, which opens cleanly.
const std::string kPlain = vm::test::frame("DATA");

const std::vector<std::string> kWarning = {
    "  ", "   %% WARNING. Problem in reading the Creation Information from this file..",
    "  Despite that, continue executing the program."};
const std::vector<std::string> kQuestion = {"  Do you wish to enter a different file name?    [Y/n]"};
const std::vector<std::string> kOneWarning = {"  (There were        1 warnings.)",
                                              "  (If you have a LOG file, search for '%%W' to see them.)"};
// The line of the conversion that names the layout the file had.
const std::string kConverted = "    in the Lahey F77L-EM/32 / LF90 layout";

class OpenRun : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    writeFile(path("broken.bin"), kBrokenCreation);
    writeFile(path("other.bin"), kBrokenCreationOtherLayout);
    writeFile(path("plain.bin"), kPlain);
  }

  // The driver asking for one old unformatted file, with TEMP in the run's
  // directory, empty, and no log left from an earlier run.
  ProcessResult run(const std::string& input) {
    std::filesystem::remove_all(temp());
    std::filesystem::create_directories(temp());
    std::filesystem::remove(path("vmxx1.log"));
    ProcessResult result = runProcess(
        {program_, {"--open=old:unformatted"}, input, dir_, {"OMP_NUM_THREADS=2", "TEMP=" + temp()}});
    result.out = normalise(result.out, dir_, program_);
    return result;
  }
  std::string temp() const { return path("temp"); }
  // What TEMP holds after the run.
  std::vector<std::string> leftInTemp() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // Whether the lines appear in this order, each right after the one before.
  static bool adjacent(const std::string& text, const std::vector<std::string>& wanted) {
    const std::vector<std::string> all = lines(text);
    return std::search(all.begin(), all.end(), wanted.begin(), wanted.end()) != all.end();
  }
  std::string log() const { return normalise(readFile(path("vmxx1.log")), dir_, program_); }
};

// The user answers y and gives a good file: the run succeeds, and its finish
// counts the warning, on the terminal and in the log. A converted copy is
// deleted when the next name is opened.
TEST_P(OpenRun, AWarningOnCreationInformationIsCountedAtTheFinish) {
  const std::vector<std::string> finish = join(
      {{"  (The program has completed without error.)"}, kOneWarning, {"  Total elapsed time is: <ELAPSED>"}});
  for (const char* file : {"broken.bin", "other.bin"}) {
    SCOPED_TRACE(file);
    const ProcessResult r = run(std::string(file) + "\ny\nplain.bin\n");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(has(r.out, kConverted), std::string(file) == "other.bin") << r.out;
    EXPECT_TRUE(inOrder(r.out, join({kWarning, kQuestion, {" (Opened, as binary, existing file 'plain.bin'.)"}})))
        << r.out;
    EXPECT_TRUE(adjacent(r.out, finish)) << r.out;
    EXPECT_TRUE(adjacent(log(), finish)) << log();
    EXPECT_TRUE(leftInTemp().empty()) << leftInTemp().front();
  }
}

// The user gives up on a converted copy: no further name, or no further input.
// The run ends with its error and the copy is gone from TEMP.
TEST_P(OpenRun, AConvertedCopyGivenUpOnIsDeleted) {
  struct Case {
    const char* label;
    std::string input;
    std::vector<std::string> ending;
  };
  for (const Case& c : {Case{"answer n", "other.bin\nn\n",
                             {"   (Not attempting again to open the file.)"}},
                        Case{"end of input", "other.bin\n",
                             {"   (E--END OF FILE DURING READ)", "   (ERROR RETURN FROM ROUTINE: OPFILE)"}}}) {
    SCOPED_TRACE(c.label);
    const ProcessResult r = run(c.input);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(has(r.out, kConverted)) << r.out;
    EXPECT_TRUE(inOrder(r.out, join({kWarning, kQuestion, c.ending}))) << r.out;
    EXPECT_TRUE(adjacent(r.out, join({{"  (The program terminated with an error.)"}, kOneWarning}))) << r.out;
    EXPECT_TRUE(leftInTemp().empty()) << leftInTemp().front();
    EXPECT_EQ(readFile(path("other.bin")), kBrokenCreationOtherLayout) << "the user's file is untouched";
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, OpenRun,
                         ::testing::Values(Build{"vm_driver64", false}, Build{"vm_driver32", true}),
                         [](const ::testing::TestParamInfo<Build>& info) {
                           return info.param.build32 ? std::string("Build32") : std::string("Build64");
                         });

}  // namespace
}  // namespace vm::e2e
