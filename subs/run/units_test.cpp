#include "subs/run/units.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/capture.h"

namespace vm::test {

namespace {

// A 4-byte little-endian length word.
std::string lengthWord(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return std::string{static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                     static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
}

// Bytes of an unformatted record as the file holds it.
std::string framed(const std::string& bytes) {
  const std::string w = lengthWord(static_cast<int32_t>(bytes.size()));
  return w + bytes + w;
}

// A record whose bytes tell where they are: n bytes counting from `seed`.
std::string pattern(std::size_t n, int seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
  return s;
}

class UnitsTest : public LibraryTest {
 protected:
  int openOn(int unit, const std::string& path, UnitOpen how, UnitForm form) {
    std::string message;
    return units().open(unit, path, how, form, message);
  }
};

TEST_F(UnitsTest, LinesRoundTripAndEndOfFileIsToldApartFromReadingPastIt) {
  const std::string path = tempPath("lines.txt");
  ASSERT_EQ(openOn(51, path, UnitOpen::New, UnitForm::Formatted), 0);
  for (const char* line : {"first", "", "third line"}) ASSERT_EQ(units().writeLine(51, line), 0);
  // Each line is in the file as soon as it is written.
  EXPECT_EQ(readFile(path), "first\n\nthird line\n");
  ASSERT_EQ(units().rewind(51), 0);
  std::string line;
  for (const char* want : {"first", "", "third line"}) {
    ASSERT_EQ(units().readLine(51, line), 0);
    EXPECT_EQ(line, want);
  }
  EXPECT_EQ(units().readLine(51, line), kIostatEndOfFile);
  EXPECT_EQ(units().readLine(51, line), kIostatReadPastEnd);
  ASSERT_EQ(units().rewind(51), 0);
  ASSERT_EQ(units().readLine(51, line), 0);
  EXPECT_EQ(line, "first");
  EXPECT_EQ(units().close(51, false), 0);
}

TEST_F(UnitsTest, ReadLineDropsOneCarriageReturnAndReadsALastLineWithoutLineEnd) {
  const std::string path = tempPath("crlf.txt");
  writeFile(path, "dos\r\ntwo\r\r\nbare\rmid\nlast\r");
  ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Formatted), 0);
  std::string line;
  for (const char* want : {"dos", "two\r", "bare\rmid", "last"}) {
    ASSERT_EQ(units().readLine(51, line), 0);
    EXPECT_EQ(line, want);
  }
  EXPECT_EQ(units().readLine(51, line), kIostatEndOfFile);
}

TEST_F(UnitsTest, ALineLongerThanTheReadWindowIsReadWhole) {
  const std::string path = tempPath("long.txt");
  const std::string longLine(200000, 'x');
  writeFile(path, "a\n" + longLine + "\nb\n");
  ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Formatted), 0);
  std::string line;
  ASSERT_EQ(units().readLine(51, line), 0);
  ASSERT_EQ(units().readLine(51, line), 0);
  EXPECT_EQ(line, longLine);
  ASSERT_EQ(units().readLine(51, line), 0);
  EXPECT_EQ(line, "b");
  // Back over "b" and over the long line.
  ASSERT_EQ(units().backspace(51), 0);
  ASSERT_EQ(units().backspace(51), 0);
  ASSERT_EQ(units().readLine(51, line), 0);
  EXPECT_EQ(line.size(), longLine.size());
}

TEST_F(UnitsTest, ReadsOfTheWrongFormAreRefused) {
  ASSERT_EQ(openOn(51, tempPath("f.txt"), UnitOpen::New, UnitForm::Formatted), 0);
  ASSERT_EQ(openOn(52, tempPath("u.bin"), UnitOpen::New, UnitForm::Unformatted), 0);
  std::string s;
  EXPECT_EQ(units().readRecord(51, s), kIostatWrongForm);
  EXPECT_EQ(units().writeRecord(51, "x", 1), kIostatWrongForm);
  EXPECT_EQ(units().readLine(52, s), kIostatWrongForm);
  EXPECT_EQ(units().writeLine(52, "x"), kIostatWrongForm);
  EXPECT_EQ(units().readLine(53, s), kIostatNotConnected);
  EXPECT_EQ(units().rewind(53), kIostatNotConnected);
}

