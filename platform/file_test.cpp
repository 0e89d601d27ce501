#include "platform/file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "tests/support/capture.h"
#include "tests/support/mount_namespace.h"

namespace vm::test {
namespace {

using platform::FileTime;

constexpr int64_t kSecond = 1'000'000'000;
// 2300-01-01 and 1901-12-31, midnight UTC: beyond the nanoseconds an
// int64_t counts from the epoch, on either side.
constexpr int64_t k2300 = 10413792000;
constexpr int64_t k1901 = -2146003200;

// Moments far from the epoch and at the ends of what can be held: moved by
// nanoseconds and told apart in nanoseconds without overflow, held at the
// first or last moment where the result cannot be held.
TEST(FileTimes, MomentsAnywhereAreMovedAndToldApart) {
  const FileTime first{INT64_MIN, 0}, last{INT64_MAX, 999'999'999};
  struct Move {
    FileTime from;
    int64_t ns;
    FileTime want;
  };
  const Move moves[] = {
      {{k2300, 500'000'000}, -3 * kSecond, {k2300 - 3, 500'000'000}},
      {{k2300, 500'000'000}, 700'000'000, {k2300 + 1, 200'000'000}},
      {{k1901, 100}, -101, {k1901 - 1, 999'999'999}},
      {{0, 0}, INT64_MIN, {-9223372037, 145'224'192}},
      {{0, 0}, INT64_MAX, {9223372036, 854'775'807}},
      {{INT64_MAX, 999'999'999}, 1, last},
      {{INT64_MAX - 1, 0}, 5 * kSecond, last},
      {{INT64_MIN, 0}, -1, first},
      {{INT64_MIN + 1, 0}, -5 * kSecond, first},
      {{INT64_MIN, 0}, 1, {INT64_MIN, 1}},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(std::to_string(m.from.seconds) + "." + std::to_string(m.from.nanoseconds) + " + " +
                 std::to_string(m.ns));
    const FileTime got = m.from.plus(m.ns);
    EXPECT_EQ(got.seconds, m.want.seconds);
    EXPECT_EQ(got.nanoseconds, m.want.nanoseconds);
  }

  struct Apart {
    FileTime from, to;
    int64_t want;
  };
  const Apart aparts[] = {
      {{k2300, 900'000'000}, {k2300 + 2, 100'000'000}, 1'200'000'000},
      {{k2300 + 2, 100'000'000}, {k2300, 900'000'000}, -1'200'000'000},
      {{k1901, 0}, {k2300, 0}, INT64_MAX},
      {{k2300, 0}, {k1901, 0}, INT64_MIN},
      {first, last, INT64_MAX},
      {last, first, INT64_MIN},
      {{k1901, 5}, {k1901, 5}, 0},
  };
  for (const Apart& a : aparts) {
    SCOPED_TRACE(std::to_string(a.from.seconds) + " to " + std::to_string(a.to.seconds));
    EXPECT_EQ(platform::nanosecondsBetween(a.from, a.to), a.want);
  }
  EXPECT_LT((FileTime{k1901, 999'999'999}), (FileTime{k1901 + 1, 0}));
  EXPECT_LT((FileTime{-1, 999'999'999}), (FileTime{0, 0}));
}

class FileStamps : public LibraryTest {
 protected:
  void TearDown() override {
    platform::setFileTimeStepForTests(0);
    LibraryTest::TearDown();
  }
};

// A file dated far from the epoch, where the file system keeps such dates,
// has its times in the stamp as they are, also rounded down to a step.
TEST_F(FileStamps, AFileDatedFarFromTheEpochIsStamped) {
  const std::string path = tempPath("far.bin");
  writeFile(path, "bytes");
  for (const int64_t seconds : {k2300, k1901}) {
    SCOPED_TRACE(seconds);
    const timespec times[2] = {{static_cast<time_t>(seconds), 700'000'000}, {static_cast<time_t>(seconds), 700'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    if (st.st_mtim.tv_sec != seconds) {
      GTEST_SKIP() << "the file system here keeps no such date (" << st.st_mtim.tv_sec << ")";
    }
    platform::File file;
    ASSERT_EQ(file.open(path, platform::OpenMode::Read), 0);
    platform::FileStamp stamp;
    FileTime takenAt;
    for (const int64_t step : {int64_t{0}, kSecond}) {
      platform::setFileTimeStepForTests(step);
      ASSERT_EQ(file.stamp(stamp, takenAt, platform::FileClock::Wall), 0);
      EXPECT_EQ(stamp.modified.seconds, seconds);
      EXPECT_EQ(stamp.modified.nanoseconds, step == 0 ? st.st_mtim.tv_nsec : 0);
      EXPECT_EQ(stamp.size, 5);
    }
  }
}

// How many descriptors the process has open.
std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// What the short window of a local file system rests on: a change of a file
// made after a reading of the clock of changes gets a time no earlier than
// that reading, and the clock of changes never runs ahead of the real-time
// clock. Tried on the file system of the test's folder, where it is local,
// and on tmpfs and ramfs, mounted where the test may make a mount namespace
// of its own.
TEST_F(FileStamps, AChangeAfterAReadingOfTheClockOfChangesIsGivenNoEarlierTime) {
  int tried = 0;
  // The file system type of the folder, as mounted (0: any local type).
  const auto tryIn = [&tried](const std::string& folder, int64_t mountedType) {
    SCOPED_TRACE(folder);
    const std::string path = folder + "/clock.bin";
    writeFile(path, "bytes");
    platform::File file;
    ASSERT_EQ(file.open(path, platform::OpenMode::ReadWrite), 0);
    int64_t type = 0;
    ASSERT_EQ(file.fileSystemType(type), 0);
    if (mountedType != 0) {
      EXPECT_EQ(type, mountedType);
    }
    if (!platform::stampedByThisKernel(type)) return;
    ++tried;
    for (int i = 0; i < 2000; ++i) {
      const FileTime reading = platform::fileClock(platform::FileClock::Changes);
      EXPECT_LE(reading, platform::fileClock(platform::FileClock::Wall));
      const char byte = static_cast<char>(i);
      ASSERT_EQ(file.writeAt(0, &byte, 1), 0);
      platform::FileStamp stamp;
      FileTime takenAt;
      ASSERT_EQ(file.stamp(stamp, takenAt, platform::FileClock::Changes), 0);
      ASSERT_GE(stamp.changed, reading) << "write " << i;
      ASSERT_GE(takenAt, reading);
    }
  };
  tryIn(tempPath(""), 0);
  const std::string why = inMountNamespaceOfItsOwn([&] {
    const struct {
      const char* type;
      int64_t magic;
    } mounts[] = {{"tmpfs", 0x01021994}, {"ramfs", 0x858458F6}};
    for (const auto& m : mounts) {
      const std::string folder = tempPath(m.type);
      std::filesystem::create_directories(folder);
      ASSERT_EQ(::mount(m.type, folder.c_str(), m.type, 0, nullptr), 0) << m.type << ": " << platform::errorText(errno);
      tryIn(folder, m.magic);
    }
  });
  if (!why.empty()) std::cout << "tmpfs and ramfs not tried: " << why << "\n";
  if (tried == 0) GTEST_SKIP() << "no local file system to try here";
}

// Only the local file systems are told to be given their times by this
// kernel's clock; a network share, FUSE, a type not known and ZFS (which
// cannot be tried here) are not, and neither is overlay, which is as local
// as its layers.
TEST(FileSystemTypes, OnlyLocalFileSystemsAreStampedByThisKernel) {
  const struct {
    int64_t type;
    bool local;
  } cases[] = {{0xEF53, true},      {0x58465342, true},  {0x9123683E, true},  {0x01021994, true},
               {0x858458F6, true},  {0xF2F52010, true},  {0x794C7630, false}, {0x6969, false},
               {0xFE534D42, false}, {0xFF534D42, false}, {0x65735546, false}, {0x01021997, false},
               {0x2FC12FC1, false}, {0, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(platform::stampedByThisKernel(c.type), c.local) << std::hex << c.type;
    // Of them, only overlay holds the files of other file systems.
    EXPECT_EQ(platform::stackedOnOtherFileSystems(c.type), c.type == 0x794C7630) << std::hex << c.type;
  }
}

// Dropping a file's cached pages opens the file again, the one open on the
// descriptor whatever has become of its name: a file whose name was
// removed is opened all the same. The file reads as before.
TEST_F(FileStamps, DroppingCachedPagesOpensTheSameFileAgain) {
  const std::string path = tempPath("dropped.bin");
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "removed" : "kept");
    writeFile(path, "bytes");
    platform::File file;
    ASSERT_EQ(file.open(path, platform::OpenMode::Read), 0);
    if (removed) {
      ASSERT_EQ(platform::removeFile(path), 0);
    }
    const int64_t opened = platform::cachedPagesReopenedForTests();
    const std::size_t descriptors = openDescriptors();
    EXPECT_EQ(file.dropCachedPages(), 0);
    EXPECT_EQ(platform::cachedPagesReopenedForTests(), opened + 1);
    // The second descriptor is closed at once: a run that drops the pages
    // at every search would otherwise run out of them.
    EXPECT_EQ(openDescriptors(), descriptors);
    char got[5] = {};
    std::size_t n = 0;
    ASSERT_EQ(file.readAt(0, got, sizeof got, n), 0);
    EXPECT_EQ(std::string(got, n), "bytes");
    ASSERT_EQ(file.close(), 0);
  }
}

// A user who may only read the file (mode 0444, another owner) opens it
// again all the same: the second open asks for no more than reading. Run as
// an ordinary user, in a child that gives up root where the test has it.
// The child enters the test's folder first and names the file from there:
// the folders above it may be closed to other users (a per-user TMPDIR of
// mode 0700), which the file's own mode is not about.
TEST_F(FileStamps, DroppingCachedPagesOpensAFileTheUserMayOnlyRead) {
  const std::string path = tempPath("readonly.bin");
  writeFile(path, "bytes");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(tempDir().c_str(), 0755), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(tempDir().c_str()) != 0) ::_exit(13);
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(10);
    }
    platform::File file;
    if (file.open("readonly.bin", platform::OpenMode::Read) != 0) ::_exit(11);
    const int64_t opened = platform::cachedPagesReopenedForTests();
    (void)file.dropCachedPages();
    ::_exit(platform::cachedPagesReopenedForTests() == opened + 1 ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 10: root could not be given up; 11: the file could not be read at all;
  // 12: the second open failed; 13: the test's folder could not be entered.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vm::test
