#include "subs/run/openfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "platform/os.h"
#include "subs/run/constants.h"
#include "subs/run/runcontrol.h"
#include "subs/run/seqfiles.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tests/support/capture.h"

namespace vm::test {

namespace {

// One record "HEADER", framed.
const std::string kRecordFile = std::string("\x06\0\0\0HEADER\x06\0\0\0", 14);

// Files by short names in the test's own directory (the current directory),
// answers from the terminal in recovery mode, openings echoed, no layout test
// or conversion, no pauses.
class OpenFileTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Saved so TearDown can return to the starting directory.
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(tempDir());
    // The sleep hook does nothing, so retries and messages do not pause the test.
    platform::setSleepForTests([](int) {});
    // Recovery mode on, so a failed open asks whether to try another name.
    VMSREC(1, status);
    VMSSTI("n", 0, status);
    VMSSIF(0, 0);
    VMSTLF(0, status);
    VMSCLF(0, 0);
    VMSEFO(1);
    VMSECI(0, status);
    runState().vmrun.pos(21) = 'n';
    VMSCMP(status);
    int32_t unused = 0;
    // After "begin", "new" gives the free unit number used by every test.
    VMUNIT("begin", unused, status);
    VMUNIT("new", unit, status);
    // The existing Header Array file most tests open; one framed record.
    writeFile("old.har", kRecordFile);
    ASSERT_TRUE(isBlank(status));
  }
  void TearDown() override {
    // Units are released before the directory and hooks are restored, so no file opened in one
    // test stays open into the next.
    units().reset();
    std::filesystem::current_path(saved_);
    platform::setSleepForTests({});
    platform::setEnvForTests(nullptr);
    LibraryTest::TearDown();
  }

  // OPFILE as the program calls it, with a 37-character name.
  int32_t opfile(std::string_view how, std::vector<std::string> answers) {
    // Answers are consumed in order. Tests check that in() is empty to show every answer was read.
    in() = std::move(answers);
    // -1, so a test can tell that OPFILE wrote OPENED.
    int32_t opened = -1;
    // The type is passed in capitals, which relies on the case-blind match.
    OPFILE(unit, how, "HEADER", name, opened, status);
    return opened;
  }

  std::string allOutput() const {
    std::string all;
    for (const std::string& line : out()) all += line + "\n";
    return all;
  }
  bool said(std::string_view text) const { return allOutput().find(text) != std::string::npos; }
  static bool exists(const std::string& file) { return std::filesystem::exists(file); }

  // The 37 blanks of name set the room OPSFL checks answers against.
  std::string status = blanks(70);
  std::string name = blanks(37);
  int32_t unit = 0;

 private:
  std::filesystem::path saved_;
};

TEST_F(OpenFileTest, AnExistingHeaderArrayFileIsOpenedMarkedAndAtItsStart) {
  ASSERT_EQ(opfile("OLD", {"old.har"}), 1);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(name, fixed("old.har", 37));
  // The lines are the prompt, the echoed answer and the open echo, with no creation echo because
  // it is off.
  EXPECT_EQ(out(), (std::vector<std::string>{"  ", "  Input the full name (INCLUDING suffix) of this file.", " old.har",
                                             " (Opened, as header, existing file 'old.har'.)"}));
  int32_t flag = -1;
  GETVMISHAFILE(unit, flag, status);
  EXPECT_EQ(flag, kBuild32 ? 0 : 1);
  const VmcvnmBlock& cv = runState().vmcvnm;
  // Not converted, since conversion is off in this fixture, so given and opened names agree.
  EXPECT_EQ(cv.flag, 'n');
  EXPECT_EQ(trimRight(cv.given), "old.har");
  EXPECT_EQ(trimRight(cv.opened), "old.har");
  std::string record;
  // The first record read after the open is "HEADER", which shows the rewind.
  EXPECT_EQ(units().readRecord(unit, record), 0);
  EXPECT_EQ(record, "HEADER");
}

