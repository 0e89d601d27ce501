#include "subs/run/seqfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "platform/os.h"
#include "subs/run/constants.h"
#include "subs/run/file_size_limit_test.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tests/support/capture.h"

namespace vm::test {

namespace {

// A unit of the pool, pauses recorded instead of slept, and the run-control
// positions that opening reads: no layout test of old unformatted files unless
// a test asks for it, and the run not stopping.
class SeqFilesTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    platform::setSleepForTests([this](int ms) { pauses.push_back(ms); });
    runState().vmrun.pos(10) = 'n';
    runState().vmrun.pos(21) = 'n';
    int32_t unused = 0;
    VMUNIT("begin", unused, status);
    unit = take();
    ASSERT_TRUE(isBlank(status));
  }
  void TearDown() override {
    platform::setSleepForTests({});
    LibraryTest::TearDown();
  }

  int32_t take() {
    int32_t u = 0;
    VMUNIT("new", u, status);
    return u;
  }

  // OPSEQ2 on `u` with no record length asked; returns opened.
  int32_t open(int32_t u, const std::string& name, std::string_view how, std::string_view form,
               int32_t requested = 0) {
    int32_t opened = -1;
    recordLength = -1;
    OPSEQ2(u, name, how, form, requested, recordLength, opened, 0, status);
    return opened;
  }

  int32_t width(int32_t u) {
    VMUNIT("width", u, status);
    return u;
  }

  char tempFlag(int32_t u) {
    std::string flag = blanks(1);
    std::string own = blanks(70);
    VMUNI2("tempc?", u, flag, own);
    return flag[0];
  }

  // All terminal output as one text, for lines that the formatter may wrap.
  std::string allOutput() const {
    std::string all;
    for (const std::string& line : out()) all += line + "\n";
    return all;
  }
  const OseqBlock& oseq() const { return runState().oseq; }
  std::string ioMessage() const { return std::string(trimRight(runState().vmbas1.iomsgstring)); }

  std::string status = blanks(70);
  int32_t unit = 0;
  int32_t recordLength = 0;
  std::vector<int> pauses;
};

TEST_F(SeqFilesTest, OpenStatusAndFormAreRecognisedWithTheirExactLength) {
  writeFile(tempPath("in.txt"), "x\n");
  struct Case {
    const char* how;
    const char* form;
    bool accepted;
  };
  for (const Case& c : {Case{"OLD", "formatted", true}, Case{"Old", "FORMATTED", true},
                        Case{"old ", "formatted", false}, Case{"old", "unformatted ", false},
                        Case{"od", "formatted", false}, Case{"old", "binary", false},
                        Case{"NWK", "Unformatted", true}}) {
    SCOPED_TRACE(std::string(c.how) + "/" + c.form);
    status = blanks(70);
    runState().vmbas1.vminternalerroroccurred = 0;
    const std::string name = c.how[0] == 'N' ? tempPath("new.bin") : tempPath("in.txt");
    EXPECT_EQ(open(unit, name, c.how, c.form), c.accepted ? 1 : 0);
    if (c.accepted) {
      EXPECT_TRUE(isBlank(status));
    } else {
      EXPECT_EQ(trimRight(status), "E-Unexpected STATUS or FORM");
      EXPECT_TRUE(internalError());
      EXPECT_EQ(oseq().OMESS, 0);
      EXPECT_EQ(oseq().IOSTATKNOWN, 0);
    }
  }
}