TEST_F(UnitsTest, RecordsAreFramedByTheirLengthAndReadBackInEveryWay) {
  const std::string path = tempPath("records.bin");
  const std::string big = pattern(300000, 3);  // larger than the buffers: goes straight through
  ASSERT_EQ(openOn(51, path, UnitOpen::New, UnitForm::Unformatted), 0);
  ASSERT_EQ(units().writeRecord(51, "abcd", 4), 0);
  ASSERT_EQ(units().writeRecord(51, "", 0), 0);
  const std::string filler = "    ";
  const int32_t krec = 7;
  const RecordPiece pieces[] = {{filler.data(), 4}, {&krec, 4}, {big.data(), big.size()}};
  ASSERT_EQ(units().writeRecordParts(51, pieces), 0);
  ASSERT_EQ(units().writeRecord(51, "tail", 4), 0);
  ASSERT_EQ(units().close(51, false), 0);
  EXPECT_EQ(readFile(path),
            framed("abcd") + framed("") + framed(filler + lengthWord(krec) + big) + framed("tail"));

  ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
  std::string record;
  ASSERT_EQ(units().readRecord(51, record), 0);
  EXPECT_EQ(record, "abcd");
  ASSERT_EQ(units().readRecord(51, record), 0);
  EXPECT_EQ(record, "");
  // The big record's values go straight to their destination.
  char head[4];
  int32_t count = 0;
  std::vector<char> values(big.size());
  const RecordSlot slots[] = {{head, 4}, {&count, 4}, {values.data(), values.size()}};
  std::size_t length = 0;
  ASSERT_EQ(units().readRecordParts(51, slots, length), 0);
  EXPECT_EQ(length, big.size() + 8);
  EXPECT_EQ(std::string(head, 4), filler);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(std::string(values.begin(), values.end()), big);
  ASSERT_EQ(units().readRecord(51, record), 0);
  EXPECT_EQ(record, "tail");
  EXPECT_EQ(units().readRecord(51, record), kIostatEndOfFile);
  EXPECT_EQ(units().skipRecord(51), kIostatReadPastEnd);

  // A destination smaller than the record takes its first bytes; the rest is passed over.
  ASSERT_EQ(units().rewind(51), 0);
  char two[2];
  ASSERT_EQ(units().readRecordInto(51, two, 2, length), 0);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(std::string(two, 2), "ab");
  // Asking more than a record holds is an error, and the record is passed over.
  char five[5];
  const RecordSlot tooMany[] = {{five, 5}};
  EXPECT_EQ(units().readRecordParts(51, tooMany, length), kIostatRecordTooShort);
  ASSERT_EQ(units().skipRecord(51), 0);
  ASSERT_EQ(units().readRecord(51, record), 0);
  EXPECT_EQ(record, "tail");
}

TEST_F(UnitsTest, BackspaceMovesBackOneLineOrOneRecord) {
  const std::string text = tempPath("b.txt");
  writeFile(text, "one\n\nthree");  // an empty line, and a last line without line end
  ASSERT_EQ(openOn(51, text, UnitOpen::Old, UnitForm::Formatted), 0);
  std::string line;
  EXPECT_EQ(units().backspace(51), 0);  // at the start: nothing
  for (int i = 0; i < 3; ++i) ASSERT_EQ(units().readLine(51, line), 0);
  ASSERT_EQ(units().backspace(51), 0);
  ASSERT_EQ(units().readLine(51, line), 0);
  EXPECT_EQ(line, "three");
  ASSERT_EQ(units().backspace(51), 0);
  ASSERT_EQ(units().backspace(51), 0);
  ASSERT_EQ(units().readLine(51, line), 0);
  EXPECT_EQ(line, "");
  // After the end was met, backspace only clears that: the next read meets it again.
  ASSERT_EQ(units().readLine(51, line), 0);
  ASSERT_EQ(units().readLine(51, line), kIostatEndOfFile);
  ASSERT_EQ(units().backspace(51), 0);
  EXPECT_EQ(units().readLine(51, line), kIostatEndOfFile);

  const std::string bin = tempPath("b.bin");
  const std::string big = pattern(100000, 1);
  writeFile(bin, framed("r1") + framed(big) + framed("r3"));
  ASSERT_EQ(openOn(52, bin, UnitOpen::Old, UnitForm::Unformatted), 0);
  std::string record;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(units().readRecord(52, record), 0);
  ASSERT_EQ(units().backspace(52), 0);
  ASSERT_EQ(units().backspace(52), 0);
  ASSERT_EQ(units().readRecord(52, record), 0);
  EXPECT_EQ(record, big);
  ASSERT_EQ(units().backspace(52), 0);
  ASSERT_EQ(units().backspace(52), 0);
  ASSERT_EQ(units().readRecord(52, record), 0);
  EXPECT_EQ(record, "r1");
}

