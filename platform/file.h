// Files through the operating system: open, read, write, position, close,
// delete, existence and identity. The library's unit table sits on this.
// A name holding a NUL byte names no file: every call refuses it (EINVAL, or
// "does not exist") rather than acting on the shorter name before the NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// One piece of a gathered transfer: bytes to write, or room for bytes read.
struct ConstSlice {
  const void* data;
  std::size_t size;
};
struct MutableSlice {
  void* data;
  std::size_t size;
};

enum class OpenMode {
  Read,            // existing file, read only
  ReadWrite,       // existing file, read and write
  CreateNew,       // create; fails with EEXIST when the name is taken (O_EXCL)
  CreateTemporary, // as CreateNew, readable and writable by the owner only (mode 0600)
  CreateTruncate,  // create or empty an existing file, read and write
};

// Device and inode: two names of one file give the same identity.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// A moment: seconds since the epoch and nanoseconds into the second (0 to
// 999,999,999), ordered as moments are. Every time a file system or the
// clock can give is held as it is: a count of nanoseconds since the epoch
// would overflow 64 bits before 1677 and after 2262.
struct FileTime {
  int64_t seconds = 0;
  int32_t nanoseconds = 0;
  auto operator<=>(const FileTime&) const = default;
  // The moment `ns` nanoseconds later (earlier when negative), held at the
  // first or the last moment that can be held rather than overflowing.
  FileTime plus(int64_t ns) const;
};

// Nanoseconds from `from` to `to`, held within the range of int64_t.
int64_t nanosecondsBetween(const FileTime& from, const FileTime& to);

// What tells a file's contents changed without reading them: its size, the
// times of its last modification and of its last status change (as finely
// as the file system keeps them) and its identity. A file rewritten in place
// (another job copying over it) keeps its identity but not its times.
struct FileStamp {
  FileId id;
  int64_t size = 0;
  FileTime modified;
  FileTime changed;
  bool operator==(const FileStamp&) const = default;
};

// The clocks a stamp can be read against.
enum class FileClock {
  Wall,     // the real-time clock, read as finely as the system gives it
  Changes,  // the clock this kernel gives changes of files on its own file
            // systems (on Linux the coarse real-time clock, which moves at
            // the kernel's tick): a change made after a reading of it gets a
            // time no earlier than that reading
};

// Where the system's cached pages of a file may be older than the file as
// its file system holds it, and so when they are dropped before the file is
// read again.
enum class StalePages {
  // Never: a local file system. Every change of the file passes through
  // this kernel's cache, and this kernel's clock gives the file its times.
  Never,
  // Once a change is found: an overlay where the layer that holds the file
  // cannot be told. Its times pass through as a local file system's, but
  // the layer may be a share or FUSE changed from elsewhere, whose pages the
  // overlay caches.
  AfterAChange,
  // At any read after a change made elsewhere: a share, FUSE, a type not
  // known, or an overlay whose layer that holds the file, or whose upper
  // layer, is of such a type. Another computer (or
  // the far side of FUSE) changes the file and gives it its times, from a
  // clock this program cannot read.
  Anytime,
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // A File over an already open descriptor (standard streams); closing it
  // does not close the descriptor.
  static File borrow(int fd);

