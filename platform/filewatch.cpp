#include "platform/filewatch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

namespace {

// A watched inode, as the reports have told it so far.
struct Watched {
  uint64_t writes = 0;  // writes (and changes of size) that ended
  bool ended = false;   // the kernel ended the watch
  int users = 0;        // FileWatch objects sharing it (one file opened twice)
};

// The process's one watch instance and what its reports told. Every
// FileWatch on one inode shares the kernel's watch of it (the kernel gives
// one number per inode and instance).
struct Watches {
  std::mutex lock;
  int fd = -1;
  std::unordered_map<int, Watched> byNumber;
  // Reports lost to a full queue: a write to any watched file may be among them.
  uint64_t overflows = 0;
  FileWatchesForTests mode = FileWatchesForTests::Real;
  // The number the next silent watch of the test seam gets: counting down
  // from the largest, which the kernel, counting up from 1, never gives.
  int nextSilent = INT_MAX;

  // Takes the reports in `bytes`, each a struct inotify_event and its name.
  void take(const char* bytes, std::size_t n) {
    std::size_t at = 0;
    while (at <= n && n - at >= sizeof(inotify_event)) {
      inotify_event event;
      std::memcpy(&event, bytes + at, sizeof event);
      at += sizeof event + event.len;
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        ++overflows;
        continue;
      }
      const auto it = byNumber.find(event.wd);
      if (it == byNumber.end()) continue;  // a watch no longer asked
      if ((event.mask & IN_MODIFY) != 0) ++it->second.writes;
      if ((event.mask & IN_IGNORED) != 0) it->second.ended = true;
    }
  }

  // Takes every report that has come: one read when none has.
  void drain() {
    if (fd < 0) return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        take(buffer, static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      // Nothing more has come. Any other failure may have lost reports,
      // which is told as an overflow is.
      if (got == 0 || errno != EAGAIN) ++overflows;
      return;
    }
  }

  // One FileWatch fewer on the watch `wd`; after the last one, its reports
  // are no longer kept. The kernel's watch is left in place: removing it
  // queues work of the kernel's that the end of the process then waits for
  // (a grace period, milliseconds at times, at every short run). Left in
  // place it holds the file's inode and one of the user's watches until the
  // run ends, and reports of writes to the closed file still come, to be
  // read and dropped at the next drain. The kernel ends it itself when the
  // file is deleted, and a file opened again gets it back.
  void release(int wd) {
    const auto it = byNumber.find(wd);
    if (it == byNumber.end() || --it->second.users > 0) return;
    byNumber.erase(it);
  }
};

// Never destroyed: a thread that ends the run may still ask it.
Watches& watches() {
  static Watches* const all = new Watches;
  return *all;
}

}  // namespace

bool FileWatch::set(const File& file) {
  remove();
  Watches& all = watches();
  std::lock_guard<std::mutex> hold(all.lock);
  if (all.mode == FileWatchesForTests::Refused) return false;
  int wd = 0;
  if (all.mode == FileWatchesForTests::Silent) {
    wd = all.nextSilent--;
  } else {
    // Only a regular file's writes are its contents': a device's inode is
    // told of every write to the device (to /dev/null, by anyone).
    struct stat st;
    if (::fstat(file.fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (all.fd < 0) {
      all.fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      if (all.fd < 0) return false;
    }
    // Reports still queued for a watch of this file that nobody asks any
    // longer (the file was opened before, and written since) are taken
    // first: they tell of writes before this watch.
    all.drain();
    // Through the descriptor, so that the watch is on the file that was
    // opened whatever has become of its name since.
    const std::string path = "/proc/self/fd/" + std::to_string(file.fd_);
    wd = ::inotify_add_watch(all.fd, path.c_str(), IN_MODIFY);
    if (wd < 0) return false;
  }
  Watched& watched = all.byNumber[wd];
  // A number the kernel gave again while the watch it named is ended: the
  // two cannot be told apart.
  if (watched.ended) return false;
  ++watched.users;
  wd_ = wd;
  writesSeen_ = watched.writes;
  overflowsSeen_ = all.overflows;
  return true;
}

bool FileWatch::writtenSinceAsked() {
  if (wd_ < 0) return false;
  Watches& all = watches();
  std::lock_guard<std::mutex> hold(all.lock);
  all.drain();
  const bool overflowed = all.overflows != overflowsSeen_;
  overflowsSeen_ = all.overflows;
  // Kept while this watch uses it.
  const Watched& watched = all.byNumber.at(wd_);
  const bool ended = watched.ended;
  const bool written = overflowed || ended || watched.writes != writesSeen_;
  writesSeen_ = watched.writes;
  if (ended) {
    all.release(wd_);
    wd_ = -1;
  }
  return written;
}

void FileWatch::remove() {
  if (wd_ < 0) return;
  Watches& all = watches();
  std::lock_guard<std::mutex> hold(all.lock);
  all.release(wd_);
  wd_ = -1;
}

void setFileWatchesForTests(FileWatchesForTests how) {
  Watches& all = watches();
  std::lock_guard<std::mutex> hold(all.lock);
  all.mode = how;
}

void reportToFileWatchesForTests(FileWatchReport report) {
  Watches& all = watches();
  std::lock_guard<std::mutex> hold(all.lock);
  // The reports as the kernel writes them, one after the other: the
  // overflow once, or one of the kind for every watch kept.
  std::vector<std::pair<int, uint32_t>> reports;
  if (report == FileWatchReport::Lost) {
    reports.emplace_back(-1, IN_Q_OVERFLOW);
  } else {
    const uint32_t mask = report == FileWatchReport::Written ? IN_MODIFY : IN_IGNORED;
    for (const auto& [wd, watched] : all.byNumber) reports.emplace_back(wd, mask);
  }
  std::vector<char> bytes(reports.size() * sizeof(inotify_event));
  for (std::size_t k = 0; k < reports.size(); ++k) {
    inotify_event event{};
    event.wd = reports[k].first;
    event.mask = reports[k].second;
    std::memcpy(bytes.data() + k * sizeof event, &event, sizeof event);
  }
  all.take(bytes.data(), bytes.size());
}

}  // namespace platform
