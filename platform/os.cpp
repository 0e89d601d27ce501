// Operating-system services on Linux (POSIX). The library reaches the
// environment, the clock, the current directory, the program's own path,
// pauses and the command processor only through these functions.
#include "platform/os.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

extern char** environ;

namespace platform {

namespace {

std::function<LocalDateTime()>& clockHook() {
  static std::function<LocalDateTime()> hook;
  return hook;
}

std::function<void(int)>& sleepHook() {
  static std::function<void(int)> hook;
  return hook;
}

std::function<std::optional<std::string>(std::string_view)>& envHook() {
  static std::function<std::optional<std::string>(std::string_view)> hook;
  return hook;
}

bool holdsNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

}  // namespace

LocalDateTime localNow() {
  if (clockHook()) return clockHook()();
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  LocalDateTime result;
  if (localtime_r(&now, &parts) == nullptr) return result;
  result.year = parts.tm_year + 1900;
  result.month = parts.tm_mon + 1;
  result.day = parts.tm_mday;
  result.hour = parts.tm_hour;
  result.minute = parts.tm_min;
  // A leap second (60) is shown as the last second of its minute.
  result.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
  return result;
}

int64_t clockCount() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Counted in unsigned arithmetic, which wraps: the nanoseconds since the
  // epoch leave int64_t after 2262, and a seed needs only their low bits.
  return static_cast<int64_t>(static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec));
}

void sleepMilliseconds(int milliseconds) {
  if (sleepHook()) {
    sleepHook()(milliseconds);
    return;
  }
  sleepNanoseconds(static_cast<int64_t>(milliseconds) * 1000000);
}

void sleepNanoseconds(int64_t ns) {
  if (ns <= 0) return;
  timespec want{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  timespec left{};
  // A signal cuts nanosleep short; sleep on for what remains.
  while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
}

std::optional<std::string> getEnv(std::string_view name) {
  if (envHook()) return envHook()(name);
  // No variable has an empty name, a NUL or '=' in its name.
  if (name.empty() || holdsNul(name) || name.find('=') != std::string_view::npos) return std::nullopt;
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool currentDirectory(std::string& path) {
  std::vector<char> buffer(512);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
    buffer.resize(buffer.size() * 2);
  }
  path = buffer.data();
  return true;
}

bool programPath(std::string& path) {
  std::vector<char> buffer(512);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return false;
    // readlink does not say when it cut the name: a full buffer may have.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      path.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    if (buffer.size() > (1u << 20)) return false;
    buffer.resize(buffer.size() * 2);
  }
}

bool osVersion(OsVersion& version) {
  version = OsVersion{};
  return false;
}

int64_t physicalMemoryTotal() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<int64_t>(pages) * pageSize;
}

int64_t physicalMemoryAvailable() {
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<int64_t>(pages) * pageSize;
}

int processorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  if (n < 1) return 1;
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

int runCommand(std::string_view command, std::string_view directory) {
  // The shell would see a NUL as the end of the line and run something else.
  if (holdsNul(command) || holdsNul(directory)) return -1;
  std::string line(command);
  std::string dir(directory);
  char shell[] = "/bin/sh";
  char dashC[] = "-c";
  char* argv[] = {shell, dashC, line.data(), nullptr};

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (!dir.empty() && posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  // The command gets the default of SIGPIPE, which the program ignores.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  int err = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (err == 0) err = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  if (err == 0) err = posix_spawn(&pid, shell, &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return -1;

  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

void setClockForTests(std::function<LocalDateTime()> now) { clockHook() = std::move(now); }
void setSleepForTests(std::function<void(int)> sleep) { sleepHook() = std::move(sleep); }
void setEnvForTests(std::function<std::optional<std::string>(std::string_view)> env) {
  envHook() = std::move(env);
}

}  // namespace platform
