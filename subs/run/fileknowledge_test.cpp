#include "subs/run/fileknowledge.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mounts.h"
#include "subs/run/units.h"
#include "tests/support/capture.h"
#include "tests/support/harray_bytes.h"

namespace vm::test {

namespace {

// A record whose bytes tell where they are: n bytes counting from `seed`.
std::string pattern(std::size_t n, int seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
  return s;
}

// Moves the file's modification time an hour back, as for a file made well
// before the run: a rewrite during the test then gives it another time even
// where the file system's clock ticks coarsely.
void datedEarlier(const std::string& path) {
  namespace fs = std::filesystem;
  fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
}

// What a unit keeps of its file, seen through the unit table: its walks and
// its checks of the file.
class FileKnowledgeTest : public LibraryTest {
 protected:
  int openOn(int unit, const std::string& path, UnitOpen how, UnitForm form) {
    std::string message;
    return units().open(unit, path, how, form, message);
  }
  // Reads a file of two lines on `unit` (first dated an hour back when
  // `datedBack`), rewrites it in place at the same size and checks that the
  // lines read after a rewind are the rewritten file's, not those the read
  // window held.
  void readLinesAcrossARewrite(int unit, bool datedBack) {
    const std::string path = tempPath("lines.txt");
    writeFile(path, "alpha\nbeta\n");
    if (datedBack) datedEarlier(path);
    ASSERT_EQ(openOn(unit, path, UnitOpen::Old, UnitForm::Formatted), 0);
    std::string line;
    ASSERT_EQ(units().readLine(unit, line), 0);
    ASSERT_EQ(units().readLine(unit, line), 0);
    writeFile(path, "omega\nzeta\n");
    ASSERT_EQ(units().rewind(unit), 0);
    for (const char* want : {"omega", "zeta"}) {
      ASSERT_EQ(units().readLine(unit, line), 0);
      EXPECT_EQ(line, want);
    }
    EXPECT_EQ(units().readLine(unit, line), kIostatEndOfFile);
  }
};

// A file opened read only is walked several times in a run. Every later pass
// over its records, however it reads them, gives what the first pass gave:
// the same lengths, first bytes, statuses, end of file and reading past it;
// and records another writer adds to the file after the first pass are found.
TEST_F(FileKnowledgeTest, LaterPassesOverARecordFileGiveWhatTheFirstGave) {
  const std::vector<std::string> records = {pattern(0, 1), pattern(2, 2),      pattern(4, 3),
                                            pattern(5, 4), pattern(100000, 5), pattern(70, 6)};
  std::string bytes;
  for (const std::string& r : records) bytes += frame(r);
  const std::string path = tempPath("passes.bin");
  writeFile(path, bytes);
  ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);

  // One pass that reads each record as `way` says, checked against the records.
  auto pass = [&](const std::string& way, const std::vector<std::string>& want) {
    SCOPED_TRACE(way);
    ASSERT_EQ(units().rewind(51), 0);
    for (const std::string& r : want) {
      SCOPED_TRACE(r.size());
      if (way == "skip") {
        ASSERT_EQ(units().skipRecord(51), 0);
        continue;
      }
      if (way == "whole") {
        std::string record;
        ASSERT_EQ(units().readRecord(51, record), 0);
        ASSERT_EQ(record, r);
        continue;
      }
      // The first n bytes, in two pieces.
      const std::size_t n = way == "first 4" ? 4 : way == "first 3" ? 3 : 8;
      std::string got(n, '?');
      const RecordSlot slots[] = {{got.data(), 1}, {got.data() + 1, n - 1}};
      std::size_t length = 0;
      const int status = units().readRecordParts(51, slots, length);
      ASSERT_EQ(length, r.size());
      if (n > r.size()) {
        ASSERT_EQ(status, kIostatRecordTooShort);
      } else {
        ASSERT_EQ(status, 0);
        ASSERT_EQ(got, r.substr(0, n));
      }
    }
    std::string record;
    ASSERT_EQ(units().readRecord(51, record), kIostatEndOfFile);
    ASSERT_EQ(units().skipRecord(51), kIostatReadPastEnd);
  };
  for (const char* way : {"first 4", "skip", "first 3", "whole", "first 8", "first 4", "skip"}) pass(way, records);

  // Backspace over a record passed from what the first pass kept.
  ASSERT_EQ(units().rewind(51), 0);
  ASSERT_EQ(units().skipRecord(51), 0);
  ASSERT_EQ(units().skipRecord(51), 0);
  ASSERT_EQ(units().backspace(51), 0);
  std::string record;
  ASSERT_EQ(units().readRecord(51, record), 0);
  EXPECT_EQ(record, records[1]);

  // Another writer adds a record: later passes find it.
  std::vector<std::string> longer = records;
  longer.push_back(pattern(9, 7));
  writeFile(path, bytes + frame(longer.back()));
  for (const char* way : {"first 4", "skip", "whole", "skip"}) pass(way, longer);
  ASSERT_EQ(units().close(51, false), 0);
}

// Passes over records written on the unit give what is in the file, also
// after a write in the middle has cut the file and written other records.
TEST_F(FileKnowledgeTest, PassesOverRecordsWrittenHereGiveWhatTheFileHolds) {
  const std::string path = tempPath("written.bin");
  ASSERT_EQ(openOn(51, path, UnitOpen::New, UnitForm::Unformatted), 0);
  std::vector<std::string> want = {pattern(3, 1), pattern(100000, 2), pattern(6, 3)};
  ASSERT_EQ(units().writeRecord(51, want[0].data(), want[0].size()), 0);
  RecordBatch batch;
  for (std::size_t i = 1; i < want.size(); ++i) {
    batch.beginRecord();
    batch.copy(want[i].data(), 1);  // the first byte on its own, then the rest
    batch.add(want[i].data() + 1, want[i].size() - 1);
    batch.endRecord();
  }
  ASSERT_EQ(units().writeRecords(51, batch), 0);

  auto walk = [&](const std::vector<std::string>& records) {
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE(way);
      ASSERT_EQ(units().rewind(51), 0);
      for (const std::string& r : records) {
        char first[4] = {};
        const RecordSlot slot[] = {{first, 4}};
        std::size_t length = 0;
        std::string whole;
        if (way == 0) {
          ASSERT_EQ(units().skipRecord(51), 0);
        } else if (way == 1) {
          ASSERT_EQ(units().readRecordParts(51, slot, length), r.size() < 4 ? kIostatRecordTooShort : 0);
          ASSERT_EQ(length, r.size());
          if (r.size() >= 4) {
            ASSERT_EQ(std::string(first, 4), r.substr(0, 4));
          }
        } else {
          ASSERT_EQ(units().readRecord(51, whole), 0);
          ASSERT_EQ(whole, r);
        }
      }
      std::string record;
      ASSERT_EQ(units().readRecord(51, record), kIostatEndOfFile);
    }
  };
  walk(want);
  EXPECT_EQ(readFile(path), frame(want[0]) + frame(want[1]) + frame(want[2]));

