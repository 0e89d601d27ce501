// The 32-bit build's jobs (module vmjobs): processes started without a shell,
// waited for with and without a time limit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "subs/run/ossvc.h"
#include "tests/support/capture.h"
#include "tests/support/expected.h"

namespace vm::test {
namespace {

class Jobs : public LibraryTest {
 protected:
  // A directory inside the test's own whose path is exactly `length`
  // characters long, made of nested components of at most 200 characters.
  std::string directoryOfLength(std::size_t length) const {
    std::string path = tempDir();
    while (path.size() < length) {
      const std::size_t room = length - path.size() - 1;
      // A component of 1 character must never be left for the end alone.
      const std::size_t part = room > 200 ? (room - 200 < 2 ? 150 : 200) : room;
      path += "/" + std::string(part, 'd');
    }
    EXPECT_EQ(path.size(), length);
    std::filesystem::create_directories(path);
    return path;
  }
};

// "touch" and names w001, w002, ... up to `length` characters.
std::string touchLine(std::size_t length) {
  std::string line = "touch";
  for (int i = 1; line.size() + 5 <= length; ++i) {
    std::string n = std::to_string(i);
    line += " w" + std::string(3 - n.size(), '0') + n;
  }
  line.append(length - line.size(), 'x');
  return line;
}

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

// A command line or a directory of more than 511 used characters is never
// started, cut or not: whatever stands at the cut, the child would run another
// command or in another folder than the one asked for.
TEST_F(Jobs, TextsThatWouldBeCutAreRefused) {
  const std::string base = directoryOfLength(400);
  // The longest directory, and one whose 512th character is a blank with more
  // of its name after it: cut there, it would be the 511-character one.
  const std::string dir511 = directoryOfLength(511);
  const std::string beyond = dir511 + " and more";
  std::filesystem::create_directories(beyond);

  const std::string line511 = touchLine(511);
  ASSERT_EQ(line511.size(), 511u);
  ASSERT_NE(line511.back(), ' ');
  struct Case {
    const char* what;
    std::string command, directory;
    bool starts;
  };
  const std::vector<Case> cases = {
      {"511 characters", line511, base, true},
      {"511 used characters and trailing blanks", line511 + std::string(600, ' '), base, true},
      {"a blank at 512, two words after", line511 + " late1 late2", base, false},
      {"a blank at 512 and 513, a word after", line511 + "  late1", base, false},
      {"a word across 512", line511 + "late1", base, false},
      {"blanks from 9 to 512, a word after", "touch w1" + std::string(504, ' ') + "late1", base,
       false},
      {"511-character directory", "touch w001", dir511, true},
      {"directory with a blank at 512", "touch w001", beyond, false},
      {"directory with blanks after it", "touch w001", dir511 + std::string(40, ' '), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearOutput();
    for (const std::string& d : {base, dir511, beyond}) {
      std::filesystem::remove(d + "/w001");
      std::filesystem::remove(d + "/w1");
    }
    int32_t thread = -7;
    int32_t process = -7;
    const int32_t result = VMLAUNCHJOB(c.command, c.directory, 1, thread, process);
    // Whatever started is waited for, so that what it did can be seen.
    if (result == 0) {
      int32_t code = 0;
      std::string s = status70();
      EXPECT_EQ(VMISJOBDONE(thread, process, -1, code, s), 1);
    }
    ASSERT_FALSE(out().empty());
    EXPECT_TRUE(out()[0].starts_with(" FileName=")) << out()[0];
    const std::string ran = std::string(trimRight(c.directory)) + "/w001";
    if (c.starts) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(std::filesystem::exists(ran));
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(thread, 0);
      EXPECT_EQ(process, 0);
      for (const std::string& d : {base, dir511, beyond}) {
        EXPECT_FALSE(std::filesystem::exists(d + "/w001")) << d;
        EXPECT_FALSE(std::filesystem::exists(d + "/w1")) << d;
      }
      EXPECT_EQ(WINEXECWAIT(c.command, c.directory, 1), -1);
      for (const std::string& d : {base, dir511, beyond}) {
        EXPECT_FALSE(std::filesystem::exists(d + "/w001")) << d;
        EXPECT_FALSE(std::filesystem::exists(d + "/w1")) << d;
      }
    }
  }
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

// "Not done" is never reported before the time limit has passed, however
// short the limit: the time left is never cut to a shorter wait.
TEST_F(Jobs, NotDoneOnlyAfterTheLimit) {
  ASSERT_EQ(mkfifo(tempPath("gate").c_str(), 0600), 0);
  int32_t thread = 0;
  int32_t process = 0;
  ASSERT_EQ(VMLAUNCHJOB("cat gate", tempDir(), 1, thread, process), 0);
  for (const int32_t limit : {1, 1, 1, 2, 2, 3, 3, 5, 7}) {
    SCOPED_TRACE(limit);
    int32_t code = -1;
    std::string s = status70();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(VMISJOBDONE(thread, process, limit, code, s), 0);
    const auto elapsed = std::chrono::steady_clock::now() - before;
    EXPECT_GE(elapsed, std::chrono::milliseconds(limit));
    EXPECT_EQ(s, status70());
  }
  const int gate = open(tempPath("gate").c_str(), O_WRONLY);
  ASSERT_GE(gate, 0);
  close(gate);
  int32_t code = -1;
  std::string s = status70();
  EXPECT_EQ(VMISJOBDONE(thread, process, 60000, code, s), 1);
}

}  // namespace
}  // namespace vm::test