// Backspace reads length words backwards; a word may straddle the edge of the
// read window wherever the records happen to fall. Every sound file backspaces
// to every record, whether the records were read or skipped.
TEST_F(UnitsTest, BackspaceOverRecordsAroundTheReadWindowsEdge) {
  const auto window = static_cast<std::size_t>(kReadWindowSize);
  const std::string path = tempPath("edge.bin");
  for (std::size_t first = window - 40; first <= window + 8; ++first) {
    for (std::size_t second : {std::size_t{0}, std::size_t{10}, window - 20}) {
      const std::string r1 = pattern(first, 1);
      const std::string r2 = pattern(second, 2);
      writeFile(path, framed(r1) + framed(r2));
      for (bool skip : {false, true}) {
        SCOPED_TRACE(std::to_string(first) + "+" + std::to_string(second) + (skip ? " skipped" : " read"));
        ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
        std::string record;
        for (int i = 0; i < 2; ++i) ASSERT_EQ(skip ? units().skipRecord(51) : units().readRecord(51, record), 0);
        ASSERT_EQ(units().backspace(51), 0);
        ASSERT_EQ(units().backspace(51), 0);
        ASSERT_EQ(units().readRecord(51, record), 0);
        ASSERT_EQ(record, r1);
        ASSERT_EQ(units().readRecord(51, record), 0);
        ASSERT_EQ(record, r2);
        ASSERT_EQ(units().backspace(51), 0);
        ASSERT_EQ(units().readRecord(51, record), 0);
        ASSERT_EQ(record, r2);
        ASSERT_EQ(units().close(51, false), 0);
      }
    }
  }
}

