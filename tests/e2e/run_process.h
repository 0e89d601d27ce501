// End-to-end test support: running a program of the build as a real process
// in a directory of its own, and masking what varies from run to run.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace vm::e2e {

struct ProcessResult {
  int exitCode = -1;  // the process's exit code; 128 + signal when a signal ended it
  std::string out;    // standard output
  std::string err;    // standard error
};

struct ProcessRun {
  std::string program;               // full path of the executable
  std::vector<std::string> args;     // arguments after the program name
  std::string input;                 // the whole of standard input
  std::string directory;             // the working directory of the process
  std::vector<std::string> env;      // NAME=value settings added to the environment
};

// Runs the program and waits for it. Standard input, output and error go
// through files in the working directory's parent, so no pipe can fill up.
ProcessResult runProcess(const ProcessRun& run);

// Full path of a program built beside the tests (vm_driver64, vosk64, ...).
std::string binaryPath(const std::string& name);

// A fresh, empty directory for one test under $VOSK_TEST_TMP (or the system's
// temporary directory), with a short name made from NAME.
std::string freshDirectory(const std::string& name);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

// Masks what varies between runs: dates (DD-MMM-YYYY), clock times
// (HH:MM:SS), the elapsed time after "Total elapsed time is:", and the given
// directory and program path (each replaced wherever it appears, longest
// first, by <DIR> and <PROGRAM>, also where the program cut a name longer
// than a line into several lines, and kept on the line of its caption when a
// long name was moved to lines of its own).
std::string normalise(std::string text, const std::string& directory, const std::string& program);

// The lines of a text, without their line ends.
std::vector<std::string> lines(const std::string& text);
// Whether the text holds the line whole.
bool hasLine(const std::string& text, const std::string& line);
// Whether the text holds the lines in this order (not necessarily adjacent).
bool linesInOrder(const std::string& text, const std::vector<std::string>& wanted);

// One of the two builds a test runs in: the program's name and whether it is
// the 32-bit build.
struct Build {
  const char* program;
  bool build32;
};

void PrintTo(const Build& build, std::ostream* os);

// The two programs, vosk64 and vosk, that a suite of the program runs in
// (`::testing::ValuesIn(kPrograms)`), and the name of a test in each
// (`programName`): the program's.
inline const std::vector<Build> kPrograms{{"vosk64", false}, {"vosk", true}};
std::string programName(const ::testing::TestParamInfo<Build>& info);

// A test run in each build, in a fresh directory of its own named after the
// test, with the line tests the suites share.
class ProgramRun : public ::testing::TestWithParam<Build> {
 protected:
  void SetUp() override;

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  bool build32() const { return GetParam().build32; }

  static bool has(const std::string& text, const std::string& line);
  // Whether the lines appear in this order (not necessarily adjacent).
  static bool inOrder(const std::string& text, const std::vector<std::string>& wanted);
  static std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts);

  std::string dir_;      // the run's working directory
  std::string program_;  // full path of the program
};

}  // namespace vm::e2e
