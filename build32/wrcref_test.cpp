#include "build32/wrcref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os.h"
#include "subs/harray/creation.h"
#include "subs/run/constants.h"
#include "subs/run/unitpool.h"
#include "tests/support/expected.h"
#include "tests/support/harray_bytes.h"

namespace vm::test {
namespace {

const std::string kRelease = "<VELMORA  Release 10.0-001 (plus fixes)  September 2009>";

class CreationWriter : public HeaderArrayTest {
 protected:
  void SetUp() override {
    HeaderArrayTest::SetUp();
    platform::setClockForTests([] { return platform::LocalDateTime{2021, 2, 3, 10, 11, 12}; });
    std::string own = status70();
    VMSCMP(own);
  }
  void TearDown() override {
    platform::setClockForTests({});
    HeaderArrayTest::TearDown();
  }

  // A unit writing a new file of the given form.
  int32_t openForm(const std::string& name, UnitForm form, UnitOpen how = UnitOpen::Replace) {
    int32_t unit = 0;
    std::string own = status70();
    VMUNIT("new", unit, own);
    std::string message;
    EXPECT_EQ(units().open(unit, tempPath(name), how, form, message), 0) << message;
    return unit;
  }

  // Reads the creation information back with the library's reader, echoed
  // to the terminal; the first `count` lines it wrote (those that carry the
  // texts).
  std::vector<std::string> readBack(const std::string& name, UnitForm form,
                                    std::string_view fileType, std::size_t count) {
    const int32_t unit = openForm(name, form, UnitOpen::Old);
    if (fileType == "header") SETVMISHAFILE(unit, 1, status);
    clearOutput();
    std::string s = status70();
    RCREPW(unit, fileType, 1, 0, s);
    units().close(unit, false);
    std::vector<std::string> lines = out();
    if (lines.size() > count) lines.resize(count);
    return lines;
  }

  std::string program = "TESTPROG version 7";
  std::string when = "at 10:11:12 on 03-FEB-2021";
};

// Each kind of file, written and read back by the creation-information reader.
TEST_F(CreationWriter, EachFileKindReadBack) {
  const std::vector<std::string> echoed = {
      "  ",
      "  !  This file was created " + when + " by the program",
      "  !    " + program,
      "  !  which accesses some of the routines in the VELMORA software release",
      "  !    " + kRelease,
  };
  // Header Array file: three "1C" arrays.
  int32_t unit = openNew("c.har");
  WRCREF(unit, program, "Header", status);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_TRUE(out().empty());  // XX arrays are never echoed
  const std::string bytes = closeAndRead(unit, "c.har");
  const std::string longName = txt("CREATION INFORMATION", 70);
  const std::string compilerName =
      txt("Compiler used to make the program which created this file", 70);
  EXPECT_EQ(bytes, v1Strings("XXCR", longName, {txt(program, 70), kRelease}, 70) +
                       v1Strings("XXCD", longName, {when}, 70) +
                       v1Strings("XXCP", compilerName, {"IF32"}, 6));
  EXPECT_EQ(readBack("c.har", UnitForm::Unformatted, "header", 6),
            joined({echoed, {"  !  [The program which created this file was compiled with IF32.]"}}));

  // Formatted file: three lines of exactly 4, 70 and 70 characters, no date.
  unit = openForm("c.txt", UnitForm::Formatted);
  WRCREF(unit, program, "FORMATTED", status);
  ASSERT_TRUE(isBlank(status)) << status;
  units().close(unit, false);
  EXPECT_EQ(splitLines(readFile(tempPath("c.txt"))),
            (std::vector<std::string>{"CREI", txt(program, 70), txt(kRelease, 70)}));
  std::vector<std::string> noDate = echoed;
  noDate[1] = "  !  This file was created   by the program";
  EXPECT_EQ(readBack("c.txt", UnitForm::Formatted, "formatted", 5), noDate);

  // Unformatted file: "CREI", then four blanks and the three texts.
  unit = openForm("c.bin", UnitForm::Unformatted);
  WRCREF(unit, program, "unformatted", status);
  ASSERT_TRUE(isBlank(status)) << status;
  units().close(unit, false);
  EXPECT_EQ(readFile(tempPath("c.bin")),
            frames({"CREI", "    " + txt(program, 70) + txt(kRelease, 70) + txt(when, 70)}));
  EXPECT_EQ(readBack("c.bin", UnitForm::Unformatted, "unformatted", 5), echoed);
}

// The print form: six lines, the first and last of one blank; a program text
// longer than 70 characters is cut.
TEST_F(CreationWriter, PrintFileAndLongProgramText) {
  const std::string longProgram = std::string(70, 'p') + "CUT OFF";
  const int32_t unit = openForm("c.prn", UnitForm::Formatted);
  WRCREF(unit, longProgram, "print", status);
  ASSERT_TRUE(isBlank(status)) << status;
  units().close(unit, false);
  EXPECT_EQ(splitLines(readFile(tempPath("c.prn"))),
            (std::vector<std::string>{
                " ", " ! This file was created " + when + " by the program",
                " !  " + std::string(70, 'p'),
                " ! which accesses some of the routines in the VELMORA software release",
                " !  " + kRelease, " "}));
}

TEST_F(CreationWriter, UnknownFileTypeWritesNothing) {
  for (const std::string type : {"header ", "print2", "", "head"}) {
    SCOPED_TRACE("'" + type + "'");
    clearOutput();
    const int32_t unit = openNew("t.har");
    std::string s = status70();
    WRCREF(unit, program, type, s);
    EXPECT_EQ(s, status70("E-UNEXPECTED FILE TYPE"));
    EXPECT_EQ(out(), joined({internalErrorReport(),
                             errorOrigin("WRCREF", "E-UNEXPECTED FILE TYPE")}));
    EXPECT_EQ(closeAndRead(unit, "t.har"), "");
  }
}

// A write that fails is reported as a write failure, not lost.
TEST_F(CreationWriter, FailedWritesAreReported) {
  struct Case {
    std::string type;
    UnitForm form;
  };
  for (const Case& c : {Case{"formatted", UnitForm::Unformatted},
                        Case{"unformatted", UnitForm::Formatted}}) {
    SCOPED_TRACE(c.type);
    clearOutput();
    const int32_t unit = openForm("w.dat", c.form);
    std::string s = status70();
    WRCREF(unit, program, c.type, s);
    EXPECT_EQ(s, status70("E-WRITE ERROR"));
    EXPECT_TRUE(wroteLine("   ** ERROR during write to unit number " + std::to_string(unit) + "."));
    expectOrigin("WRCREF", "E-WRITE ERROR");
    units().close(unit, false);
  }
  // A unit with no file.
  clearOutput();
  std::string s = status70();
  WRCREF(280, program, "unformatted", s);
  EXPECT_EQ(s, status70("E-WRITE ERROR"));
  expectOrigin("WRCREF", "E-WRITE ERROR");
}

}  // namespace
}  // namespace vm::test