  // A write after the first record cuts the file there.
  ASSERT_EQ(units().rewind(51), 0);
  ASSERT_EQ(units().skipRecord(51), 0);
  const std::string other = pattern(8, 9);
  ASSERT_EQ(units().writeRecord(51, other.data(), other.size()), 0);
  walk({want[0], other});
  ASSERT_EQ(units().close(51, false), 0);
  EXPECT_EQ(readFile(path), frame(want[0]) + frame(other));
}

// The inode of the file at path: a rewrite in place keeps it.
ino_t inodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// Walks the unit's records from the start as `way` says ("first 4", "skip"
// or "whole"), checking each against `want`, then the end of the file.
void walkRecords(int unit, const std::string& way, const std::vector<std::string>& want) {
  SCOPED_TRACE(way);
  ASSERT_EQ(units().rewind(unit), 0);
  std::string record;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const std::string& r = want[i];
    if (way == "skip") {
      ASSERT_EQ(units().skipRecord(unit), 0) << "record " << i;
    } else if (way == "whole") {
      ASSERT_EQ(units().readRecord(unit, record), 0) << "record " << i;
      ASSERT_EQ(record, r) << "record " << i;
    } else {
      char first[4] = {};
      const RecordSlot slot[] = {{first, 4}};
      std::size_t length = 0;
      ASSERT_EQ(units().readRecordParts(unit, slot, length), r.size() < 4 ? kIostatRecordTooShort : 0)
          << "record " << i;
      ASSERT_EQ(length, r.size()) << "record " << i;
      if (r.size() >= 4) {
        ASSERT_EQ(std::string_view(first, 4), std::string_view(r).substr(0, 4)) << "record " << i;
      }
    }
  }
  ASSERT_EQ(units().readRecord(unit, record), kIostatEndOfFile);
}

std::string framedAll(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& r : records) bytes += frame(r);
  return bytes;
}