TEST_F(OpenFileTest, ANewFileReplacesAnExistingOne) {
  writeFile("new.har", "old contents");
  ASSERT_EQ(opfile("NEW", {"new.har"}), 1);
  EXPECT_TRUE(isBlank(status));
  // New replaces an existing file: its deletion is reported and the new file is empty and
  // writable.
  EXPECT_TRUE(wroteLine("   (Existing file 'new.har' has been deleted.)")) << allOutput();
  EXPECT_TRUE(wroteLine(" (Opened new header file 'new.har'.)")) << allOutput();
  EXPECT_EQ(readFile("new.har"), "");
  EXPECT_TRUE(units().isWritable(unit));
}

TEST_F(OpenFileTest, AFailedOpenInRecoveryModeOffersAnotherName) {
  struct Case {
    std::string label;
    std::vector<std::string> answers;
    int32_t opened;
    std::vector<std::string> lines;  // that must be written
  };
  // 40 characters, three more than the 37-character name text.
  const std::string longName(40, 'a');
  for (const Case& c : std::vector<Case>{
           {"give up", {"missing.har", "n"}, 0,
            {"UNABLE TO OPEN EXISTING FILE 'missing.har'.", "It seems that the file does not exist.",
             "Do you wish to enter a different file name?    [Y/n]", "(Not attempting again to open the file.)"}},
           {"empty answer is yes", {"missing.har", "", "old.har"}, 1, {"(Opened, as header, existing file 'old.har'.)"}},
           {"capital Y", {"missing.har", "Y", "old.har"}, 1, {}},
           {"bad choice asked again", {"missing.har", "maybe", "n"}, 0, {"Your choice 'm' is not one of those expected."}},
           {"leading blank", {" old.har", "n"}, 0, {"Filenames should not begin with a blank character."}},
           {"name too long", {longName, "y", "old.har"}, 1, {"This file name has 40 characters,", "but at most 37"}}}) {
    SCOPED_TRACE(c.label);
    clearOutput();
    status = blanks(70);
    // A file of the 37-character cut name exists, so if an answer were cut it would open. The
    // long-name case must end with old.har instead.
    writeFile(std::string(37, 'a'), kRecordFile);
    EXPECT_EQ(opfile("OLD", c.answers), c.opened);
    EXPECT_TRUE(isBlank(status)) << status;
    EXPECT_TRUE(in().empty()) << "every answer was read";
    for (const std::string& line : c.lines) EXPECT_TRUE(said(line)) << line << "\n" << allOutput();
    if (c.opened == 1) {
      EXPECT_EQ(name, fixed("old.har", 37));
    }
  }
}

TEST_F(OpenFileTest, AnAnswerLongerThanTheNameIsNeverCutToMakeAName) {
  // 41 characters; cut is what cutting it to 37 would give.
  const std::string longName = std::string(37, 'b') + ".har";
  const std::string cut = std::string(37, 'b');
  // A new file: the cut name is not created.
  EXPECT_EQ(opfile("NEW", {longName, "n"}), 0);
  EXPECT_TRUE(isBlank(status));
  // Neither the cut name nor the long one was created.
  EXPECT_FALSE(exists(cut));
  EXPECT_FALSE(exists(longName));

  // An existing file of the cut name is neither opened nor replaced, in either mode.
  writeFile(cut, "someone's data");
  EXPECT_EQ(opfile("NEW", {longName, "n"}), 0);
  // Outside recovery mode the refusal becomes an error, and the existing file of the cut name is
  // still untouched.
  VMSREC(0, status);
  EXPECT_EQ(opfile("NEW", {longName}), 0);
  EXPECT_EQ(trimRight(status), "E-Unexpected input in non-recovery mode");
  EXPECT_EQ(readFile(cut), "someone's data");
  EXPECT_FALSE(units().isConnected(unit));
}

TEST_F(OpenFileTest, AFailedOpenOutsideRecoveryModeIsAnError) {
  VMSREC(0, status);
  // Only the first answer is used; the rest are left to show that no question was asked.
  EXPECT_EQ(opfile("OLD", {"missing.har", "y", "old.har"}), 0);
  EXPECT_EQ(trimRight(status), "E-Unexpected input in non-recovery mode");
  expectTrace("OPSFL ");
  expectTrace("OPFILE");
  EXPECT_FALSE(internalError());
  EXPECT_EQ(in().size(), 2u) << "no question is asked";
}

