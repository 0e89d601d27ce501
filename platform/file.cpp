#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>

#include "platform/mounts.h"
#include "platform/os.h"

namespace platform {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

// The test seams of file times (setFileClockForTests, setFileTimeStepForTests).
std::function<FileTime()>& clockForTests() {
  static std::function<FileTime()> clock;
  return clock;
}
std::function<FileTime()>& changesClockForTests() {
  static std::function<FileTime()> clock;
  return clock;
}
std::function<void(int64_t)>& waitForTests() {
  static std::function<void(int64_t)> wait;
  return wait;
}
int64_t fileSystemTypeForTests = 0;
int64_t timeStep = 0;
FileTime timeOrigin;
std::atomic<int64_t> positionedReads{0};
std::atomic<int64_t> cachedPagesDropped{0};
std::atomic<int64_t> cachedPagesReopened{0};

constexpr FileTime kFirstMoment{INT64_MIN, 0};
constexpr FileTime kLastMoment{INT64_MAX, static_cast<int32_t>(kNanosecondsPerSecond - 1)};

// The nanoseconds of `seconds` whole seconds, modulo `step` (0 to step - 1),
// for a step of whole seconds or of at most three seconds: no product leaves
// int64_t, however far the seconds are from the epoch.
int64_t secondsModulo(int64_t seconds, int64_t step) {
  if (step % kNanosecondsPerSecond == 0) {
    const int64_t wholeSeconds = step / kNanosecondsPerSecond;
    return (seconds % wholeSeconds + wholeSeconds) % wholeSeconds * kNanosecondsPerSecond;
  }
  return (seconds % step + step) % step * (kNanosecondsPerSecond % step) % step;
}

// A file time as File::stamp reports it: rounded down to the step set for
// tests, counted from its origin (also before it).
FileTime reportTime(const timespec& t) {
  const FileTime at{static_cast<int64_t>(t.tv_sec), static_cast<int32_t>(t.tv_nsec)};
  if (timeStep <= 0) return at;
  const int64_t past = (secondsModulo(at.seconds, timeStep) - secondsModulo(timeOrigin.seconds, timeStep) +
                        at.nanoseconds - timeOrigin.nanoseconds) %
                       timeStep;
  return at.plus(-(past < 0 ? past + timeStep : past));
}

std::string zpath(std::string_view path) { return std::string(path); }
// The operating system reads a name up to its first NUL; such a name is refused.
bool hasNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// Repeats op(bytes done so far) until n bytes are transferred, op returns 0 (the
// end of a file being read) or an error other than an interruption. Returns 0
// or the errno value; `done` tells how far it got.
template <typename Op>
int transfer(std::size_t n, std::size_t& done, Op op) {
  done = 0;
  while (done < n) {
    const ssize_t r = op(done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return 0;
}

// The most pieces one vectored call takes.
#ifdef IOV_MAX
constexpr std::size_t kMaxPieces = IOV_MAX;
#else
constexpr std::size_t kMaxPieces = 1024;
#endif

// Repeats op(iovecs, count, offset) over the pieces until all their bytes are
// transferred, op returns 0 (the end of a file being read) or an error other
// than an interruption. A call that transfers part of the pieces goes on from
// where it stopped, and at most kMaxPieces pieces go to one call. Returns 0
// or the errno value; `done` tells how far it got.
template <typename Slice, typename Op>
int transferv(int64_t offset, std::span<const Slice> pieces, std::size_t& done, Op op) {
  done = 0;
  std::vector<iovec> iov;
  iov.reserve(std::min(pieces.size(), kMaxPieces));
  std::size_t next = 0;    // the first piece not yet wholly transferred
  std::size_t within = 0;  // bytes of that piece already transferred
  while (next < pieces.size()) {
    iov.clear();
    for (std::size_t k = next; k < pieces.size() && iov.size() < kMaxPieces; ++k) {
      const std::size_t skip = k == next ? within : 0;
      if (pieces[k].size == skip) continue;
      iov.push_back(iovec{const_cast<char*>(static_cast<const char*>(pieces[k].data)) + skip,
                          pieces[k].size - skip});
    }
    if (iov.empty()) break;
    const ssize_t r = op(iov.data(), static_cast<int>(iov.size()),
                         static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
    auto left = static_cast<std::size_t>(r);
    while (next < pieces.size() && left >= pieces[next].size - within) {
      left -= pieces[next].size - within;
      within = 0;
      ++next;
    }
    within += left;
  }
  return 0;
}

}  // namespace

File::~File() { close(); }

File::File(File&& other) noexcept : fd_(other.fd_), owned_(other.owned_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    owned_ = other.owned_;
    other.fd_ = -1;
  }
  return *this;
}

File File::borrow(int fd) {
  File f;
  f.fd_ = fd;
  f.owned_ = false;
  return f;
}

int File::open(std::string_view path, OpenMode mode) {
  close();
  if (hasNul(path)) return EINVAL;
  int flags = O_CLOEXEC;
  mode_t perms = 0666;
  switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::ReadWrite: flags |= O_RDWR; break;
    case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case OpenMode::CreateTemporary: flags |= O_RDWR | O_CREAT | O_EXCL; perms = 0600; break;
    case OpenMode::CreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  // Opened without waiting: opening a named pipe for reading would otherwise
  // wait for a writer, for ever.
  const int fd = ::open(zpath(path).c_str(), flags | O_NONBLOCK, perms);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  // Files are read and written by position: one that cannot be positioned (a
  // pipe, a socket, a terminal) is refused. Regular files and block devices
  // always can be; character devices such as /dev/null only say so when asked.
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode) && ::lseek(fd, 0, SEEK_CUR) < 0) {
    ::close(fd);
    return ESPIPE;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  fd_ = fd;
  owned_ = true;
  return 0;
}

int File::read(void* buffer, std::size_t n, std::size_t& got) {
  char* p = static_cast<char*>(buffer);
  return transfer(n, got, [&](std::size_t done) { return ::read(fd_, p + done, n - done); });
}

int File::readSome(void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t r = ::read(fd_, buffer, n);
    if (r >= 0) {
      got = static_cast<std::size_t>(r);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int File::write(const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  const int err = transfer(n, done, [&](std::size_t at) { return ::write(fd_, p + at, n - at); });
  return err != 0 ? err : (done < n ? EIO : 0);
}

int File::readAt(int64_t offset, void* buffer, std::size_t n, std::size_t& got) const {
  positionedReads.fetch_add(1, std::memory_order_relaxed);
  char* p = static_cast<char*>(buffer);
  return transfer(n, got, [&](std::size_t done) {
    return ::pread(fd_, p + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
  });
}

int File::writeAt(int64_t offset, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  const int err = transfer(n, done, [&](std::size_t at) {
    return ::pwrite(fd_, p + at, n - at, static_cast<off_t>(offset) + static_cast<off_t>(at));
  });
  return err != 0 ? err : (done < n ? EIO : 0);
}

int File::readAtv(int64_t offset, std::span<const MutableSlice> pieces, std::size_t& got) const {
  positionedReads.fetch_add(1, std::memory_order_relaxed);
  return transferv(offset, pieces, got, [&](const iovec* iov, int n, off_t at) {
    return ::preadv(fd_, iov, n, at);
  });
}

int File::writeAtv(int64_t offset, std::span<const ConstSlice> pieces) {
  std::size_t total = 0;
  for (const ConstSlice& p : pieces) total += p.size;
  std::size_t done = 0;
  const int err = transferv(offset, pieces, done, [&](const iovec* iov, int n, off_t at) {
    return ::pwritev(fd_, iov, n, at);
  });
  return err != 0 ? err : (done < total ? EIO : 0);
}

int File::seek(int64_t offset) {
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

int File::tell(int64_t& offset) const {
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return errno;
  offset = at;
  return 0;
}

int File::size(int64_t& bytes) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return errno;
  bytes = st.st_size;
  return 0;
}

int File::truncate(int64_t bytes) {
  return ::ftruncate(fd_, static_cast<off_t>(bytes)) != 0 ? errno : 0;
}

int File::identity(FileId& id) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return errno;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  return 0;
}

FileTime FileTime::plus(int64_t ns) const {
  // The whole seconds of ns and the rest, added apart: the seconds of a
  // moment can be anything a file system reports.
  int64_t secs = ns / kNanosecondsPerSecond;
  int64_t nano = nanoseconds + ns % kNanosecondsPerSecond;
  if (nano >= kNanosecondsPerSecond) {
    nano -= kNanosecondsPerSecond;
    ++secs;
  } else if (nano < 0) {
    nano += kNanosecondsPerSecond;
    --secs;
  }
  if (secs > 0 && seconds > INT64_MAX - secs) return kLastMoment;
  if (secs < 0 && seconds < INT64_MIN - secs) return kFirstMoment;
  return FileTime{seconds + secs, static_cast<int32_t>(nano)};
}

int64_t nanosecondsBetween(const FileTime& from, const FileTime& to) {
  // Past this many seconds apart, the nanoseconds leave int64_t.
  constexpr int64_t kMostSeconds = INT64_MAX / kNanosecondsPerSecond - 1;
  const bool later = to >= from;
  // The seconds apart, as an unsigned difference that cannot overflow.
  const uint64_t apart = later ? static_cast<uint64_t>(to.seconds) - static_cast<uint64_t>(from.seconds)
                               : static_cast<uint64_t>(from.seconds) - static_cast<uint64_t>(to.seconds);
  if (apart > static_cast<uint64_t>(kMostSeconds)) return later ? INT64_MAX : INT64_MIN;
  const int64_t secs = later ? static_cast<int64_t>(apart) : -static_cast<int64_t>(apart);
  return secs * kNanosecondsPerSecond + (static_cast<int64_t>(to.nanoseconds) - from.nanoseconds);
}

int File::stamp(FileStamp& stamp, FileTime& takenAt, FileClock clock) const {
  takenAt = fileClock(clock);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return errno;
  stamp.id.device = st.st_dev;
  stamp.id.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = reportTime(st.st_mtim);
  stamp.changed = reportTime(st.st_ctim);
  return 0;
}

int File::fileSystemType(int64_t& type) const {
  if (fileSystemTypeForTests != 0) {
    type = fileSystemTypeForTests;
    return 0;
  }
  struct statfs fs;
  if (::fstatfs(fd_, &fs) != 0) return errno;
  // The magic numbers are 32 bits, which f_type may hold sign-extended.
  type = static_cast<int64_t>(static_cast<uint32_t>(fs.f_type));
  return 0;
}

int File::stalePages(StalePages& pages) const {
  int64_t type = 0;
  if (const int err = fileSystemType(type); err != 0) return err;
  if (stackedOnOtherFileSystems(type)) {
    pages = judgeOverlayFile(fd_);
  } else {
    pages = stampedByThisKernel(type) ? StalePages::Never : StalePages::Anytime;
  }
  return 0;
}

int File::dropCachedPages() const {
  cachedPagesDropped.fetch_add(1, std::memory_order_relaxed);
  const int advice = ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
  // The advice leaves the pages some process holds mapped. An open of the
  // file makes FUSE (and an overlay whose layer is FUSE) drop them all.
  // Through the descriptor, so that it is this file that is opened,
  // whatever now has its name. Where that open fails, nothing was dropped
  // by it: the reads are what they would have been without it.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  const int again = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (again >= 0) {
    cachedPagesReopened.fetch_add(1, std::memory_order_relaxed);
    ::close(again);
  }
  return advice;
}

FileTime fileClock(FileClock clock) {
  if (clockForTests()) {
    if (clock == FileClock::Changes && changesClockForTests()) return changesClockForTests()();
    return clockForTests()();
  }
  timespec now{};
#ifdef CLOCK_REALTIME_COARSE
  ::clock_gettime(clock == FileClock::Changes ? CLOCK_REALTIME_COARSE : CLOCK_REALTIME, &now);
#else
  ::clock_gettime(CLOCK_REALTIME, &now);
#endif
  return FileTime{static_cast<int64_t>(now.tv_sec), static_cast<int32_t>(now.tv_nsec)};
}

bool stampedByThisKernel(int64_t type) {
  // The magic numbers Linux reports for its local file systems.
  static constexpr int64_t kLocal[] = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // xfs
      0x9123683E,  // btrfs
      0x01021994,  // tmpfs
      0x858458F6,  // ramfs
      0xF2F52010,  // f2fs
      // Read-only images, whose files never change: no page of theirs goes
      // stale, and no time of theirs moves.
      0x73717368,  // squashfs
      0xE0F5E1E2,  // erofs
      0x9660,      // iso9660
      0x28CD3D45,  // cramfs
      0x453DCD28,  // cramfs, written on a machine of the other byte order
  };
  return std::find(std::begin(kLocal), std::end(kLocal), type) != std::end(kLocal);
}

bool stackedOnOtherFileSystems(int64_t type) {
  constexpr int64_t kOverlay = 0x794C7630;
  return type == kOverlay;
}

int64_t fileTimeTick() {
  static const int64_t tick = [] {
    // Where the system does not say, the tick of the slowest common kernels (100 a second).
    constexpr int64_t kUnknownTick = 10'000'000;
    constexpr int64_t kShortestTick = 1'000'000;
#ifdef CLOCK_REALTIME_COARSE
    timespec res{};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &res) == 0 && res.tv_sec == 0 && res.tv_nsec > 0) {
      return std::max<int64_t>(res.tv_nsec, kShortestTick);
    }
#endif
    return kUnknownTick;
  }();
  return tick;
}