TEST_F(SeqFilesTest, EveryOpenStatusAndForm) {
  struct Case {
    const char* how;
    const char* form;
    bool exists;    // the file is there before
    bool writable;  // the unit may write
  };
  const std::string lines = "first\nsecond\n";
  const std::string records = std::string("\x05\0\0\0first\x05\0\0\0", 13);
  for (const Case& c : {Case{"old", "formatted", true, false}, Case{"old", "unformatted", true, false},
                        Case{"wro", "formatted", true, true}, Case{"wro", "unformatted", true, true},
                        Case{"new", "formatted", false, true}, Case{"new", "unformatted", false, true},
                        Case{"nwk", "formatted", false, true}, Case{"nwk", "unformatted", false, true}}) {
    SCOPED_TRACE(std::string(c.how) + "/" + c.form);
    const bool formatted = c.form[0] == 'f';
    const std::string name = tempPath(std::string(c.how) + c.form);
    if (c.exists) writeFile(name, formatted ? lines : records);
    pauses.clear();
    ASSERT_EQ(open(unit, name, c.how, c.form), 1);
    EXPECT_TRUE(isBlank(status));
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(units().fileName(unit), name);
    EXPECT_EQ(units().form(unit), formatted ? UnitForm::Formatted : UnitForm::Unformatted);
    EXPECT_EQ(units().isWritable(unit), c.writable);
    // An existing file is unchanged and positioned at its start; a new one is empty.
    EXPECT_EQ(readFile(name), c.exists ? (formatted ? lines : records) : "");
    std::string got;
    const int read = formatted ? units().readLine(unit, got) : units().readRecord(unit, got);
    EXPECT_EQ(read, c.exists ? 0 : kIostatEndOfFile);
    EXPECT_EQ(got, c.exists ? "first" : "");
    int32_t u = unit;
    CLSEQ(u, "keep", status);
    ASSERT_TRUE(isBlank(status));
  }
}

TEST_F(SeqFilesTest, AMissingOldFileFailsAfterFourTries) {
  for (const char* how : {"old", "wro"}) {
    pauses.clear();
    EXPECT_EQ(open(unit, tempPath("missing.har"), how, "unformatted"), 0);
    EXPECT_TRUE(isBlank(status));
    EXPECT_EQ(oseq().OMESS, 4);
    EXPECT_EQ(oseq().IOSTATKNOWN, 0);
    EXPECT_EQ(pauses, (std::vector<int>{20, 20, 20}));
    EXPECT_FALSE(units().isConnected(unit));
  }
}

TEST_F(SeqFilesTest, NewDeletesAnExistingFileAndLeavesNoTestRecord) {
  for (const char* form : {"formatted", "unformatted"}) {
    SCOPED_TRACE(form);
    clearOutput();
    const std::string name = tempPath(std::string("old-") + form);
    writeFile(name, "old contents\n");
    ASSERT_EQ(open(unit, name, "new", form), 1);
    EXPECT_TRUE(isBlank(status));
    EXPECT_EQ(readFile(name), "") << "the test record OPSEQ2 is not left in the file";
    // The name may be long enough for the formatter to wrap it.
    const std::string all = allOutput();
    EXPECT_NE(all.find("(Existing file"), std::string::npos) << all;
    EXPECT_NE(all.find("has been deleted.)"), std::string::npos) << all;
    int32_t u = unit;
    CLSEQ(u, "keep", status);
  }
}

// A disk that takes no more data.
class NoRoomForData : public FileSizeLimit {
 public:
  NoRoomForData() : FileSizeLimit(0) {}
};

// A new file that takes no data is found out by the test record in either form,
// and nothing is left behind on the disk or on the unit.
TEST_F(SeqFilesTest, ANewFileThatCannotBeWrittenFailsItsTestRecord) {
  for (const char* form : {"formatted", "unformatted"}) {
    SCOPED_TRACE(form);
    const std::string name = tempPath(std::string("full-") + form);
    pauses.clear();
    int32_t opened = -1;
    {
      NoRoomForData full;
      if (!full.active()) GTEST_SKIP() << "file size limit cannot be set";
      opened = open(unit, name, "new", form);
    }
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(isBlank(status));
    EXPECT_EQ(oseq().OMESS, 3);
    EXPECT_EQ(pauses, (std::vector<int>{20, 20, 20}));
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_FALSE(units().isConnected(unit));
  }
  // The unit is free for the next file.
  EXPECT_EQ(open(unit, tempPath("fine"), "new", "unformatted"), 1);
}

