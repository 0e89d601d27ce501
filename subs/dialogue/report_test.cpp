/*
 * Tests of the report lines written by VMFNRP and VMLFRP and of ENDSEQ. Each test uses a unit pool
 * that SetUp begins, with files under tempPath, and reads back either the written file or the
 * captured output through out() and wroteLine. VMSRPT registers a report file and VMSLOG a log
 * file. These registrations decide whether VMRPT and VMLOG let the routines write anything at all.
 */
#include "subs/dialogue/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/runstate.h"
#include "subs/run/runcontrol.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tests/support/capture.h"
#include "tests/support/expected.h"

namespace vm::test {

namespace {

class ReportTest : public LibraryTest {
 protected:
  // Every test starts with positions 21 and 23 of the run state at 'n'. The stopping case below
  // switches position 21 to 'y'.
  void SetUp() override {
    LibraryTest::SetUp();
    runState().vmrun.pos(21) = 'n';
    runState().vmrun.pos(23) = 'n';
    int32_t unused = 0;
    VMUNIT("begin", unused, status);
  }

  // A unit of the pool with `path` open on it.
  int32_t openOn(const std::string& path, UnitOpen how, UnitForm form = UnitForm::Formatted) {
    // EXPECT rather than ASSERT, so a failed open reports its message but still hands back the
    // unit.
    int32_t unit = 0;
    VMUNIT("new", unit, status);
    std::string message;
    EXPECT_EQ(units().open(unit, path, how, form, message), 0) << message;
    return unit;
  }

  int32_t openReport() {
    // VMSRPT(1, unit) makes VMRPT answer open = 1 with this unit, which is what lets VMFNRP write.
    const int32_t unit = openOn(tempPath("run.rpt"), UnitOpen::New);
    VMSRPT(1, unit);
    return unit;
  }

