/*
 * Checks the failure reports against captured terminal output, the status they leave and the
 * internal-error flag in the run state. SetUp opens the unit pool with "begin"; tests take units
 * from it, the first being 51, and connect existing temporary files through units().open. Expected
 * output is built from the report's own lines, the four ioMessage lines and the test support's
 * error-origin and internal-error traces. The allocation cases depend on the build, whose compiler
 * name decides which status number means already allocated or not allocated.
 */
#include "subs/run/iofail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/run/constants.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tests/support/capture.h"
#include "tests/support/expected.h"

namespace vm::test {

namespace {

// The four lines of VMTIOS around a message.
std::vector<std::string> ioMessage(const std::string& text) {
  // Each captured line carries one blank more than the text VMTIOS wrote, so its single-blank
  // lines appear as two blanks.
  return {"  ", " %% Message from the C++ library's file services:", " " + text, "  "};
}

class IoFailures : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    std::string status = blanks(70);
    int32_t unit = 0;
    std::string desc = blanks(6);
    // If "begin" leaves the status non-blank the assertion ends SetUp and the test body is not
    // run.
    VMUNI2("begin", unit, desc, status);
    ASSERT_EQ(status, blanks(70));
  }
  // A unit of the pool with the given description.
  int32_t takeUnit(std::string desc) {
    std::string status = blanks(70);
    int32_t unit = 0;
    VMUNI2("new", unit, desc, status);
    EXPECT_EQ(status, blanks(70));
    return unit;
  }
  // An existing file connected to the unit; its name.
  std::string connect(int32_t unit, const std::string& fileName) {
    const std::string path = tempPath(fileName);
    writeFile(path, "one line\n");
    std::string message;
    EXPECT_EQ(units().open(unit, path, UnitOpen::Old, UnitForm::Formatted, message), 0);
    return path;
  }
  int32_t internalError() const { return runState().vmbas1.vminternalerroroccurred; }
};

TEST_F(IoFailures, ReadErrorNamesTheFile) {
  const int32_t unit = takeUnit("inp");
  // Every expected line below spells out unit 51, so the test stops here if the pool hands out
  // another number.
  ASSERT_EQ(unit, 51);
  const std::string path = connect(unit, "data.txt");
  std::string status = blanks(70);
  // With iomsgstring blank VMTIOS falls back to iostatText, and the expected text is that of
  // kIostatReadPastEnd, so 5008 must be its value.
  VMRERR(unit, 5008, status);
  EXPECT_EQ(status, fixed("E-Read error", 70));
  EXPECT_EQ(out(), joined({{"  ", "   **STOP since error during read from unit number 51.",
                            "      (IOSTAT value is 5008.)", "   [Unit is inp   ]", "   File is: " + path, "  "},
                           ioMessage("Tried to read past end-of-file record")}));
  EXPECT_EQ(internalError(), 0);
}

// A record whose length words do not hold together is explained in words,
// not only by its number.
TEST_F(IoFailures, DamagedRecordIsExplained) {
  const int32_t unit = takeUnit("old");
  const std::string path = tempPath("damaged.bin");
  // A length of 10 with only three bytes behind it.
  writeFile(path, std::string("\x0a\x00\x00\x00" "abc", 7));
  std::string message;
  ASSERT_EQ(units().open(unit, path, UnitOpen::Old, UnitForm::Unformatted, message), 0);
  std::string record;
  const int iostat = units().readRecord(unit, record);
  ASSERT_EQ(iostat, kIostatCorruptRecord);
  std::string status = blanks(70);
  VMRERR(unit, iostat, status);
  EXPECT_EQ(status, fixed("E-Read error", 70));
  // The IOSTAT line shows the number readRecord returned, so 5017 here is the value of
  // kIostatCorruptRecord.
  EXPECT_EQ(out(), joined({{"  ", "   **STOP since error during read from unit number 51.",
                            "      (IOSTAT value is 5017.)", "   [Unit is old   ]", "   File is: " + path, "  "},
                           ioMessage("Unformatted file structure has been corrupted")}));
}