// Lengths read from a file are checked before anything is allocated or read.
TEST_F(UnitsTest, CorruptRecordLengthsAreReadErrorsAndTheFileStaysWhereItWas) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::string good = framed("ok");
  const std::vector<Case> cases = {
      {"negative length", lengthWord(-5) + "abcd" + lengthWord(-5)},
      {"huge length", lengthWord(0x7FFFFFF0) + "abcd" + lengthWord(0x7FFFFFF0)},
      {"length past the end", lengthWord(10) + "abc" + lengthWord(10)},
      {"trailing length differs", lengthWord(3) + "abc" + lengthWord(4)},
      {"no trailing length", lengthWord(3) + "abc"},
      {"cut inside the length word", std::string("\x03\x00", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tempPath("corrupt.bin");
    writeFile(path, good + c.bytes);
    ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
    std::string record;
    ASSERT_EQ(units().readRecord(51, record), 0);
    EXPECT_EQ(units().readRecord(51, record), kIostatCorruptRecord);
    EXPECT_TRUE(record.empty());
    char buffer[8];
    std::size_t length = 0;
    EXPECT_EQ(units().readRecordInto(51, buffer, sizeof buffer, length), kIostatCorruptRecord);
    EXPECT_EQ(units().skipRecord(51), kIostatCorruptRecord);
    // The good record before it is still reachable.
    ASSERT_EQ(units().backspace(51), 0);
    ASSERT_EQ(units().readRecord(51, record), 0);
    EXPECT_EQ(record, "ok");
    ASSERT_EQ(units().close(51, false), 0);
  }
}

TEST_F(UnitsTest, AWriteAfterReadingMakesItsRecordTheLastOne) {
  const std::string path = tempPath("update.txt");
  writeFile(path, "a\nb\nc\n");
  ASSERT_EQ(openOn(51, path, UnitOpen::OldUpdate, UnitForm::Formatted), 0);
  std::string line;
  ASSERT_EQ(units().readLine(51, line), 0);
  ASSERT_EQ(units().writeLine(51, "B"), 0);
  EXPECT_EQ(readFile(path), "a\nB\n");
  EXPECT_EQ(units().readLine(51, line), kIostatEndOfFile);

  // Counting the lines, rewinding and reading them again leaves the file at its
  // end, where new lines are added.
  ASSERT_EQ(units().rewind(51), 0);
  while (units().readLine(51, line) == 0) {
  }
  ASSERT_EQ(units().backspace(51), 0);
  ASSERT_EQ(units().writeLine(51, "added"), 0);
  EXPECT_EQ(readFile(path), "a\nB\nadded\n");

  // The same for records: stray bytes after the record read are cut off.
  const std::string bin = tempPath("update.bin");
  writeFile(bin, framed("ab") + lengthWord(100));
  ASSERT_EQ(openOn(52, bin, UnitOpen::OldUpdate, UnitForm::Unformatted), 0);
  std::string record;
  ASSERT_EQ(units().readRecord(52, record), 0);
  ASSERT_EQ(units().writeRecord(52, "cd", 2), 0);
  ASSERT_EQ(units().backspace(52), 0);
  ASSERT_EQ(units().readRecord(52, record), 0);
  EXPECT_EQ(record, "cd");
  ASSERT_EQ(units().close(52, false), 0);
  EXPECT_EQ(readFile(bin), framed("ab") + framed("cd"));
}

TEST_F(UnitsTest, AFileIsNeverConnectedToTwoUnits) {
  const std::string path = tempPath("shared.txt");
  writeFile(path, "precious\n");
  ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Formatted), 0);
  std::string message;
  for (UnitOpen how : {UnitOpen::Old, UnitOpen::OldUpdate, UnitOpen::New, UnitOpen::Replace}) {
    EXPECT_EQ(units().open(52, path, how, UnitForm::Formatted, message), kIostatFileInUse);
    EXPECT_EQ(message, "File is already open on unit 51 of this program");
    EXPECT_FALSE(units().isConnected(52));
  }
  // Another name of the same file is the same file.
  const std::string alias = tempDir() + "/./shared.txt";
  EXPECT_EQ(units().open(52, alias, UnitOpen::Replace, UnitForm::Formatted, message), kIostatFileInUse);
  EXPECT_EQ(units().unitOfFile(alias), 51);
  EXPECT_EQ(readFile(path), "precious\n");
  // The same unit may open its own file again.
  EXPECT_EQ(openOn(51, path, UnitOpen::OldUpdate, UnitForm::Formatted), 0);
  EXPECT_TRUE(units().isWritable(51));
  EXPECT_EQ(units().open(6, tempPath("other.txt"), UnitOpen::Replace, UnitForm::Formatted, message),
            kIostatBadUnit);
}

TEST_F(UnitsTest, InquiryByUnitAndByName) {
  const std::string path = tempPath("named.bin");
  EXPECT_TRUE(units().isConnected(0));
  EXPECT_TRUE(units().isConnected(5));
  EXPECT_TRUE(units().isConnected(6));
  EXPECT_FALSE(units().isConnected(60));
  EXPECT_EQ(units().fileName(60), "");
  EXPECT_EQ(units().unitOfFile(path), -1);
  ASSERT_EQ(openOn(60, path, UnitOpen::New, UnitForm::Unformatted), 0);
  EXPECT_EQ(units().fileName(60), path);
  EXPECT_EQ(units().form(60), UnitForm::Unformatted);
  EXPECT_EQ(units().unitOfFile(path), 60);
  std::string message;
  EXPECT_EQ(units().open(61, tempPath("missing"), UnitOpen::Old, UnitForm::Formatted, message), ENOENT);
  EXPECT_FALSE(message.empty());
}