  // A blank status means no error. Tests that expect a failure reset it before the next step.
  std::string status = blanks(70);
};

// No report file is registered, so VMRPT gives open != 1 and both routines return at once. The
// held warning status passes through unchanged and nothing is written anywhere.
TEST_F(ReportTest, NothingIsWrittenWithoutAReportFile) {
  const int32_t log = openOn(tempPath("run.log"), UnitOpen::New);
  VMSLOG(1, log, "b", status);
  std::string held = warningStatus();
  VMFNRP("STI file", log, held);
  VMLFRP(held);
  EXPECT_EQ(held, warningStatus());
  EXPECT_EQ(readFile(tempPath("run.log")), "");
  EXPECT_TRUE(out().empty());
}

TEST_F(ReportTest, FileNamesGoToTheReportFile) {
  openReport();
  const std::string logName = tempPath("run.log");
  const int32_t log = openOn(logName, UnitOpen::New);
  const std::string stiName = tempPath("job.sti");
  writeFile(stiName, "x\n");
  const int32_t sti = openOn(stiName, UnitOpen::Old);

  VMFNRP("STI file", sti, status);
  VMLFRP(status);  // no log yet: routing 'n'
  VMSLOG(1, log, "l", status);
  VMLFRP(status);
  // A blank status shows that neither the 'n' routing nor the named log made any call fail.
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(splitLines(readFile(tempPath("run.rpt"))),
            (std::vector<std::string>{"STI file = " + stiName, "Log file = " + logName}));
}

// A unit taken with VMUNIT("new") but never opened has an empty file name, which sends VMFNRP down
// the inquiry-error branch.
TEST_F(ReportTest, AUnitWithoutAFileIsAnInquiryErrorUnlessTheRunIsStopping) {
  openReport();
  int32_t empty = 0;
  VMUNIT("new", empty, status);
  VMFNRP("STI file", empty, status);
  EXPECT_EQ(trimRight(status), "E-INQUIRE ERROR");
  EXPECT_TRUE(wroteLine("    ** INQUIRE ERROR on unit number " + rightAligned(empty, 6) + "."));
  expectTrace("VMFNRP");

  // While stopping, or with an error already held, nothing is added.
  for (const bool stopping : {true, false}) {
    clearOutput();
    // With stopping, CallStatus is tolerant because of the run state. Without stopping, it is
    // tolerant because the status already holds an error. Either way the empty name returns
    // quietly.
    runState().vmrun.pos(21) = stopping ? 'y' : 'n';
    std::string held = stopping ? warningStatus() : status70("E-earlier error");
    const std::string before = held;
    VMFNRP("STI file", empty, held);
    EXPECT_EQ(held, before);
    EXPECT_TRUE(out().empty());
  }
}

TEST_F(ReportTest, EndOfAFileIsFoundAndTheNextRecordIsAddedThere) {
  struct Case {
    std::string type;
    std::string before;  // formatted lines
    std::string after;   // the file once a line was added
  };
  // Traces of lineEnded, where the reader drops the carriage return. For "old.har\r" it consumes 8
  // bytes, which is the line's 7 plus 1. The byte at end-1 is '\r', so a line end is written
  // first. For "a\n\r" the last line is empty and consumes 1 byte, which is '\r', with the same
  // outcome. For "a\nold.har" it consumes exactly the line's length, so the line is not ended.
  const std::vector<Case> cases = {
      {"formatted", "", "added\n"},
      {"FORMATTED", "one\n", "one\nadded\n"},
      {"Formatted", "a\nb\nc\n", "a\nb\nc\nadded\n"},
      {"formatted", "a\r\nold.har\r\n", "a\r\nold.har\r\nadded\n"},
      // A last line without its line end is still a line: the next one starts
      // on a line of its own, not glued to it.
      {"formatted", "a\nold.har", "a\nold.har\nadded\n"},
      {"formatted", "old.har\r", "old.har\r\nadded\n"},
      {"formatted", "a\n\r", "a\n\r\nadded\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + "/" + c.before);
    const std::string path = tempPath("lines.txt");
    writeFile(path, c.before);
    // OldUpdate lets ENDSEQ add a missing line end and lets the test write its own line
    // afterwards.
    const int32_t unit = openOn(path, UnitOpen::OldUpdate);
    int32_t done = 0;
    ENDSEQ(unit, c.type, done, status);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(isBlank(status));
    // The line lands wherever ENDSEQ left the file.
    EXPECT_EQ(units().writeLine(unit, "added"), 0);
    EXPECT_EQ(readFile(path), c.after);
    // Closed each round because the next case rewrites the same path.
    units().close(unit, false);
  }
}

TEST_F(ReportTest, EndOfARecordFile) {
  // Both types map to the same record kind, so ENDSEQ skips whole records instead of reading
  // lines.
  for (const char* type : {"unformatted", "header"}) {
    SCOPED_TRACE(type);
    const std::string path = tempPath(std::string(type) + ".bin");
    int32_t unit = openOn(path, UnitOpen::New, UnitForm::Unformatted);
    units().writeRecord(unit, "first", 5);
    units().writeRecord(unit, "second", 6);
    units().rewind(unit);
    int32_t done = 0;
    ENDSEQ(unit, type, done, status);
    EXPECT_EQ(done, 1);
    units().writeRecord(unit, "third", 5);
    // Reading everything back from the start shows that "third" followed "second" and overwrote
    // nothing.
    units().rewind(unit);
    std::vector<std::string> records;
    std::string record;
    while (units().readRecord(unit, record) == 0) records.push_back(record);
    EXPECT_EQ(records, (std::vector<std::string>{"first", "second", "third"}));
  }
}

// done is set before the type is checked, so it drops from 1 to 0 even on failure. The trailing
// blank in "formatted " fails the exact-length comparison.
TEST_F(ReportTest, EndOfFileFailures) {
  const std::string path = tempPath("x.txt");
  writeFile(path, "x\n");
  const int32_t unit = openOn(path, UnitOpen::Old);
  int32_t done = 1;
  ENDSEQ(unit, "formatted ", done, status);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(trimRight(status), "E-UNEXPECTED FILE TYPE");
  expectTrace("ENDSEQ");

  // A record file read as lines gives a read error.
  status = blanks(70);
  clearOutput();
  // Skipping records of a line file gives a non-zero iostat other than end-of-file, which takes
  // the readError path.
  ENDSEQ(unit, "unformatted", done, status);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(trimRight(status), "E-Read error");
  EXPECT_TRUE(wroteLine("   **STOP since error during read from unit number " + std::to_string(unit) + "."));
}

}  // namespace

}  // namespace vm::test