TEST_F(IoFailures, UnitDescription) {
  // A unit taken with a blank description (as VMUNIT gives) shows no description line.
  const int32_t blank = takeUnit("      ");
  const std::string path = connect(blank, "blank.txt");
  VMTUN(blank);
  // Only the file line and the blank after it: VMTUN writes no description line when the pool's
  // description is blank.
  EXPECT_EQ(out(), (std::vector<std::string>{"   File is: " + path, "  "}));

  // A unit of the pool without a file shows its description alone.
  clearOutput();
  const int32_t described = takeUnit("sup");
  // No file is connected, so VMTUN returns at isConnected right after the description line.
  VMTUN(described);
  EXPECT_EQ(out(), (std::vector<std::string>{"   [Unit is sup   ]"}));

  // The standard streams are connected but have no file to name; the pool
  // does not know them and says so in its own trace.
  for (int32_t standard : {0, 5, 6}) {
    clearOutput();
    VMTUN(standard);
    // The refusal goes into VMTUN's private status, so no description line follows, and the empty
    // file name ends VMTUN before any file line.
    EXPECT_EQ(out(), errorOrigin("VMUNI2", "E - LUNIT does not exist")) << standard;
  }
}

TEST_F(IoFailures, StatusMessages) {
  struct Case {
    int32_t iostat;
    std::string text;  // empty: nothing written
  };
  // The last three statuses have no text in iostatText, so with no file-services message nothing
  // at all is written for them.
  const Case cases[] = {
      {kIostatWrongForm, "Tried formatted or unf read from opposite file type"},
      {kIostatReadPastEnd, "Tried to read past end-of-file record"},
      {kIostatRecordTooShort, "Attempted to read more data than exists in a record"},
      {kIostatCorruptRecord, "Unformatted file structure has been corrupted"},
      {kIostatEndOfFile, "end-of-file condition occurred"},
      {kIostatEndOfRecord, "end-of-record condition occurred (?nonadvancing read?)"},
      {0, ""},
      {28, ""},
      {-3, ""},
  };
  for (const Case& c : cases) {
    clearOutput();
    VMTIOS(c.iostat);
    EXPECT_EQ(out(), c.text.empty() ? std::vector<std::string>{} : ioMessage(c.text)) << c.iostat;
  }
}

TEST_F(IoFailures, FileServicesMessageWins) {
  runState().vmbas1.iomsgstring = fixed("No such file or directory", 1024);
  // A non-blank iomsgstring is shown whatever the status: for 0, for 2, and even for
  // kIostatEndOfFile, which has a text of its own.
  for (int32_t iostat : {kIostatEndOfFile, 0, 2}) {
    clearOutput();
    VMTIOS(iostat);
    EXPECT_EQ(out(), ioMessage("No such file or directory")) << iostat;
  }
}

TEST_F(IoFailures, EndOfFileOnUnitWithoutFile) {
  const int32_t unit = takeUnit("old");
  std::string status = blanks(70);
  VMEOFE(unit, status);
  EXPECT_EQ(status, fixed("E--END OF FILE DURING READ", 70));
  EXPECT_EQ(out(), (std::vector<std::string>{"  ", "   **STOP since end of file reached during",
                                             "     a read statement from unit number 51.",
                                             "   [Unit is old   ]"}));

  // A unit outside the pool: the pool's own trace, then nothing more.
  clearOutput();
  VMEOFE(10, status);
  // After the pool's trace VMTUN stops at isConnected, since unit 10 has no file, and VMEOFE still
  // fills its status.
  EXPECT_EQ(out(), joined({{"  ", "   **STOP since end of file reached during",
                            "     a read statement from unit number 10."},
                           errorOrigin("VMUNI2", "E - LUNIT does not exist")}));
}

TEST_F(IoFailures, WriteErrorIsRemembered) {
  const int32_t unit = takeUnit("new");
  const std::string path = connect(unit, "out.txt");
  runState().vmbas1.iomsgstring = fixed("No space left on device", 1024);
  // Set to 'n' so the check below shows that VMWERR's remembered write error turned this position
  // into 'y'.
  runState().vmrun.pos(25) = 'n';
  std::string status = blanks(70);
  VMWERR(unit, 28, status);
  EXPECT_EQ(status, fixed("E-WRITE ERROR", 70));
  EXPECT_EQ(runState().vmrun.pos(25), 'y');
  EXPECT_EQ(out(), joined({{"  ", "   ** ERROR during write to unit number 51.", "      (IOSTAT value is 28.)",
                            "  Is the disk full?", "  ", "   [Unit is new   ]", "   File is: " + path, "  "},
                           ioMessage("No space left on device")}));
}