TEST_F(UnitsTest, CloseWithDeleteRemovesOnlyTheFileItself) {
  const std::string path = tempPath("gone.bin");
  ASSERT_EQ(openOn(51, path, UnitOpen::New, UnitForm::Unformatted), 0);
  ASSERT_EQ(units().writeRecord(51, "x", 1), 0);
  ASSERT_EQ(units().close(51, true), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(units().close(51, true), kIostatNotConnected);

  // A file put in its place under the same name is not the unit's file.
  ASSERT_EQ(openOn(51, path, UnitOpen::New, UnitForm::Unformatted), 0);
  const std::string other = tempPath("other.bin");
  writeFile(other, "someone else's");
  std::filesystem::rename(other, path);
  ASSERT_EQ(units().close(51, true), 0);
  EXPECT_EQ(readFile(path), "someone else's");

  // Only a regular file is deleted: not a device opened by name (here through
  // a link of our own, so that a fault could only ever remove the link).
  const std::string device = tempPath("device");
  std::filesystem::create_symlink("/dev/null", device);
  ASSERT_EQ(openOn(51, device, UnitOpen::OldUpdate, UnitForm::Formatted), 0);
  ASSERT_EQ(units().close(51, true), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(device));
}

// Unblocks, while it lives, an open that waits for the other end of a named
// pipe: after a while it opens the pipe for writing, so that a test of an open
// that should never wait fails instead of hanging. It waits only when the open
// under test is already stuck.
class PipeUnblocker {
 public:
  explicit PipeUnblocker(std::string fifo) : fifo_(std::move(fifo)), thread_([this] { run(); }) {}
  ~PipeUnblocker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::seconds(3), [this] { return done_; })) {
      const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }

  std::string fifo_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// Units are read and written by position: a file that cannot be positioned (a
