/*
 * Tests of RCREPW on Header Array, other unformatted and formatted files. Byte images are built
 * with the harray_bytes helpers: v1Strings and v1Matrix for arrays, frame for one sequential
 * record, and filler and txt for its pieces. Each case opens its bytes on a unit, calls RCREPW
 * with echo on or off, and compares the status, the echoed lines and sometimes where the file was
 * left.
 */
#include "subs/harray/creation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tests/support/harray_bytes.h"

namespace vm::test {

namespace {

const std::string kProgram = "VOSK        VERSION 3a";
const std::string kRelease = "<VELMORA  Release 11.4-004  August 2016>";
const std::string kWhen = "at 10:11:12 on 01-JAN-2020";

// Two 70-character strings, matching the read of 2 strings into work[0] and work[1].
std::string xxcr() {
  return v1Strings("XXCR", "CREATION INFORMATION", {kProgram, kRelease}, 70);
}
// One string, read into work[2] because the read starts at 3. It becomes the "created %t" text.
std::string xxcd() { return v1Strings("XXCD", "CREATION INFORMATION", {kWhen}, 70); }
// One 6-character string, matching the XXCP read of 1 string of length 6.
std::string xxcp() { return v1Strings("XXCP", "Compiler code of the creating program", {"GF64"}, 6); }

class CreationTest : public HeaderArrayTest {
 protected:
  // The echo always puts texts[2], the date, first. When no date was found, the test expects it to
  // show as a single blank.
  std::vector<std::string> echoLines(std::string_view when) {
    return {"  ",
            "  !  This file was created " + std::string(when) + " by the program",
            "  !    " + kProgram,
            "  !  which accesses some of the routines in the VELMORA software release",
            "  !    " + kRelease};
  }
  // The lines written from the first blank line on.
  std::vector<std::string> lines() const { return out(); }
  int32_t openFormatted(const std::string& text) {
    const std::string path = tempPath("lines.txt");
    writeFile(path, text);
    int32_t unit = 0;
    VMUNIT("new", unit, status);
    std::string message;
    EXPECT_EQ(units().open(unit, path, UnitOpen::Old, UnitForm::Formatted, message), 0);
    return unit;
  }
  // The lines for Found::None with echo on.
  const std::vector<std::string> none = {
      "  ", "  !  (There is no CREATION information on this file.)", "  "};
};

TEST_F(CreationTest, HeaderArrayFiles) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string when;
    std::vector<std::string> last;
  };
  const std::string matrix = v1Matrix("MAT1", 1, 1, {2.0f});
  // "XXCR only" has no XXCD, so the date stays blank. It also has no XXCP, so the final message is
  // just a blank line. "all three" puts the arrays in a different order to show that each is found
  // by its header.
  const std::vector<Case> cases = {
      {"XXCR only", matrix + xxcr(), " ", {"  "}},
      {"all three", xxcp() + matrix + xxcd() + xxcr(), kWhen,
       {"  !  [The program which created this file was compiled with GF64.]", "  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearOutput();
    const int32_t unit = openBytes(c.bytes);
    RCREPW(unit, "HEADER", 1, 0, status);
    ASSERT_TRUE(isBlank(status)) << status;
    std::vector<std::string> expected = echoLines(c.when);
    expected.insert(expected.end(), c.last.begin(), c.last.end());
    EXPECT_EQ(lines(), expected);
    units().close(unit, false);
  }
  // Without creation information, with and without echo.
  clearOutput();
  const int32_t unit = openBytes(matrix, true, "plain.har");
  RCREPW(unit, "header", 1, 0, status);
  EXPECT_EQ(lines(), none);
  // With nothing found, RCREPW rewinds, leaving the file at 0.
  EXPECT_EQ(units().position(unit), 0);
}

// With echo 0 the header branch is skipped, so the three-string XXCR is never read. With echo on,
// the read asking for exactly 2 strings rejects it.
TEST_F(CreationTest, WrongCreationArraysFailOnlyWhenRead) {
  const std::string three =
      v1Strings("XXCR", "CREATION INFORMATION", {kProgram, kRelease, "more"}, 70);
  int32_t unit = openBytes(three);
  RCREPW(unit, "header", 0, 0, status);
  EXPECT_TRUE(isBlank(status)) << "echo off reads nothing";
  EXPECT_TRUE(out().empty());
  RCREPW(unit, "header", 1, 0, status);
  EXPECT_EQ(trimRight(status), "E-UNEXPECTED NUMBER OF STRINGS");
  expectTrace("RCREPW");
}

TEST_F(CreationTest, UnformattedFiles) {
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> lines;
    std::string status;
    int64_t left;  // where the file is left
  };
  const std::string three = filler() + txt(kProgram, 70) + txt(kRelease, 70) + txt(kWhen, 70);
  const std::string two = filler() + txt(kProgram, 70) + txt(kRelease, 70);
  const std::string after = frame("data");
  std::vector<std::string> full = echoLines(kWhen);
  full.push_back("  ");
  std::vector<std::string> older = echoLines(" ");
  older.push_back("  ");
  // frame adds 8 bytes to its text, since frame("CREI") spans 12. The second record of three is 4
  // + 3·70 = 214 bytes, so 222 in all. Two texts give 4 + 140 + 8 = 152. A left value of -1 means
  // the position is not checked.
  const std::vector<Case> cases = {
      {"three texts", frame("CREI") + frame(three) + after, full, "", 12 + 222},
      {"older layout", frame("CREI") + frame(two) + after, older, "", 12 + 152},
      {"no information", after, none, "", 0},
      {"empty file", "", none, "", 0},
      {"short first record", frame("CR"), none, "", 0},
      {"CREI alone", frame("CREI"), {}, "E--ERROR READING CREATION INFORMATION", -1},
      {"second record too short", frame("CREI") + frame(filler() + "x"), {},
       "E--ERROR READING CREATION INFORMATION", -1},
      {"filler not blank", frame("CREI") + frame("xxxx" + three.substr(4)), {},
       "E--TYPE: 3  POSITION: 210", -1},
      {"a Header Array file after all", xxcr() + xxcd(), full, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset because failing cases leave an error in status.
    status = status70();
    clearOutput();
    const int32_t unit = openBytes(c.bytes, false, "u.dat");
    RCREPW(unit, "Unformatted", 1, 0, status);
    EXPECT_EQ(trimRight(status), c.status);
    if (c.status.empty()) {
      EXPECT_EQ(lines(), c.lines);
    } else if (c.status.rfind("E--ERROR", 0) == 0) {
      EXPECT_TRUE(wroteLine("  **ERROR reading Creation Information from this file."));
      EXPECT_TRUE(wroteLine("     (FILE TYPE IS 'Unformatted'.)"));
      expectOrigin("RCREPW", c.status);
    }
    if (c.left >= 0) {
      EXPECT_EQ(units().position(unit), c.left);
    }
    units().close(unit, false);
  }
}

TEST_F(CreationTest, FormattedFiles) {
  int32_t unit = openFormatted("CREI\n" + kProgram + "\n" + kRelease + "\nnext line\n");
  // Even without echo, the "CREI" line and both texts are consumed, so the next read gets the
  // following line.
  RCREPW(unit, "formatted", 0, 0, status);
  EXPECT_TRUE(out().empty());
  std::string line;
  ASSERT_EQ(units().readLine(unit, line), 0);
  EXPECT_EQ(line, "next line") << "read past the information even without echo";

  clearOutput();
  // RCREPW rewinds first, so the second call reads the information again from the start.
  RCREPW(unit, "FORMATTED", 1, 0, status);
  std::vector<std::string> expected = echoLines(" ");
  expected.push_back("  ");
  EXPECT_EQ(lines(), expected);
  units().close(unit, false);

  // Only one text follows "CREI", so the second readLine fails and the result is a ReadError.
  unit = openFormatted("CREI\n" + kProgram + "\n");
  RCREPW(unit, "formatted", 1, 0, status);
  EXPECT_EQ(trimRight(status), "E--ERROR READING CREATION INFORMATION");
  units().close(unit, false);

  status = status70();
  clearOutput();
  // The first line is not "CREI", so the result is Found::None with a blank status.
  unit = openFormatted("plain text\n");
  RCREPW(unit, "formatted", 1, 0, status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(lines(), none);
}

TEST_F(CreationTest, FileTypes) {
  const int32_t unit = openBytes("");
  // "print" is rejected as an internal error before any other type check.
  RCREPW(unit, "print", 1, 0, status);
  EXPECT_EQ(trimRight(status), "E-Print file creation read error");
  EXPECT_TRUE(internalError());
  status = status70();
  // The trailing blank makes "header " match no type.
  RCREPW(unit, "header ", 1, 0, status);
  EXPECT_EQ(trimRight(status), "E-UNEXPECTED FILE TYPE");
  expectOrigin("RCREPW", "E-UNEXPECTED FILE TYPE");
}

}  // namespace
}  // namespace vm::test
