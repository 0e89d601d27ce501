// Mounts and the file systems beneath an overlay. An overlay holds no file
// of its own: each file it shows is a file of one of its layers, folders of
// other file systems (a local disk, a share, FUSE, another overlay), and what
// the system caches of the file, and when that goes stale, is that file
// system's. So a file on an overlay is judged by the layer that holds it,
// and by the upper layer, where its data goes when it is copied up.
//
// The overlay names its layers by the paths they were given when it was
// mounted; it keeps the folders those paths named then, whatever the paths
// name now (another mount over them, a mount detached, a symbolic link
// pointed elsewhere). So a layer's path is trusted only where the file found
// through it is the open file; and the layers below the one that holds the
// file are never looked at, since one of them may be a share whose server
// has gone, where a look waits for ever.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace platform {

// The folders an overlay's options name as its layers, with the escapes of
// the mount table undone (\ and three octal digits: \040 a blank, \054 a
// comma, \134 a backslash).
struct OverlayLayers {
  // `upperdir`, or empty where the overlay has none.
  std::string upper;
  // The lower folders, top-most first: those of `lowerdir` before its "::"
  // (split at each ':' that no backslash escapes; a backslash takes the
  // character after it as it is), then each `lowerdir+`.
  std::vector<std::string> lower;
  // The folders that only hold data: those of `lowerdir` after "::", and
  // each `datadir+`. No name is looked up in them.
  std::vector<std::string> data;
  // metacopy=on: a file's data may lie in a layer below the one that holds
  // its name.
  bool metacopy = false;
};
// `options` is the super options field of the overlay's line, as it stands.
OverlayLayers overlayLayers(std::string_view options);

// What judging an overlay needs of its mount.
struct MountSeen {
  std::string options;  // its super options, escaped as the mount table writes them
  std::string point;    // where it is mounted, from this thread's root
  std::string root;     // the folder of its file system that it shows there
};

// The mount whose id is `mountId` in the text of /proc/self/mountinfo, or
// nothing when no line has that id (or the line is cut short). Empty fields
// count: a mount made with an empty source has two blanks there.
std::optional<MountSeen> mountFromTable(std::string_view mountinfo, int64_t mountId);

// A file or folder as the system shows it now.
struct PathSeen {
  int64_t type = 0;     // of its file system, as File::fileSystemType gives it
  int64_t mountId = 0;  // of the mount it lies in
  uint64_t inode = 0;
  int64_t size = 0;
  FileTime modified;
  FileTime changed;
  std::optional<FileTime> born;  // where its file system gives a birth time
  bool regular = false;          // a regular file
  std::string path;              // its name now, from this thread's root
};

// What judging an overlay asks of the system.
struct MountLookup {
  // The mount of that id (as PathSeen::mountId gives it), or nothing when
  // it cannot be read.
  std::function<std::optional<MountSeen>(int64_t mountId)> mount;
  // What `path` names, its last part not followed when it is a symbolic
  // link: 0, ENOENT or ENOTDIR when nothing has that name, or another errno
  // value when it cannot be looked at.
  std::function<int(const std::string& path, PathSeen& seen)> look;
};

// What the system shows of a file now, looked at again: 0, or an errno
// value.
using SeeAgain = std::function<int(PathSeen& seen)>;

// Judges `file`, which lies on an overlay (type, mount, inode and name as
// the system shows it), by the layers the overlay's mount names:
//   - the layer that holds it, found from the top down (the upper layer,
//     then the lower ones in order) at its place in the overlay (its name
//     less the mount's point, under the mount's root); a layer that is an
//     overlay is judged the same way within it;
//   - the upper layer, where its data goes when it is copied up;
//   - with metacopy=on, every layer below the one that holds it, by the
//     file systems of their folders (its data may lie in any of them).
// Never where those are local (stampedByThisKernel), Anytime where one is
// not. AfterAChange where the layer that holds it cannot be told: no mount
// read, no layer named, a relative folder or one that cannot be looked at
// above the file, the file in no layer, or the file found not the open one:
// a layer covered, detached or renamed, inode numbers the overlay remaps
// (xino), a loop of mounts.
//
// What a layer holds is the open file where the inode number, the change
// time to the nanosecond and the birth time agree, since an inode number
// names a file only within one file system: FUSE that passes its source's
// numbers on shows the same number as the source folder its layer's path
// may come to name. The birth times agree where both give the same one; a
// FUSE file system gives none, so where its source's file system gives none
// either (ramfs, ext4 of small inodes) the two show alike, and a file found
// where neither gives one is the open file only where it is not on a local
// file system (then it is judged as the share or FUSE it is on). In the
// upper layer the number is set aside, since a copy-up does not keep it
// (the overlay goes on showing its origin's): a regular file of the same
// size and times to the nanosecond counts where the birth times agree by
// the same rule, the copy's own being shown from the copy-up on (at the
// second look, where the copy was made while the file was judged). The
// kernel takes any file system that gives what an upper folder needs, FUSE
// among them; a FUSE layer's source that the upper folder's path has come
// to name shows the FUSE file's size and times, and only the birth time
// (or, where neither gives one, its being local) tells it from a copy.
//
// `file` is what the system showed before the layers were looked at. Where
// the file found has a later change time, the open file may have been
// written meanwhile (a copy still going on): it is looked at again through
// `again` (where given), and the file found is the open file where its
// times lie between the two looks.
StalePages judgeOverlay(const PathSeen& file, const MountLookup& look, const SeeAgain& again = {});

// The system's lookups. A mount is read by statmount where the kernel has
// it (Linux 6.11 and later), else from /proc/thread-self/mountinfo, read
// once for each mount namespace; each mount is read once a run. A path is
// looked at through an O_PATH descriptor (statx, fstatfs and its name in
// /proc).
MountLookup systemMounts();

// What the system shows of the file open on `fd`: 0, or an errno value.
int seeOpenFile(int fd, PathSeen& seen);

// Judges the file open on `fd`, which lies on an overlay (judgeOverlay), by
// the system's lookups or those set for tests, the open file looked at
// again through `fd` where it may have been written while it was judged;
// AfterAChange where the file itself cannot be looked at. A file is judged
// once a run while the system shows it as it was (its mount, name, inode
// number, size and times): the layer that holds it stays the one it was,
// and a copy-up that the times do not show leaves the judgement of the
// layer below, which already includes the upper layer's.
StalePages judgeOverlayFile(int fd);

// Test seams: the lookups judgeOverlayFile makes (null: the system's); the
// system's lookups read mounts from the mount table only, as where the
// kernel has no statmount (and forget the mounts read and the files judged
// so far); and the number of times they have read the mount table. Setting
// either forgets the files judged.
void setMountLookupForTests(const MountLookup* look);
void setMountTableOnlyForTests(bool tableOnly);
int64_t mountTableReadsForTests();

}  // namespace platform
