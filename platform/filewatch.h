// Writes to an open file, told by the kernel as each one ends (inotify on
// Linux). A file's change time tells when a write began, never when it
// ended: one large write keeps landing its bytes after its time was given,
// and whoever reads the file meanwhile reads part of each version. The
// kernel tells the end of every write made by a call of the write family
// (and of every change of size) through the watched inode to its watch,
// whatever the file system, so a reader that asks the watch before it
// trusts what it keeps of the file learns of every such write that ended
// since it last asked, whatever the file's times say. Some writes are told
// to no watch: those of the kernel's asynchronous I/O and those through a
// shared memory mapping; those made on this computer straight into an
// overlay's upper or lower folder, which pass by the merged file's inode;
// and on a share or through FUSE those made by a server, another computer
// or on the far side of the mount. Their only trace is the file's times.
//
// One watch instance serves the process; its descriptor is closed on exec.
// A watch follows the file that was opened (set through /proc/self/fd), not
// a name: a file moved over that name is not the watched one.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace platform {

class FileWatch {
 public:
  FileWatch() = default;
  ~FileWatch() { remove(); }
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Sets a watch on the file open on `file`: true when the kernel will tell
  // each write to the file that ends from now on. False where none can be
  // had (no /proc, the user's limit of watch instances or of watches
  // reached, a file that is not a regular one); the file's own times must
  // then tell its changes. Reports that came before it, for an earlier
  // watch of the same file, are taken first and do not count.
  bool set(const File& file);
  // Whether a watch is set and the kernel still keeps it.
  bool active() const { return wd_ >= 0; }
  // Takes the kernel's reports that have come (one read of a descriptor when
  // none has) and tells whether a write to the file ended since the watch
  // was set or since the last call: true too when reports were lost (the
  // kernel's queue overflowed) or the kernel ended the watch, which leaves
  // the watch inactive. The kernel does not end the watch of a file held
  // open, nor let its number be given again meanwhile; that is handled all
  // the same, as a defence. False when no watch is active.
  bool writtenSinceAsked();
  // Stops asking the watch (at the close of the file).
  void remove();

 private:
  int wd_ = -1;
  uint64_t writesSeen_ = 0;
  uint64_t overflowsSeen_ = 0;
};

// Test seams. How FileWatch::set behaves: as the system allows, refused (as
// where the user's limit of watch instances is 0), or set but never told of
// a write by the kernel (as for a write the kernel gives no report of). A
// report taken as if the kernel had sent it: a write to every watched file
// (silent ones too), the queue's overflow, or the end of every watch.
enum class FileWatchesForTests { Real, Refused, Silent };
enum class FileWatchReport { Written, Lost, Ended };
void setFileWatchesForTests(FileWatchesForTests how);
void reportToFileWatchesForTests(FileWatchReport report);

}  // namespace platform
