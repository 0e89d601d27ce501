// Mounts and the file systems beneath an overlay. An overlay holds no file
// of its own: each file it shows is a file of one of its layers, folders of
// other file systems (a local disk, a share, FUSE, another overlay), and what
// the system caches of the file, and when that goes stale, is that file
// system's. So a file on an overlay is judged by the file systems of the
// overlay's layers, read from the overlay's line in /proc/self/mountinfo.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace platform {

// The folders an overlay's options name as its layers: those of `lowerdir`
// (split at each ':' that no backslash escapes; a backslash takes the
// character after it as it is), of each `lowerdir+` and `datadir+`, and of
// `upperdir`, in that order, with the escapes of /proc/self/mountinfo undone
// (\ and three octal digits: \040 a blank, \054 a comma, \134 a backslash).
// `options` is the super options field of the overlay's line, as it stands.
std::vector<std::string> overlayLayers(std::string_view options);

// The super options field of the mount whose id is `mountId` in the text of
// /proc/self/mountinfo, or nothing when no line has that id.
std::optional<std::string> mountOptions(std::string_view mountinfo, int64_t mountId);

// What judging an overlay asks of the system.
struct MountLookup {
  // The super options of the mount of that id, or nothing when it cannot
  // be read.
  std::function<std::optional<std::string>(int64_t mountId)> options;
  // The type of the file system that holds the folder (as File::fileSystemType
  // gives it) and the id of the mount it lies in: 0, or an errno value when the
  // folder cannot be looked at.
  std::function<int(const std::string& folder, int64_t& type, int64_t& mountId)> folder;
};

// Judges a file on the overlay mounted as `mountId` by the file systems of
// the overlay's layers: Anytime when one of them is of a type that is not
// local (stampedByThisKernel), Never when every one is local, AfterAChange
// when the layers cannot be looked at (no options, no layer named, a
// relative folder, a folder that does not exist in this mount namespace). A
// layer that is itself an overlay is judged by its own layers in turn.
StalePages judgeOverlay(int64_t mountId, const MountLookup& look);

// The system's lookups: /proc/thread-self/mountinfo (read at each lookup)
// and statfs and statx of the folder. A relative folder cannot be looked
// at: it is taken from wherever the overlay's mounter stood.
MountLookup systemMounts();

// Judges the file open on `fd`, which lies on an overlay (judgeOverlay), by
// the system's lookups or those set for tests. The overlay's mount is the
// one the descriptor's file lies in; where that cannot be told, AfterAChange.
StalePages judgeOverlayFile(int fd);

// Test seam: the lookups judgeOverlayFile makes (null: the system's).
void setMountLookupForTests(const MountLookup* look);

}  // namespace platform
