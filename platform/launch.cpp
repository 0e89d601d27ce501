// Process launching on Linux: posix_spawn, which reports a program that cannot
// be started (or a directory that cannot be entered) as its own result, so a
// failed start is known at once; waiting through a process descriptor that
// poll can wait on with a time limit.
#include "platform/launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/os.h"

extern char** environ;

namespace platform {

namespace {

bool isBlankChar(char c) { return c == ' ' || c == '\t'; }

// The program name: quotes group and are dropped, nothing is escaped.
std::string programName(std::string_view line, std::size_t& pos) {
  std::string name;
  bool quoted = false;
  while (pos < line.size()) {
    const char c = line[pos];
    if (c == '"') {
      quoted = !quoted;
    } else if (isBlankChar(c) && !quoted) {
      break;
    } else {
      name += c;
    }
    ++pos;
  }
  return name;
}

// One later argument, from a character that is not a blank.
std::string argument(std::string_view line, std::size_t& pos) {
  std::string arg;
  bool quoted = false;
  while (pos < line.size()) {
    const char c = line[pos];
    if (isBlankChar(c) && !quoted) break;
    if (c == '\\') {
      std::size_t slashes = 0;
      while (pos < line.size() && line[pos] == '\\') {
        ++slashes;
        ++pos;
      }
      if (pos < line.size() && line[pos] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          arg += '"';
          ++pos;
        }
        // An even count leaves the quote to act as a delimiter below.
      } else {
        arg.append(slashes, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (quoted && pos + 1 < line.size() && line[pos + 1] == '"') {
        arg += '"';
        pos += 2;
        continue;
      }
      quoted = !quoted;
      ++pos;
      continue;
    }
    arg += c;
    ++pos;
  }
  return arg;
}

void skipBlanks(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && isBlankChar(line[pos])) ++pos;
}

bool holdsNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Process descriptors and file actions, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  bool actionsReady = false;
  bool attributesReady = false;
  ~SpawnSetup() {
    if (actionsReady) posix_spawn_file_actions_destroy(&actions);
    if (attributesReady) posix_spawnattr_destroy(&attributes);
  }
};

// Builds the child's start: directory, standard input from /dev/null, every
// descriptor from 3 on closed, default signal mask and SIGPIPE, its own
// session (it does not share our terminal's job control). 0 or an errno.
int prepare(SpawnSetup& s, const std::string& directory) {
  int err = posix_spawn_file_actions_init(&s.actions);
  if (err != 0) return err;
  s.actionsReady = true;
  if (!directory.empty()) {
    err = posix_spawn_file_actions_addchdir_np(&s.actions, directory.c_str());
    if (err != 0) return err;
  }
  err = posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  if (err != 0) return err;
  err = posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
  if (err != 0) return err;

  err = posix_spawnattr_init(&s.attributes);
  if (err != 0) return err;
  s.attributesReady = true;
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  err = posix_spawnattr_setsigmask(&s.attributes, &none);
  if (err == 0) err = posix_spawnattr_setsigdefault(&s.attributes, &defaults);
  if (err == 0) {
    err = posix_spawnattr_setflags(&s.attributes,
                                   POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                       POSIX_SPAWN_SETSID);
  }
  return err;
}

// Reaps the child when it has ended: 1 reaped, 0 still running, -1 failed.
int reapIfEnded(int32_t pid) {
  for (;;) {
    int wstatus = 0;
    const pid_t r = waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) return 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

WaitOutcome waitWithoutLimit(int32_t pid) {
  for (;;) {
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) == pid) return WaitOutcome::Ended;
    if (errno != EINTR) return WaitOutcome::Failed;
  }
}

// Whole milliseconds left until `until`, rounded up, so that a wait of that
// many milliseconds never ends before it; 0 or less once it has passed.
int64_t millisecondsLeft(std::chrono::steady_clock::time_point until) {
  return std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
      .count();
}

// Without process descriptors: look again at short pauses until the limit.
WaitOutcome waitInSteps(int32_t pid, std::chrono::steady_clock::time_point until) {
  for (;;) {
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return WaitOutcome::TimedOut;
    const auto step = std::min<std::chrono::nanoseconds>(left, std::chrono::milliseconds(5));
    timespec pause{0, static_cast<long>(step.count())};
    nanosleep(&pause, nullptr);
    const int r = reapIfEnded(pid);
    if (r == 1) return WaitOutcome::Ended;
    if (r < 0) return WaitOutcome::Failed;
  }
}

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  std::size_t pos = 0;
  skipBlanks(line, pos);
  if (pos >= line.size()) return args;
  args.push_back(programName(line, pos));
  for (;;) {
    skipBlanks(line, pos);
    if (pos >= line.size()) break;
    args.push_back(argument(line, pos));
  }
  return args;
}

int32_t launchProcess(std::string_view commandLine, std::string_view directory, int& error) {
  error = 0;
  // The system would see a NUL as the end of the text and start something else.
  if (holdsNul(commandLine) || holdsNul(directory)) {
    error = EINVAL;
    return -1;
  }
  std::vector<std::string> args = splitCommandLine(commandLine);
  if (args.empty() || args.front().empty()) {
    error = ENOENT;
    return -1;
  }
  // A relative path names the program from our own directory, not from the
  // directory the process starts in.
  std::string& program = args.front();
  const bool hasSlash = program.find('/') != std::string::npos;
  if (hasSlash && program.front() != '/') {
    std::string here;
    if (!currentDirectory(here)) {
      error = errno != 0 ? errno : ENOENT;
      return -1;
    }
    program = here + "/" + program;
  }
  SpawnSetup setup;
  error = prepare(setup, std::string(directory));
  if (error != 0) return -1;
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  error = hasSlash ? posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                 argv.data(), environ)
                   : posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                  argv.data(), environ);
  if (error != 0) return -1;
  return static_cast<int32_t>(pid);
}

WaitOutcome waitProcess(int32_t pid, int32_t milliseconds) {
  // 0 and negative numbers name process groups, not one child.
  if (pid <= 0) return WaitOutcome::Failed;
  const int now = reapIfEnded(pid);
  if (now == 1) return WaitOutcome::Ended;
  if (now < 0) return WaitOutcome::Failed;
  if (milliseconds == 0) return WaitOutcome::TimedOut;
  if (milliseconds < 0) return waitWithoutLimit(pid);

  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // A descriptor that poll sees readable once the process has ended.
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return waitInSteps(pid, until);
  WaitOutcome outcome = WaitOutcome::TimedOut;
  for (;;) {
    // The time left is rounded up: cut to whole milliseconds, a limit of 1
    // would not wait at all and every other would end up to 1 ms early.
    const int64_t left = millisecondsLeft(until);
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      outcome = WaitOutcome::Failed;
      break;
    }
    if (r == 0) continue;  // the limit passed; the loop's test ends it
    const int reaped = reapIfEnded(pid);
    if (reaped == 1) {
      outcome = WaitOutcome::Ended;
      break;
    }
    if (reaped < 0) {
      outcome = WaitOutcome::Failed;
      break;
    }
  }
  close(fd);
  return outcome;
}

}  // namespace platform