// named pipe) is refused at once, in every way of opening it, and left alone.
TEST_F(UnitsTest, AFileThatCannotBePositionedIsRefusedWithoutWaiting) {
  const std::string fifo = tempPath("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  PipeUnblocker unblocker(fifo);
  for (UnitOpen how : {UnitOpen::Old, UnitOpen::OldUpdate, UnitOpen::Replace}) {
    for (UnitForm form : {UnitForm::Formatted, UnitForm::Unformatted, UnitForm::Stream}) {
      std::string message;
      EXPECT_EQ(units().open(51, fifo, how, form, message), ESPIPE);
      EXPECT_EQ(message, "File cannot be positioned: it is a pipe, a socket or a terminal");
      EXPECT_FALSE(units().isConnected(51));
    }
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// Writes are never lost silently: a line that cannot be written is reported
// at once; buffered records show their failure at the flush and the close, and
// the unit keeps them until a close succeeds.
TEST_F(UnitsTest, AFailedLineWriteIsReportedAtOnce) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(openOn(51, "/dev/full", UnitOpen::OldUpdate, UnitForm::Formatted), 0);
  EXPECT_EQ(units().writeLine(51, "line"), ENOSPC);
  EXPECT_EQ(units().close(51, false), ENOSPC);
  EXPECT_TRUE(units().isConnected(51));
}

TEST_F(UnitsTest, AFailedRecordWriteIsReportedByFlushAndClose) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(openOn(52, "/dev/full", UnitOpen::OldUpdate, UnitForm::Unformatted), 0);
  EXPECT_EQ(units().writeRecord(52, "abc", 3), 0);  // buffered
  EXPECT_EQ(units().flush(52), ENOSPC);
  EXPECT_EQ(units().close(52, false), ENOSPC);
  EXPECT_TRUE(units().isConnected(52));
  EXPECT_EQ(units().close(52, false), ENOSPC);
  const std::string big(200000, 'b');
  EXPECT_EQ(units().writeRecord(52, big.data(), big.size()), ENOSPC);
}

// Records of every size around the read window and the bytes read after a
// large record, in a file that mixes them with small ones, read in every way:
// whole, into slots split anywhere, into a destination shorter than the
// record, peeked, and passed over. Each must give the bytes the file holds.
TEST_F(UnitsTest, RecordsAroundTheWindowAreReadStraightIntoTheirDestination) {
  const std::size_t window = kReadWindowSize;
  const std::vector<std::size_t> sizes = {0,          1,          900,        1016,       1024,
                                          1040,       4000,       32000,      window - 9, window - 8,
                                          window - 1, window,     window + 1, window + 7, 3 * window + 5};
  std::string bytes;
  std::vector<std::string> records;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    records.push_back(pattern(sizes[i], static_cast<int>(i)));
    records.push_back(pattern(i % 3 == 0 ? 64 : 12, 100 + static_cast<int>(i)));  // a small one between
  }
  for (const std::string& r : records) bytes += framed(r);
  const std::string path = tempPath("sizes.bin");
  writeFile(path, bytes);
  ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
  for (int way = 0; way < 5; ++way) {
    SCOPED_TRACE("way " + std::to_string(way));
    ASSERT_EQ(units().rewind(51), 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i));
      const std::string& want = records[i];
      std::size_t length = 0;
      if (way == 0) {
        std::string got;
        ASSERT_EQ(units().readRecord(51, got), 0);
        ASSERT_EQ(got, want);
      } else if (way == 1) {
        // Three slots: a head, a middle and the rest, split at a third and two thirds.
        std::string got(want.size(), '\0');
        const std::size_t a = want.size() / 3;
        const std::size_t b = 2 * want.size() / 3;
        const RecordSlot slots[] = {{got.data(), a}, {got.data() + a, b - a}, {got.data() + b, want.size() - b}};
        ASSERT_EQ(units().readRecordParts(51, slots, length), 0);
        ASSERT_EQ(length, want.size());
        ASSERT_EQ(got, want);
      } else if (way == 2) {
        // Only the first half: the rest is passed over.
        std::string got(want.size() / 2, '\0');
        ASSERT_EQ(units().readRecordInto(51, got.data(), got.size(), length), 0);
        ASSERT_EQ(length, want.size());
        ASSERT_EQ(got, want.substr(0, got.size()));
      } else if (way == 3) {
        char head[16] = {};
        std::size_t got = 0;
        ASSERT_EQ(units().peekRecord(51, head, sizeof head, got, length), 0);
        ASSERT_EQ(length, want.size());
        ASSERT_EQ(std::string(head, got), want.substr(0, std::min<std::size_t>(16, want.size())));
        ASSERT_EQ(units().skipRecord(51), 0);
      } else {
        ASSERT_EQ(units().skipRecord(51), 0);
      }
    }
    std::string none;
    EXPECT_EQ(units().readRecord(51, none), kIostatEndOfFile);
  }
  ASSERT_EQ(units().close(51, false), 0);
}

// A record read into more pieces than one system call takes.
TEST_F(UnitsTest, ARecordIsReadIntoAndWrittenFromAnyNumberOfPieces) {
  const std::string path = tempPath("pieces.bin");
  const std::string big = pattern(5000 * 40, 9);
  std::vector<RecordPiece> out;
  for (std::size_t k = 0; k < 5000; ++k) out.push_back({big.data() + 40 * k, 40});
  ASSERT_EQ(openOn(51, path, UnitOpen::New, UnitForm::Unformatted), 0);
  ASSERT_EQ(units().writeRecord(51, "x", 1), 0);
  ASSERT_EQ(units().writeRecordParts(51, out), 0);
  ASSERT_EQ(units().close(51, false), 0);
  EXPECT_EQ(readFile(path), framed("x") + framed(big));

  ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
  std::string back(big.size(), '\0');
  std::vector<RecordSlot> in;
  for (std::size_t k = 0; k < 5000; ++k) in.push_back({back.data() + 40 * k, 40});
  std::size_t length = 0;
  ASSERT_EQ(units().skipRecord(51), 0);
  ASSERT_EQ(units().readRecordParts(51, in, length), 0);
  EXPECT_EQ(back, big);
  ASSERT_EQ(units().close(51, false), 0);
}