  // Each call returns 0 or an errno value. A file that cannot be positioned
  // (a pipe, a socket, a terminal) is refused with ESPIPE, without waiting on it.
  int open(std::string_view path, OpenMode mode);
  bool isOpen() const { return fd_ >= 0; }
  // Reads up to n bytes; got < n only at the end of the file.
  int read(void* buffer, std::size_t n, std::size_t& got);
  // Reads what is there, up to n bytes, with one read of the system (repeated
  // only when interrupted): from a terminal or a pipe that is the line or the
  // lines that have arrived, without waiting for more. got == 0 only at the end
  // of the input.
  int readSome(void* buffer, std::size_t n, std::size_t& got);
  // Writes all n bytes.
  int write(const void* data, std::size_t n);
  // The same at a given offset, without moving the file's own position (regular
  // files only). readAt: got < n only at the end of the file.
  int readAt(int64_t offset, void* buffer, std::size_t n, std::size_t& got) const;
  int writeAt(int64_t offset, const void* data, std::size_t n);
  // The same for pieces that lie one after the other in the file, in as few
  // calls as the system allows (any number of pieces). readAtv: got < the
  // pieces' total only at the end of the file.
  int readAtv(int64_t offset, std::span<const MutableSlice> pieces, std::size_t& got) const;
  int writeAtv(int64_t offset, std::span<const ConstSlice> pieces);
  int seek(int64_t offset);
  int tell(int64_t& offset) const;
  int size(int64_t& bytes) const;
  int truncate(int64_t bytes);
  int identity(FileId& id) const;
  // The file's stamp. `takenAt` receives the clock `clock` read just before
  // it. Where this kernel's clock stamps the file (stampedByThisKernel) and
  // `clock` is FileClock::Changes, a change of the file after the stamp was
  // taken is given a time no earlier than `takenAt`, rounded down to the step
  // of the file system's times.
  int stamp(FileStamp& stamp, FileTime& takenAt, FileClock clock) const;
  // The type of the file system that holds the file, as the system reports
  // it (a magic number on Linux).
  int fileSystemType(int64_t& type) const;
  // Where the system's cached pages of the file may go stale, by the type
  // of its file system: Never on a local one (stampedByThisKernel), Anytime
  // on any other, and on an overlay as the layer that holds the file and the
  // upper layer say (judgeOverlayFile).
  int stalePages(StalePages& pages) const;
  // Asks the system to drop the pages of the file it holds in its cache, so
  // that the next reads come from the file system. Where another computer
  // changes the file (a file server, the far side of FUSE), this kernel's
  // cache may still hold the version read before. The advice leaves the
  // pages a write of this computer has not yet sent, and those some process
  // holds mapped (a viewer, an indexer); so the file is also opened again,
  // through its descriptor (the same file, whatever now has its name), and
  // closed at once: FUSE drops every cached page of a file it opens, mapped
  // ones too, unless the mount keeps them across opens (kernel_cache). An
  // overlay passes both the advice and the open to the file of its layer.
  // The open asks only to read, and its descriptor is closed at once. Where
  // it fails (no /proc, a mode that no longer lets the user read the file,
  // no descriptor left) the reads are what they would have been without
  // it. Returns the advice's result.
  int dropCachedPages() const;
  int close();

 private:
  friend class FileWatch;  // watches the open file through its descriptor

  int fd_ = -1;
  bool owned_ = true;
};

// 0 or an errno value.
int removeFile(std::string_view path);
// Whether the name exists at all (file or directory).
bool pathExists(std::string_view path);
// Whether the name exists, telling a missing name (0, exists false) apart from a
// name that cannot be looked at (an errno value: no permission to search a
// directory, a name too long, a loop of links).
int probePath(std::string_view path, bool& exists);
bool isDirectory(std::string_view path);
// Whether the name names a regular file (not a directory, device or pipe).
bool isRegularFile(std::string_view path);
// 0 and the identity, or an errno value (ENOENT when missing).
int fileIdentity(std::string_view path, FileId& id);
// The operating system's words for an errno value.
std::string errorText(int err);

// The clock file times are told against.
FileTime fileClock(FileClock clock = FileClock::Wall);
// The step in which FileClock::Changes moves, in nanoseconds (on Linux the
// kernel's tick): at least 1 ms, and 10 ms where the system does not say.
int64_t fileTimeTick();
// Whether files on a file system of this type (fileSystemType) are given
// their times by this kernel's clock, FileClock::Changes: the local file
// systems (ext2/3/4, xfs, btrfs, tmpfs, ramfs, f2fs), and the read-only
// images (squashfs, erofs, iso9660, cramfs), whose files never change.
// Elsewhere (NFS, SMB, FUSE, 9p, any type not known) the times come from a
// clock this program cannot read: a file server's, a FUSE daemon's. An
// overlay is none of these: it is as local as the layer that holds the file
// (File::stalePages).
bool stampedByThisKernel(int64_t type);
// Whether a file on a file system of this type is one of other file
// systems beneath it (overlay): its times, what the system caches of it,
// and when that is changed, are its layer's, which may be a share or FUSE.
bool stackedOnOtherFileSystems(int64_t type);
// Pauses for `ns` nanoseconds of the file clock; zero or less returns at once.
void waitFileClock(int64_t ns);

// Test seams. The clocks File::stamp reads and fileClock gives (`clock`,
// also for FileClock::Changes unless `changes` is given), with what
// waitFileClock does meanwhile (nothing when `wait` is empty; an empty
// `clock` restores the real clocks). The type File::fileSystemType reports
// (0: the system's). The times File::stamp reports rounded
// down to a multiple of `step` nanoseconds counted from `origin`, as a file
// system that keeps coarse times reports them (a step of 0: as the file
// system keeps them; else whole seconds, or at most three seconds). The
// number of reads File::readAt and File::readAtv made so far, of calls of
// File::dropCachedPages, and of the opens those calls made of their file.
void setFileClockForTests(std::function<FileTime()> clock, std::function<void(int64_t)> wait = {},
                          std::function<FileTime()> changes = {});
void setFileSystemTypeForTests(int64_t type);
void setFileTimeStepForTests(int64_t step, FileTime origin = {});
int64_t positionedReadsForTests();
int64_t cachedPagesDroppedForTests();
int64_t cachedPagesReopenedForTests();

}  // namespace platform