// A failure to write the explanation never hides the failure reported.
TEST_F(IoFailures, ReportsSurviveAFailingTerminal) {
  const int32_t unit = takeUnit("inp");
  // The terminal fails its writes from here on; the reports write under a private status, so each
  // status below is still filled.
  terminal().failWith = 5;
  std::string status = blanks(70);
  VMRERR(unit, 5008, status);
  EXPECT_EQ(status, fixed("E-Read error", 70));
  VMEOFE(unit, status);
  EXPECT_EQ(status, fixed("E--END OF FILE DURING READ", 70));
  VMWERR(unit, 5, status);
  EXPECT_EQ(status, fixed("E-WRITE ERROR", 70));
}

// The allocation status is read by the build's compiler name: "GF64" in the
// 64-bit build, "IF32" in the 32-bit build.
TEST_F(IoFailures, AllocationFailures) {
  struct Case {
    std::string name;
    void (*call)(int32_t, Text);
    int32_t stat;
    std::string message;
    std::string text;
    bool internal;
  };
  const std::string memory = "  %% Unable to allocate sufficient memory.";
  const std::string allocated = "  %% Trying to allocate something already allocated.";
  const std::string dealloc = "  %% Error deallocating memory.";
  const std::string notAllocated = "  %% Trying to deallocate something not allocated.";
  std::vector<Case> cases = {
      {"VMAERR", VMAERR, 1, memory, "E-Insufficient memory", false},
      {"VMAERR", VMAERR, 1001, memory, "E-Insufficient memory", false},
      {"VMDERR", VMDERR, 1003, dealloc, "E-Deallocation error", false},
  };
  // In the 32-bit build the compiler code is IF32, so 151 and 153 mean already and not allocated
  // and 1 is an ordinary failure; in the 64-bit build (GF64) only 1 from VMDERR means not
  // allocated.
  if constexpr (kBuild32) {
    cases.push_back({"VMAERR", VMAERR, 151, allocated, "E-Trying to allocate something already allocated", true});
    cases.push_back({"VMDERR", VMDERR, 153, notAllocated, "E-Trying to deallocate something not allocated", true});
    cases.push_back({"VMDERR", VMDERR, 1, dealloc, "E-Deallocation error", false});
  } else {
    cases.push_back({"VMAERR", VMAERR, 151, memory, "E-Insufficient memory", false});
    cases.push_back({"VMDERR", VMDERR, 153, dealloc, "E-Deallocation error", false});
    cases.push_back({"VMDERR", VMDERR, 1, notAllocated, "E-Trying to deallocate something not allocated", true});
  }
  std::string status = blanks(70);
  // Without this call the reports cannot read a compiler code, as the last test shows; the status
  // must stay blank for the cases to mean anything.
  VMSCMP(status);
  ASSERT_EQ(status, blanks(70));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.stat));
    clearOutput();
    // Reset for each case so that the check below sees only this case's call of failInternal.
    runState().vmbas1.vminternalerroroccurred = 0;
    status = blanks(70);
    c.call(c.stat, status);
    EXPECT_EQ(status, fixed(c.text, 70));
    const std::vector<std::string> explained = {"  ", c.message,
                                                "  (IOSTAT value is " + std::to_string(c.stat) + ".)"};
    // failInternal adds the internal-error report and the error-origin lines after the
    // explanation; ordinary failures write just the three explained lines and nothing from VMTIOS.
    if (c.internal) {
      EXPECT_EQ(out(), joined({explained, internalErrorReport(), errorOrigin(c.name, c.text)}));
    } else {
      EXPECT_EQ(out(), explained);
    }
    EXPECT_EQ(internalError(), c.internal ? 1 : 0);
  }
}

// Without a compiler code in the run-control string the reports cannot
// decide; they trace the failure of the lookup.
TEST_F(IoFailures, AllocationReportWithoutCompilerCode) {
  for (auto call : {VMAERR, VMDERR}) {
    clearOutput();
    std::string status = blanks(70);
    // 151 serves both routines, since the compiler lookup fails before the status number is looked
    // at.
    call(151, status);
    EXPECT_EQ(status.substr(0, 19), "E-Unknown compiler:");
    ASSERT_FALSE(out().empty());
    const std::string last = out().back();
    // The trace names the routine passed to compilerName, which is VMAERR or VMDERR depending on
    // the call.
    EXPECT_TRUE(last == "   (ERROR RETURN FROM ROUTINE: VMAERR)" || last == "   (ERROR RETURN FROM ROUTINE: VMDERR)")
        << last;
  }
}

}  // namespace
}  // namespace vm::test
