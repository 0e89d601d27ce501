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

// The local calendar date and time of day.
LocalDateTime localNow();
// A count of the system clock (nanoseconds since the epoch), for seeding.
int64_t clockCount();
// Pauses the process.
void sleepMilliseconds(int milliseconds);
// The value of an environment variable, or nothing when it is unset.
std::optional<std::string> getEnv(std::string_view name);
// Current working directory; false when it cannot be read.
bool currentDirectory(std::string& path);
// Full path of the running program; false when it cannot be read.
bool programPath(std::string& path);
// Total and available physical memory in bytes; processor count.
int64_t physicalMemoryTotal();
int64_t physicalMemoryAvailable();
int processorCount();
// Runs a command line through /bin/sh -c and waits; returns its exit status or -1.
int runCommand(std::string_view command);

// Test seams. An empty function restores the real service.
void setClockForTests(std::function<LocalDateTime()> now);
void setSleepForTests(std::function<void(int)> sleep);
void setEnvForTests(std::function<std::optional<std::string>(std::string_view)> env);

}  // namespace platform
