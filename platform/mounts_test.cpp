#include "platform/mounts.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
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
    std::vector<std::string> layers;
  };
  const Case cases[] = {
      {"one lower folder", "rw,lowerdir=/l", {"/l"}},
      {"several, with an upper folder", "rw,lowerdir=/a:/b:/c,upperdir=/u,workdir=/w,uuid=on",
       {"/a", "/b", "/c", "/u"}},
      {"a blank in a name", "rw,lowerdir=/l\\0402:/m,upperdir=/up\\040per,workdir=/w", {"/l 2", "/m", "/up per"}},
      {"a comma and an equals sign in a name", "rw,lowerdir=/a\\054b\\075c,upperdir=/u", {"/a,b=c", "/u"}},
      {"a colon in a lower name", "rw,lowerdir=/a:/l\\134:3", {"/a", "/l:3"}},
      {"a backslash in a lower name", "rw,lowerdir=/l\\134\\134y:/m", {"/l\\y", "/m"}},
      {"a backslash in the upper name, taken as it is", "rw,lowerdir=/l,upperdir=/u\\134x,workdir=/w",
       {"/l", "/u\\x"}},
      {"relative folders", "rw,lowerdir=l:../m,upperdir=u,workdir=w", {"l", "../m", "u"}},
      {"lowerdir+ and datadir+, colons as they are",
       "rw,lowerdir+=/a,lowerdir+=/l:3,datadir+=/d\\134y,upperdir=/u,workdir=/w", {"/a", "/l:3", "/d\\y", "/u"}},
      {"data folders after a double colon", "rw,lowerdir=/a::/d1::/d2", {"/a", "/d1", "/d2"}},
      {"a backslash at the end of a lower name", "lowerdir=/a\\134", {"/a\\"}},
      {"an escape cut short is taken as it is", "upperdir=/a\\04", {"/a\\04"}},
      {"no layers (not an overlay)", "rw,discard,errors=remount-ro", {}},
      {"empty options", "", {}},
      {"empty folders", "rw,lowerdir=,upperdir=", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::overlayLayers(c.options), c.layers);
  }
}

// A mount's options are the super options of its own line, after the
// optional fields and the lone "-" that ends them; an id that only begins
// another's finds nothing.
TEST(MountOptions, AreThoseOfTheLineOfTheMount) {
  const std::string mountinfo =
      "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
      "49 27 0:40 / /tmp/o\\040m rw,relatime shared:7 master:2 - overlay overlay rw,lowerdir=/l,upperdir=/u\n"
      "50 27 0:41 / /mnt rw - fuse.bindfs bindfs rw,user_id=0\n"
      "51 27 0:42 / /cut rw -\n";
  EXPECT_EQ(platform::mountOptions(mountinfo, 27), "rw,discard");
  EXPECT_EQ(platform::mountOptions(mountinfo, 49), "rw,lowerdir=/l,upperdir=/u");
  EXPECT_EQ(platform::mountOptions(mountinfo, 50), "rw,user_id=0");
  EXPECT_EQ(platform::mountOptions(mountinfo, 51), "");
  EXPECT_EQ(platform::mountOptions(mountinfo, 4), std::nullopt);
  EXPECT_EQ(platform::mountOptions(mountinfo, 5), std::nullopt);
  EXPECT_EQ(platform::mountOptions("", 27), std::nullopt);
}

constexpr int64_t kExt4 = 0xEF53, kTmpfs = 0x01021994, kNfs = 0x6969, kFuse = 0x65735546, kOverlay = 0x794C7630,
                  kZfs = 0x2FC12FC1;

// Mounts and folders as a test describes them.
struct FakeMounts {
  struct Folder {
    int err;
    int64_t type;
    int64_t mountId;
  };
  std::map<int64_t, std::string> options;
  std::map<std::string, Folder> folders;

  platform::MountLookup lookup() const {
    return {[this](int64_t id) -> std::optional<std::string> {
              const auto it = options.find(id);
              if (it == options.end()) return std::nullopt;
              return it->second;
            },
            [this](const std::string& folder, int64_t& type, int64_t& mountId) {
              const auto it = folders.find(folder);
              if (it == folders.end()) return ENOENT;
              type = it->second.type;
              mountId = it->second.mountId;
              return it->second.err;
            }};
  }
};