// The framing rules, written out once: the statuses a sequence of reads from
// the start of the file must give (0 per sound record, then the end of the
// file or a corrupt record, which stays corrupt).
std::vector<int> expectedWalk(const std::string& bytes, std::size_t reads) {
  std::vector<int> result;
  std::size_t pos = 0;
  const auto word = [&](std::size_t at) {
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return static_cast<int32_t>(u);
  };
  bool ended = false;
  while (result.size() < reads) {
    const std::size_t remaining = bytes.size() - pos;
    int status = 0;
    if (ended) {
      status = kIostatReadPastEnd;
    } else if (remaining == 0) {
      status = kIostatEndOfFile;
      ended = true;
    } else if (remaining < 8) {
      status = kIostatCorruptRecord;
    } else {
      const int32_t length = word(pos);
      if (length < 0 || static_cast<std::size_t>(length) > remaining - 8 ||
          word(pos + 4 + static_cast<std::size_t>(length)) != length) {
        status = kIostatCorruptRecord;
      } else {
        pos += 8 + static_cast<std::size_t>(length);
      }
    }
    result.push_back(status);
  }
  return result;
}

// Walks over files whose framing is damaged at every byte of every length
// word, by passing over records, by reading their first bytes (as a header
// scan does) and by reading them whole: each walk stops where the framing
// fails, with the same status, and reads the sound records before it right.
TEST_F(UnitsTest, WalksStopAtDamagedFramingWhereverItLies) {
  const std::vector<std::string> records = {pattern(10, 1), pattern(100000, 2), pattern(70, 3),
                                            pattern(3000, 4), pattern(40000, 5)};
  std::string good;
  std::vector<std::size_t> words;  // where each length word begins
  for (const std::string& r : records) {
    words.push_back(good.size());
    words.push_back(good.size() + 4 + r.size());
    good += framed(r);
  }
  const std::string path = tempPath("walk.bin");
  const std::size_t reads = records.size() + 2;
  for (const std::size_t at : words) {
    for (int byte = 0; byte < 4; ++byte) {
      for (const unsigned char change : {0x01, 0x80}) {
        std::string bytes = good;
        bytes[at + static_cast<std::size_t>(byte)] =
            static_cast<char>(static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(byte)]) ^ change);
        const std::vector<int> want = expectedWalk(bytes, reads);
        writeFile(path, bytes);
        for (int way = 0; way < 3; ++way) {
          SCOPED_TRACE("word at " + std::to_string(at) + ", byte " + std::to_string(byte) + ", change " +
                       std::to_string(change) + ", way " + std::to_string(way));
          ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Unformatted), 0);
          for (std::size_t i = 0; i < reads; ++i) {
            int status = 0;
            if (way == 0) {
              status = units().skipRecord(51);
            } else if (way == 1) {
              char first[4];
              const RecordSlot slot[] = {{first, 4}};
              std::size_t length = 0;
              status = units().readRecordParts(51, slot, length);
              if (status == 0) {
                ASSERT_EQ(std::string(first, 4), records[i].substr(0, 4));
              }
            } else {
              std::string record;
              status = units().readRecord(51, record);
              if (status == 0) {
                ASSERT_EQ(record, records[i]);
              }
            }
            ASSERT_EQ(status, want[i]) << "read " << i;
          }
          ASSERT_EQ(units().close(51, false), 0);
        }
      }
    }
  }
}

