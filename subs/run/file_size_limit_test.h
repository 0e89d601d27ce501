// Test support: while a FileSizeLimit lives, no file of this process grows past
// the given number of bytes. Writes past it fail (EFBIG) instead of raising
// SIGXFSZ: a disk that takes no more data, without filling a real one.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <csignal>

namespace vm::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = std::min(bytes, saved_.rlim_max);
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool active() const { return active_; }

 private:
  rlimit saved_{};
  void (*handler_)(int) = nullptr;
  bool active_ = false;
};

}  // namespace vm::test
