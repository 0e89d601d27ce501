#include "platform/measure.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace platform {
namespace {

class MeasureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("VOSK_TEST_TMP");
    dir_ = (base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
           ("measure_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "input.txt") << "hello\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(MeasureTest, ChildRunsInItsFolderWithItsStreamsOnFiles) {
  ChildMeasure m;
  int error = -1;
  ASSERT_TRUE(runMeasured("/bin/sh", {"-c", "read word; echo \"$word $(basename \"$PWD\")\"; echo oops >&2; exit 3"},
                          dir_.string(), path("input.txt"), path("output.txt"), m, error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(m.exitCode, 3);
  EXPECT_EQ(read("output.txt"), "hello " + dir_.filename().string() + "\noops\n");
  EXPECT_GE(m.wallSeconds, 0.0);
  EXPECT_GT(m.peakBytes, 0);
}

TEST_F(MeasureTest, AChildThatCannotStartIsReported) {
  struct Case {
    std::string program, input, directory;
  };
  const Case cases[] = {
      {"/no/such/program", path("input.txt"), dir_.string()},
      {"/bin/sh", path("no-such-input.txt"), dir_.string()},
      {"/bin/sh", path("input.txt"), path("no-such-folder")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.input + " " + c.directory);
    ChildMeasure m;
    int error = 0;
    EXPECT_FALSE(runMeasured(c.program, {"-c", "exit 0"}, c.directory, c.input, path("output.txt"), m, error));
    EXPECT_EQ(error, ENOENT);
  }
}

// The child's peak is its own: a child that shared our memory until its exec
// would be charged with our peak.
TEST_F(MeasureTest, ChildPeakIsNotOurs) {
  constexpr std::size_t kBytes = std::size_t{256} << 20;
  void* big = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(big, MAP_FAILED);
  std::memset(big, 1, kBytes);
  munmap(big, kBytes);
  ChildMeasure m;
  int error = 0;
  ASSERT_TRUE(runMeasured("/bin/sh", {"-c", "exit 0"}, dir_.string(), path("input.txt"), path("output.txt"), m, error));
  EXPECT_EQ(m.exitCode, 0);
  EXPECT_LT(m.peakBytes, peakResidentBytes() - static_cast<int64_t>(kBytes / 2));
}

// A stop signal ends the child being waited for at once, whether it is caught
// during the run (sent by the child itself, so no clock decides when) or
// before the child was started; runMeasured then returns the child ended by
// SIGKILL, stopSignal() names the first caught, and endBySignal ends the
// process by it. SIGHUP, ignored at the start, stays ignored and is not the
// one named. The child would sleep 30 s if it were not ended. Each case runs
// in a process of its own, since the signal caught and the handlers stay.
TEST_F(MeasureTest, AStopSignalEndsTheChildAndTheProcessEndsByIt) {
  struct Case {
    const char* name;
    bool caughtBeforeTheStart;
    const char* script;
  };
  const Case cases[] = {
      {"during the run", false, "kill -HUP $PPID; kill -TERM $PPID; exec sleep 30"},
      {"before the start", true, "exec sleep 30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          signal(SIGTERM, SIG_DFL);
          signal(SIGHUP, SIG_IGN);
          catchStopSignals();
          if (c.caughtBeforeTheStart) raise(SIGTERM);
          ChildMeasure m;
          int error = 0;
          const bool ran = runMeasured("/bin/sh", {"-c", c.script}, dir_.string(),
                                       path("input.txt"), path("output.txt"), m, error);
          std::fprintf(stderr, "ran %d, exit code %d, stop signal %d\n", ran, m.exitCode,
                       stopSignal());
          if (ran && m.exitCode == 128 + SIGKILL && stopSignal() == SIGTERM)
            endBySignal(stopSignal());
          _exit(1);
        },
        ::testing::KilledBySignal(SIGTERM), "ran 1, exit code 137, stop signal 15");
  }
}

// A joined thread can stay listed for a moment after its join returns (the
// system removes it after it has woken the joiner), and so can a thread of an
// earlier test: the count is read again until it reaches the one expected or
// a generous deadline passes.
int threadsSettledAt(int expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int n = threadsOfThisProcess();
  while (n != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    n = threadsOfThisProcess();
  }
  return n;
}

TEST(ThreadsTest, CountsTheThreadsOfThisProcess) {
  const int before = threadsOfThisProcess();
  ASSERT_GT(before, 0);
  int during = 0;
  std::thread other([&] { during = threadsOfThisProcess(); });
  other.join();
  // Threads of earlier tests still leaving can only make `before` larger.
  EXPECT_GE(during, 2);
  EXPECT_LE(during, before + 1);
  EXPECT_EQ(threadsSettledAt(during - 1), during - 1);
}

}  // namespace
}  // namespace platform
