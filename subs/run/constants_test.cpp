/*
 * Tests the constant lookups, release and compiler texts and the operating-system word, with the
 * run state of the library fixture. Most cases pass a status that starts as a warning and expect
 * it back unchanged, so that no call quietly reports. Result variables are pre-filled with '#' or
 * -1, so a cut, a blank-fill or a result left alone is visible.
 */
#include "subs/run/constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "modules/build.h"
#include "modules/runstate.h"
#include "tests/support/capture.h"

namespace vm {
namespace {

class ConstantsTest : public test::LibraryTest {
 protected:
  // Writes the two-character code straight into the run-control positions that VMSCMP sets and
  // VMCCMP reads, so VMCCMP can be tested on any code.
  static void setCompilerCode(std::string_view code) {
    runState().vmrun.pos(27) = code[0];
    runState().vmrun.pos(28) = code[1];
  }
};

// Each key of the number table, including keys with trailing blanks, which the lookup ignores.
TEST_F(ConstantsTest, NumbersByKey) {
  struct Case {
    std::string key;
    int32_t value;
  } const cases[] = {
      {"ff", 12},
      {"mmrli", 8000},
      {"mmrlr", 8000},
      {"mmrlch", 30000},
      {"mmrdr", 200},
      {"tab", 9},
      {"page width", 132},
      {"page length", 58},
      {"chprl", 4},
      {"chpi", 4},
      {"machf", 6},
      {"mxrecl", 32000},
      {"max read length", 512},
      {"max read length" + std::string(25, ' '), 512},  // declared in a longer variable
      {"ctrlz", 26},
      {"mmrlr   ", 8000},
  };
  for (const Case& c : cases) {
    std::string status = warningStatus();
    int32_t value = -1;
    VMBNF1(c.key, value, status);
    EXPECT_EQ(value, c.value) << c.key;
    EXPECT_EQ(status, warningStatus()) << c.key;
  }
}

// Keys that differ only in case, by a leading blank, as a prefix or an extension, or that are
// empty must all miss; a miss leaves VALUE as it was.
TEST_F(ConstantsTest, NumbersRefuseUnknownKeys) {
  for (const std::string key : {"MMRLR", "mmrl", "mmrlrx", " mmrlr", "Tab", ""}) {
    clearOutput();
    std::string status(70, ' ');
    int32_t value = -1;
    VMBNF1(key, value, status);
    EXPECT_EQ(status, status70("E-Unexpected key")) << key;
    EXPECT_EQ(value, -1);
    expectOrigin("VMBNF1", "E-Unexpected key");
  }
  // An unknown number key counts as an internal error, unlike an unknown text key.
  EXPECT_TRUE(internalError());
}

// dirsep gives the character code of the separator, 47 for '/' and 92 for '\'; case-sensitivity is
// 1 only under unix.
TEST_F(ConstantsTest, NumbersThatFollowTheOperatingSystem) {
  struct Case {
    std::string word;
    int32_t dirsep, caseSensitive;
  } const cases[] = {
      {"unix   ", 47, 1},
      {"windows", 92, 0},
  };
  for (const Case& c : cases) {
    runState().operatingSystemWord = c.word;
    std::string status = warningStatus();
    int32_t value = -1;
    VMBNF1("dirsep", value, status);
    EXPECT_EQ(value, c.dirsep) << c.word;
    // The same status is reused across both lookups, so a failure in either would show.
    VMBNF1("case-sensitive file names", value, status);
    EXPECT_EQ(value, c.caseSensitive) << c.word;
    EXPECT_EQ(status, warningStatus());
  }
  EXPECT_FALSE(internalError());

  // Any word other than unix or windows fails both keys, and the word appears in the failure text.
  runState().operatingSystemWord = "beos   ";
  for (const std::string key : {"dirsep", "case-sensitive file names"}) {
    clearOutput();
    std::string status(70, ' ');
    int32_t value = -1;
    VMBNF1(key, value, status);
    EXPECT_EQ(status, status70("E-Unexpected OpSystem:beos")) << key;
    EXPECT_EQ(value, -1);
    expectOrigin("VMBNF1", "E-Unexpected OpSystem:beos");
  }
  EXPECT_TRUE(internalError());
}

// WIDTH is the caller's variable length; LENGTH is always the constant's own length, however the
// value was cut or padded.
TEST_F(ConstantsTest, TextsByKey) {
  struct Case {
    std::string key;
    std::size_t width;
    std::string value;
    int32_t length;
  } const cases[] = {
      {"max int", 5, "21474", 10},  // cut to the caller's variable
      {"max int", 12, "2147483647  ", 10},
      {"min int", 11, "-2147483647", 11},
      {"max real", 7, "3.39E38", 7},
      {"min real", 10, "-3.39E38  ", 8},
      {"npch", 1, "\x01", 1},
      {"npch   ", 3, "\x01  ", 1},
  };
  for (const Case& c : cases) {
    std::string value(c.width, '#');
    std::string status = warningStatus();
    int32_t length = -1;
    VMBNFC(c.key, value, length, status);
    EXPECT_EQ(value, c.value) << c.key;
    EXPECT_EQ(length, c.length) << c.key;
    EXPECT_EQ(status, warningStatus());
  }
}

// The key is in capitals, so it misses; the failure is reported on the terminal and as a status
// but not as an internal error, and VALUE and LENGTH are left alone.
TEST_F(ConstantsTest, TextsRefuseUnknownKeysWithoutInternalError) {
  std::string value = "keep";
  std::string status(70, ' ');
  int32_t length = -1;
  VMBNFC("MAX INT  ", value, length, status);
  EXPECT_EQ(status, status70("E-Unexpected key"));
  EXPECT_EQ(value, "keep");
  EXPECT_EQ(length, -1);
  EXPECT_TRUE(wroteLine("  Unexpected KEY 'MAX INT'."));  // %t drops the key's trailing blanks
  expectOrigin("VMBNFC", "E-Unexpected key");
  EXPECT_FALSE(internalError());
}

// The expected text and release number depend on the build; the 32-bit build uses a fixed text
// rather than one made from the number.
TEST_F(ConstantsTest, ReleaseText) {
  const std::string expected = kBuild32 ? "<VELMORA  Release 10.0-001 (plus fixes)  September 2009>"
                                        : "<VELMORA Release 11.4.004   August 2016>";
  const int32_t number = kBuild32 ? 100004 : 114004;

  std::string text(80, '#');
  std::string status = warningStatus();
  RELINF(text, status);
  EXPECT_EQ(text, fixed(expected, 80));
  EXPECT_EQ(runState().vmruni.word(14), number);

  std::string shortText(30, '#');
  runState().vmruni.word(14) = -1;
  // A 30-character variable takes just the first 30 characters of the release text.
  RELINF(shortText, status);
  EXPECT_EQ(shortText, expected.substr(0, 30));
  EXPECT_EQ(runState().vmruni.word(14), number);  // stored on every call
  EXPECT_EQ(status, warningStatus());
}

TEST_F(ConstantsTest, CompilerNameFromTheRunControlCode) {
  const std::string name = kBuild32 ? "IF32  " : "GF64  ";
  const std::string code = kBuild32 ? "I3" : "G6";

  // Before VMSCMP, the start of a run has left "??".
  setCompilerCode("??");
  std::string cmpile(6, '#');
  std::string status = warningStatus();
  VMCCMP(cmpile, status);
  EXPECT_EQ(cmpile, "??    ");

  // VMSCMP writes the code of the compiler that built this program; VMCCMP must then name it,
  // blank-filled to 6 or to a longer variable.
  VMSCMP(status);
  EXPECT_EQ(std::string({runState().vmrun.pos(27), runState().vmrun.pos(28)}), code);
  VMCCMP(cmpile, status);
  EXPECT_EQ(cmpile, name);
  std::string longer(10, '#');
  VMCCMP(longer, status);
  EXPECT_EQ(longer, fixed(name, 10));
  EXPECT_EQ(status, warningStatus());
}

TEST_F(ConstantsTest, EveryCompilerCodeHasItsName) {
  struct Case {
    std::string code, name;
  } const cases[] = {
      {"L9", "LF90"}, {"L5", "LF95"}, {"I3", "IF32"},   {"I6", "IF64"}, {"4I", "IF64IT"},
      {"UN", "Unix"}, {"??", "??"},   {"GU", "GFUnix"}, {"G3", "GF32"}, {"G6", "GF64"},
  };
  for (const Case& c : cases) {
    setCompilerCode(c.code);
    std::string cmpile(6, '#');
    std::string status = warningStatus();
    VMCCMP(cmpile, status);
    EXPECT_EQ(cmpile, fixed(c.name, 6)) << c.code;
    EXPECT_EQ(status, warningStatus());
  }
}

// An unknown code is an internal error, and so is a variable shorter than six characters while the
// status is still clear; the short variable is then left untouched.
TEST_F(ConstantsTest, CompilerNameFailures) {
  setCompilerCode("XY");
  std::string cmpile(6, '#');
  std::string status(70, ' ');
  VMCCMP(cmpile, status);
  EXPECT_EQ(status, status70("E-Unknown compiler:XY"));
  expectOrigin("VMCCMP", "E-Unknown compiler:XY");
  EXPECT_TRUE(internalError());

  clearOutput();
  setCompilerCode("G6");
  std::string tooShort(4, '#');
  fill(status, "");
  VMCCMP(tooShort, status);
  EXPECT_EQ(status, status70("E-CMPILE not long enough"));
  EXPECT_EQ(tooShort, "####");
  expectOrigin("VMCCMP", "E-CMPILE not long enough");

  // A caller already failing still gets the name, cut to its variable.
  clearOutput();
  fill(status, "E-earlier failure");
  VMCCMP(tooShort, status);
  EXPECT_EQ(tooShort, "GF64");
  EXPECT_EQ(status, status70("E-earlier failure"));
  EXPECT_TRUE(out().empty());
}

// Cut or blank-filled to the caller's variable like the other texts.
TEST_F(ConstantsTest, CompilerVersion) {
  const std::string expected = kBuild32 ? " version 11.1, build date 20090930" : "4.8.1";
  std::string text(40, '#');
  std::string status = warningStatus();
  VMCCVER(text, status);
  EXPECT_EQ(text, fixed(expected, 40));
  std::string shortText(3, '#');
  VMCCVER(shortText, status);
  EXPECT_EQ(shortText, expected.substr(0, 3));
  EXPECT_EQ(status, warningStatus());
}

// The word is copied with cut or blank-fill, whatever its value; no check is made here.
TEST_F(ConstantsTest, OperatingSystemWord) {
  struct Case {
    std::string word;
    std::size_t width;
    std::string expected;
  } const cases[] = {
      {"unix   ", 7, "unix   "},
      {"unix   ", 4, "unix"},
      {"unix   ", 9, "unix     "},
      {"windows", 7, "windows"},
      {"windows", 3, "win"},
  };
  for (const Case& c : cases) {
    runState().operatingSystemWord = c.word;
    std::string word(c.width, '#');
    std::string status = warningStatus();
    VMWOPSYS(word, status);
    EXPECT_EQ(word, c.expected);
    EXPECT_EQ(status, warningStatus());
  }
}

// The run state from the fixture starts with the unix word, which VMBNF1 then relies on.
TEST_F(ConstantsTest, OperatingSystemWordStartsAsUnix) {
  std::string word(7, '#');
  std::string status(70, ' ');
  VMWOPSYS(word, status);
  EXPECT_EQ(word, "unix   ");
}

}  // namespace
}  // namespace vm
