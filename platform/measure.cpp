// Process measures on Linux: posix_spawn with file actions for the streams,
// wait4 for the child's resource usage, /proc/self/task for the threads.
#include "platform/measure.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

}  // namespace

bool runMeasured(const std::string& program, const std::vector<std::string>& args,
                 const std::string& directory, const std::string& inputPath,
                 const std::string& outputPath, ChildMeasure& result, int& error) {
  error = 0;
  result = ChildMeasure{};
  posix_spawn_file_actions_t actions;
  if ((error = posix_spawn_file_actions_init(&actions)) != 0) return false;
  int err = 0;
  if (!directory.empty()) err = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  if (err == 0) err = posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
  if (err == 0) {
    err = posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(),
                                           O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  if (err == 0) err = posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (err == 0) err = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (err != 0) {
    posix_spawn_file_actions_destroy(&actions);
    error = err;
    return false;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const double start = monotonicSeconds();
  pid_t pid = 0;
  err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    error = err;
    return false;
  }
  int wstatus = 0;
  rusage usage{};
  while (wait4(pid, &wstatus, 0, &usage) < 0) {
    if (errno != EINTR) {
      error = errno;
      return false;
    }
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
