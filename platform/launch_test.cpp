#include "platform/launch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <string>
#include <vector>

#include "platform/os.h"
#include "tests/support/capture.h"

namespace vm::test {
namespace {

using platform::WaitOutcome;

class PlatformLaunch : public LibraryTest {
 protected:
  // Starts the line in the test's directory; the process id.
  int32_t start(const std::string& line) {
    int error = -1;
    const int32_t pid = platform::launchProcess(line, tempDir(), error);
    EXPECT_GT(pid, 0) << line << " errno " << error;
    EXPECT_EQ(error, 0);
    return pid;
  }
};

TEST(CommandLineSplit, WindowsRules) {
  struct Case {
    std::string line;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"   \t ", {}},
      {"prog", {"prog"}},
      {"  prog  a\tb  ", {"prog", "a", "b"}},
      // The program name: quotes group, backslashes are plain.
      {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
      {"pro\"g na\"me x", {"prog name", "x"}},
      {"c:\\dir\\ x", {"c:\\dir\\", "x"}},
      // Later arguments.
      {"p \"a b c\" d e", {"p", "a b c", "d", "e"}},
      {"p \"ab\\\"c\" \"\\\\\" d", {"p", "ab\"c", "\\", "d"}},
      {"p a\\\\\\b d\"e f\"g h", {"p", "a\\\\\\b", "de fg", "h"}},
      {"p a\\\\\\\"b c d", {"p", "a\\\"b", "c", "d"}},
      {"p a\\\\\\\\\"b c\" d e", {"p", "a\\\\b c", "d", "e"}},
      {"p a\"b\"\" c d", {"p", "ab\" c d"}},
      {"p \"\" x", {"p", "", "x"}},
      {"p \"unclosed  rest", {"p", "unclosed  rest"}},
      {"p ends\\", {"p", "ends\\"}},
      {"p $HOME;rm *|x", {"p", "$HOME;rm", "*|x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::splitCommandLine(c.line), c.args) << c.line;
  }
}

// A real process: started without a shell in the given directory; what it
// cannot find or enter is a failed start known at once.
TEST_F(PlatformLaunch, StartsAndReportsFailedStarts) {
  int32_t pid = start("true");
  EXPECT_EQ(platform::waitProcess(pid, -1), WaitOutcome::Ended);
  // Reaped: the handle names no child any more.
  EXPECT_EQ(platform::waitProcess(pid, 0), WaitOutcome::Failed);

  pid = start("sh -c \"pwd -P > here; echo $# \\\"$0\\\" > args\" 'one two'");
  EXPECT_EQ(platform::waitProcess(pid, 60000), WaitOutcome::Ended);
  char real[4096];
  ASSERT_NE(realpath(tempDir().c_str(), real), nullptr);
  EXPECT_EQ(readFile(tempPath("here")), std::string(real) + "\n");
  // Single quotes are not quotes on this command line, and no shell ran it.
  EXPECT_EQ(readFile(tempPath("args")), "1 'one\n");

  struct Failure {
    std::string line, directory;
    int error;
  };
  const std::vector<Failure> failures = {
      {"vosk-no-such-program-here", "", ENOENT},
      {"./vosk-no-such-program-here x", "", ENOENT},
      {"true", tempPath("no-such-dir"), ENOENT},
      {"", "", ENOENT},
      {"\"\" x", "", ENOENT},
      {std::string("true\0rm -rf x", 13), "", EINVAL},
  };
  for (const Failure& f : failures) {
    int error = 0;
    EXPECT_EQ(platform::launchProcess(f.line, f.directory, error), -1) << f.line;
    EXPECT_EQ(error, f.error) << f.line;
  }
  EXPECT_EQ(platform::waitProcess(0, 0), WaitOutcome::Failed);
  EXPECT_EQ(platform::waitProcess(-1, -1), WaitOutcome::Failed);
}

// The child reads /dev/null, not our standard input, and gets none of our
// other descriptors.
TEST_F(PlatformLaunch, ChildGetsNoStandardInputOrOtherDescriptors) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(write(input[1], "secret\n", 7), 7);
  const int savedStdin = dup(0);
  ASSERT_GE(savedStdin, 0);
  ASSERT_EQ(dup2(input[0], 0), 0);
  // A descriptor without close-on-exec at a known number.
  constexpr int kHeld = 57;
  ASSERT_EQ(dup2(input[1], kHeld), kHeld);

  const int32_t pid = start(
      "sh -c \"cat > got; if [ -e /proc/self/fd/57 ]; then echo open; else echo closed; fi > fd\"");
  const WaitOutcome outcome = platform::waitProcess(pid, -1);

  ASSERT_EQ(dup2(savedStdin, 0), 0);
  close(savedStdin);
  close(kHeld);
  close(input[1]);
  char left[16] = {};
  const ssize_t n = read(input[0], left, sizeof left);
  close(input[0]);

  EXPECT_EQ(outcome, WaitOutcome::Ended);
  EXPECT_EQ(readFile(tempPath("got")), "");
  EXPECT_EQ(readFile(tempPath("fd")), "closed\n");
  EXPECT_EQ(std::string(left, n > 0 ? static_cast<std::size_t>(n) : 0), "secret\n");
}

// The program ignores SIGPIPE, so that a write to a pipe without a reader
// fails as any write does; the processes it starts, through a shell or not,
// get the signal's default back (an ignored signal stays ignored across exec).
TEST_F(PlatformLaunch, ChildrenGetTheDefaultOfSigpipe) {
  const auto was = ::signal(SIGPIPE, SIG_IGN);
  // Exit status 0 when SIGPIPE (bit 13, mask 0x1000) is not among the ignored signals.
  const std::string check = "test $(( 0x$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status) & 0x1000 )) -eq 0";
  const int32_t pid = start("sh -c \"" + check + " && echo default > sigpipe\"");
  EXPECT_EQ(platform::waitProcess(pid, -1), WaitOutcome::Ended);
  const int status = platform::runCommand(check, tempDir());
  ::signal(SIGPIPE, was);
  EXPECT_EQ(readFile(tempPath("sigpipe")), "default\n");
  EXPECT_EQ(status, 0);
}

// Waiting with a limit returns when the limit passes, and as soon as the
// process ends, well before a long limit.
TEST_F(PlatformLaunch, WaitsWithAndWithoutALimit) {
  const std::string fifo = tempPath("gate");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The child blocks until we open the gate for writing and close it.
  const int32_t pid = start("cat gate");
  EXPECT_EQ(platform::waitProcess(pid, 0), WaitOutcome::TimedOut);
  EXPECT_EQ(platform::waitProcess(pid, 3), WaitOutcome::TimedOut);

  const int gate = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(gate, 0);
  close(gate);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::waitProcess(pid, 60000), WaitOutcome::Ended);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
  EXPECT_EQ(platform::waitProcess(pid, -1), WaitOutcome::Failed);
}

}  // namespace
}  // namespace vm::test