// An open that fails at first and works on a later try says which try it was.
TEST_F(SeqFilesTest, AnOpenThatSucceedsOnALaterTryNamesTheTry) {
  const std::string name = tempPath("late.txt");
  platform::setSleepForTests([&](int ms) {
    pauses.push_back(ms);
    if (pauses.size() == 2) writeFile(name, "here now\n");
  });
  ASSERT_EQ(open(unit, name, "old", "formatted"), 1);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(pauses, (std::vector<int>{20, 20}));
  EXPECT_EQ(oseq().OMESS, 0);
  const std::string line = "  [OPSEQ2. Success with ThisTry=3. File=\"" + name + "\"]";
  if (line.size() <= 80) {
    EXPECT_TRUE(wroteLine(line)) << allOutput();
  } else {
    EXPECT_NE(allOutput().find("[OPSEQ2. Success with ThisTry=3. File=\""), std::string::npos) << allOutput();
  }
  std::string got;
  ASSERT_EQ(units().readLine(unit, got), 0);
  EXPECT_EQ(got, "here now");
}

TEST_F(SeqFilesTest, RecordLengthOfFormattedFilesSetsTheUnitWidth) {
  struct Case {
    const char* form;
    int32_t requested, length, width;
  };
  for (const Case& c : {Case{"formatted", 40, 80, 80}, Case{"formatted", 612, 612, 612},
                        Case{"formatted", 5000, 5000, 999}, Case{"formatted", 40000, 32000, 999},
                        Case{"formatted", 0, 0, 80}, Case{"unformatted", 5000, 0, 80}}) {
    SCOPED_TRACE(c.requested);
    const int32_t u = take();
    ASSERT_EQ(open(u, tempPath("w" + std::to_string(u)), "new", c.form, c.requested), 1);
    EXPECT_EQ(recordLength, c.length);
    EXPECT_EQ(width(u), c.width);
  }
}

TEST_F(SeqFilesTest, AFileOpenOnOneUnitIsRefusedOnAnother) {
  const std::string name = tempPath("busy.txt");
  writeFile(name, "being read\n");
  ASSERT_EQ(open(unit, name, "old", "formatted"), 1);
  const int32_t second = take();

  for (const char* how : {"old", "wro"}) {
    pauses.clear();
    EXPECT_EQ(open(second, name, how, "formatted"), 0) << how;
    EXPECT_TRUE(isBlank(status));
    EXPECT_EQ(oseq().OMESS, 0);
    EXPECT_EQ(oseq().IOSTATKNOWN, 1);
    EXPECT_EQ(oseq().IOSTAT, kIostatFileInUse);
    EXPECT_EQ(oseq().INQUIREFAILED, 0);
    EXPECT_EQ(ioMessage(), "File is already open on unit 51 of this program");
    EXPECT_EQ(pauses, (std::vector<int>{20, 20, 20}));
  }

  // A new file of that name cannot destroy it, neither on another unit nor on its own.
  for (int32_t u : {second, unit}) {
    fill(runState().vmbas1.iomsgstring, "");
    EXPECT_EQ(open(u, name, "new", "formatted"), 0);
    EXPECT_TRUE(isBlank(status));
    EXPECT_EQ(oseq().OMESS, 2);
    EXPECT_EQ(ioMessage(), "File is already open on unit 51 of this program");
  }
  EXPECT_EQ(readFile(name), "being read\n");
  std::string line;
  ASSERT_EQ(units().readLine(unit, line), 0);
  EXPECT_EQ(line, "being read");
}

// The words of a failed open are not repeated by a later report.
TEST_F(SeqFilesTest, ASuccessfulOpenClearsTheLastFailureMessage) {
  EXPECT_EQ(open(unit, tempPath("no/such/dir/file"), "new", "formatted"), 0);
  EXPECT_EQ(oseq().IOSTATKNOWN, 1);
  EXPECT_EQ(oseq().IOSTAT, ENOENT);
  EXPECT_FALSE(ioMessage().empty());
  ASSERT_EQ(open(unit, tempPath("fine"), "new", "formatted"), 1);
  EXPECT_EQ(ioMessage(), "");
  EXPECT_EQ(oseq().IOSTATKNOWN, 0);
}