// Records gathered in a batch are the bytes that writing them one by one
// gives, whatever the sizes of their pieces and however many there are.
TEST_F(UnitsTest, BatchesOfRecordsAreWrittenAsRecordsOneByOne) {
  const std::string big = pattern(40000, 7);
  const std::string mid = pattern(RecordBatch::kCopiedBelow, 8);
  const std::string small = pattern(RecordBatch::kCopiedBelow - 1, 9);
  const std::string one = tempPath("one.bin");
  const std::string batched = tempPath("batched.bin");
  ASSERT_EQ(openOn(51, one, UnitOpen::New, UnitForm::Unformatted), 0);
  ASSERT_EQ(openOn(52, batched, UnitOpen::New, UnitForm::Unformatted), 0);
  RecordBatch batch;
  for (int k = 0; k < 1500; ++k) {
    const std::size_t n = static_cast<std::size_t>(k % 7) * 6000;  // up to 36000 bytes
    int32_t krec = k;
    const RecordPiece pieces[] = {{"    ", 4}, {&krec, 4}, {big.data(), n}, {mid.data(), mid.size()},
                                  {small.data(), small.size()}};
    ASSERT_EQ(units().writeRecordParts(51, pieces), 0);
    batch.beginRecord();
    batch.add("    ", 4);
    batch.add(&krec, 4);
    batch.add(big.data(), n);
    batch.copy(mid.data(), mid.size());
    batch.add(small.data(), small.size());
    batch.endRecord();
    krec = -1;  // small pieces were copied as they were added
    // The first batch fits the buffer beside what it holds; the later ones do not.
    if (k == 0 || k % 500 == 499) {
      ASSERT_EQ(units().writeRecords(52, batch), 0);
    }
  }
  EXPECT_EQ(batch.records(), 0u);
  ASSERT_EQ(units().writeRecords(52, batch), 0);  // nothing left: nothing written
  ASSERT_EQ(units().writeRecord(52, "end", 3), 0);
  ASSERT_EQ(units().writeRecord(51, "end", 3), 0);
  ASSERT_EQ(units().close(51, false), 0);
  ASSERT_EQ(units().close(52, false), 0);
  EXPECT_EQ(readFile(batched), readFile(one));
}

// Gathered writes that fail are reported by the call that made them and again
// by the flush and the close: the records are kept for them, never dropped.
TEST_F(UnitsTest, AFailedGatheredWriteIsReportedAndKept) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(openOn(52, "/dev/full", UnitOpen::OldUpdate, UnitForm::Unformatted), 0);
  const std::string big = pattern(40000, 3);
  RecordBatch batch;
  batch.beginRecord();
  batch.add(big.data(), 1000);
  batch.endRecord();
  EXPECT_EQ(units().writeRecords(52, batch), 0);  // fits the buffer: written later
  for (int k = 0; k < 2; ++k) {
    batch.beginRecord();
    batch.add(big.data(), big.size());
    batch.endRecord();
  }
  EXPECT_EQ(units().writeRecords(52, batch), ENOSPC);
  EXPECT_EQ(batch.records(), 0u);
  // Whatever comes next meets the failure again, small records included.
  EXPECT_EQ(units().writeRecord(52, "abc", 3), ENOSPC);
  const RecordPiece piece[] = {{big.data(), big.size()}};
  EXPECT_EQ(units().writeRecordParts(52, piece), ENOSPC);
  EXPECT_EQ(units().flush(52), ENOSPC);
  EXPECT_EQ(units().close(52, false), ENOSPC);
  EXPECT_TRUE(units().isConnected(52));
  EXPECT_EQ(units().discard(52, false), 0);
}

TEST_F(UnitsTest, ByteStreamsReadToTheEndAndSayWhenItCameFirst) {
  const std::string path = tempPath("stream.bin");
  ASSERT_EQ(openOn(51, path, UnitOpen::New, UnitForm::Stream), 0);
  const std::string bytes = std::string("\xFD\x10\x00", 3) + pattern(70000, 5);
  ASSERT_EQ(units().writeBytes(51, bytes.data(), 1), 0);
  ASSERT_EQ(units().writeBytes(51, bytes.data() + 1, bytes.size() - 1), 0);
  ASSERT_EQ(units().rewind(51), 0);
  std::string back(bytes.size(), '\0');
  std::size_t got = 0;
  ASSERT_EQ(units().readBytes(51, back.data(), 1, got), 0);
  ASSERT_EQ(units().readBytes(51, back.data() + 1, back.size() - 1, got), 0);
  EXPECT_EQ(back, bytes);
  char more[4];
  EXPECT_EQ(units().readBytes(51, more, 4, got), kIostatEndOfFile);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(units().close(51, false), 0);
  EXPECT_EQ(readFile(path), bytes);

  writeFile(path, "xyz");
  ASSERT_EQ(openOn(51, path, UnitOpen::Old, UnitForm::Stream), 0);
  EXPECT_EQ(units().readBytes(51, more, 4, got), kIostatEndOfFile);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(units().writeBytes(51, "a", 1), EBADF);
}

}  // namespace

}  // namespace vm::test