void waitFileClock(int64_t ns) {
  if (clockForTests()) {
    if (waitForTests()) waitForTests()(ns);
    return;
  }
  sleepNanoseconds(ns);
}

void setFileClockForTests(std::function<FileTime()> clock, std::function<void(int64_t)> wait,
                          std::function<FileTime()> changes) {
  clockForTests() = std::move(clock);
  waitForTests() = std::move(wait);
  changesClockForTests() = std::move(changes);
}

void setFileSystemTypeForTests(int64_t type) { fileSystemTypeForTests = type; }

void setFileTimeStepForTests(int64_t step, FileTime origin) {
  timeStep = step;
  timeOrigin = origin;
}

int64_t positionedReadsForTests() { return positionedReads.load(std::memory_order_relaxed); }
int64_t cachedPagesDroppedForTests() { return cachedPagesDropped.load(std::memory_order_relaxed); }
int64_t cachedPagesReopenedForTests() { return cachedPagesReopened.load(std::memory_order_relaxed); }

int File::close() {
  int result = 0;
  if (fd_ >= 0 && owned_ && ::close(fd_) != 0) result = errno;
  fd_ = -1;
  return result;
}

int removeFile(std::string_view path) {
  if (hasNul(path)) return EINVAL;
  return ::unlink(zpath(path).c_str()) != 0 ? errno : 0;
}

bool pathExists(std::string_view path) {
  struct stat st;
  return !hasNul(path) && ::stat(zpath(path).c_str(), &st) == 0;
}

int probePath(std::string_view path, bool& exists) {
  exists = false;
  if (hasNul(path)) return 0;
  struct stat st;
  if (::stat(zpath(path).c_str(), &st) == 0) {
    exists = true;
    return 0;
  }
  // A missing name, or a name whose directory part is a file: it does not exist.
  return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
}

bool isDirectory(std::string_view path) {
  struct stat st;
  return !hasNul(path) && ::stat(zpath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(std::string_view path) {
  struct stat st;
  return !hasNul(path) && ::stat(zpath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int fileIdentity(std::string_view path, FileId& id) {
  if (hasNul(path)) return ENOENT;
  struct stat st;
  if (::stat(zpath(path).c_str(), &st) != 0) return errno;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  return 0;
}

std::string errorText(int err) { return std::strerror(err); }

}  // namespace platform