// A file another job rewrites in place (same inode) after the unit walked it,
// so that the unit knows its records and its read window holds all of it:
// every walk from the next rewind gives the rewritten file, never a record of
// the file as it was, whether the rewrite keeps its size (two arrays
// swapped), makes it larger (beyond the read window) or smaller.
TEST_F(FileKnowledgeTest, AFileRewrittenInPlaceIsReadAnewFromTheNextRewind) {
  const std::string one = "ONE ", two = "TWO ";
  const std::string dataOne = "    " + pattern(60, 1), dataTwo = "    " + pattern(60, 2);
  const std::vector<std::string> before = {one, dataOne, two, dataTwo};
  struct Case {
    const char* name;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"same size, arrays swapped", {two, dataTwo, one, dataOne}},
      {"larger", {two, "    " + pattern(100000, 3), one, dataOne, "    " + pattern(9, 4)}},
      {"smaller", {two, "    " + pattern(10, 5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tempPath("rewritten.bin");
    writeFile(path, framedAll(before));
    datedEarlier(path);
    ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
    for (const char* way : {"first 4", "whole"}) walkRecords(51, way, before);
    const ino_t inode = inodeOf(path);
    if (c.after.size() == before.size()) {
      ASSERT_EQ(framedAll(c.after).size(), framedAll(before).size());
    }
    writeFile(path, framedAll(c.after));
    ASSERT_EQ(inodeOf(path), inode);
    for (const char* way : {"first 4", "skip", "whole", "first 4"}) walkRecords(51, way, c.after);
    ASSERT_EQ(units().close(51, false), 0);
  }
}

// The same for a text file: the lines read after a rewind are the rewritten
// file's, not those the read window held.
TEST_F(FileKnowledgeTest, ALineFileRewrittenInPlaceIsReadAnewAfterARewind) { readLinesAcrossARewrite(51, true); }

// checkFile reports a change made by another writer once, leaving the
// position where it was; the unit's own writes, buffered or pushed out, are
// no change; a unit without a file has nothing to check.
TEST_F(FileKnowledgeTest, CheckFileTellsAnotherWritersChangeOnly) {
  bool changed = true;
  EXPECT_EQ(units().checkFile(51, changed), 0);
  EXPECT_FALSE(changed);

  const std::string written = tempPath("written.bin");
  ASSERT_EQ(openOn(52, written, UnitOpen::New, UnitForm::Unformatted), 0);
  const std::string big = pattern(100000, 1);
  for (const std::string& r : {pattern(7, 2), big, pattern(5, 3)}) {
    ASSERT_EQ(units().writeRecord(52, r.data(), r.size()), 0);
    ASSERT_EQ(units().checkFile(52, changed), 0);
    EXPECT_FALSE(changed);
  }
  walkRecords(52, "first 4", {pattern(7, 2), big, pattern(5, 3)});
  ASSERT_EQ(units().rewind(52), 0);
  ASSERT_EQ(units().skipRecord(52), 0);
  ASSERT_EQ(units().writeRecord(52, "cut", 3), 0);  // cuts the file after the first record
  ASSERT_EQ(units().flush(52), 0);
  ASSERT_EQ(units().checkFile(52, changed), 0);
  EXPECT_FALSE(changed);
  walkRecords(52, "first 4", {pattern(7, 2), "cut"});

  const std::string path = tempPath("old.bin");
  writeFile(path, framedAll({"AAAA", "BBBBBB", "CCCC"}));
  datedEarlier(path);
  ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
  walkRecords(51, "first 4", {"AAAA", "BBBBBB", "CCCC"});
  ASSERT_EQ(units().rewind(51), 0);
  ASSERT_EQ(units().skipRecord(51), 0);
  ASSERT_EQ(units().checkFile(51, changed), 0);
  EXPECT_FALSE(changed);
  writeFile(path, framedAll({"DDDD", "EEEEEE", "FFFF"}));
  ASSERT_EQ(units().checkFile(51, changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(units().position(51), 12);
  ASSERT_EQ(units().checkFile(51, changed), 0);
  EXPECT_FALSE(changed);
  std::string record;
  ASSERT_EQ(units().readRecord(51, record), 0);
  EXPECT_EQ(record, "EEEEEE");
}

// A unit keeps few records of a file of tiny records, however many the file
// holds: at most kKnownRecordsFree and one per kKnownRecordBytes bytes of the
// file; a file of large records has them all kept. Every walk over the file,
// kept records or not, gives each record right.
TEST_F(FileKnowledgeTest, TheRecordsAUnitKeepsStayFewBesideTheFile) {
  const std::string tiny = "    ";
  const std::string large = "    " + pattern(1100, 6);
  struct Case {
    const char* name;
    const std::vector<std::string>& records;
    bool writtenHere;  // written on the unit, else read from a file made before
    bool allKept;
  };
  const std::vector<std::string> tinyOnes(20000, tiny);
  const std::vector<std::string> largeOnes(4500, large);  // more than kKnownRecordsFree
  std::vector<std::string> tinyThenLarge(6000, tiny);
  tinyThenLarge.insert(tinyThenLarge.end(), 20, "    " + pattern(40000, 7));
  const Case cases[] = {
      {"tiny records", tinyOnes, false, false},
      {"tiny records written here", tinyOnes, true, false},
      {"large records", largeOnes, false, true},
      {"tiny records, then large ones", tinyThenLarge, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tempPath("many.bin");
    std::filesystem::remove(path);
    if (c.writtenHere) {
      ASSERT_EQ(openOn(51, path, UnitOpen::New, UnitForm::Unformatted), 0);
      RecordBatch batch;
      for (const std::string& r : c.records) {
        batch.beginRecord();
        batch.add(r.data(), r.size());
        batch.endRecord();
      }
      ASSERT_EQ(units().writeRecords(51, batch), 0);
    } else {
      writeFile(path, framedAll(c.records));
      ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
    }
    for (const char* way : {"first 4", "skip", "whole", "first 4"}) walkRecords(51, way, c.records);
    const auto bytes = static_cast<std::size_t>(std::filesystem::file_size(path));
    const std::size_t kept = units().knownRecords(51);
    EXPECT_LE(kept, kKnownRecordsFree + bytes / kKnownRecordBytes);
    if (c.allKept) {
      EXPECT_EQ(kept, c.records.size());
    }
    ASSERT_EQ(units().close(51, false), 0);
  }
}

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kDay = 86400 * kSecond;

// Sets the file's modification time; its change time becomes now.
void setModified(const std::string& path, const platform::FileTime& at) {
  const timespec t{static_cast<time_t>(at.seconds), static_cast<long>(at.nanoseconds)};
  const timespec times[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Types of file system as Linux reports them.
constexpr int64_t kExt4 = 0xEF53, kSmb2 = 0xFE534D42, kNfs = 0x6969, kFuse = 0x65735546, kOverlay = 0x794C7630;

// A file system as a test gives it: its type and, for an overlay, the types
// of its layers, top-most first, the file in the first (none: they cannot
// be looked at).
struct FileSystem {
  FileSystem(int64_t type, std::vector<int64_t> layers = {}) : type(type), layers(std::move(layers)) {}
  int64_t type;
  std::vector<int64_t> layers;
};
const FileSystem kOverlayUnseen{kOverlay}, kOverlayOverFuse{kOverlay, {kFuse, kExt4}},
    kOverlayOverExt4{kOverlay, {kExt4, kExt4}};

// File times as a file system reports them when everything a test does to
// its files falls in one step of them: File::stamp reports every time from a
// second before the test's start on (for a day) as `origin_`, whose
// nanoseconds are `fraction` (0: a file system of whole seconds). A rewrite
// then leaves the stamp as it was by construction, however slow the machine.
// The file system is of the type given (ext4 unless said). The clocks are
// the test's own; the library's waits for them are recorded and move them on.
// Inputs have a watch set that is never told of a write (as on a file system
// that gives no reports), so that only the times tell the test's rewrites,
// unless a test says otherwise (`watches`).
class FileTimesTest : public FileKnowledgeTest {
 protected:
  void startStep(int32_t fraction, const FileSystem& fs = kExt4,
                 platform::FileWatchesForTests watches = platform::FileWatchesForTests::Silent) {
    platform::setFileWatchesForTests(watches);
    platform::setFileClockForTests({});
    origin_ = {platform::fileClock().seconds - 1, fraction};
    platform::setFileTimeStepForTests(kDay, origin_);
    platform::setFileSystemTypeForTests(fs.type);
    // An overlay's layers are the folders /layer0, /layer1, ... of the
    // types given, each showing the whole of this file system: the file lies
    // in the first.
    layers_.mount = [types = fs.layers](int64_t) -> std::optional<platform::MountSeen> {
      if (types.empty()) return std::nullopt;
      std::string options = "rw,lowerdir=";
      for (std::size_t i = 0; i < types.size(); ++i) options += (i == 0 ? "/layer" : ":/layer") + std::to_string(i);
      return platform::MountSeen{options, "/", "/"};
    };
    layers_.look = [types = fs.layers](const std::string& path, platform::PathSeen& seen) {
      const std::size_t slash = path.find('/', 1);
      const int err = platform::systemMounts().look(path.substr(slash), seen);
      constexpr std::size_t kDigits = std::string_view("/layer").size();
      seen.type = types.at(std::stoul(path.substr(kDigits, slash - kDigits)));
      return err;
    };
    platform::setMountLookupForTests(&layers_);
    waits_.clear();
  }
  // Both clocks read `offset` from the origin.
  void clockAt(int64_t offset) { clocksAt(offset, offset, false); }
  // The real-time clock reads `wall` from the origin and the clock of
  // changes `changes`; waits move the clock of changes on too unless it is
  // `stalled` (its tick does not come).
  void clocksAt(int64_t wall, int64_t changes, bool stalled) {
    now_ = origin_.plus(wall);
    changesNow_ = origin_.plus(changes);
    platform::setFileClockForTests(
        [this] { return now_; },
        [this, stalled](int64_t ns) {
          waits_.push_back(ns);
          now_ = now_.plus(ns);
          if (!stalled) changesNow_ = changesNow_.plus(ns);
        },
        [this] { return changesNow_; });
  }
  // Checks the file open on unit 51 and walks it whole, expecting
  // `records`: whether the check finds it changed, and whether the check and
  // the walk read the file.
  void checkAndWalk(const std::vector<std::string>& records, bool changed, bool reads) {
    const int64_t readsBefore = platform::positionedReadsForTests();
    bool found = !changed;
    ASSERT_EQ(units().checkFile(51, found), 0);
    EXPECT_EQ(found, changed);
    walkRecords(51, "whole", records);
    EXPECT_EQ(platform::positionedReadsForTests() > readsBefore, reads);
  }
  void TearDown() override {
    platform::setFileWatchesForTests(platform::FileWatchesForTests::Real);
    platform::setFileTimeStepForTests(0);
    platform::setFileClockForTests({});
    platform::setFileSystemTypeForTests(0);
    platform::setMountLookupForTests(nullptr);
    FileKnowledgeTest::TearDown();
  }
  platform::MountLookup layers_;
  platform::FileTime origin_;
  platform::FileTime now_;
  platform::FileTime changesNow_;
  std::vector<int64_t> waits_;
};

// A file rewritten in place at the same size while the unit keeps its
// records and its window, on a file system of whole seconds, safe for steps
// of one and of two seconds. Its stamp is taken at the open and checked at
// the next search or rewind, each at a moment of the test's clock. While the
// file's last change is within the step of a check, the stamp proves
// nothing: a rewrite in the same step (which leaves the stamp as it was) is
// found, whenever the next check comes; a stamp taken once the step has
// passed is trusted again, with no read of the file. Whole seconds are never
// waited for.
TEST_F(FileTimesTest, AStampTakenWithinTheStepOfTheFilesChangeIsConfirmedByReading) {
  const std::string one = "ONE ", two = "TWO ";
  const std::string dataOne = "    " + pattern(60, 1), dataTwo = "    " + pattern(60, 2);
  const std::vector<std::string> before = {one, dataOne, two, dataTwo};
  const std::vector<std::string> swapped = {two, dataTwo, one, dataOne};
  const std::vector<std::string> otherData = {one, "    " + pattern(60, 3), two, dataTwo};
  struct Case {
    const char* name;
    int64_t openedAt, checkedAt;  // the clock at the open and at the check, from the step's start
    const std::vector<std::string>* after;  // the file after the rewrite (before: none)
    bool nextStep;                          // the rewrite's time falls in the next step
    bool readsAtCheck;                      // the check and the walk after it read the file
  };
  for (const int64_t step : {kSecond, 2 * kSecond}) {
    const int64_t half = step / 2, end = step - 1'000'000;
    const Case cases[] = {
        {"same step, checked within it", half, half, &swapped, false, true},
        {"same step, opened at its end, checked a minute later", end, 60 * kSecond, &swapped, false, true},
        {"same step, only the data of an array", half, end, &otherData, false, true},
        {"same step, the file's times in the future", -60 * kSecond, -60 * kSecond, &swapped, false, true},
        {"next step", half, half, &swapped, true, true},
        {"no rewrite, checked within the step", end, end, &before, false, true},
        {"no rewrite, opened after the step", 60 * kSecond, 61 * kSecond, &before, false, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", steps of " + std::to_string(step / kSecond) + " s");
      startStep(0);
      const std::string path = tempPath("racy.bin");
      writeFile(path, framedAll(before));
      clockAt(c.openedAt);
      ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
      for (const char* way : {"first 4", "whole"}) walkRecords(51, way, before);
      ASSERT_EQ(units().rewind(51), 0);
      ASSERT_EQ(units().skipRecord(51), 0);
      ASSERT_EQ(units().skipRecord(51), 0);
      if (c.after != &before) writeFile(path, framedAll(*c.after));
      if (c.nextStep) setModified(path, origin_.plus(kDay));
      clockAt(c.checkedAt);
      const int64_t readsBefore = platform::positionedReadsForTests();
      bool changed = false;
      ASSERT_EQ(units().checkFile(51, changed), 0);
      EXPECT_EQ(changed, c.after == &swapped);
      EXPECT_EQ(units().position(51), 84);
      if (c.after == &before) {
        EXPECT_EQ(units().knownRecords(51), 4u);
      }
      for (const char* way : {"first 4", "whole"}) walkRecords(51, way, *c.after);
      EXPECT_EQ(platform::positionedReadsForTests() > readsBefore, c.readsAtCheck);

      // Checked again once the step has passed, the file unchanged: read
      // once more if the stamp was still racy, then trusted.
      clockAt(std::max<int64_t>(c.checkedAt, 0) + 10 * kSecond);
      ASSERT_EQ(units().checkFile(51, changed), 0);
      EXPECT_FALSE(changed);
      const int64_t readsTrusted = platform::positionedReadsForTests();
      ASSERT_EQ(units().checkFile(51, changed), 0);
      walkRecords(51, "first 4", *c.after);
      EXPECT_EQ(platform::positionedReadsForTests(), readsTrusted);
      EXPECT_TRUE(waits_.empty());
      ASSERT_EQ(units().close(51, false), 0);
    }
  }
}

// Whose clock gives a file's times decides how long a stamp is racy. On a
// local file system this kernel's clock of changes gives them: a stamp is
// racy while the file's change time, with a fraction of a second, is not
// yet behind that clock by a step of the file system's times (one
// nanosecond, or what the fraction's trailing zeros show), and that is
// waited out, where nothing is read yet, until the clock has passed it, so
// that a file written just before the run is searched without reading it
// again. A change time ahead of the clock by more than a tick (a clock set
// back) is not waited for and stays racy, as does one whose clock stalls for
// longer than the longest wait: a rewrite that leaves the stamp as it was is
// then found by reading. Elsewhere (a network share, FUSE) the times come
// from a clock the program cannot read, a file server's in steps of its
// own timer or running behind: a stamp stays racy for the window of whole
// seconds, never waited for, however fine the fraction. A modification time
// ahead of the clock (a copy that keeps the times of a machine ahead, `touch
// -d tomorrow`) costs nothing once the change time is trusted.
TEST_F(FileTimesTest, AStampIsRacyUntilTheClockThatGivesTheFilesTimesHasPassedIt) {
  const std::vector<std::string> before = {"ONE ", "    " + pattern(60, 1), "TWO ", "    " + pattern(60, 2)};
  const std::vector<std::string> swapped = {before[2], before[3], before[0], before[1]};
  constexpr int32_t kNanoseconds = 123'456'789, kHundredths = 340'000'000, kWhole = 0;
  // A Windows file server's times: steps of its timer, 1/64 s, in units of 100 ns.
  constexpr int32_t kSixtyFourths = 46'875'000;
  // An NFS server's, in steps of 4 ms.
  constexpr int32_t kFourMilliseconds = 124'000'000;
  constexpr int64_t kMs = 1'000'000;
  const int64_t tick = platform::fileTimeTick();
  // The waits for a stalled clock: each a tick and the nanosecond step, as
  // long as the longest wait allows.
  const std::vector<int64_t> stalledWaits(static_cast<std::size_t>(kLongestWait / (tick + 1)), tick + 1);
  struct Case {
    const char* name;
    FileSystem fs;                // the file's
    int32_t fraction;             // the nanoseconds of the file's times
    bool modifiedAhead;           // the modification time is set a day ahead
    int64_t wallAt, changesAt;    // the clocks at the open, from the file's change
    bool stalled;                 // the clock of changes does not move
    std::vector<int64_t> waits;   // the waits at the first read
    bool rewritten;               // rewritten in place after the open, the stamp unchanged
    bool readsAtCheck;            // the check and the walk after it read the file
  };
  const Case cases[] = {
      {"local, nanoseconds, the clock at the file's change", kExt4, kNanoseconds, false, 0, 0, false, {tick + 1},
       false, false},
      {"local, nanoseconds, the change half a tick ahead of the clock", kExt4, kNanoseconds, false, 0, -tick / 2,
       false, {tick / 2 + 1 + tick}, false, false},
      {"local, nanoseconds, the clock a tick past the change", kExt4, kNanoseconds, false, tick, tick, false, {},
       false, false},
      {"local, hundredths, the clock at the file's change", kExt4, kHundredths, false, 0, 0, false,
       {10 * kMs + tick}, false, false},
      {"local, nanoseconds, the change far ahead of the clock", kExt4, kNanoseconds, false, -1000 * tick,
       -1000 * tick, false, {}, true, true},
      {"local, nanoseconds, the clock of changes stalled 20 ms behind", kExt4, kNanoseconds, false, 20 * kMs, 0,
       true, stalledWaits, true, true},
      {"local, whole seconds, within the window", kExt4, kWhole, false, kSecond / 5, kSecond / 5, false, {}, true,
       true},
      {"local, whole seconds, modified a day ahead", kExt4, kWhole, true, 4 * kSecond, 4 * kSecond, false, {}, false,
       false},
      {"local, nanoseconds, modified a day ahead", kExt4, kNanoseconds, true, tick, tick, false, {}, false, false},
      {"SMB, sixty-fourths, 5 ms after the change", kSmb2, kSixtyFourths, false, 5 * kMs, 5 * kMs, false, {}, true,
       true},
      {"SMB, sixty-fourths, past the window", kSmb2, kSixtyFourths, false, 4 * kSecond, 4 * kSecond, false, {},
       false, false},
      {"NFS, a server 0.9 s behind", kNfs, kFourMilliseconds, false, 900 * kMs, 900 * kMs, false, {}, true, true},
      {"FUSE, sixty-fourths, 5 ms after the change", kFuse, kSixtyFourths, false, 5 * kMs, 5 * kMs, false, {}, true,
       true},
      {"FUSE, nanoseconds, the clock at the file's change", kFuse, kNanoseconds, false, 0, 0, false, {}, true, true},
      {"an overlay over local folders, nanoseconds, the clock at the file's change", kOverlayOverExt4, kNanoseconds,
       false, 0, 0, false, {tick + 1}, false, false},
      {"an overlay over FUSE, nanoseconds, the clock at the file's change", kOverlayOverFuse, kNanoseconds, false, 0,
       0, false, {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startStep(c.fraction, c.fs);
    const std::string path = tempPath("fine.bin");
    writeFile(path, framedAll(before));
    if (c.modifiedAhead) setModified(path, origin_.plus(kDay));
    clocksAt(c.wallAt, c.changesAt, c.stalled);
    ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
    for (const char* way : {"first 4", "whole"}) walkRecords(51, way, before);
    EXPECT_EQ(waits_, c.waits);
    ASSERT_EQ(units().rewind(51), 0);
    ASSERT_EQ(units().skipRecord(51), 0);
    if (c.rewritten) writeFile(path, framedAll(swapped));
    const int64_t readsBefore = platform::positionedReadsForTests();
    bool changed = false;
    ASSERT_EQ(units().checkFile(51, changed), 0);
    EXPECT_EQ(changed, c.rewritten);
    for (const char* way : {"first 4", "whole"}) walkRecords(51, way, c.rewritten ? swapped : before);
    EXPECT_EQ(platform::positionedReadsForTests() > readsBefore, c.readsAtCheck);
    ASSERT_EQ(units().close(51, false), 0);
  }

  // A file opened within its window only to be written to (a temporary log
  // reserved empty a moment before) is never waited for.
  startStep(kNanoseconds);
  const std::string log = tempPath("log.txt");
  writeFile(log, "");
  clockAt(0);
  ASSERT_EQ(openOn(52, log, UnitOpen::OldUpdate, UnitForm::Formatted), 0);
  ASSERT_EQ(units().writeLine(52, "a line"), 0);
  ASSERT_EQ(units().close(52, false), 0);
  EXPECT_TRUE(waits_.empty());
  EXPECT_EQ(readFile(log), "a line\n");
}

// A file's change time tells when a write began, not when it ended: the
// bytes of one large write that land after the stamp was trusted leave the
// stamp as it was, as every rewrite here does (the file's times are held
// still). An input is watched, whatever its file system: a write that ended
// since the last check counts as a change, however settled the stamp, also
// where every time of the file lies far back, and so does a report the
// kernel lost (its queue overflowed). After it the window of whole seconds
// holds, the file read again within it. A file that has no watch, because
// none could be had or the kernel ended it, keeps the window of whole
// seconds and is confirmed by reading within it. On a share, through FUSE
// or on an overlay with a layer of either, the system's cached pages of the
// file are dropped before it is read again, also before the reads that
// confirm what is kept; on an overlay whose layers cannot be looked at once
// a change is found, by the stamp, the watch or the reads that confirm what
// is kept, but not before those reads; elsewhere (an overlay over local
// folders too) never. Nothing here is waited for.
TEST_F(FileTimesTest, AWriteThatEndedSinceTheLastCheckIsAChangeWhateverTheStamp) {
  using platform::FileWatchesForTests;
  const std::vector<std::string> before = {"ONE ", "    " + pattern(60, 1), "TWO ", "    " + pattern(60, 2)};
  const std::vector<std::string> swapped = {before[2], before[3], before[0], before[1]};
  const int64_t tick = platform::fileTimeTick();
  enum class Then { Nothing, Rewrite, Overflow, WatchEnded };
  struct Case {
    const char* name;
    FileWatchesForTests watches;
    FileSystem fs;      // the file's
    int64_t clockAt;    // both clocks, from the file's change
    Then then;          // after the open and a walk of the file
    bool changed;       // the check after it says so
    bool readsAtCheck;  // that check and the walk after it read the file
    bool readsLater;    // a check and a walk after that, the file unchanged
    bool dropsCache;    // the system's cached pages of the file are dropped by the check
  };
  const Case cases[] = {
      {"watched, a tick after the change", FileWatchesForTests::Real, kExt4, tick, Then::Rewrite, true, true, true,
       false},
      {"watched, every time of the file a day back", FileWatchesForTests::Real, kExt4, kDay, Then::Rewrite, true, true,
       false, false},
      {"watched, nothing written", FileWatchesForTests::Real, kExt4, tick, Then::Nothing, false, false, false, false},
      {"watched, the kernel lost reports", FileWatchesForTests::Real, kExt4, tick, Then::Overflow, true, true, true,
       false},
      {"watched, the kernel ended the watch", FileWatchesForTests::Real, kExt4, tick, Then::WatchEnded, true, true,
       true, false},
      {"watched on NFS, every time of the file a day back", FileWatchesForTests::Real, kNfs, kDay, Then::Rewrite, true,
       true, false, true},
      {"watched through FUSE, 5 ms after the change", FileWatchesForTests::Real, kFuse, 5'000'000, Then::Rewrite, true,
       true, true, true},
      {"no watch to be had, 5 ms after the change", FileWatchesForTests::Refused, kExt4, 5'000'000, Then::Rewrite, true,
       true, true, false},
      {"watched on an overlay of layers not looked at, a tick after the change", FileWatchesForTests::Real,
       kOverlayUnseen, tick, Then::Rewrite, true, true, true, true},
      {"on an overlay of layers not looked at without a watch, nothing written", FileWatchesForTests::Refused,
       kOverlayUnseen, 5'000'000, Then::Nothing, false, true, true, false},
      {"on an overlay of layers not looked at without a watch, rewritten", FileWatchesForTests::Refused,
       kOverlayUnseen, 5'000'000, Then::Rewrite, true, true, true, true},
      {"watched on an overlay over local folders, a tick after the change", FileWatchesForTests::Real,
       kOverlayOverExt4, tick, Then::Rewrite, true, true, true, false},
      {"on an overlay over local folders without a watch, rewritten", FileWatchesForTests::Refused,
       kOverlayOverExt4, 5'000'000, Then::Rewrite, true, true, true, false},
      {"watched on an overlay over FUSE, 5 ms after the change", FileWatchesForTests::Real, kOverlayOverFuse,
       5'000'000, Then::Rewrite, true, true, true, true},
      {"on an overlay over FUSE without a watch, nothing written", FileWatchesForTests::Refused, kOverlayOverFuse,
       5'000'000, Then::Nothing, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startStep(123'456'789, c.fs, c.watches);
    const std::string path = tempPath("written.bin");
    writeFile(path, framedAll(before));
    clockAt(c.clockAt);
    ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
    walkRecords(51, "whole", before);
    ASSERT_EQ(units().rewind(51), 0);
    switch (c.then) {
      case Then::Nothing: break;
      case Then::Rewrite: writeFile(path, framedAll(swapped)); break;
      case Then::Overflow: platform::reportToFileWatchesForTests(platform::FileWatchReport::Lost); break;
      case Then::WatchEnded: platform::reportToFileWatchesForTests(platform::FileWatchReport::Ended); break;
    }
    const std::vector<std::string>& now = c.then == Then::Rewrite ? swapped : before;
    const int64_t droppedBefore = platform::cachedPagesDroppedForTests();
    checkAndWalk(now, c.changed, c.readsAtCheck);
    EXPECT_EQ(platform::cachedPagesDroppedForTests() > droppedBefore, c.dropsCache);
    checkAndWalk(now, false, c.readsLater);
    if (c.then == Then::WatchEnded) {
      // Within the window of whole seconds, a rewrite is found by reading.
      writeFile(path, framedAll(swapped));
      checkAndWalk(swapped, true, true);
    }
    EXPECT_TRUE(waits_.empty());
    ASSERT_EQ(units().close(51, false), 0);
  }
}

// A report of the watch tells that some write ended, never which change it
// made, and not every write is told to a watch (the kernel's asynchronous
// I/O, a shared memory mapping): beside a told write, another may still be
// landing. So a file found changed, whether its watch told of a write or
// only its stamp shows it, is judged by the window of whole seconds from
// then on, never waited for, and read again at each check until 3 s after
// its change time. Here the file is first changed so that its stamp shows
// it (its modification time moves on), with or without a report, then,
// within those 3 s, rewritten in place leaving the stamp as it was, with no
// report: the check finds the rewrite. A report that comes later does not
// bring the short window back.
TEST_F(FileTimesTest, AFileFoundChangedIsConfirmedByReadingForTheWindowOfWholeSecondsWhateverItsWatchTold) {
  using platform::FileWatchesForTests;
  const std::vector<std::string> before = {"ONE ", "    " + pattern(60, 1), "TWO ", "    " + pattern(60, 2)};
  const std::vector<std::string> swapped = {before[2], before[3], before[0], before[1]};
  const int64_t tick = platform::fileTimeTick();
  enum class Report { None, WithTheChange, Later };
  struct Case {
    const char* name;
    FileWatchesForTests watches;  // Silent: no write is told; Real: every write is
    Report report;                // a report of a write that comes as if the kernel sent it
    int64_t checkedAt;            // the clocks at the next check, from the file's change
    bool rewritten;               // rewritten in place before it, the stamp as it was
    bool readsAtCheck;            // that check and the walk after it read the file
    bool readsLater;              // a check and a walk after that, the file unchanged
  };
  const Case cases[] = {
      {"untold, rewritten a second later", FileWatchesForTests::Silent, Report::None, kSecond, true, true, true},
      {"untold, unchanged two seconds later", FileWatchesForTests::Silent, Report::None, 2 * kSecond, false, true,
       true},
      {"untold, unchanged four seconds later", FileWatchesForTests::Silent, Report::None, 4 * kSecond, false, true,
       false},
      {"a report with the untold change, rewritten a second later", FileWatchesForTests::Silent,
       Report::WithTheChange, kSecond, true, true, true},
      {"a report with the untold change, unchanged four seconds later", FileWatchesForTests::Silent,
       Report::WithTheChange, 4 * kSecond, false, true, false},
      {"untold, then a report, unchanged a second later", FileWatchesForTests::Silent, Report::Later, kSecond, false,
       true, true},
      {"told, unchanged a second later", FileWatchesForTests::Real, Report::None, kSecond, false, true, true},
      {"told, unchanged four seconds later", FileWatchesForTests::Real, Report::None, 4 * kSecond, false, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startStep(123'456'789, kExt4, c.watches);
    const std::string path = tempPath("untold.bin");
    writeFile(path, framedAll(before));
    clockAt(tick);
    ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
    walkRecords(51, "whole", before);
    ASSERT_EQ(units().rewind(51), 0);

    // The same bytes written again, dated a day on: the stamp shows it.
    if (c.report == Report::WithTheChange) platform::reportToFileWatchesForTests(platform::FileWatchReport::Written);
    writeFile(path, framedAll(before));
    setModified(path, origin_.plus(kDay));
    checkAndWalk(before, true, true);
    if (c.report == Report::Later) {
      platform::reportToFileWatchesForTests(platform::FileWatchReport::Written);
      checkAndWalk(before, true, true);
    }

    clockAt(c.checkedAt);
    if (c.rewritten) {
      // Silent: told to no watch.
      writeFile(path, framedAll(swapped));
      setModified(path, origin_.plus(kDay));
    }
    const std::vector<std::string>& now = c.rewritten ? swapped : before;
    checkAndWalk(now, c.rewritten, c.readsAtCheck);
    checkAndWalk(now, false, c.readsLater);
    EXPECT_TRUE(waits_.empty());
    ASSERT_EQ(units().close(51, false), 0);
  }
}

// A change that only the reads confirming a racy stamp find (a rewrite in
// the step of the file's last change, told to no watch) tells as little of
// which write made it as any other: from then on the file is judged by the
// window of whole seconds, not by the short window it had. Here the clock of
// changes stalls at the file's change, so that the stamp stays racy and the
// rewrite is found by reading; a second later, when the short window would
// trust the stamp, the file is still read again at each check, and a
// second rewrite that leaves the stamp as it was is found; four seconds on,
// the stamp is trusted.
TEST_F(FileTimesTest, AChangeFoundByTheConfirmingReadsIsJudgedByTheWindowOfWholeSecondsFromThenOn) {
  const std::vector<std::string> before = {"ONE ", "    " + pattern(60, 1), "TWO ", "    " + pattern(60, 2)};
  const std::vector<std::string> swapped = {before[2], before[3], before[0], before[1]};
  startStep(123'456'789, kExt4, platform::FileWatchesForTests::Silent);
  const std::string path = tempPath("confirmed.bin");
  writeFile(path, framedAll(before));
  clocksAt(0, 0, true);
  ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
  walkRecords(51, "whole", before);
  ASSERT_EQ(units().rewind(51), 0);
  writeFile(path, framedAll(swapped));
  checkAndWalk(swapped, true, true);

  struct Step {
    int64_t clockAt;  // both clocks, moving, from the file's change
    bool rewrite;     // rewritten in place before the check, the stamp as it was
    bool reads;       // the check and the walk after it read the file
  };
  const Step steps[] = {{kSecond, false, true}, {kSecond, true, true}, {4 * kSecond, false, true},
                        {4 * kSecond, false, false}};
  const std::vector<std::string>* now = &swapped;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.clockAt / kSecond) + " s, " + (step.rewrite ? "rewritten" : "unchanged"));
    clocksAt(step.clockAt, step.clockAt, false);
    if (step.rewrite) {
      now = now == &swapped ? &before : &swapped;
      writeFile(path, framedAll(*now));
    }
    checkAndWalk(*now, step.rewrite, step.reads);
  }
  ASSERT_EQ(units().close(51, false), 0);
}

// A change time any distance from the clock, however far (a FUSE daemon or
// a file server can give any time, a clock can be set anywhere), is judged
// without overflowing: far ahead of the clock it stays racy and is never
// waited for, and a rewrite is found by reading; far behind it is trusted.
TEST_F(FileTimesTest, AChangeTimeAnyDistanceFromTheClockIsJudgedWithoutOverflow) {
  const std::vector<std::string> before = {"ONE ", "    " + pattern(60, 1), "TWO ", "    " + pattern(60, 2)};
  const std::vector<std::string> swapped = {before[2], before[3], before[0], before[1]};
  constexpr platform::FileTime kFirst{INT64_MIN, 0}, kLast{INT64_MAX, 999'999'999};
  struct Case {
    platform::FileTime clock;  // both clocks, at the open and at the check
    bool changeAhead;          // the file's change time is far ahead of it
  };
  const Case clocks[] = {{kFirst, true}, {{INT64_MIN, 999'999'999}, true}, {kLast, false}, {{INT64_MAX, 0}, false}};
  for (const int64_t type : {kExt4, kNfs}) {
    for (const int32_t fraction : {1, 123'456'789, 999'999'999, 0}) {
      for (const Case& c : clocks) {
        SCOPED_TRACE("type " + std::to_string(type) + ", nanoseconds " + std::to_string(fraction) +
                     ", the clock at " + std::to_string(c.clock.seconds) + " s");
        startStep(fraction, type);
        const std::string path = tempPath("far.bin");
        writeFile(path, framedAll(before));
        clocksAt(platform::nanosecondsBetween(origin_, c.clock), 0, false);
        now_ = changesNow_ = c.clock;
        ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
        walkRecords(51, "whole", before);
        EXPECT_TRUE(waits_.empty());
        ASSERT_EQ(units().rewind(51), 0);
        if (c.changeAhead) writeFile(path, framedAll(swapped));
        bool changed = false;
        ASSERT_EQ(units().checkFile(51, changed), 0);
        EXPECT_EQ(changed, c.changeAhead);
        walkRecords(51, "whole", c.changeAhead ? swapped : before);
        ASSERT_EQ(units().close(51, false), 0);
      }
    }
  }
  // The change times that can be held at all, against clocks at both ends.
  const struct {
    platform::FileTime changed, clock;
    bool kernelRacy, wallRacy;  // racy by this kernel's clock, by the real-time clock
  } ends[] = {
      {kFirst, kFirst, true, true},
      {kFirst, kLast, false, false},
      {kLast, kFirst, true, true},
      {kLast, kLast, true, true},
      {{INT64_MAX, 1}, kFirst, true, true},
      {{INT64_MAX, 1}, kLast, false, true},  // within the window of whole seconds
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(std::to_string(e.changed.seconds) + "." + std::to_string(e.changed.nanoseconds) + " against " +
                 std::to_string(e.clock.seconds) + "." + std::to_string(e.clock.nanoseconds));
    platform::FileStamp stamp;
    stamp.changed = e.changed;
    EXPECT_EQ(isRacy(stamp, e.clock, true), e.kernelRacy);
    EXPECT_EQ(isRacy(stamp, e.clock, false), e.wallRacy);
  }
}

// Where the records read again do not lead to the position (the file holds
// other records before it now), the search must start again from the
// start of the file: the check says the file changed. A file of lines has
// its window read again.
TEST_F(FileTimesTest, ARacyCheckTellsAPositionThatNoLongerBeginsARecord) {
  startStep(0);
  clockAt(kSecond / 2);
  const std::string path = tempPath("racy.bin");
  writeFile(path, framedAll({"AAAA", "BBBBBBBB", "CCCC"}));
  ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
  ASSERT_EQ(units().skipRecord(51), 0);
  writeFile(path, framedAll({"AAAAAA", "BBBBBB", "CCCC"}));
  bool changed = false;
  ASSERT_EQ(units().checkFile(51, changed), 0);
  EXPECT_TRUE(changed);
  walkRecords(51, "whole", {"AAAAAA", "BBBBBB", "CCCC"});
  readLinesAcrossARewrite(52, false);
}

// A unit's own writes never make its stamp racy: a file it created and
// wrote, walked within the step of its writes, is walked from what the unit
// keeps, with no read of the file.
TEST_F(FileTimesTest, AFileTheUnitWroteIsWalkedWithoutReadingItAgain) {
  startStep(0);
  clockAt(kSecond / 2);
  const std::string path = tempPath("written.bin");
  const std::vector<std::string> records = {"ONE ", "    " + pattern(100, 1), "TWO ", "    " + pattern(100000, 2)};
  ASSERT_EQ(openOn(51, path, UnitOpen::New, UnitForm::Unformatted), 0);
  for (const std::string& r : records) ASSERT_EQ(units().writeRecord(51, r.data(), r.size()), 0);
  ASSERT_EQ(units().flush(51), 0);
  const int64_t reads = platform::positionedReadsForTests();
  for (int pass = 0; pass < 2; ++pass) {
    bool changed = true;
    ASSERT_EQ(units().checkFile(51, changed), 0);
    EXPECT_FALSE(changed);
    walkRecords(51, "first 4", records);
  }
  EXPECT_EQ(platform::positionedReadsForTests(), reads);
  ASSERT_EQ(units().close(51, false), 0);
}

// On an overlay, where a file's pages may go stale is judged from the
// overlay's mount and layers. A file only written (NEW, a log), which is
// never confirmed by reading nor dropped, is never judged, however it is
// written, checked and walked; an input is judged once, when it is opened.
TEST_F(FileTimesTest, OnlyAnInputIsJudgedByTheLayersOfItsOverlay) {
  startStep(0, kOverlayOverExt4);
  clockAt(kSecond / 2);
  int judged = 0;
  const auto mount = layers_.mount;
  layers_.mount = [&judged, mount](int64_t id) {
    ++judged;
    return mount(id);
  };
  const std::string path = tempPath("written.bin");
  const std::vector<std::string> records = {"ONE ", "    " + pattern(100, 1)};
  ASSERT_EQ(openOn(51, path, UnitOpen::New, UnitForm::Unformatted), 0);
  for (const std::string& r : records) ASSERT_EQ(units().writeRecord(51, r.data(), r.size()), 0);
  ASSERT_EQ(units().flush(51), 0);
  bool changed = true;
  ASSERT_EQ(units().checkFile(51, changed), 0);
  walkRecords(51, "first 2", records);
  ASSERT_EQ(units().close(51, false), 0);
  EXPECT_EQ(judged, 0) << "a file only written was judged";

  ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
  EXPECT_EQ(judged, 1);
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(units().checkFile(51, changed), 0);
    walkRecords(51, "first 2", records);
  }
  EXPECT_EQ(judged, 1);
  ASSERT_EQ(units().close(51, false), 0);
}

}  // namespace

}  // namespace vm::test
