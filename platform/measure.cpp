// Process measures on Linux: fork and exec with the streams set up in the
// child, wait4 for the child's resource usage, /proc/self/task for the threads;
// sigaction for the stop signals, whose handler ends the child with SIGKILL.
#include "platform/measure.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// The first stop signal caught, or 0; and the process id of the child
// runMeasured waits for while a stop signal may end it, or 0. Lock-free
// atomics, the only shared state a signal handler may touch besides a volatile
// sig_atomic_t, and sequentially consistent, which the start of a run relies
// on: runMeasured stores the id before it looks at the signal, the handler
// stores the signal before it looks at the id, so one of the two sees the
// other and a signal caught around the start still ends the child.
std::atomic<int> caughtSignal{0};
std::atomic<pid_t> runningChild{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Records the signal and ends the child being waited for, with
// async-signal-safe calls only; the process does the rest where it next looks.
// In a child between fork and exec (Ctrl-C reaches the whole group) no child
// is stored and nothing is ended there: its parent, signalled too, ends it.
void onStopSignal(int sig) {
  const int saved = errno;
  int none = 0;
  caughtSignal.compare_exchange_strong(none, sig);
  if (const pid_t child = runningChild.load(); child > 0) kill(child, SIGKILL);
  errno = saved;
}

}  // namespace

void catchStopSignals() {
  for (const int sig : kStopSignals) {
    struct sigaction was {};
    if (sigaction(sig, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
    struct sigaction on {};
    on.sa_handler = onStopSignal;
    sigfillset(&on.sa_mask);
    sigaction(sig, &on, nullptr);
  }
}

int stopSignal() { return caughtSignal.load(); }

void endBySignal(int sig) {
  std::fflush(nullptr);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(sig, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached for a signal whose default action ends the process
}

bool runMeasured(const std::string& program, const std::vector<std::string>& args,
                 const std::string& directory, const std::string& inputPath,
                 const std::string& outputPath, ChildMeasure& result, int& error) {
  error = 0;
  result = ChildMeasure{};
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The child's start is reported back through a pipe closed on exec: bytes
  // on it are the error number of the step that failed.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = errno;
    return false;
  }
  const double start = monotonicSeconds();
  // fork, not vfork or posix_spawn: a child that shares our memory until its
  // exec inherits our peak resident size as its own, and the figure measured
  // would be ours. A forked child starts from our current size, which is small
  // between runs.
  const pid_t pid = fork();
  if (pid < 0) {
    error = errno;
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (pid == 0) {
    int failure = 0;
    const int in = open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 ||
        (!directory.empty() && chdir(directory.c_str()) != 0)) {
      failure = errno;
    } else {
      execv(program.c_str(), argv.data());
      failure = errno;
    }
    const ssize_t ignored = write(report[1], &failure, sizeof failure);
    (void)ignored;
    _exit(127);
  }
  // Published for the stop-signal handler, and ended here when a signal came
  // before it was.
  runningChild.store(pid);
  if (stopSignal() != 0) kill(pid, SIGKILL);
  close(report[1]);
  int childError = 0;
  ssize_t got = 0;
  do {
    got = read(report[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  close(report[0]);

  // Waits for the end without reaping, withdraws the id, then reaps: until it
  // is reaped the id cannot be taken by another process, so the handler's
  // SIGKILL never reaches one. The id is withdrawn only while it is this
  // run's. A failure of waitid is left for wait4 to report.
  siginfo_t ended{};
  while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  pid_t ours = pid;
  runningChild.compare_exchange_strong(ours, 0);
  int wstatus = 0;
  rusage usage{};
  while (wait4(pid, &wstatus, 0, &usage) < 0) {
    if (errno != EINTR) {
      error = errno;
      return false;
    }
  }
  if (got == static_cast<ssize_t>(sizeof childError)) {
    error = childError;
    return false;
  }
  result.wallSeconds = monotonicSeconds() - start;
  result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  result.peakBytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;  // ru_maxrss is in kilobytes
  if (WIFEXITED(wstatus)) {
    result.exitCode = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.exitCode = 128 + WTERMSIG(wstatus);
  }
  return true;
}

double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int threadsOfThisProcess() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

int64_t peakResidentBytes() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

}  // namespace platform