// An overlay is as local as its layers: a layer of a type that is not local
// makes its files so; only layers all local make them local; a layer that
// cannot be looked at leaves them judged by the overlay's type alone. A
// layer that is an overlay is judged by its own layers.
TEST(OverlayJudgement, GoesByTheFileSystemsOfTheLayers) {
  FakeMounts mounts;
  mounts.folders = {
      {"/ext4", {0, kExt4, 2}},        {"/tmpfs", {0, kTmpfs, 3}},      {"/fuse", {0, kFuse, 4}},
      {"/nfs", {0, kNfs, 5}},          {"/zfs", {0, kZfs, 6}},          {"/denied", {EACCES, 0, 0}},
      {"/local-ovl", {0, kOverlay, 20}}, {"/fuse-ovl", {0, kOverlay, 21}}, {"/unseen-ovl", {0, kOverlay, 22}},
      {"/deep-ovl", {0, kOverlay, 23}}, {"/loop-ovl", {0, kOverlay, 24}},
  };
  mounts.options = {
      {20, "rw,lowerdir=/ext4,upperdir=/tmpfs"},
      {21, "rw,lowerdir=/ext4:/fuse"},
      {22, "rw,lowerdir=relative"},
      {23, "rw,lowerdir=/fuse-ovl,upperdir=/ext4"},
      {24, "rw,lowerdir=/loop-ovl"},
  };
  struct Case {
    const char* name;
    const char* options;  // of the overlay judged
    StalePages want;
  };
  const Case cases[] = {
      {"every layer local", "rw,lowerdir=/ext4:/tmpfs,upperdir=/ext4,workdir=/ext4", StalePages::Never},
      {"a lower layer through FUSE", "rw,lowerdir=/ext4:/fuse,upperdir=/ext4,workdir=/ext4", StalePages::Anytime},
      {"the upper layer on NFS", "rw,lowerdir=/ext4,upperdir=/nfs,workdir=/nfs", StalePages::Anytime},
      {"a layer of a type not known", "rw,lowerdir=/zfs", StalePages::Anytime},
      {"a data layer through FUSE", "rw,lowerdir+=/ext4,datadir+=/fuse", StalePages::Anytime},
      {"a relative layer", "rw,lowerdir=ext4,upperdir=/ext4", StalePages::AfterAChange},
      {"a layer that does not exist here", "rw,lowerdir=/gone:/ext4", StalePages::AfterAChange},
      {"a layer that may not be looked at", "rw,lowerdir=/denied", StalePages::AfterAChange},
      {"a relative layer beside one through FUSE", "rw,lowerdir=ext4:/fuse", StalePages::Anytime},
      {"no layer named", "rw,xino=off", StalePages::AfterAChange},
      {"over an overlay over local layers", "rw,lowerdir=/local-ovl,upperdir=/ext4", StalePages::Never},
      {"over an overlay over FUSE", "rw,lowerdir=/local-ovl:/fuse-ovl,upperdir=/ext4", StalePages::Anytime},
      {"over an overlay over an overlay over FUSE", "rw,lowerdir=/deep-ovl", StalePages::Anytime},
      {"over an overlay whose layers cannot be looked at", "rw,lowerdir=/unseen-ovl,upperdir=/ext4",
       StalePages::AfterAChange},
      {"over a loop of overlays", "rw,lowerdir=/loop-ovl", StalePages::AfterAChange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mounts.options[1] = c.options;
    EXPECT_EQ(platform::judgeOverlay(1, mounts.lookup()), c.want);
  }
  // An overlay whose options cannot be read.
  EXPECT_EQ(platform::judgeOverlay(99, mounts.lookup()), StalePages::AfterAChange);
}

class OverlayFiles : public LibraryTest {};

// Files on real overlays, judged through the system's own mount table: over
// folders of a local disk, over an overlay over them, and over folders
// named relative to where the overlay was mounted, which cannot be looked
// at from here. The files of the local disk are local.
TEST_F(OverlayFiles, AreJudgedByTheLayersTheSystemShows) {
  const auto judged = [](const std::string& path) {
    platform::File file;
    EXPECT_EQ(file.open(path, platform::OpenMode::Read), 0) << path;
    StalePages pages = StalePages::Anytime;
    EXPECT_EQ(file.stalePages(pages), 0);
    int64_t type = 0;
    EXPECT_EQ(file.fileSystemType(type), 0);
    return std::pair{type, pages};
  };
  for (const char* folder : {"lower", "upper", "work", "merged", "work2", "merged2", "up2"}) {
    std::filesystem::create_directories(tempPath(folder));
  }
  writeFile(tempPath("lower/old.har"), "bytes");
  const auto local = judged(tempPath("lower/old.har"));
  if (!platform::stampedByThisKernel(local.first)) GTEST_SKIP() << "the test's folder is on no local file system";
  EXPECT_EQ(local.second, StalePages::Never);

  const std::string dir = tempPath("");
  const std::string why = inMountNamespaceOfItsOwn([&] {
    const std::string layers = "lowerdir=" + dir + "lower,upperdir=" + dir + "upper,workdir=" + dir + "work";
    if (::mount("overlay", (dir + "merged").c_str(), "overlay", 0, layers.c_str()) != 0) {
      std::cout << "no overlay can be mounted here: " << platform::errorText(errno) << "\n";
      return;
    }
    EXPECT_EQ(judged(dir + "merged/old.har"), (std::pair{kOverlay, StalePages::Never}));

    const std::string stacked = "lowerdir=" + dir + "merged,upperdir=" + dir + "up2,workdir=" + dir + "work2";
    ASSERT_EQ(::mount("overlay", (dir + "merged2").c_str(), "overlay", 0, stacked.c_str()), 0)
        << platform::errorText(errno);
    EXPECT_EQ(judged(dir + "merged2/old.har"), (std::pair{kOverlay, StalePages::Never}));
    ASSERT_EQ(::umount((dir + "merged2").c_str()), 0);
    ASSERT_EQ(::umount((dir + "merged").c_str()), 0);

    // Named relative to the mounter's folder (the thread's own).
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    ASSERT_EQ(::mount("overlay", "merged", "overlay", 0, "lowerdir=lower,upperdir=upper,workdir=work"), 0)
        << platform::errorText(errno);
    EXPECT_EQ(judged(dir + "merged/old.har"), (std::pair{kOverlay, StalePages::AfterAChange}));
  });
  if (!why.empty()) GTEST_SKIP() << why;
}

}  // namespace
}  // namespace vm::test
