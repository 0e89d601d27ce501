// Test support: a fixture that starts every test from the process-start state
// of the library and captures what goes to the terminal.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "subs/run/units.h"

namespace vm::test {

// Collects standard output and standard error as lines; serves standard input
// from a list of lines.
class CaptureTerminal : public TerminalSink {
 public:
  int write(int unit, std::string_view bytes) override;
  int readLine(std::string& line) override;

  std::vector<std::string> out;  // lines written to standard output, without line ends
  std::vector<std::string> err;  // lines written to standard error
  std::vector<std::string> in;   // lines still to be read from standard input
  int failWith = 0;              // non-zero: every write fails with this status
};

// Each test starts from the process-start state, except that run-control
// position 19 is 'n' so that terminal lines are written (and captured).
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Lines written to standard output since the test began.
  const std::vector<std::string>& out() const { return terminal_->out; }
  std::vector<std::string>& in() { return terminal_->in; }
  CaptureTerminal& terminal() { return *terminal_; }
  void clearOutput() { terminal_->out.clear(); terminal_->err.clear(); }
  // A fresh directory for this test's files, and a path inside it.
  std::string tempDir() const { return dir_; }
  std::string tempPath(const std::string& name) const { return dir_ + "/" + name; }
  static std::string readFile(const std::string& path);
  // A 70-character status text holding message (blank by default).
  static std::string status70(std::string_view message = "");
  // A status holding a warning, which a successful call must leave alone.
  static std::string warningStatus() { return status70("W-earlier warning"); }
  // Whether this exact line reached standard output.
  bool wroteLine(std::string_view line) const;
  // The trace line of routine, and the error-origin lines with message.
  void expectTrace(std::string_view routine) const;
  void expectOrigin(std::string_view routine, std::string_view message) const;
  // Whether an internal-error report was made.
  static bool internalError();
  static void writeFile(const std::string& path, const std::string& bytes);

 private:
  std::shared_ptr<CaptureTerminal> terminal_;
  std::string dir_;
};

}  // namespace vm::test