TEST_F(OpenFileTest, ANewFileThatCannotBeCreatedIsExplained) {
  // The directory is missing, so creation fails with no precise cause and the general text plus
  // the IOSTAT line appear.
  EXPECT_EQ(opfile("NEW", {"no-such-dir/new.har", "n"}), 0);
  EXPECT_TRUE(isBlank(status));
  for (const char* line : {"UNABLE TO CREATE NEW FILE 'no-such-dir/new.har'.",
                           "This may be because this file does not exist, or", "because this is not a legal file name,",
                           "proceeding here.]", "user, or is read only.", "[IOSTAT value is 2.]"}) {
    EXPECT_TRUE(said(line)) << line << "\n" << allOutput();
  }
}

TEST_F(OpenFileTest, BadArgumentsAreInternalErrors) {
  struct Case {
    const char* how;
    const char* type;
    const char* message;
  };
  for (const Case& c : {Case{"old", "print", "E-PRINT FILES CANNOT BE OLD FILES"},
                        Case{"WRO", "PRINT", "E-PRINT FILES CANNOT BE OLD FILES"},
                        Case{"OLD", "HEADERS", "E-UNEXPECTED STATUS: OLD OR TYPE: HEADERS"},
                        Case{"old ", "header", "E-UNEXPECTED STATUS: old  OR TYPE: header"}}) {
    SCOPED_TRACE(c.message);
    status = blanks(70);
    // Reset for each case, so internalError reflects only this call.
    runState().vmbas1.vminternalerroroccurred = 0;
    int32_t opened = -1;
    OPFLPN(unit, "old.har", c.how, c.type, opened, status);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(trimRight(status), c.message);
    EXPECT_TRUE(internalError());
    expectTrace("OPFLPN");
  }
}

TEST_F(OpenFileTest, ASuffixIsAppendedUnlessTheAnswerEndsInIt) {
  struct Case {
    std::string answer;
    bool offerDefault;
    std::string opened;
  };
  for (const Case& c : std::vector<Case>{{"run", false, "run.log"},
                                         {"RUN.LOG", false, "RUN.LOG"},
                                         {"job.sti", false, "job.sti.log"},
                                         {"", true, "def.log"},
                                         {"mine", true, "mine.log"}}) {
    SCOPED_TRACE(c.answer);
    clearOutput();
    status = blanks(70);
    in() = {c.answer};
    std::string got(20, '?');
    int32_t length = 0;
    int32_t opened = 0;
    int32_t recordLength = 0;
    // Suffix ".log" on, new-or-replace formatted, with a default "def" offered only when the case
    // asks for it.
    OPSFL(unit, 0, " ", "nwk", "formatted", 1, ".log", c.offerDefault ? 1 : 0, "def", 0, recordLength, got, length,
          0, opened, status);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(isBlank(status));
    // got is 20 wide, so the name comes back padded to it.
    EXPECT_EQ(got, fixed(c.opened, 20));
    EXPECT_EQ(length, static_cast<int32_t>(c.opened.size()));
    EXPECT_TRUE(exists(c.opened));
    EXPECT_TRUE(said("(The suffix '.log' will be appended automatically to your input.)")) << allOutput();
    EXPECT_EQ(said("Enter a CARRIAGE-RETURN to use the name"), c.offerDefault) << allOutput();
  }
}

TEST_F(OpenFileTest, AGivenNameIsNotAskedForAgain) {
  std::string got(20, ' ');
  int32_t length = 0, opened = -1, recordLength = 0;
  // A given name that fails to open returns without asking for another and without an error.
  OPSFL(unit, 1, "missing.har", "old", "header", 0, " ", 0, " ", 0, recordLength, got, length, 0, opened, status);
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(isBlank(status));
  EXPECT_FALSE(said("Do you wish to enter a different file name?")) << allOutput();

  // An essential file that cannot be opened is an error, though not an internal one.
  OPSFL(unit, 1, "missing.har", "old", "header", 0, " ", 0, " ", 0, recordLength, got, length, 1, opened, status);
  EXPECT_EQ(trimRight(status), "E-Unable to open an essential file");
  EXPECT_FALSE(internalError());

  // A given name that does not fit the name text is the caller's fault.
  status = blanks(70);
  // 30 characters cannot fit the 20-character got, so the caller's argument is an internal error.
  OPSFL(unit, 1, std::string(30, 'g'), "nwk", "formatted", 0, " ", 0, " ", 0, recordLength, got, length, 0, opened,
        status);
  EXPECT_EQ(trimRight(status), "E-NAME too long");
  EXPECT_TRUE(internalError());
}

