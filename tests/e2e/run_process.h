// End-to-end test support: running a program of the build as a real process
// in a directory of its own, and masking what varies from run to run.
#pragma once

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
// first, by <DIR> and <PROGRAM>, and kept on the line of its caption when a
// long name was moved to a line of its own).
std::string normalise(std::string text, const std::string& directory, const std::string& program);

// The lines of a text, without their line ends.
std::vector<std::string> lines(const std::string& text);

}  // namespace vm::e2e