TEST_F(SeqFilesTest, AFailedInquiryEndsTheOpenAtOnce) {
  const std::string name = tempDir() + "/" + std::string(300, 'n');  // a name part too long to look up
  EXPECT_EQ(open(unit, name, "old", "formatted"), 0);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(oseq().INQUIREFAILED, 1);
  EXPECT_EQ(oseq().IOSTATKNOWN, 1);
  EXPECT_EQ(oseq().IOSTAT, ENAMETOOLONG);
  EXPECT_TRUE(pauses.empty());
}

TEST_F(SeqFilesTest, OldUnformattedFilesOfTheOtherLayoutAreRefused) {
  runState().vmrun.pos(10) = 'y';
  VMSCMP(status);
  ASSERT_TRUE(isBlank(status));
  // The other layout: file mark, then a record of 4 bytes with one-byte markers.
  const std::string name = tempPath("other.har");
  writeFile(name, std::string("\xFD\x10" "abcd" "\x14", 7));
  EXPECT_EQ(open(unit, name, "old", "unformatted"), 0);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(oseq().OMESS, 22);
  // This build's own layout opens.
  writeFile(name, std::string("\x04\0\0\0abcd\x04\0\0\0", 12));
  EXPECT_EQ(open(unit, name, "old", "unformatted"), 1);
}

