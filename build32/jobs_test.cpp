// The 32-bit build's jobs (module vmjobs): processes started without a shell,
// waited for with and without a time limit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "subs/run/ossvc.h"
#include "tests/support/capture.h"
#include "tests/support/expected.h"

namespace vm::test {
namespace {

class Jobs : public LibraryTest {};

TEST_F(Jobs, LaunchAndWait) {
  int32_t thread = -7;
  int32_t process = -7;
  EXPECT_EQ(VMLAUNCHJOB("sh -c \"pwd -P > here\"      ", tempDir() + "   ", 1, thread, process),
            0);
  EXPECT_EQ(out(), (std::vector<std::string>{" FileName=sh -c \"pwd -P > here\""}));
  EXPECT_GT(process, 0);
  EXPECT_EQ(thread, process);
  int32_t code = -1;
  std::string s = warningStatus();
  EXPECT_EQ(VMISJOBDONE(thread, process, -1, code, s), 1);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(s, warningStatus());
  char real[4096];
  ASSERT_NE(realpath(tempDir().c_str(), real), nullptr);
  EXPECT_EQ(readFile(tempPath("here")), std::string(real) + "\n");

  // Once it has ended the handles are spent: a failed wait.
  clearOutput();
  s = status70();
  EXPECT_EQ(VMISJOBDONE(thread, process, 0, code, s), -1);
  EXPECT_EQ(s, status70("E-Wait for job failed"));
  EXPECT_EQ(out(), errorOrigin("VMIsJobDone", "E-Wait for job failed"));
}

// What cannot be started gives -1 and handles 0, after the "FileName=" line.
TEST_F(Jobs, FailedLaunches) {
  struct Case {
    std::string command, directory;
  };
  const std::vector<Case> cases = {
      {"vosk-no-such-program-at-all arg", " "},
      {"true", tempPath("missing-dir")},
      {"  ", " "},
      {"true " + std::string(507, 'x'), " "},  // 512 characters would be cut: not started
      {"true", std::string(512, 'd')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.substr(0, 40) + " in " + c.directory.substr(0, 40));
    clearOutput();
    int32_t thread = -7;
    int32_t process = -7;
    EXPECT_EQ(VMLAUNCHJOB(c.command, c.directory, 1, thread, process), -1);
    EXPECT_EQ(thread, 0);
    EXPECT_EQ(process, 0);
    ASSERT_FALSE(out().empty());
    EXPECT_TRUE(out()[0].starts_with(" FileName=")) << out()[0];
    EXPECT_EQ(WINEXECWAIT(c.command, c.directory, 1), -1);
  }
  // A blank directory is the current one; the line is written whole.
  clearOutput();
  int32_t thread = 0;
  int32_t process = 0;
  const std::string longest = "true " + std::string(506, 'x');
  ASSERT_EQ(VMLAUNCHJOB(longest, " ", 1, thread, process), 0);
  ASSERT_FALSE(out().empty());
  EXPECT_TRUE(out()[0].starts_with(" FileName=")) << out()[0];
  int32_t code = 0;
  std::string s = status70();
  EXPECT_EQ(VMISJOBDONE(thread, process, -1, code, s), 1);
}

// A time limit that passes returns 0 and leaves the job to be waited for
// again; WINEXECWAIT returns only once the process has ended.
TEST_F(Jobs, WaitingWithATimeLimit) {
  ASSERT_EQ(mkfifo(tempPath("gate").c_str(), 0600), 0);
  int32_t thread = 0;
  int32_t process = 0;
  ASSERT_EQ(VMLAUNCHJOB("cat gate", tempDir(), 1, thread, process), 0);
  int32_t code = -1;
  std::string s = warningStatus();
  EXPECT_EQ(VMISJOBDONE(thread, process, 0, code, s), 0);
  EXPECT_EQ(VMISJOBDONE(thread, process, 2, code, s), 0);
  EXPECT_EQ(s, warningStatus());
  const int gate = open(tempPath("gate").c_str(), O_WRONLY);
  ASSERT_GE(gate, 0);
  close(gate);
  EXPECT_EQ(VMISJOBDONE(thread, process, 60000, code, s), 1);
  EXPECT_EQ(code, 0);

  EXPECT_EQ(WINEXECWAIT("sh -c \"echo done > waited\"", tempDir(), 5), 0);
  EXPECT_EQ(readFile(tempPath("waited")), "done\n");
}

}  // namespace
}  // namespace vm::test
