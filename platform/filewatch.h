// Writes to an open file, told by the kernel as each one ends (inotify on
// Linux). A file's change time tells when a write began, never when it
// ended: one large write keeps landing its bytes after its time was given,
// and whoever reads the file meanwhile reads part of each version. The
// kernel tells the end of every write (and of every change of size) to a
// watch on the file's inode, so a reader that asks the watch before it
// trusts what it keeps of the file learns of every write that ended since it
// last asked, whatever the file's times say.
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

  // Sets a watch on the file open on `file`, before anything of it is relied
  // on: true when the kernel will tell each write to the file that ends from
  // now on. False where none can be had (no /proc, the user's limit of
  // watch instances or of watches reached, a file that is not a regular
  // one); the file's own times must then tell its changes.
  bool set(const File& file);
  // Whether a watch is set and the kernel still keeps it.
  bool active() const { return wd_ >= 0; }
  // Takes the kernel's reports that have come (one read of a descriptor when
  // none has) and tells whether a write to the file ended since the watch
  // was set or since the last call: true too when reports were lost (the
  // kernel's queue overflowed) or the kernel ended the watch (the file's file
  // system went away), which leaves the watch inactive. False when no watch
  // is active.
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
// a write (as a file system that gives no reports for the file). A report
// of the kernel's, taken as if it had come: with `mask` IN_Q_OVERFLOW the
// queue's overflow, else a report of that kind on every watch set.
enum class FileWatchesForTests { Real, Refused, Silent };
void setFileWatchesForTests(FileWatchesForTests how);
void reportToFileWatchesForTests(uint32_t mask);

}  // namespace platform
