// Operating-system services other than files: environment, clock, sleeping,
// current directory, program path, machine facts and running a command line.
// Tests replace the clock, the environment and sleeping through the hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct LocalDateTime {
  int year = 0, month = 0, day = 0;      // month 1..12, day 1..31
  int hour = 0, minute = 0, second = 0;  // 24-hour clock
};

// The version of the operating system in the terms the library reports it:
// a platform identifier, major and minor version and build number.
struct OsVersion {
  int32_t platformId = -1;
  int32_t major = -1;
  int32_t minor = -1;
  int32_t build = -1;
};

// The local calendar date and time of day.
LocalDateTime localNow();
// A count of the system clock (nanoseconds since the epoch, modulo 2^64), for
// seeding.
int64_t clockCount();
// Pauses the process; zero or a negative count returns at once.
void sleepMilliseconds(int milliseconds);
// The same for nanoseconds, without the test hook of sleepMilliseconds: for
// waits that have a seam of their own (waitFileClock).
void sleepNanoseconds(int64_t ns);
// The value of an environment variable, or nothing when it is unset.
std::optional<std::string> getEnv(std::string_view name);
// Current working directory; false when it cannot be read.
bool currentDirectory(std::string& path);
// Full path of the running program; false when it cannot be read.
bool programPath(std::string& path);
// The operating-system version; false when this system has none to give
// (always so on Linux, whose kernel release is not a version of this kind).
bool osVersion(OsVersion& version);
// Total and available physical memory in bytes; processor count.
int64_t physicalMemoryTotal();
int64_t physicalMemoryAvailable();
int processorCount();
// Runs a command line through /bin/sh -c as a new process and waits for it.
// With a non-empty directory the command runs there. Returns the command's
// exit status (128 + the signal number when a signal ended it), or -1 when no
// process could be started (a NUL in the command or the directory included).
int runCommand(std::string_view command, std::string_view directory = {});

// Test seams. An empty function restores the real service.
void setClockForTests(std::function<LocalDateTime()> now);
void setSleepForTests(std::function<void(int)> sleep);
void setEnvForTests(std::function<std::optional<std::string>(std::string_view)> env);

}  // namespace platform
