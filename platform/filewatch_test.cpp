#include "platform/filewatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/capture.h"

namespace vm::test {
namespace {

class FileWatchTest : public LibraryTest {
 protected:
  void TearDown() override {
    platform::setFileWatchesForTests(platform::FileWatchesForTests::Real);
    LibraryTest::TearDown();
  }
  // Writes `bytes` at `offset` of the file through a descriptor of its own,
  // as another job would, and closes it unless the descriptor is wanted
  // (`held`): the writer then still holds the file open.
  static void writeAt(const std::string& path, off_t offset, const std::string& bytes, int* held = nullptr) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    if (held != nullptr) {
      *held = fd;
    } else {
      ::close(fd);
    }
  }
};

// A watch on a file opened to be read tells every write to the file that
// ended since it was last asked, once, however the file is written: in
// place, through another name, after a rename, cut short, also while the
// writer still holds the file open (a write ends when its call returns, not
// at the close). A file moved over the name is not the watched one, and
// reading the file is no write.
TEST_F(FileWatchTest, EveryWriteToTheOpenedFileIsToldOnce) {
  namespace fs = std::filesystem;
  // A writer's descriptor that a case leaves open until the watch was asked.
  int held = -1;
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
    bool told;
  };
  const Case cases[] = {
      {"nothing done", [](const std::string&) {}, false},
      {"read", [](const std::string& p) { std::ifstream(p).get(); }, false},
      {"written in place", [](const std::string& p) { writeAt(p, 2, "xy"); }, true},
      {"rewritten whole", [](const std::string& p) { writeFile(p, "other bytes"); }, true},
      {"cut short", [](const std::string& p) { fs::resize_file(p, 3); }, true},
      {"written in place, the writer still holding it open",
       [&held](const std::string& p) { writeAt(p, 2, "xy", &held); }, true},
      {"cut short, the writer still holding it open",
       [&held](const std::string& p) {
         held = ::open(p.c_str(), O_WRONLY);
         ASSERT_GE(held, 0);
         EXPECT_EQ(::ftruncate(held, 3), 0);
       },
       true},
      {"written through another name",
       [](const std::string& p) {
         fs::create_hard_link(p, p + ".link");
         writeAt(p + ".link", 0, "z");
       },
       true},
      {"renamed, then written",
       [](const std::string& p) {
         fs::rename(p, p + ".moved");
         writeAt(p + ".moved", 0, "z");
       },
       true},
      {"another file moved over the name and written",
       [](const std::string& p) {
         writeFile(p + ".new", "new bytes");
         fs::rename(p + ".new", p);
         writeAt(p, 0, "z");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tempPath("watched.bin");
    for (const char* extra : {".link", ".moved", ".new"}) fs::remove(path + extra);
    writeFile(path, "some bytes");
    platform::File file;
    ASSERT_EQ(file.open(path, platform::OpenMode::Read), 0);
    platform::FileWatch watch;
    ASSERT_TRUE(watch.set(file));
    EXPECT_TRUE(watch.active());
    c.change(path);
    EXPECT_EQ(watch.writtenSinceAsked(), c.told);
    if (held >= 0) {
      ::close(held);
      held = -1;
    }
    EXPECT_FALSE(watch.writtenSinceAsked());
    EXPECT_TRUE(watch.active());
  }
}

// A closed file's watch stays with the kernel, and writes to the file are
// still reported to it. Opened and watched again, the file gets the same
// watch back: the writes made while nobody asked are not told to it, the
// writes after it are.
TEST_F(FileWatchTest, WritesBeforeAWatchWasSetAreNotToldToIt) {
  const std::string path = tempPath("again.bin");
  writeFile(path, "some bytes");
  {
    platform::File file;
    ASSERT_EQ(file.open(path, platform::OpenMode::Read), 0);
    platform::FileWatch watch;
    ASSERT_TRUE(watch.set(file));
  }
  writeAt(path, 0, "x");
  platform::File file;
  ASSERT_EQ(file.open(path, platform::OpenMode::Read), 0);
  platform::FileWatch watch;
  ASSERT_TRUE(watch.set(file));
  EXPECT_FALSE(watch.writtenSinceAsked());
  writeAt(path, 0, "y");
  EXPECT_TRUE(watch.writtenSinceAsked());
}

// One file opened twice has two watches on one inode: each is told of a
// write once, and removing one leaves the other told. A lost report (the
// kernel's queue overflowed) is a write to every watched file; a watch the
// kernel ended is a write once, then no longer active. Refused watches
// leave nothing active.
TEST_F(FileWatchTest, SharedLostAndEndedWatches) {
  const std::string path = tempPath("shared.bin");
  writeFile(path, "some bytes");
  platform::File first, second;
  ASSERT_EQ(first.open(path, platform::OpenMode::Read), 0);
  ASSERT_EQ(second.open(path, platform::OpenMode::Read), 0);
  platform::FileWatch a, b;
  ASSERT_TRUE(a.set(first));
  ASSERT_TRUE(b.set(second));
  writeAt(path, 0, "x");
  EXPECT_TRUE(a.writtenSinceAsked());
  EXPECT_TRUE(b.writtenSinceAsked());
  a.remove();
  EXPECT_FALSE(a.active());
  writeAt(path, 0, "y");
  EXPECT_FALSE(a.writtenSinceAsked());
  EXPECT_TRUE(b.writtenSinceAsked());

  ASSERT_TRUE(a.set(first));
  platform::reportToFileWatchesForTests(platform::FileWatchReport::Lost);
  EXPECT_TRUE(a.writtenSinceAsked());
  EXPECT_TRUE(b.writtenSinceAsked());
  EXPECT_FALSE(a.writtenSinceAsked());

  platform::reportToFileWatchesForTests(platform::FileWatchReport::Ended);
  EXPECT_TRUE(a.writtenSinceAsked());
  EXPECT_FALSE(a.active());
  EXPECT_TRUE(b.writtenSinceAsked());
  EXPECT_FALSE(b.active());
  writeAt(path, 0, "z");
  EXPECT_FALSE(a.writtenSinceAsked());

  platform::setFileWatchesForTests(platform::FileWatchesForTests::Refused);
  EXPECT_FALSE(a.set(first));
  EXPECT_FALSE(a.active());
  EXPECT_FALSE(a.writtenSinceAsked());
}

// A device is not watched: its inode is told of every write to the device,
// by anyone.
TEST_F(FileWatchTest, OnlyRegularFilesAreWatched) {
  platform::File device;
  ASSERT_EQ(device.open("/dev/null", platform::OpenMode::Read), 0);
  platform::FileWatch watch;
  EXPECT_FALSE(watch.set(device));
  EXPECT_FALSE(watch.active());
}

// The watch instance is not passed on to programs the run starts.
TEST_F(FileWatchTest, TheInstanceIsClosedOnExec) {
  const std::string path = tempPath("exec.bin");
  writeFile(path, "x");
  platform::File file;
  ASSERT_EQ(file.open(path, platform::OpenMode::Read), 0);
  platform::FileWatch watch;
  ASSERT_TRUE(watch.set(file));
  int instances = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (ec || target.string() != "anon_inode:inotify") continue;
    const int fd = std::stoi(entry.path().filename().string());
    ++instances;
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
  }
  EXPECT_EQ(instances, 1);
}

}  // namespace
}  // namespace vm::test