// A named pipe cannot be read by position: the open is refused with words that
// say why (the unit table never waits on the pipe; here a writer holds it open
// so that nothing could wait anyway).
TEST_F(SeqFilesTest, ANamedPipeIsRefusedWithAClearMessage) {
  runState().vmrun.pos(10) = 'y';  // old unformatted files get the layout test too
  VMSCMP(status);
  ASSERT_TRUE(isBlank(status));
  const std::string fifo = tempPath("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  for (const char* how : {"old", "wro"}) {
    for (const char* form : {"formatted", "unformatted"}) {
      SCOPED_TRACE(std::string(how) + "/" + form);
      EXPECT_EQ(open(unit, fifo, how, form), 0);
      EXPECT_TRUE(isBlank(status));
      EXPECT_EQ(oseq().IOSTATKNOWN, 1);
      EXPECT_EQ(oseq().IOSTAT, ESPIPE);
      EXPECT_EQ(ioMessage(), "File cannot be positioned: it is a pipe, a socket or a terminal");
      EXPECT_FALSE(units().isConnected(unit));
    }
  }
  ::close(writer);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// Opening the file itself never leaves the unit marked as holding a converted
// copy, so closing it can never delete the user's file.
TEST_F(SeqFilesTest, OpeningClearsTheTemporaryCopyMark) {
  const std::string name = tempPath("users.txt");
  writeFile(name, "mine\n");
  std::string desc = blanks(6);
  int32_t u = unit;
  VMUNI2("tempcopy", u, desc, status);
  ASSERT_EQ(open(unit, name, "old", "formatted"), 1);
  EXPECT_EQ(tempFlag(unit), 'n');
  CLSEQ(unit, "keep", status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(readFile(name), "mine\n");
}

// A converted copy is ours: when another file is opened on its unit, the copy
// is deleted rather than left in TEMP for ever. Opening the copy itself again
// keeps it.
TEST_F(SeqFilesTest, OpeningAnotherFileOnAUnitDeletesItsConvertedCopy) {
  const std::string copy = tempPath("vm123.tmg");
  const std::string other = tempPath("other.txt");
  writeFile(copy, "converted\n");
  writeFile(other, "other\n");
  auto openCopy = [&] {
    ASSERT_EQ(open(unit, copy, "old", "formatted"), 1);
    std::string desc = blanks(6);
    int32_t u = unit;
    VMUNI2("tempcopy", u, desc, status);
    ASSERT_EQ(tempFlag(unit), 'y');
  };
  struct Case {
    const char* what;
    std::string name;
    const char* how;
    bool opened;
  };
  for (const Case& c : {Case{"another file", other, "old", true}, Case{"a new file", tempPath("new.txt"), "new", true},
                        Case{"a missing file", tempPath("missing.txt"), "old", false}}) {
    SCOPED_TRACE(c.what);
    openCopy();
    EXPECT_EQ(open(unit, c.name, c.how, "formatted"), c.opened ? 1 : 0);
    EXPECT_TRUE(isBlank(status)) << status;
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(tempFlag(unit), 'n');
    writeFile(copy, "converted\n");
  }

  openCopy();
  ASSERT_EQ(open(unit, copy, "old", "formatted"), 1);
  EXPECT_EQ(readFile(copy), "converted\n");
}

TEST_F(SeqFilesTest, ClosingKeepsDeletesAndDeletesTemporaryCopies) {
  struct Case {
    const char* action;
    bool temporaryCopy;
    bool kept;
  };
  for (const Case& c : {Case{"keep", false, true}, Case{"delete", false, false}, Case{"keep", true, false},
                        Case{"delete", true, false}}) {
    SCOPED_TRACE(std::string(c.action) + (c.temporaryCopy ? " copy" : ""));
    const std::string name = tempPath("closing.bin");
    ASSERT_EQ(open(unit, name, "new", "unformatted"), 1);
    ASSERT_EQ(units().writeRecord(unit, "data", 4), 0);
    std::string desc = blanks(6);
    int32_t u = unit;
    if (c.temporaryCopy) VMUNI2("tempcopy", u, desc, status);
    SETVMISHAFILE(unit, 1, status);
    CLSEQ(unit, c.action, status);
    ASSERT_TRUE(isBlank(status));
    EXPECT_FALSE(units().isConnected(unit));
    EXPECT_EQ(std::filesystem::exists(name), c.kept);
    if (c.kept) {
      EXPECT_EQ(readFile(name), std::string("\x04\0\0\0data\x04\0\0\0", 12));
    }
    EXPECT_EQ(tempFlag(unit), 'n');
    int32_t flag = -1;
    GETVMISHAFILE(unit, flag, status);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(runState().vmbas1.unitalloc[static_cast<std::size_t>(unit - 51)], 1) << "the unit stays taken";
    std::filesystem::remove(name);
  }
}

TEST_F(SeqFilesTest, ClfileRefusesAnActionInCapitals) {
  const std::string name = tempPath("caps.txt");
  ASSERT_EQ(open(unit, name, "new", "formatted"), 1);
  CLFILE(unit, "KEEP", status);
  EXPECT_EQ(trimRight(status), "E-Unexpected status");
  EXPECT_TRUE(wroteLine("  Status must be lowercase 'keep' or 'delete'"));
  EXPECT_TRUE(internalError());
  EXPECT_TRUE(units().isConnected(unit));

  // While the run is stopping: the same report, the file left open, the mark cleared.
  runState().vmrun.pos(21) = 'y';
  std::string desc = blanks(6);
  int32_t u = unit;
  VMUNI2("tempcopy", u, desc, status);
  status = blanks(70);
  clearOutput();
  CLFILE(unit, "KEEP", status);
  EXPECT_EQ(trimRight(status), "E-Unexpected status");
  EXPECT_TRUE(wroteLine("  Status must be lowercase 'keep' or 'delete'"));
  EXPECT_TRUE(units().isConnected(unit));
  EXPECT_EQ(tempFlag(unit), 'n');
  EXPECT_TRUE(std::filesystem::exists(name));
}

// With an error already held, or while the run is stopping, closing carries out
// every step it can and adds no trace line of its own.
TEST_F(SeqFilesTest, ClosingGoesOnWhenAnErrorIsHeldOrTheRunIsStopping) {
  const std::string kept = tempPath("kept.txt");
  const std::string copy = tempPath("copy.txt");
  const std::string earlier = status70("E-earlier failure");
  std::string desc = blanks(6);

  // An error held: the file is closed and kept, the status is left as it was.
  ASSERT_EQ(open(unit, kept, "new", "formatted"), 1);
  clearOutput();
  status = earlier;
  CLSEQ(unit, "keep", status);
  EXPECT_EQ(status, earlier);
  EXPECT_FALSE(units().isConnected(unit));
  EXPECT_TRUE(std::filesystem::exists(kept));
  EXPECT_TRUE(out().empty());

  // An action in capitals while an error is held reads as "keep", and a
  // converted copy is still deleted.
  status = blanks(70);
  ASSERT_EQ(open(unit, copy, "new", "formatted"), 1);
  int32_t u = unit;
  VMUNI2("tempcopy", u, desc, status);
  clearOutput();
  status = earlier;
  CLFILE(unit, "KEEP", status);
  EXPECT_EQ(status, earlier);
  EXPECT_EQ(out(), (std::vector<std::string>{"  (In subroutine CLFILE,",
                                             "   status set to 'keep' for file in fatal error situation.)"}));
  EXPECT_FALSE(internalError());
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(tempFlag(unit), 'n');

  // Stopping, no file on the unit (closed already): the notes only. Nothing
  // is rewound, no error is added and no trace line is written, so the finish
  // of a clean run stays clean.
  runState().vmrun.pos(21) = 'y';
  status = blanks(70);
  clearOutput();
  CLSEQ(unit, "keep", status);
  EXPECT_TRUE(isBlank(status)) << status;
  EXPECT_TRUE(wroteLine("  [VMFLATUN. %% There is no file connected to unit     51]"));
  EXPECT_FALSE(wroteLine("    ** ERROR rewinding file attached to unit number    51."));
  EXPECT_FALSE(wroteLine("   (ERROR RETURN FROM ROUTINE: VMREW )"));
  EXPECT_FALSE(wroteLine("   (ERROR RETURN FROM ROUTINE: CLSEQ)"));
  EXPECT_FALSE(wroteLine("   (ERROR RETURN FROM ROUTINE: CLFILE)"));
  EXPECT_FALSE(internalError());
  // A warning held before stays as it was.
  status = warningStatus();
  CLSEQ(unit, "keep", status);
  EXPECT_EQ(status, warningStatus());
}

// A close that keeps failing is retried, then reported with its status.
TEST_F(SeqFilesTest, ACloseThatFailsIsRetriedAndReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(open(unit, "/dev/full", "wro", "unformatted"), 1);
  ASSERT_EQ(units().writeRecord(unit, "lost?", 5), 0);
  clearOutput();
  CLFILE(unit, "keep", status);
  EXPECT_EQ(trimRight(status), "E-Error closing unit");
  EXPECT_EQ(pauses, (std::vector<int>{15, 15, 15}));
  EXPECT_TRUE(wroteLine("    ** ERROR closing file attached to unit number    51."));
  EXPECT_TRUE(wroteLine("       (IOSTAT value is    28.)"));
  EXPECT_TRUE(units().isConnected(unit)) << "the records are still held";
}

// Records that can no longer be written (a full disk, a file-size limit) are
// reported as a write failure by the rewind of CLSEQ, not as a rewind failure.
// Closing while the run is stopping lets go of the unit all the same.
TEST_F(SeqFilesTest, AFailedBufferedWriteIsAWriteFailureAndStoppingStillCloses) {
  struct Case {
    const char* what;
    bool stopping;
  };
  for (const Case& c : {Case{"/dev/full", false}, Case{"/dev/full", true}, Case{"limit", false},
                        Case{"limit", true}}) {
    const bool devFull = std::string_view(c.what) == "/dev/full";
    SCOPED_TRACE(std::string(c.what) + (c.stopping ? " stopping" : ""));
    if (devFull && !std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string name = devFull ? std::string("/dev/full") : tempPath("limited.bin");
    if (!devFull) writeFile(name, "");
    runState().vmrun.pos(21) = 'n';
    runState().vmrun.pos(25) = 'n';
    status = blanks(70);
    ASSERT_EQ(open(unit, name, "wro", "unformatted"), 1);
    NoRoomForData full;
    if (!devFull && !full.active()) GTEST_SKIP() << "file size limit cannot be set";
    ASSERT_EQ(units().writeRecord(unit, "lost", 4), 0);  // buffered
    runState().vmrun.pos(21) = c.stopping ? 'y' : 'n';
    clearOutput();
    CLSEQ(unit, "keep", status);
    EXPECT_EQ(trimRight(status), "E-WRITE ERROR");
    EXPECT_TRUE(wroteLine("   ** ERROR during write to unit number 51.")) << allOutput();
    EXPECT_TRUE(wroteLine("  Is the disk full?")) << allOutput();
    EXPECT_FALSE(wroteLine("    ** ERROR rewinding file attached to unit number    51."));
    EXPECT_TRUE(wroteLine("   (ERROR RETURN FROM ROUTINE: VMREW )"));
    EXPECT_EQ(runState().vmrun.pos(25), 'y');
    EXPECT_EQ(units().isConnected(unit), !c.stopping);
    if (!c.stopping) {
      // The records are still held; the close at the finish of the run lets go.
      runState().vmrun.pos(21) = 'y';
      status = blanks(70);
      CLSEQ(unit, "keep", status);
      EXPECT_FALSE(units().isConnected(unit));
    }
  }

  // Backspacing over records that cannot be written is the same write failure.
  if (!std::filesystem::exists("/dev/full")) return;
  runState().vmrun.pos(21) = 'n';
  status = blanks(70);
  ASSERT_EQ(open(unit, "/dev/full", "wro", "unformatted"), 1);
  ASSERT_EQ(units().writeRecord(unit, "lost", 4), 0);
  VMBSP(unit, 1, status);
  EXPECT_EQ(trimRight(status), "E-WRITE ERROR");
  EXPECT_TRUE(wroteLine("   (ERROR RETURN FROM ROUTINE: VMBSP )"));
}

TEST_F(SeqFilesTest, VmflatunTellsWhetherAUnitHasAFile) {
  int32_t connected = -1;
  VMFLATUN(6, 1, "internal", connected, status);
  EXPECT_EQ(connected, 1);
  VMFLATUN(unit, 0, "internal", connected, status);
  EXPECT_EQ(connected, 0);
  EXPECT_TRUE(out().empty());
  EXPECT_TRUE(isBlank(status));

  VMFLATUN(unit, 1, "fatal", connected, status);
  EXPECT_EQ(trimRight(status), "E-No file connected to unit");
  EXPECT_TRUE(wroteLine("  [ %% There is no file connected to unit     51]"));
  EXPECT_FALSE(internalError()) << "kind fatal";
  status = blanks(70);
  VMFLATUN(unit, 1, "internal", connected, status);
  EXPECT_TRUE(internalError());

  // While stopping: the note only, and the status is left alone.
  runState().vmrun.pos(21) = 'y';
  status = blanks(70);
  clearOutput();
  VMFLATUN(unit, 1, "internal", connected, status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_TRUE(wroteLine("  [VMFLATUN. %% There is no file connected to unit     51]"));
}

TEST_F(SeqFilesTest, ClseqOnAUnitWithoutAFile) {
  CLSEQ(unit, "keep", status);
  EXPECT_EQ(trimRight(status), "E-No file connected to unit");
  EXPECT_TRUE(wroteLine("   (ERROR RETURN FROM ROUTINE: CLSEQ)"));
}

TEST_F(SeqFilesTest, RewindAndBackspace) {
  const std::string name = tempPath("pos.bin");
  ASSERT_EQ(open(unit, name, "new", "unformatted"), 1);
  for (const char* r : {"r1", "r2", "r3"}) ASSERT_EQ(units().writeRecord(unit, r, 2), 0);
  VMBSP(unit, 0, status);
  VMBSP(unit, -1, status);
  VMBSP(unit, 2, status);
  ASSERT_TRUE(isBlank(status));
  std::string record;
  ASSERT_EQ(units().readRecord(unit, record), 0);
  EXPECT_EQ(record, "r2");
  VMREW(unit, status);
  ASSERT_EQ(units().readRecord(unit, record), 0);
  EXPECT_EQ(record, "r1");
  EXPECT_TRUE(isBlank(status));

  // Failures: rewinding a unit without a file, backspacing a byte stream.
  const int32_t other = take();
  VMREW(other, status);
  EXPECT_EQ(trimRight(status), "E-ERROR REWINDING FILE");
  EXPECT_TRUE(wroteLine("    ** ERROR rewinding file attached to unit number    52."));
  EXPECT_TRUE(wroteLine("   (ERROR RETURN FROM ROUTINE: VMREW )"));
  std::string message;
  ASSERT_EQ(units().open(other, tempPath("bytes"), UnitOpen::Replace, UnitForm::Stream, message), 0);
  status = blanks(70);
  VMBSP(other, 1, status);
  EXPECT_EQ(trimRight(status), "E-ERROR backspacing file");
  EXPECT_NE(allOutput().find("** ERROR backspacing file attached to unit number 52."), std::string::npos);
  EXPECT_TRUE(wroteLine("   (ERROR RETURN FROM ROUTINE: VMBSP )"));
}

// VMIEFN with the 25-character text "Headers above are on file": one line for a
// name of up to 46 characters, two for a longer one.
TEST_F(SeqFilesTest, VmiefnNamesTheFileOnOneOrTwoLines) {
  if (!std::filesystem::is_directory("/tmp")) GTEST_SKIP() << "no /tmp";
  const std::string text = "Headers above are on file";
  ASSERT_EQ(text.size(), 25u);
  const std::string base = "vmiefn" + std::to_string(::getpid());
  const std::string file = "/tmp/" + base;
  writeFile(file, "");
  // Extra slashes give the same file a name of any length wanted.
  auto nameOf = [&](std::size_t length) { return "/tmp" + std::string(length - 4 - base.size(), '/') + base; };
  for (std::size_t length : {46u, 47u}) {
    SCOPED_TRACE(length);
    const std::string name = nameOf(length);
    ASSERT_EQ(name.size(), length);
    ASSERT_EQ(open(unit, name, "old", "formatted"), 1);
    clearOutput();
    VMIEFN(0, unit, text, status);
    ASSERT_TRUE(isBlank(status));
    if (length == 46) {
      EXPECT_EQ(out(), (std::vector<std::string>{" (" + text + " '" + name + "'.)"}));
    } else {
      EXPECT_EQ(out(), (std::vector<std::string>{" (" + text, "   '" + name + "'.)"}));
    }
  }

  // To a unit, as comment lines: "Short" and a name of 64 characters fit on
  // one line, one of 65 does not.
  const std::string log = tempPath("log.txt");
  const int32_t logUnit = take();
  ASSERT_EQ(open(logUnit, log, "new", "formatted"), 1);
  for (std::size_t length : {64u, 65u}) {
    ASSERT_EQ(open(unit, nameOf(length), "old", "formatted"), 1);
    VMIEFN(logUnit, unit, "Short", status);
    ASSERT_TRUE(isBlank(status));
  }
  EXPECT_EQ(readFile(log), " ! (Short '" + nameOf(64) + "'.)\n ! (Short\n ! '" + nameOf(65) + "'.)\n");
  CLSEQ(unit, "keep", status);
  std::filesystem::remove(file);

  // A unit without a file has no name to give.
  clearOutput();
  const int32_t none = take();
  VMIEFN(0, none, text, status);
  EXPECT_EQ(trimRight(status), "E-INQUIRE ERROR");
  EXPECT_TRUE(wroteLine("    ** INQUIRE ERROR on unit number    53."));
  EXPECT_TRUE(wroteLine("   (ERROR RETURN FROM ROUTINE: VMIEFN)"));
}

TEST_F(SeqFilesTest, NlfnamIsTheUsedLength) {
  EXPECT_EQ(NLFNAM("abc.har   ", 0, status), 7);
  EXPECT_EQ(NLFNAM("", 0, status), 0);
  int32_t opened = -1;
  OPSEQ(unit, "", "old", "formatted", 0, recordLength, opened, status);
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(isBlank(status));
  EXPECT_TRUE(pauses.empty());
}

}  // namespace

}  // namespace vm::test
