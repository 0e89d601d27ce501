#include "platform/mounts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
  mutable std::vector<std::string> looked;

  platform::MountLookup lookup() const {
    return {[this](int64_t id) -> std::optional<platform::MountSeen> {
              const auto it = mounts.find(id);
              if (it == mounts.end()) return std::nullopt;
              return it->second;
            },
            [this](const std::string& path, platform::PathSeen& seen) {
              looked.push_back(path);
              const auto it = paths.find(path);
              if (it == paths.end()) return ENOENT;
              seen = it->second.seen;
              return it->second.err;
            }};
  }
};

// What a test's file system shows at a path: a folder, or a regular file
// of an inode number with the size and times all files of the test have
// (the change time and birth time unless given).
constexpr platform::FileTime kBorn = {1699999999, 3};
platform::PathSeen folder(int64_t type, int64_t mountId = 9) {
  return {type, mountId, 1, 0, {}, {}, std::nullopt, false, ""};
}
platform::PathSeen file(int64_t type, uint64_t inode, int64_t mountId = 9, std::string path = "",
                        platform::FileTime changed = {1700000000, 5}, std::optional<platform::FileTime> born = kBorn) {
  return {type, mountId, inode, 42, {1700000000, 5}, changed, born, true, std::move(path)};
}
// The same, on a file system that gives no birth time (FUSE, mostly).
platform::PathSeen unborn(int64_t type, uint64_t inode) {
  return file(type, inode, 9, "", {1700000000, 5}, std::nullopt);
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
  // The open file: inode 7 on the overlay mounted at /merged (mount 1),
  // with a birth time or, where the file lies in FUSE, none.
  const platform::PathSeen open = file(kOverlay, 7, 1, "/merged/d/f");
  platform::PathSeen openUnborn = open;
  openUnborn.born.reset();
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
      {"copied up: another number and birth time, the same size and times", "lowerdir=/fuse,upperdir=/up",
       {{"/up", folder(kExt4)}, {"/up/d/f", file(kExt4, 99, 9, "", {1700000000, 5}, kBorn.plus(1))}},
       StalePages::Never, {"/fuse/d/f"}},
      {"in the upper layer, another number and change time", "lowerdir=/fuse,upperdir=/up",
       {{"/up", folder(kExt4)}, {"/up/d/f", file(kExt4, 99, 9, "", {1700000000, 6})}}, StalePages::AfterAChange},
      {"a local layer's path holds another file, FUSE below", "lowerdir=/ext4:/fuse",
       {{"/ext4/d/f", file(kExt4, 99)}, {"/fuse/d/f", file(kFuse, 7)}}, StalePages::AfterAChange, {"/fuse/d/f"}},
      {"the FUSE layer's path holds another local file (covered)", "lowerdir=/fuse",
       {{"/fuse/d/f", file(kExt4, 99)}}, StalePages::AfterAChange},
      // An inode number names a file only within one file system: what a
      // layer's path names now may have the open file's number.
      {"the same number, another change time (a file made since)", "lowerdir=/ext4:/fuse",
       {{"/ext4/d/f", file(kExt4, 7, 9, "", {1700000000, 6})}, {"/fuse/d/f", file(kFuse, 7)}},
       StalePages::AfterAChange, {"/fuse/d/f"}},
      {"the same number and change time, a birth time only there (FUSE's source over its path)", "lowerdir=/fuse",
       {{"/fuse/d/f", file(kExt4, 7)}}, StalePages::AfterAChange, {}, false},
      {"the same number and change time, a birth time only on the open file", "lowerdir=/ext4",
       {{"/ext4/d/f", unborn(kExt4, 7)}}, StalePages::AfterAChange},
      {"the same number and change time, another birth time", "lowerdir=/ext4",
       {{"/ext4/d/f", file(kExt4, 7, 9, "", {1700000000, 5}, kBorn.plus(1))}}, StalePages::AfterAChange},
      {"neither gives a birth time, in FUSE", "lowerdir=/fuse", {{"/fuse/d/f", unborn(kFuse, 7)}},
       StalePages::Anytime, {}, false},
      {"neither gives a birth time, in a local layer over FUSE", "lowerdir=/ext4:/fuse",
       {{"/ext4/d/f", unborn(kExt4, 7)}}, StalePages::Never, {"/fuse/d/f"}, false},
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
       {{"/ovl1/d/f", file(kOverlay, 7, 2, "/ovl1/d/f")}, {"/a/d/f", file(kExt4, 7)}}, StalePages::Never},
      {"in an overlay whose own holding layer is FUSE", "lowerdir=/ovl2",
       {{"/ovl2/d/f", file(kOverlay, 7, 3, "/ovl2/d/f")}, {"/b/d/f", file(kFuse, 7)}}, StalePages::Anytime},
      {"in an overlay that holds itself (a misread loop)", "lowerdir=/loop",
       {{"/loop/d/f", file(kOverlay, 7, 1, "/merged/d/f")}}, StalePages::AfterAChange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMounts fake;
    fake.mounts[1] = {c.options, "/merged", "/"};
    fake.mounts[2] = {"lowerdir=/a", "/ovl1", "/"};
    fake.mounts[3] = {"lowerdir=/b,upperdir=/up", "/ovl2", "/"};
    fake.paths["/up"] = {0, folder(kExt4)};
    for (const auto& [path, seen] : c.paths) fake.paths[path] = {seen.type == kDenied.type ? EACCES : 0, seen};
    EXPECT_EQ(platform::judgeOverlay(c.openBorn ? open : openUnborn, fake.lookup()), c.want);
    for (const std::string& path : c.unlooked) {
      EXPECT_EQ(std::count(fake.looked.begin(), fake.looked.end(), path), 0) << path << " was looked at";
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
    EXPECT_EQ(platform::judgeOverlay(file(kOverlay, 7, 1, c.path), fake.lookup()), c.want);
  }
  EXPECT_EQ(platform::judgeOverlay(file(kOverlay, 7, 5, "/bound/d/f"), fake.lookup()), StalePages::AfterAChange);
}

