#include "platform/mounts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/support/capture.h"
#include "tests/support/mount_namespace.h"

namespace vm::test {
namespace {

using platform::StalePages;

// The layers an overlay's options in /proc/self/mountinfo name, as the
// kernel writes them there: its own escapes (\ and three octal digits) over
// the backslashes with which `lowerdir` keeps a colon in a folder's name.
TEST(OverlayLayers, AreReadFromTheOptionsAsTheKernelWritesThem) {
  struct Case {
    const char* name;
    const char* options;
    std::string upper;
    std::vector<std::string> lower;
    std::vector<std::string> data = {};
    bool metacopy = false;
  };
  const Case cases[] = {
      {"one lower folder", "rw,lowerdir=/l", "", {"/l"}},
      {"several, with an upper folder", "rw,lowerdir=/a:/b:/c,upperdir=/u,workdir=/w,uuid=on", "/u",
       {"/a", "/b", "/c"}},
      {"a blank in a name", "rw,lowerdir=/l\\0402:/m,upperdir=/up\\040per,workdir=/w", "/up per", {"/l 2", "/m"}},
      {"a comma and an equals sign in a name", "rw,lowerdir=/a\\054b\\075c,upperdir=/u", "/u", {"/a,b=c"}},
      {"a colon in a lower name", "rw,lowerdir=/a:/l\\134:3", "", {"/a", "/l:3"}},
      {"a backslash in a lower name", "rw,lowerdir=/l\\134\\134y:/m", "", {"/l\\y", "/m"}},
      {"a backslash in the upper name, taken as it is", "rw,lowerdir=/l,upperdir=/u\\134x,workdir=/w", "/u\\x",
       {"/l"}},
      {"relative folders", "rw,lowerdir=l:../m,upperdir=u,workdir=w", "u", {"l", "../m"}},
      {"lowerdir+ and datadir+, colons as they are",
       "rw,lowerdir+=/a,lowerdir+=/l:3,datadir+=/d\\134y,upperdir=/u,workdir=/w,metacopy=on", "/u", {"/a", "/l:3"},
       {"/d\\y"}, true},
      {"data folders after a double colon", "rw,lowerdir=/a:/b::/d1::/d2,metacopy=on", "", {"/a", "/b"},
       {"/d1", "/d2"}, true},
      {"metacopy off", "rw,lowerdir=/a,metacopy=off", "", {"/a"}},
      {"a backslash at the end of a lower name", "lowerdir=/a\\134", "", {"/a\\"}},
      {"an escape cut short is taken as it is", "upperdir=/a\\04", "/a\\04", {}},
      {"no layers (not an overlay)", "rw,discard,errors=remount-ro", "", {}},
      {"empty options", "", "", {}},
      {"empty folders", "rw,lowerdir=,upperdir=", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::OverlayLayers got = platform::overlayLayers(c.options);
    EXPECT_EQ(got.upper, c.upper);
    EXPECT_EQ(got.lower, c.lower);
    EXPECT_EQ(got.data, c.data);
    EXPECT_EQ(got.metacopy, c.metacopy);
  }
}

// A mount is read from its own line: the super options after the optional
// fields and the lone "-" that ends them, the point and the root with the
// table's escapes undone. An empty source (two blanks) is a field like any
// other; an id that only begins another's, or a line cut short, finds nothing.
TEST(MountTable, GivesTheLineOfTheMount) {
  const std::string mountinfo =
      "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
      "49 27 0:40 / /tmp/o\\040m rw,relatime shared:7 master:2 - overlay overlay rw,lowerdir=/l,upperdir=/u\n"
      "50 27 0:41 /sub\\134x /mnt rw - fuse.bindfs bindfs rw,user_id=0\n"
      "51 27 0:42 / /cut rw -\n"
      "52 27 0:43 / /cut2 rw - overlay\n"
      "53 27 0:44 / /empty rw,relatime - overlay  rw,lowerdir=/e\n"
      "\n";
  struct Case {
    int64_t id;
    std::optional<platform::MountSeen> want;
  };
  using M = platform::MountSeen;
  const Case cases[] = {
      {27, M{"rw,discard", "/", "/"}},
      {49, M{"rw,lowerdir=/l,upperdir=/u", "/tmp/o m", "/"}},
      {50, M{"rw,user_id=0", "/mnt", "/sub\\x"}},
      {51, std::nullopt},
      {52, std::nullopt},
      {53, M{"rw,lowerdir=/e", "/empty", "/"}},
      {4, std::nullopt},
      {5, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::optional<platform::MountSeen> got = platform::mountFromTable(mountinfo, c.id);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->options, c.want->options);
    EXPECT_EQ(got->point, c.want->point);
    EXPECT_EQ(got->root, c.want->root);
  }
  EXPECT_EQ(platform::mountFromTable("", 27), std::nullopt);
}

constexpr int64_t kExt4 = 0xEF53, kNfs = 0x6969, kFuse = 0x65735546, kOverlay = 0x794C7630, kZfs = 0x2FC12FC1,
                  kSquashfs = 0x73717368;

// Mounts and paths as a test describes them; every path looked at is kept.
struct FakeMounts {
  struct Entry {
    int err;
    platform::PathSeen seen;
  };
  std::map<int64_t, platform::MountSeen> mounts;
  std::map<std::string, Entry> paths;
  // What a path shows at the second look and after, where it differs.
  std::map<std::string, platform::PathSeen> later;
  mutable std::vector<std::string> looked;

  platform::MountLookup lookup() const {
    return {[this](int64_t id) -> std::optional<platform::MountSeen> {
              const auto it = mounts.find(id);
              if (it == mounts.end()) return std::nullopt;
              return it->second;
            },
            [this](const std::string& path, platform::PathSeen& seen) {
              const bool again = std::count(looked.begin(), looked.end(), path) > 0;
              looked.push_back(path);
              const auto it = paths.find(path);
              if (it == paths.end()) return ENOENT;
              const auto then = later.find(path);
              seen = again && then != later.end() ? then->second : it->second.seen;
              return it->second.err;
            }};
  }
};

// What a test's file system shows at a path: a folder, or a regular file
// of an inode number with the size, times and birth time all files of the
// test have, and the variations of those the rows need.
constexpr platform::FileTime kChanged = {1700000000, 5};
constexpr platform::FileTime kBorn = {1699999999, 3};
platform::PathSeen folder(int64_t type, int64_t mountId = 9) {
  return {type, mountId, 1, 0, {}, {}, std::nullopt, false, ""};
}
platform::PathSeen file(int64_t type, uint64_t inode) {
  return {type, 9, inode, 42, kChanged, kChanged, kBorn, true, ""};
}
// On a file system that gives no birth time (FUSE, ramfs, ext4 of small
// inodes).
platform::PathSeen unborn(int64_t type, uint64_t inode) {
  platform::PathSeen seen = file(type, inode);
  seen.born.reset();
  return seen;
}
// Born at another moment.
platform::PathSeen bornElse(int64_t type, uint64_t inode) {
  platform::PathSeen seen = file(type, inode);
  seen.born = kBorn.plus(1);
  return seen;
}
// Changed `ns` nanoseconds later: a file made or written since.
platform::PathSeen changedLater(platform::PathSeen seen, int64_t ns = 1) {
  seen.changed = seen.changed.plus(ns);
  return seen;
}
// Of another size, modified and changed `ns` nanoseconds later: written since.
platform::PathSeen writtenLater(platform::PathSeen seen, int64_t ns) {
  seen.size += 10;
  seen.modified = seen.modified.plus(ns);
  seen.changed = seen.changed.plus(ns);
  return seen;
}
// A file on the overlay of mount `mountId`, by its name there.
platform::PathSeen onOverlay(uint64_t inode, int64_t mountId, std::string path) {
  platform::PathSeen seen = file(kOverlay, inode);
  seen.mountId = mountId;
  seen.path = std::move(path);
  return seen;
}

// The open file of the judgements: inode 7 on the overlay mounted at
// /merged (mount 1), with a birth time, and the same where it lies in FUSE,
// with none.
std::pair<platform::PathSeen, platform::PathSeen> openFiles() {
  const platform::PathSeen open = onOverlay(7, 1, "/merged/d/f");
  platform::PathSeen openUnborn = open;
  openUnborn.born.reset();
  return {open, openUnborn};
}

// A path that may not be looked at.
const platform::PathSeen kDenied = [] {
  platform::PathSeen seen;
  seen.type = -1;
  return seen;
}();

// A file on an overlay is judged by the layer that holds it, found from the
// top down at its place in the overlay and trusted only where it is the open
// file, and by the upper layer; a layer below the one that holds it is never
// looked at. Where that layer cannot be told, as a layer that cannot be
// looked at.
TEST(OverlayJudgement, GoesByTheLayerThatHoldsTheFile) {
  const auto [open, openUnborn] = openFiles();
  struct Case {
    const char* name;
    std::string options;                                   // of mount 1
    std::vector<std::pair<std::string, platform::PathSeen>> paths;  // what is there
    StalePages want;
    std::vector<std::string> unlooked = {};  // paths that must not be looked at
    bool openBorn = true;                    // the open file shows a birth time
  };
  const Case cases[] = {
      {"in a local lower layer", "lowerdir=/ext4:/fuse,upperdir=/up",
       {{"/up", folder(kExt4)}, {"/ext4/d/f", file(kExt4, 7)}}, StalePages::Never, {"/fuse/d/f", "/fuse"}},
      {"in a lower layer through FUSE", "lowerdir=/fuse,upperdir=/up",
       {{"/up", folder(kExt4)}, {"/fuse/d/f", file(kFuse, 7)}}, StalePages::Anytime},
      {"in a lower layer of a type not known", "lowerdir=/zfs", {{"/zfs/d/f", file(kZfs, 7)}}, StalePages::Anytime},
      {"in a read-only image", "lowerdir=/sq,upperdir=/up", {{"/up", folder(kExt4)}, {"/sq/d/f", file(kSquashfs, 7)}},
       StalePages::Never},
      {"in the upper layer, a dead FUSE layer below", "lowerdir=/fuse,upperdir=/up",
       {{"/up", folder(kExt4)}, {"/up/d/f", file(kExt4, 7)}}, StalePages::Never, {"/fuse/d/f", "/fuse"}},
      // In the upper folder the number is set aside (a copy-up does not keep
      // it, the overlay shows its origin's), the birth time not: the overlay
      // shows the copy's. A FUSE layer's source that the upper folder's path
      // has come to name shows the FUSE file's number, size and times.
      {"copied up: another number, the same size, times and birth time", "lowerdir=/fuse,upperdir=/up",
       {{"/up", folder(kExt4)}, {"/up/d/f", file(kExt4, 99)}}, StalePages::Never, {"/fuse/d/f", "/fuse"}},
      {"the upper folder's place holds the same size and times, another birth time", "lowerdir=/fuse,upperdir=/up",
       {{"/up", folder(kExt4)}, {"/up/d/f", bornElse(kExt4, 99)}}, StalePages::AfterAChange, {"/fuse/d/f"}},
      {"the upper folder's place names the FUSE lower's source, a birth time there only",
       "lowerdir=/fuse,upperdir=/up", {{"/up", folder(kExt4)}, {"/up/d/f", file(kExt4, 7)}},
       StalePages::AfterAChange, {"/fuse/d/f"}, false},
      {"the upper folder's place names the FUSE lower's source, neither gives a birth time, local",
       "lowerdir=/fuse,upperdir=/up", {{"/up", folder(kExt4)}, {"/up/d/f", unborn(kExt4, 7)}},
       StalePages::AfterAChange, {"/fuse/d/f"}, false},
      {"neither gives a birth time, in an upper folder on FUSE", "lowerdir=/ext4,upperdir=/fuseup",
       {{"/fuseup", folder(kFuse)}, {"/fuseup/d/f", unborn(kFuse, 99)}}, StalePages::Anytime, {"/ext4/d/f"}, false},
      {"neither gives a birth time, in an upper folder on a share", "lowerdir=/ext4,upperdir=/nfs",
       {{"/nfs", folder(kNfs)}, {"/nfs/d/f", unborn(kNfs, 99)}}, StalePages::Anytime, {"/ext4/d/f"}, false},
      {"in the upper layer, another number and change time", "lowerdir=/fuse,upperdir=/up",
       {{"/up", folder(kExt4)}, {"/up/d/f", changedLater(file(kExt4, 99))}}, StalePages::AfterAChange},
      {"a local layer's path holds another file, FUSE below", "lowerdir=/ext4:/fuse",
       {{"/ext4/d/f", file(kExt4, 99)}, {"/fuse/d/f", file(kFuse, 7)}}, StalePages::AfterAChange, {"/fuse/d/f"}},
      {"the FUSE layer's path holds another local file (covered)", "lowerdir=/fuse",
       {{"/fuse/d/f", file(kExt4, 99)}}, StalePages::AfterAChange},
      // An inode number names a file only within one file system: what a
      // layer's path names now may have the open file's number.
      {"the same number, another change time (a file made since)", "lowerdir=/ext4:/fuse",
       {{"/ext4/d/f", changedLater(file(kExt4, 7))}, {"/fuse/d/f", file(kFuse, 7)}}, StalePages::AfterAChange,
       {"/fuse/d/f"}},
      {"the same number and change time, a birth time only there (FUSE's source over its path)", "lowerdir=/fuse",
       {{"/fuse/d/f", file(kExt4, 7)}}, StalePages::AfterAChange, {}, false},
      {"the same number and change time, a birth time only on the open file", "lowerdir=/ext4",
       {{"/ext4/d/f", unborn(kExt4, 7)}}, StalePages::AfterAChange},
      {"the same number and change time, another birth time", "lowerdir=/ext4", {{"/ext4/d/f", bornElse(kExt4, 7)}},
       StalePages::AfterAChange},
      // Where neither gives a birth time, a FUSE file and its source's file
      // (ramfs, ext4 of small inodes) show alike: only a file that is not
      // on a local file system is taken for the open file.
      {"neither gives a birth time, in FUSE", "lowerdir=/fuse", {{"/fuse/d/f", unborn(kFuse, 7)}},
       StalePages::Anytime, {}, false},
      {"neither gives a birth time, on a share", "lowerdir=/nfs", {{"/nfs/d/f", unborn(kNfs, 7)}},
       StalePages::Anytime, {}, false},
      {"neither gives a birth time, in a local layer over FUSE (or FUSE's source over its path)",
       "lowerdir=/ext4:/fuse", {{"/ext4/d/f", unborn(kExt4, 7)}}, StalePages::AfterAChange, {"/fuse/d/f"}, false},
      {"neither gives a birth time, copied up into a local upper folder", "lowerdir=/fuse,upperdir=/up",
       {{"/up", folder(kExt4)}, {"/up/d/f", unborn(kExt4, 99)}}, StalePages::AfterAChange, {"/fuse/d/f"}, false},
      {"neither gives a birth time, in an overlay whose own holding layer is local", "lowerdir=/ovl1",
       {{"/ovl1/d/f", unborn(kOverlay, 7)}, {"/a/d/f", unborn(kExt4, 7)}}, StalePages::AfterAChange, {}, false},
      {"neither gives a birth time, in an overlay whose own holding layer is FUSE", "lowerdir=/ovl2",
       {{"/ovl2/d/f", unborn(kOverlay, 7)}, {"/b/d/f", unborn(kFuse, 7)}}, StalePages::Anytime, {}, false},
      {"in no layer (a layer's path covered or detached)", "lowerdir=/ext4:/fuse,upperdir=/up",
       {{"/up", folder(kExt4)}}, StalePages::AfterAChange},
      {"the upper layer on NFS, the file in a local lower", "lowerdir=/ext4,upperdir=/nfs",
       {{"/nfs", folder(kNfs)}, {"/ext4/d/f", file(kExt4, 7)}}, StalePages::Anytime},
      {"a relative layer above the file", "lowerdir=rel:/ext4", {{"/ext4/d/f", file(kExt4, 7)}},
       StalePages::AfterAChange, {"/ext4/d/f"}},
      {"a relative layer below the file", "lowerdir=/ext4:rel", {{"/ext4/d/f", file(kExt4, 7)}}, StalePages::Never},
      {"a layer above the file that may not be looked at", "lowerdir=/denied:/ext4",
       {{"/denied/d/f", kDenied}, {"/ext4/d/f", file(kExt4, 7)}}, StalePages::AfterAChange},
      {"no layer named", "rw,xino=off", {}, StalePages::AfterAChange},
      {"metacopy: data may lie below the layer that holds the name", "lowerdir=/fuse,upperdir=/up,metacopy=on",
       {{"/up", folder(kExt4)}, {"/up/d/f", file(kExt4, 99)}, {"/fuse", folder(kFuse)}}, StalePages::Anytime},
      {"metacopy: a data layer through FUSE", "lowerdir=/ext4::/fuse,metacopy=on",
       {{"/ext4/d/f", file(kExt4, 7)}, {"/fuse", folder(kFuse)}}, StalePages::Anytime},
      {"in an overlay whose own holding layer is local", "lowerdir=/ovl1",
       {{"/ovl1/d/f", onOverlay(7, 2, "/ovl1/d/f")}, {"/a/d/f", file(kExt4, 7)}}, StalePages::Never},
      {"in an overlay whose own holding layer is FUSE", "lowerdir=/ovl2",
       {{"/ovl2/d/f", onOverlay(7, 3, "/ovl2/d/f")}, {"/b/d/f", file(kFuse, 7)}}, StalePages::Anytime},
      {"in an overlay that holds itself (a misread loop)", "lowerdir=/loop",
       {{"/loop/d/f", onOverlay(7, 1, "/merged/d/f")}}, StalePages::AfterAChange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMounts fake;
    fake.mounts[1] = {c.options, "/merged", "/"};
    fake.mounts[2] = {"lowerdir=/a", "/ovl1", "/"};
    fake.mounts[3] = {"lowerdir=/b,upperdir=/up", "/ovl2", "/"};
    fake.paths["/up"] = {0, folder(kExt4)};
    for (auto [path, seen] : c.paths) {
      // A file found on an overlay is one of the overlay mounted there.
      if (seen.type == kOverlay && seen.path.empty()) {
        seen.mountId = path.starts_with("/ovl1") ? 2 : 3;
        seen.path = path;
      }
      fake.paths[path] = {seen.type == kDenied.type ? EACCES : 0, seen};
    }
    EXPECT_EQ(platform::judgeOverlay(c.openBorn ? open : openUnborn, fake.lookup()), c.want);
    for (const std::string& path : c.unlooked) {
      EXPECT_EQ(std::count(fake.looked.begin(), fake.looked.end(), path), 0) << path << " was looked at";
    }
  }
}

// The open file written while its layers are looked at (a copy still going
// on) moves its change time: the file a layer holds then shows a later one
// than the open file showed before. It is the open file where its times lie
// between that look and a look at the open file again, made only there; a
// file whose change time lies outside them is another. A layer that is an
// overlay is judged so within it, its file looked at again through its path.
TEST(OverlayJudgement, TakesTheOpenFileWrittenWhileItIsJudgedForItself) {
  const auto [open, openUnborn] = openFiles();
  struct Case {
    const char* name;
    std::string options;                                            // of mount 1
    std::vector<std::pair<std::string, platform::PathSeen>> paths;  // what is there at the first look
    std::optional<platform::PathSeen> now;  // the open file looked at again; nothing: it cannot be
    StalePages want;
    int againLooks;  // at the open file
    bool openBorn = true;
  };
  const platform::PathSeen ovl1At5 = changedLater(onOverlay(7, 2, "/ovl1/d/f"), 5);
  // The open file once copied up 5 ns after its first look.
  platform::PathSeen copiedUp = changedLater(open, 5);
  copiedUp.born = kBorn.plus(1);
  const Case cases[] = {
      {"changed between the looks, in a local layer", "lowerdir=/ext4",
       {{"/ext4/d/f", changedLater(file(kExt4, 7), 5)}}, changedLater(open, 10), StalePages::Never, 1},
      {"changed between the looks, through FUSE", "lowerdir=/fuse", {{"/fuse/d/f", changedLater(unborn(kFuse, 7), 5)}},
       changedLater(openUnborn, 10), StalePages::Anytime, 1, false},
      {"changed as the open file shows it again", "lowerdir=/ext4", {{"/ext4/d/f", changedLater(file(kExt4, 7), 10)}},
       changedLater(open, 10), StalePages::Never, 1},
      {"changed after the open file was looked at again (another file)", "lowerdir=/ext4",
       {{"/ext4/d/f", changedLater(file(kExt4, 7), 10)}}, changedLater(open, 5), StalePages::AfterAChange, 1},
      {"changed before the open file was first looked at (another file)", "lowerdir=/ext4",
       {{"/ext4/d/f", changedLater(file(kExt4, 7), -1)}}, changedLater(open, 10), StalePages::AfterAChange, 0},
      {"changed between, another birth time", "lowerdir=/ext4", {{"/ext4/d/f", changedLater(bornElse(kExt4, 7), 5)}},
       changedLater(open, 10), StalePages::AfterAChange, 1},
      {"changed between, neither gives a birth time, local", "lowerdir=/ext4",
       {{"/ext4/d/f", changedLater(unborn(kExt4, 7), 5)}}, changedLater(openUnborn, 10), StalePages::AfterAChange, 1,
       false},
      {"the open file cannot be looked at again", "lowerdir=/ext4", {{"/ext4/d/f", changedLater(file(kExt4, 7), 5)}},
       std::nullopt, StalePages::AfterAChange, 1},
      {"unchanged: the open file is not looked at again", "lowerdir=/ext4", {{"/ext4/d/f", file(kExt4, 7)}},
       changedLater(open, 10), StalePages::Never, 0},
      {"copied up and written between the looks, of a size neither look showed", "lowerdir=/fuse,upperdir=/up",
       {{"/up", folder(kExt4)}, {"/up/d/f", writtenLater(file(kExt4, 99), 5)}},
       writtenLater(writtenLater(open, 5), 5), StalePages::Never, 1},
      {"copied up and written after the open file was looked at again", "lowerdir=/fuse,upperdir=/up",
       {{"/up", folder(kExt4)}, {"/up/d/f", writtenLater(file(kExt4, 99), 10)}}, writtenLater(open, 5),
       StalePages::AfterAChange, 1},
      {"copied up, changed between the looks, modified after them", "lowerdir=/fuse,upperdir=/up",
       {{"/up", folder(kExt4)}, {"/up/d/f", changedLater(writtenLater(file(kExt4, 99), 20), -15)}},
       writtenLater(open, 10), StalePages::AfterAChange, 1},
      // Copied up from the FUSE lower between the looks: the copy has a birth
      // time and a change time of its own, which the open file shows from
      // then on; the first look showed the FUSE file's.
      {"copied up between the looks", "lowerdir=/fuse,upperdir=/up",
       {{"/up", folder(kExt4)}, {"/up/d/f", changedLater(bornElse(kExt4, 99), 5)}},
       copiedUp, StalePages::Never, 1, false},
      {"copied up between the looks, a birth time neither look showed", "lowerdir=/fuse,upperdir=/up",
       {{"/up", folder(kExt4)}, {"/up/d/f", changedLater(bornElse(kExt4, 99), 5)}}, changedLater(open, 5),
       StalePages::AfterAChange, 1, false},
      // The overlay's file changed between the looks at it, and its own
      // layer's file between those.
      {"in an overlay, its layer's file changed between the looks at the overlay's", "lowerdir=/ovl1",
       {{"/ovl1/d/f", ovl1At5}, {"/a/d/f", changedLater(file(kExt4, 7), 7)}}, changedLater(open, 10),
       StalePages::Never, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMounts fake;
    fake.mounts[1] = {c.options, "/merged", "/"};
    fake.mounts[2] = {"lowerdir=/a", "/ovl1", "/"};
    fake.paths["/up"] = {0, folder(kExt4)};
    fake.later["/ovl1/d/f"] = changedLater(ovl1At5, 5);
    for (const auto& [path, seen] : c.paths) fake.paths[path] = {0, seen};
    int againLooks = 0;
    const platform::SeeAgain again = [&](platform::PathSeen& seen) {
      ++againLooks;
      if (!c.now) return EIO;
      seen = *c.now;
      return 0;
    };
    const platform::PathSeen& before = c.openBorn ? open : openUnborn;
    EXPECT_EQ(platform::judgeOverlay(before, fake.lookup(), again), c.want);
    EXPECT_EQ(againLooks, c.againLooks);
    // Without a look again, a file changed since the first look is another.
    if (againLooks > 0) {
      EXPECT_EQ(platform::judgeOverlay(before, fake.lookup()), StalePages::AfterAChange);
    }
  }
}

// The file's place in the overlay is its name less the mount's point, under
// the mount's root (a bind mount of a folder of the overlay); a name that
// does not lie under the point, or an overlay whose mount cannot be read,
// cannot be placed.
TEST(OverlayJudgement, PlacesTheFileByTheMountsPointAndRoot) {
  FakeMounts fake;
  fake.paths["/ext4/sub/d/f"] = {0, file(kExt4, 7)};
  fake.paths["/fuse/d/f"] = {0, file(kFuse, 7)};
  struct Case {
    const char* name;
    platform::MountSeen mount;
    std::string path;
    StalePages want;
  };
  const Case cases[] = {
      {"a bind mount of a subfolder", {"lowerdir=/ext4:/fuse", "/bound", "/sub"}, "/bound/d/f", StalePages::Never},
      {"mounted at the root", {"lowerdir=/fuse", "/", "/"}, "/d/f", StalePages::Anytime},
      {"a point that only begins the name", {"lowerdir=/fuse", "/d", "/"}, "/dd/f", StalePages::AfterAChange},
      {"a name outside the point", {"lowerdir=/fuse", "/elsewhere", "/"}, "/d/f", StalePages::AfterAChange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.mounts[1] = c.mount;
    EXPECT_EQ(platform::judgeOverlay(onOverlay(7, 1, c.path), fake.lookup()), c.want);
  }
  EXPECT_EQ(platform::judgeOverlay(onOverlay(7, 5, "/bound/d/f"), fake.lookup()), StalePages::AfterAChange);
}

class OverlayFiles : public LibraryTest {
 protected:
  // Lookups of an overlay mounted at / whose one lower folder, /layer,
  // shows this file system whole through FUSE: a path there is looked at by
  // the system, its file system given as FUSE. `before` runs before each
  // look, with the path looked at in this file system.
  platform::MountLookup throughFuse(std::function<void(const std::string&)> before = {}) {
    platform::MountLookup layers;
    layers.mount = [](int64_t) { return std::optional<platform::MountSeen>({"lowerdir=/layer", "/", "/"}); };
    layers.look = [this, before](const std::string& path, platform::PathSeen& seen) {
      ++looks_;
      const std::string here = path.substr(std::string_view("/layer").size());
      if (before) before(here);
      const int err = platform::systemMounts().look(here, seen);
      seen.type = kFuse;
      return err;
    };
    return layers;
  }
  // How the file at `path` is judged, and the looks at layers that took.
  std::pair<StalePages, int> judgedLooking(const std::string& path) {
    const int before = looks_;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    const StalePages pages = platform::judgeOverlayFile(fd);
    ::close(fd);
    return {pages, looks_ - before};
  }
  void TearDown() override {
    platform::setMountLookupForTests(nullptr);
    LibraryTest::TearDown();
  }

  int looks_ = 0;
};

// A file is judged once while the system shows it as it was: opened again,
// its layers are not looked at again; rewritten, or by another name, it is
// judged anew.
TEST_F(OverlayFiles, AreJudgedOnceWhileTheSystemShowsThemAsTheyWere) {
  const platform::MountLookup layers = throughFuse();
  platform::setMountLookupForTests(&layers);
  const std::string path = tempPath("old.har");
  writeFile(path, "bytes");
  ASSERT_EQ(::link(path.c_str(), tempPath("linked.har").c_str()), 0);
  using Judged = std::pair<StalePages, int>;
  EXPECT_EQ(judgedLooking(path), Judged(StalePages::Anytime, 1));
  EXPECT_EQ(judgedLooking(path), Judged(StalePages::Anytime, 0));
  EXPECT_EQ(judgedLooking(path), Judged(StalePages::Anytime, 0));
  EXPECT_EQ(judgedLooking(tempPath("linked.har")), Judged(StalePages::Anytime, 1)) << "by another name";
  writeFile(path, "other bytes");
  EXPECT_EQ(judgedLooking(path), Judged(StalePages::Anytime, 1)) << "rewritten";
  EXPECT_EQ(judgedLooking(path), Judged(StalePages::Anytime, 0));
}

// Lookups set for tests forget the files judged through others: a file
// judged through one is judged again through the next.
TEST_F(OverlayFiles, AreJudgedAnewThroughOtherLookups) {
  const std::string path = tempPath("old.har");
  writeFile(path, "bytes");
  const platform::MountLookup fuse = throughFuse();
  platform::MountLookup none = fuse;
  none.look = [](const std::string&, platform::PathSeen&) { return ENOENT; };
  platform::setMountLookupForTests(&fuse);
  EXPECT_EQ(judgedLooking(path).first, StalePages::Anytime);
  platform::setMountLookupForTests(&none);
  EXPECT_EQ(judgedLooking(path).first, StalePages::AfterAChange) << "in no layer";
  platform::setMountLookupForTests(&fuse);
  EXPECT_EQ(judgedLooking(path).first, StalePages::Anytime);
}

// Another process writing the file between the look at the open file and
// the look at its layer (a copy still going on) moves its change time: the
// open file is looked at again, and the layer's file taken for it. The
// write is made at the look, until the file's change time moves.
TEST_F(OverlayFiles, AreTakenForThemselvesWhenWrittenWhileJudged) {
  const std::string path = tempPath("old.har");
  writeFile(path, "bytes");
  struct stat was {};
  ASSERT_EQ(::stat(path.c_str(), &was), 0);
  int writes = 0;
  const platform::MountLookup layers = throughFuse([&](const std::string& at) {
    if (at != path) return;
    struct stat now = was;
    // Bounded by the step of the file system's times: one write on a file
    // system of fine times, and the test does not wait on the clock.
    while (now.st_ctim.tv_sec == was.st_ctim.tv_sec && now.st_ctim.tv_nsec == was.st_ctim.tv_nsec) {
      writeFile(path, "bytes " + std::to_string(++writes));
      ASSERT_EQ(::stat(path.c_str(), &now), 0);
    }
  });
  platform::setMountLookupForTests(&layers);
  EXPECT_EQ(judgedLooking(path).first, StalePages::Anytime);
  EXPECT_GE(writes, 1);
}

// Linux release of the running kernel, as major * 1000 + minor.
int kernelRelease() {
  utsname name{};
  if (::uname(&name) != 0) return 0;
  int major = 0, minor = 0;
  if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return 0;
  return major * 1000 + minor;
}

// Files on real overlays, judged through the system's own mounts, read by
// statmount where the kernel has it and from the mount table: over folders
// of a local disk (in the lower folder, copied up, copied up while it is
// judged, through an overlay over that overlay, mounted after the table was
// first read), over a lower folder whose path another mount covered after
// the overlay was made (the file is then in no layer it names), and over
// folders named relative to where the overlay was mounted, which cannot be
// looked at from here. The
// mount table is read once, and again only for a mount made since; not at
// all where the kernel gives a mount's options by statmount.
TEST_F(OverlayFiles, AreJudgedByTheLayerThatHoldsThem) {
  const auto judged = [](const std::string& path) {
    platform::File file;
    EXPECT_EQ(file.open(path, platform::OpenMode::Read), 0) << path;
    StalePages pages = StalePages::Anytime;
    EXPECT_EQ(file.stalePages(pages), 0);
    int64_t type = 0;
    EXPECT_EQ(file.fileSystemType(type), 0);
    return std::pair{type, pages};
  };
  const std::string t = tempPath("t/");
  std::string refused;
  writeFile(tempPath("probe"), "bytes");
  if (!platform::stampedByThisKernel(judged(tempPath("probe")).first)) {
    refused = "the test's folder is on no local file system";
  }
  // A file in a local lower folder is judged as local where its file system
  // gives birth times; where it gives none (ramfs), a FUSE file's source
  // would show as it does, and the layer cannot be told.
  const auto seen = [](const std::string& path) {
    platform::PathSeen seen;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(platform::seeOpenFile(fd, seen), 0) << path;
    if (fd >= 0) ::close(fd);
    return seen;
  };
  const platform::PathSeen probe = seen(tempPath("probe"));
  const StalePages local = probe.born ? StalePages::Never : StalePages::AfterAChange;
  for (const bool tableOnly : {false, true}) {
    if (!refused.empty()) break;
    SCOPED_TRACE(tableOnly ? "from the mount table" : "as the kernel gives mounts");
    std::filesystem::remove_all(tempPath("t"));
    for (const char* folder : {"lower", "upper", "work", "merged", "work2", "merged2", "up2"}) {
      std::filesystem::create_directories(t + folder);
    }
    writeFile(t + "lower/old.har", "bytes");
    writeFile(t + "lower/up.har", "bytes");
    writeFile(t + "lower/covered.har", "bytes");
    writeFile(t + "lower/late.har", "bytes");
    platform::setMountTableOnlyForTests(tableOnly);
    const int64_t reads = platform::mountTableReadsForTests();
    // The table reads so far, in this way of reading mounts.
    const auto tableReads = [&] { return platform::mountTableReadsForTests() - reads; };
    // What a body on a thread of its own finds is told by the trace of the
    // test's thread.
    std::vector<std::string> found;
    const auto expectJudged = [&](const std::string& name, StalePages want) {
      const auto got = judged(t + name);
      if (got != std::pair{kOverlay, want}) {
        found.push_back(name + ": judged " + std::to_string(static_cast<int>(got.second)) + " of type " +
                        std::to_string(got.first) + ", not " + std::to_string(static_cast<int>(want)));
      }
    };
    std::string why = inMountNamespaceOfItsOwn([&] {
      const std::string layers = "lowerdir=" + t + "lower,upperdir=" + t + "upper,workdir=" + t + "work";
      if (::mount("overlay", (t + "merged").c_str(), "overlay", 0, layers.c_str()) != 0) {
        refused = "no overlay can be mounted here: " + platform::errorText(errno);
        return;
      }
      // Copied up while it is judged: through the overlay, at the look at
      // the upper folder's place, which follows the look at the open file.
      // The open file then shows the copy's birth and change times, which
      // its first look did not: the copy is made once a file made now is
      // born after the lower file's last change. First, since lookups set
      // for tests forget the files judged.
      if (probe.born) {
        const platform::FileTime lowerChanged = seen(t + "lower/late.har").changed;
        std::optional<platform::FileTime> born;
        do {
          std::filesystem::remove(t + "tick");
          writeFile(t + "tick", "");
          born = seen(t + "tick").born;
        } while (born && !(lowerChanged < *born));
      }
      int copies = 0;
      platform::MountLookup copying = platform::systemMounts();
      copying.look = [&, look = copying.look](const std::string& at, platform::PathSeen& seen) {
        if (at.ends_with("/upper/late.har") && copies++ == 0) {
          const int w = ::open((t + "merged/late.har").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
          EXPECT_GE(w, 0);
          if (w >= 0) ::close(w);
        }
        return look(at, seen);
      };
      platform::setMountLookupForTests(&copying);
      expectJudged("merged/late.har", local);
      platform::setMountLookupForTests(nullptr);
      EXPECT_EQ(copies, 1);
      EXPECT_TRUE(std::filesystem::exists(t + "upper/late.har")) << "not copied up";

      expectJudged("merged/old.har", local);
      const int64_t first = tableReads();
      expectJudged("merged/old.har", local);
      EXPECT_EQ(tableReads(), first) << "the mount table read again for a mount read before";
      // Copied up: opened to be written through the overlay.
      const int fd = ::open((t + "merged/up.har").c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      ::close(fd);
      expectJudged("merged/up.har", local);

      const std::string stacked = "lowerdir=" + t + "merged,upperdir=" + t + "up2,workdir=" + t + "work2";
      ASSERT_EQ(::mount("overlay", (t + "merged2").c_str(), "overlay", 0, stacked.c_str()), 0)
          << platform::errorText(errno);
      expectJudged("merged2/old.har", local);
      ASSERT_EQ(::umount((t + "merged2").c_str()), 0);

      // The lower folder's path covered by an empty file system: the
      // overlay still shows the file, which no layer's path now holds. A
      // file judged before keeps its judgement.
      ASSERT_EQ(::mount("none", (t + "lower").c_str(), "tmpfs", 0, nullptr), 0) << platform::errorText(errno);
      expectJudged("merged/covered.har", StalePages::AfterAChange);
      expectJudged("merged/old.har", local);
      ASSERT_EQ(::umount((t + "lower").c_str()), 0);
      ASSERT_EQ(::umount((t + "merged").c_str()), 0);
    });
    if (why.empty() && refused.empty()) {
      // A namespace that has ended may give its number, and its mounts
      // theirs, to the next: what was read of it is forgotten.
      platform::setMountTableOnlyForTests(tableOnly);
      why = inMountNamespaceOfItsOwn([&] {
        // Named relative to the mounter's folder (the thread's own).
        ASSERT_EQ(::chdir(t.c_str()), 0);
        ASSERT_EQ(::mount("overlay", "merged", "overlay", 0, "lowerdir=lower,upperdir=upper,workdir=work"), 0)
            << platform::errorText(errno);
        expectJudged("merged/old.har", StalePages::AfterAChange);
      });
    }
    platform::setMountTableOnlyForTests(false);
    if (!why.empty()) refused = why;
    if (!refused.empty()) break;
    EXPECT_EQ(found, std::vector<std::string>{});
    if (tableOnly) {
      // Once in each namespace, and again for the overlay mounted after.
      EXPECT_EQ(tableReads(), 3);
    } else if (kernelRelease() >= 6011) {
      EXPECT_EQ(tableReads(), 0);
    }
  }
  if (refused.empty()) return;
  const char* require = std::getenv("VOSK_TEST_REQUIRE_MOUNTS");
  if (require != nullptr && std::string(require) == "1") {
    FAIL() << refused << "\n(VOSK_TEST_REQUIRE_MOUNTS=1: a case that cannot run fails)";
  }
  GTEST_SKIP() << refused;
}

}  // namespace
}  // namespace vm::test
