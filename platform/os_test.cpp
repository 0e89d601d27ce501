/*
 * Tests the platform calls that face the process: environment lookup, the local clock and the tick
 * counter, sleeping, the process's paths, machine facts and shell commands. The clock, sleep and
 * environment calls each take a test hook through a setter, and an empty function restores the
 * real call. TearDown clears all three hooks, so a test that stops at a failed assertion leaves
 * none in place for later tests.
 */
#include "platform/os.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/capture.h"

namespace vm::test {
namespace {

class PlatformOs : public LibraryTest {
 protected:
  void TearDown() override {
    platform::setClockForTests({});
    platform::setSleepForTests({});
    platform::setEnvForTests({});
    LibraryTest::TearDown();
  }
};

TEST_F(PlatformOs, EnvironmentAndItsHook) {
  ::setenv("VOSK_OS_TEST_VALUE", "  two words ", 1);
  ::unsetenv("VOSK_OS_TEST_UNSET");
  EXPECT_EQ(platform::getEnv("VOSK_OS_TEST_VALUE"), "  two words ");
  EXPECT_EQ(platform::getEnv("VOSK_OS_TEST_UNSET"), std::nullopt);
  // Names no variable can have.
  EXPECT_EQ(platform::getEnv(""), std::nullopt);
  EXPECT_EQ(platform::getEnv("VOSK_OS_TEST_VALUE=x"), std::nullopt);
  // The length of 20 keeps the NUL and the 'x' in the view: 18 name characters, the NUL and 'x'.
  // The lookup must not stop at the NUL and find the variable that is set.
  EXPECT_EQ(platform::getEnv(std::string_view("VOSK_OS_TEST_VALUE\0x", 20)), std::nullopt);

  platform::setEnvForTests([](std::string_view name) -> std::optional<std::string> {
    return "fake:" + std::string(name);
  });
  // The hook answers even for an unset name, so getEnv asks the hook before the real environment.
  EXPECT_EQ(platform::getEnv("VOSK_OS_TEST_UNSET"), "fake:VOSK_OS_TEST_UNSET");
  platform::setEnvForTests({});
  EXPECT_EQ(platform::getEnv("VOSK_OS_TEST_VALUE"), "  two words ");
  ::unsetenv("VOSK_OS_TEST_VALUE");
}

TEST_F(PlatformOs, ClockAndItsHook) {
  const platform::LocalDateTime real = platform::localNow();
  EXPECT_GE(real.year, 2020);
  EXPECT_TRUE(real.month >= 1 && real.month <= 12);
  EXPECT_TRUE(real.day >= 1 && real.day <= 31);
  EXPECT_TRUE(real.hour >= 0 && real.hour <= 23);
  EXPECT_TRUE(real.minute >= 0 && real.minute <= 59);
  EXPECT_TRUE(real.second >= 0 && real.second <= 59);

  // Only the first and the last field of the faked value are checked below.
  platform::setClockForTests([] { return platform::LocalDateTime{2016, 3, 3, 14, 5, 9}; });
  const platform::LocalDateTime fake = platform::localNow();
  EXPECT_EQ(fake.year, 2016);
  EXPECT_EQ(fake.second, 9);
  platform::setClockForTests({});
  EXPECT_GE(platform::localNow().year, 2020);

  const int64_t a = platform::clockCount();
  const int64_t b = platform::clockCount();
  EXPECT_GT(a, 0);
  // Two reads in a row must never go backwards.
  EXPECT_GE(b, a);
}

TEST_F(PlatformOs, SleepingAndItsHook) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  platform::sleepMilliseconds(2);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2));

  start = Clock::now();
  // Zero and negative durations return at once; the 50 ms bound leaves room for scheduling.
  platform::sleepMilliseconds(0);
  platform::sleepMilliseconds(-5);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50));

  int asked = 0;
  platform::setSleepForTests([&asked](int ms) { asked += ms; });
  // With the hook, the 60000 ms are only recorded and not slept; the hook stays until TearDown.
  platform::sleepMilliseconds(60000);
  EXPECT_EQ(asked, 60000);
}

TEST_F(PlatformOs, PathsOfTheProcess) {
  std::string dir;
  ASSERT_TRUE(platform::currentDirectory(dir));
  EXPECT_EQ(dir, std::filesystem::current_path().string());
  std::string exe;
  ASSERT_TRUE(platform::programPath(exe));
  EXPECT_EQ(exe, std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(exe.front(), '/');
}

TEST_F(PlatformOs, MachineFacts) {
  platform::OsVersion version{1, 2, 3, 4};
  // On failure all four fields are overwritten with -1, so the caller sees no stale values.
  EXPECT_FALSE(platform::osVersion(version));
  EXPECT_EQ(version.platformId, -1);
  EXPECT_EQ(version.major, -1);
  EXPECT_EQ(version.minor, -1);
  EXPECT_EQ(version.build, -1);
  EXPECT_GE(platform::processorCount(), 1);
  EXPECT_GT(platform::physicalMemoryTotal(), 0);
  EXPECT_GT(platform::physicalMemoryAvailable(), 0);
  EXPECT_LE(platform::physicalMemoryAvailable(), platform::physicalMemoryTotal());
}

TEST_F(PlatformOs, CommandsRunThroughTheShell) {
  EXPECT_EQ(platform::runCommand("exit 0"), 0);
  EXPECT_EQ(platform::runCommand("exit 3"), 3);
  // The shell killed by signal 9 yields 128 + 9 = 137, as shells report it.
  EXPECT_EQ(platform::runCommand("kill -9 $$"), 128 + 9);
  // Physical paths (pwd -P) are compared, so a temporary directory reached through a symlink still
  // matches.
  EXPECT_EQ(platform::runCommand("test \"$(pwd -P)\" = \"$(cd '" + tempDir() + "' && pwd -P)\"",
                                 tempDir()),
            0);
  EXPECT_EQ(platform::runCommand("echo x > here", tempDir()), 0);
  EXPECT_EQ(readFile(tempPath("here")), "x\n");
  // Nothing is started in a missing directory or for a line holding a NUL.
  EXPECT_EQ(platform::runCommand("exit 0", tempPath("missing")), -1);
  // The length of 15 is "exit 0", a NUL and "rm -rf x". The line is refused with -1 instead of
  // being run cut short.
  EXPECT_EQ(platform::runCommand(std::string_view("exit 0\0rm -rf x", 15)), -1);
}

}  // namespace
}  // namespace vm::test