// An old unformatted file whose creation information breaks off after its mark
// gives the warning, counted once. Giving up on it leaves the user's file alone;
// a converted copy of it in TEMP is closed and deleted on every way of giving
// up, and the file it was made from is left as it was.
TEST_F(OpenFileTest, GivingUpOnAFileWithoutReadableCreationInformation) {
  // broken.bin is already in the layout read here; other.bin is in the other layout, so opening it
  // as old unformatted makes a converted copy in TEMP.
  const std::string thisLayout = std::string("\x04\0\0\0CREI\x04\0\0\0", 12);
  const std::string otherLayout = std::string("\xFD\x10" "CREI" "\x14", 7);
  writeFile("broken.bin", thisLayout);
  writeFile("other.bin", otherLayout);
  const std::string temp = tempPath("temp");
  std::filesystem::create_directory(temp);
  // TEMP points into the test's directory, so the copy can be checked as deleted.
  platform::setEnvForTests([&](std::string_view var) -> std::optional<std::string> {
    if (var == "TEMP") return temp;
    return std::nullopt;
  });
  VMSCLF(1, 0);
  runState().vmruni.word(49) = 100;  // the day of the year, for the copy's name
  struct Case {
    std::string label;
    std::string file;
    bool asked;       // false: the name is given
    int32_t recovery;
    std::vector<std::string> answers;
    std::string status;  // as left by the give-up
  };
  const std::string warned = "W-Problem reading Creation Information";
  for (const Case& c : std::vector<Case>{
           {"answer n", "other.bin", true, 1, {"other.bin", "n"}, warned},
           {"end of input", "other.bin", true, 1, {"other.bin"}, "E--END OF FILE DURING READ"},
           {"given name", "other.bin", false, 1, {}, warned},
           {"outside recovery mode", "other.bin", true, 0, {"other.bin"}, "E-Unexpected input in non-recovery mode"},
           {"own layout, answer n", "broken.bin", true, 1, {"broken.bin", "n"}, warned}}) {
    SCOPED_TRACE(c.label);
    clearOutput();
    status = blanks(70);
    VMSREC(c.recovery, status);
    int32_t none = 0;
    VMWRN("st", none);
    in() = c.answers;
    std::string got(37, ' ');
    int32_t length = 0, opened = -1, recordLength = 0;
    OPSFL(unit, c.asked ? 0 : 1, c.file, "old", "unformatted", 0, " ", 0, " ", 0, recordLength, got, length, 0,
          opened, status);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(trimRight(status), c.status);
    EXPECT_TRUE(said("WARNING. Problem in reading the Creation Information from this file.")) << allOutput();
    int32_t warnings = -1;
    VMWRN("hm", warnings);
    // The warning is counted once per case, whatever way the user gives up.
    EXPECT_EQ(warnings, 1);
    const bool converted = c.file == "other.bin";
    EXPECT_EQ(runState().vmcvnm.flag, converted ? 'y' : 'n');
    // The user's own file stays connected, as a failed read of it leaves it.
    EXPECT_EQ(units().isConnected(unit), !converted);
    // TEMP is empty on every way of giving up, so the copy was closed and deleted.
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    EXPECT_EQ(readFile("other.bin"), otherLayout);
    EXPECT_EQ(readFile("broken.bin"), thisLayout);
    std::string own = blanks(70);
    // Closes the user's own file when it stayed connected, so the next case starts with a free
    // unit.
    CLSEQ(unit, "keep", own);
  }
}

}  // namespace

}  // namespace vm::test