class OverlayFiles : public LibraryTest {};

// A file is judged once while the system shows it as it was: opened again,
// its layers are not looked at again; rewritten, or by another name, it is
// judged anew. Every mount is here an overlay whose one lower folder,
// /layer, shows this file system whole.
TEST_F(OverlayFiles, AreJudgedOnceWhileTheSystemShowsThemAsTheyWere) {
  int looks = 0;
  platform::MountLookup layers;
  layers.mount = [](int64_t) { return std::optional<platform::MountSeen>({"lowerdir=/layer", "/", "/"}); };
  layers.look = [&looks](const std::string& path, platform::PathSeen& seen) {
    ++looks;
    return platform::systemMounts().look(path.substr(std::string_view("/layer").size()), seen);
  };
  platform::setMountLookupForTests(&layers);
  const auto judgedLooking = [&looks](const std::string& path) {
    const int before = looks;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(platform::judgeOverlayFile(fd), StalePages::Never) << path;
    ::close(fd);
    return looks - before;
  };
  const std::string path = tempPath("old.har");
  writeFile(path, "bytes");
  ASSERT_EQ(::link(path.c_str(), tempPath("linked.har").c_str()), 0);
  EXPECT_EQ(judgedLooking(path), 1);
  EXPECT_EQ(judgedLooking(path), 0);
  EXPECT_EQ(judgedLooking(path), 0);
  EXPECT_EQ(judgedLooking(tempPath("linked.har")), 1) << "by another name";
  writeFile(path, "other bytes");
  EXPECT_EQ(judgedLooking(path), 1) << "rewritten";
  EXPECT_EQ(judgedLooking(path), 0);
  platform::setMountLookupForTests(nullptr);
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
// of a local disk (in the lower folder, copied up, through an overlay over
// that overlay, mounted after the table was first read), over a lower
// folder whose path another mount covered after the overlay was made (the
// file is then in no layer it names), and over folders named relative to
// where the overlay was mounted, which cannot be looked at from here. The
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
      expectJudged("merged/old.har", StalePages::Never);
      const int64_t first = tableReads();
      expectJudged("merged/old.har", StalePages::Never);
      EXPECT_EQ(tableReads(), first) << "the mount table read again for a mount read before";
      // Copied up: opened to be written through the overlay.
      const int fd = ::open((t + "merged/up.har").c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      ::close(fd);
      expectJudged("merged/up.har", StalePages::Never);

      const std::string stacked = "lowerdir=" + t + "merged,upperdir=" + t + "up2,workdir=" + t + "work2";
      ASSERT_EQ(::mount("overlay", (t + "merged2").c_str(), "overlay", 0, stacked.c_str()), 0)
          << platform::errorText(errno);
      expectJudged("merged2/old.har", StalePages::Never);
      ASSERT_EQ(::umount((t + "merged2").c_str()), 0);

      // The lower folder's path covered by an empty file system: the
      // overlay still shows the file, which no layer's path now holds. A
      // file judged before keeps its judgement.
      ASSERT_EQ(::mount("none", (t + "lower").c_str(), "tmpfs", 0, nullptr), 0) << platform::errorText(errno);
      expectJudged("merged/covered.har", StalePages::AfterAChange);
      expectJudged("merged/old.har", StalePages::Never);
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
