/*
 * Tests VMTOG through its three destinations: the terminal (out() records, each led by the blank
 * of mode 'x'), pool file units read back with fileLines (no mode blank), and both together. Most
 * tests are tables run in a loop, and each case first clears the captured output and resets the
 * status to blanks, so cases cannot leak into each other. Successful calls must leave the status
 * blank. Error cases check the status text, the internal-error flag, the raw partial lines and the
 * fixed-size report that follows. Each test begins in the fixture, which begins the unit pool so
 * fileUnit can take units from it.
 */
#include "subs/run/formatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "modules/runstate.h"
#include "subs/run/file_size_limit_test.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/start.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tests/support/capture.h"
#include "tests/support/expected.h"

namespace vm {
namespace {

using test::errorOrigin;
using test::splitLines;

// Filler for unused pieces: the \x escape adds nothing and leaves the empty-message state alone,
// whereas a zero-length piece is the format error "E - Error in format message".
constexpr const char* kNoPiece = "\\x";

// Pieces are escaped strings: "\\n" in C++ source is the two characters backslash and n that the
// formatter reads, while "\t" in source is a real tab byte.
class FormatterTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    int32_t unused = 0;
    // Done before any fileUnit call so that VMUNIT("new") has a pool to take units from.
    VMUNIT("begin", unused, status);
  }

  // A pool unit of the given width with a new file connected to it.
  int32_t fileUnit(const std::string& name, int width) {
    int32_t unit = 0;
    VMUNIT("new", unit, status);
    // The width goes in as text, e.g. "w40"; a width of 0 is used below to reach the non-positive
    // width error.
    VMUNIT("w" + std::to_string(width), unit, status);
    std::string message;
    // Replace means each test starts from an empty file, so fileLines sees only this test's
    // records.
    EXPECT_EQ(units().open(unit, tempPath(name), UnitOpen::Replace, UnitForm::Formatted, message),
              0);
    EXPECT_TRUE(isBlank(status)) << status;
    return unit;
  }

  std::vector<std::string> fileLines(const std::string& name) {
    return splitLines(readFile(tempPath(name)));
  }

  // Terminal and log ('b' in run-control position 19) on a file of width 80.
  void logOn(const std::string& name) {
    const int32_t unit = fileUnit(name, 80);
    runState().vmrun.pos(19) = 'b';
    runState().vmruni.word(3) = unit;
  }

  // A blank status means success; a 'W' status is not an error either (see
  // SuccessLeavesAWarningStatusAlone).
  std::string status = blanks(kStatusLength);
};

// Pieces 2 and 3 default to kNoPiece and both reals to 0; there is no s3 field, and the loop
// always passes " " for it.
struct MessageCase {
  const char* name;
  std::string piece1;
  std::string piece2 = kNoPiece;
  std::string piece3 = kNoPiece;
  std::string s1 = " ";
  std::string s2 = " ";
  int32_t i1 = 0;
  int32_t i2 = 0;
  float r1 = 0.0f;
  float r2 = 0.0f;
  std::vector<std::string> lines;  // terminal records, with the blank of mode x
};

// Longer than the terminal width of 79, so it is cut: with no mark, cut scans columns 79 down to
// 39 for a blank and finds one at column 77, after "end". The chunk's trailing blank is not
// written, and the 73 characters left fit on one more line.
const std::string kFox =
    " The quick brown fox jumps over the lazy dog and keeps running until the end of the line is "
    "reached, "
    "then some more words follow here to make it long.";

TEST_F(FormatterTest, TerminalMessages) {
  // 71 with the leading '!', so the 15 characters of " continues here" overflow 79; that token
  // then starts a new line led by '!' because the line just written was a comment.
  const std::string seventyX(70, 'x');
  // "! This comment has a mark here" is 30 characters, and 30 + 15 + 40 = 85 > 79, so the line
  // breaks at the \b mark. The rest takes " !" and becomes 17 + 40 = 57 characters, which fits.
  const std::string fortyY(40, 'y');
  const std::vector<MessageCase> cases = {
      {.name = "plain", .piece1 = " This is a test", .lines = {"  This is a test"}},
      {.name = "trailing blanks of a piece are not written",
       .piece1 = " abc   ",
       .lines = {"  abc"}},
      {.name = "ends with new line", .piece1 = "text\\n", .lines = {" text", "  "}},
      {.name = "starts with new line", .piece1 = "\\ntext", .lines = {"  ", " text"}},
      {.name = "two new lines", .piece1 = "a\\n\\nb", .lines = {" a", "  ", " b"}},
      {.name = "only \\x", .piece1 = kNoPiece, .lines = {"  "}},
      {.name = "\\b and \\x after the last \\n",
       .piece1 = "text\\n\\b\\x",
       .lines = {" text", "  "}},
      {.name = "form feed",
       .piece1 = "text\\f",
       .lines = {" text", "?", " [[1 control characters replaced in above by ?]]"}},
      {.name = "codes",
       .piece1 = " Value %i and %r and %r.",
       .i1 = 42,
       .r1 = 1.5f,
       .r2 = 1.0e-5f,
       .lines = {"  Value 42 and 1.5000000 and 1.00000000E-05."}},
      {.name = "integers",
       .piece1 = "%i/%i",
       .i1 = -45,
       .i2 = 2147483647,
       .lines = {" -45/2147483647"}},
      {.name = "%s keeps the declared length, %t does not",
       .piece1 = "[%s][%t]",
       .s1 = "ab  ",
       .s2 = "ab  ",
       .lines = {" [ab  ][ab]"}},
      {.name = "%t of a blank string", .piece1 = "[%t]", .s1 = "   ", .lines = {" [ ]"}},
      {.name = "literal escapes", .piece1 = "a\\\\b\\%c", .lines = {" a\\b%c"}},
      {.name = "pieces run on",
       .piece1 = " one",
       .piece2 = " two",
       .piece3 = " three",
       .lines = {"  one two three"}},
      {.name = "comment line then last line",
       .piece1 = "! comment line\\n next line",
       .lines = {" ! comment line", "  ! next line"}},
      {.name = "comment line then line ended by \\n",
       .piece1 = "! comment line\\n next line\\n",
       .lines = {" ! comment line", "  next line", "  "}},
      {.name = "tab",
       .piece1 = " A tab\\there",
       .lines = {"  A tab?here", " [[1 control characters replaced in above by ?]]"}},
      {.name = "two control characters",
       .piece1 = "\\t\\t",
       .lines = {" ??", " [[2 control characters replaced in above by ?]]"}},
      {.name = "break at the mark",
       .piece1 = " File name is %t and\\b it was opened %i times for the purpose of testing %t.",
       .s1 = "C:\\some\\rather\\long\\directory\\name\\file.har",
       .s2 = "reading things",
       .i1 = 5,
       .lines = {"  File name is C:\\some\\rather\\long\\directory\\name\\file.har and",
                 "  it was opened 5 times for the purpose of testing reading things."}},
      {.name = "break at the mark of a comment line",
       .piece1 = "! This comment has a mark here\\b and then text %t",
       .s1 = fortyY,
       .lines = {" ! This comment has a mark here", "  ! and then text " + fortyY}},
      {.name = "a token that does not fit moves whole",
       .piece1 = "%t next words",
       .s1 = std::string(70, 'a'),
       .lines = {" " + std::string(70, 'a'), "  next words"}},
      {.name = "a token after a comment line takes '!'",
       .piece1 = "!%t continues here",
       .s1 = seventyX,
       .lines = {" !" + seventyX, " ! continues here"}},
      {.name = "long run cut at a blank",
       .piece1 = kFox,
       .lines = {"  The quick brown fox jumps over the lazy dog and keeps running until the end",
                 " of the line is reached, then some more words follow here to make it long."}},
      {.name = "long comment run cut at a blank",
       .piece1 = "!" + kFox,
       .lines = {" ! The quick brown fox jumps over the lazy dog and keeps running until the end",
                 " !of the line is reached, then some more words follow here to make it long."}},
      {.name = "long token after a comment line: '!' takes a column of the first chunk",
       .piece1 = "!abc%t",
       .s1 = std::string(100, 'z'),
       .lines = {" !abc", " !" + std::string(78, 'z'), " !" + std::string(22, 'z')}},
      {.name = "long run without blanks cut at the width",
       .piece1 = std::string(100, 'z'),
       .lines = {" " + std::string(79, 'z'), " " + std::string(21, 'z')}},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    clearOutput();
    status = blanks(kStatusLength);
    // Every case uses act 't', so width 79 and mode 'x'; the control-character note line appears
    // because act is 't'.
    VMTOG('t', 0, c.piece1, c.piece2, c.piece3, c.s1, c.s2, " ", c.i1, c.i2, c.r1, c.r2, status);
    EXPECT_TRUE(isBlank(status)) << status;
    EXPECT_EQ(out(), c.lines);
  }
}

// VMTOG stops only on an error status, and a pass that succeeds never clears the status, so the
// warning survives word for word.
TEST_F(FormatterTest, SuccessLeavesAWarningStatusAlone) {
  status = fixed("W-Something to note", kStatusLength);
  VMTOG('t', 0, " Fine", kNoPiece, kNoPiece, " ", " ", " ", 0, 0, 0.0f, 0.0f, status);
  EXPECT_EQ(status, fixed("W-Something to note", kStatusLength));
  EXPECT_EQ(out(), std::vector<std::string>{"  Fine"});
}

// VMTOG zeroes the replacement count in vmtoxx word 1 at entry, so the tab from the first call
// leaves no count, and no note line, for the second call.
TEST_F(FormatterTest, ControlCharacterCountStartsAgainAtEachCall) {
  VMTOG('t', 0, "\\t", kNoPiece, kNoPiece, " ", " ", " ", 0, 0, 0.0f, 0.0f, status);
  clearOutput();
  VMTOG('t', 0, "clean", kNoPiece, kNoPiece, " ", " ", " ", 0, 0, 0.0f, 0.0f, status);
  EXPECT_EQ(out(), std::vector<std::string>{" clean"});
  EXPECT_EQ(runState().vmtoxx.word(1), 0);
}

// Unit 0 with 'u' takes the terminal pass, but the note is added only when act is 't', so the tab
// shows as '?' with no count line.
TEST_F(FormatterTest, TabToUnitZeroHasNoNote) {
  VMTOG('u', 0, " A tab\\there", kNoPiece, kNoPiece, " ", " ", " ", 0, 0, 0.0f, 0.0f, status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(out(), std::vector<std::string>{"  A tab?here"});
}

// %r: 8 significant digits in fixed notation from 0.1 to below 10^8, else
// exponent notation with 8 digits after the point, the last always '0'. A
// normal value whose shortest text has at most 8 digits shows those digits;
// any other value is its stored value rounded once to 8 digits.
TEST_F(FormatterTest, Reals) {
  // Names a float by its exact bit pattern, so stored values with 9-digit shortest texts and
  // denormals can be listed.
  const auto bits = [](uint32_t b) { return std::bit_cast<float>(b); };
  // Worked examples: 0.1f has exponent -1, so fixedNotation gives "0." + "10000000". 12345678.0f
  // has exponent 7, so all 8 digits come before the point. 0.099999994f has exponent -2, below -1,
  // so it takes exponent notation: "9.9999994" plus the constant "0E-02".
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {1.5f, "1.5000000"},
      {250.0f, "250.00000"},
      {0.1f, "0.10000000"},
      {12345678.0f, "12345678."},
      {1.0e-5f, "1.00000000E-05"},
      {1.0e8f, "1.00000000E+08"},
      {0.0f, "0.0000000"},
      {-0.0f, "0.0000000"},
      {-2.5f, "-2.5000000"},
      {0.12345678f, "0.12345678"},
      {0.099999994f, "9.99999940E-02"},
      {-1.0e-5f, "-1.00000000E-05"},
      {3.4e38f, "3.40000000E+38"},
      // Shortest texts of 9 digits: the stored value rounded, never its 9th digit
      // shown, and never the 9-digit text rounded again (1.43758125E-05 is
      // 1.4375812497...E-05; 0.100177005 is 0.1001770049...).
      {bits(0x37712fa5), "1.43758120E-05"},
      {bits(0x4e7d765e), "1.06309820E+09"},
      {bits(0x3dcd299a), "0.10017700"},
      {bits(0x3dd16447), "0.10224205"},
      // Denormal values: their stored value, not their shortest text padded.
      {std::numeric_limits<float>::denorm_min(), "1.40129850E-45"},
      {bits(0x007fffff), "1.17549420E-38"},
      {std::numeric_limits<float>::min(), "1.17549440E-38"},
      {bits(0x00000003), "4.20389540E-45"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "Infinity"},
      {-std::numeric_limits<float>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    clearOutput();
    // Only one %r, so the second real is never read; the expected record is the text after the
    // mode blank.
    VMTO2R("%r", kNoPiece, " ", " ", c.value, 0.0f, status);
    EXPECT_TRUE(isBlank(status));
    EXPECT_EQ(out(), std::vector<std::string>{std::string(" ") + c.text});
  }
}

// The finish of a run turns a raised overflow, division-by-zero or invalid
// flag into "E-Arithmetic problem": formatting a real must raise none.
TEST_F(FormatterTest, RealsRaiseNoFloatingPointFlags) {
  // Includes a signalling NaN and the largest float, inputs for which a conversion done in
  // floating point could raise a flag.
  const float values[] = {0.0f,
                          -0.0f,
                          std::numeric_limits<float>::denorm_min(),
                          1.0e-40f,
                          3.4e38f,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::signaling_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    // Cleared before each value so a flag from an earlier iteration or earlier setup cannot count
    // against this one.
    std::feclearexcept(FE_ALL_EXCEPT);
    VMTO2R("%r %r", kNoPiece, " ", " ", values[i], values[i], status);
    // Only these three flags are checked; inexact and underflow are not tested.
    const int raised = std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
    EXPECT_EQ(raised, 0) << "value number " << i;
  }
  EXPECT_TRUE(isBlank(status));
}

struct ErrorCase {
  const char* name;
  std::string piece1;
  std::string piece2 = kNoPiece;
  std::string message;
  // The raw lines are what writePartialLine sends before the report: the line being built, or a
  // blank record after a trailing \n.
  std::vector<std::string> partial = {};  // raw lines before the internal-error report
};

// All calls pass strings "a", "b", "c" and integers 1, 2. So "%i%i%i" builds "12" before the third
// %i fails, and "%t%s%t%s" builds "abc" before the fourth string fails. "%r%r%r" with both reals 0
// builds "0.0000000" twice with nothing between.
TEST_F(FormatterTest, FormatErrors) {
  const std::vector<ErrorCase> cases = {
      {.name = "%%",
       .piece1 = "abc %%",
       .message = "E - Error in percent character",
       .partial = {" abc"}},
      {.name = "%T", .piece1 = "%T", .message = "E - Error in percent character"},
      {.name = "piece ends in \\",
       .piece1 = "abc\\",
       .message = "E Missing escape character",
       .partial = {" abc"}},
      {.name = "piece ends in %",
       .piece1 = "abc%",
       .message = "E Missing percent character",
       .partial = {" abc"}},
      {.name = "bad escape", .piece1 = "\\q", .message = "E Error in escape character"},
      {.name = "upper-case escape", .piece1 = "\\N", .message = "E Error in escape character"},
      {.name = "zero-length piece",
       .piece1 = "abc",
       .piece2 = "",
       .message = "E - Error in format message",
       .partial = {" abc"}},
      {.name = "after \\n a blank line",
       .piece1 = "abc\\n",
       .piece2 = "%%",
       .message = "E - Error in percent character",
       .partial = {" abc", "  "}},
      {.name = "third %i",
       .piece1 = "%i%i%i",
       .message = "E - Too many integer strings",
       .partial = {" 12"}},
      {.name = "third %r",
       .piece1 = "%r%r%r",
       .message = "E - Too many real strings",
       .partial = {" 0.00000000.0000000"}},
      {.name = "fourth string",
       .piece1 = "%t%s%t%s",
       .message = "E -Too many character strings",
       .partial = {" abc"}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    clearOutput();
    // Reset per case so each case must set the flag again by itself.
    runState().vmbas1.vminternalerroroccurred = 0;
    status = blanks(kStatusLength);
    VMTOG('t', 0, c.piece1, c.piece2, kNoPiece, "a", "b", "c", 1, 2, 0.0f, 0.0f, status);
    EXPECT_EQ(status, fixed(c.message, kStatusLength));
    EXPECT_EQ(runState().vmbas1.vminternalerroroccurred, 1);
    // The internal-error report always adds 13 records after the raw partial lines, for every
    // message in this table.
    ASSERT_EQ(out().size(), c.partial.size() + 13);
    EXPECT_EQ(std::vector<std::string>(out().begin(),
                                       out().begin() + static_cast<long>(c.partial.size())),
              c.partial);
    // Two records into the report, after the partial lines, comes this fixed sentence.
    EXPECT_EQ(out()[c.partial.size() + 2],
              "   A fatal error has occurred while running this program.");
    EXPECT_EQ(std::vector<std::string>(out().end() - 3, out().end()),
              errorOrigin("VMTOG", c.message));
  }
}

// fill writes the message into the status only up to its length: a 10-character status keeps "E -
// Error " of "E - Error in percent character".
TEST_F(FormatterTest, ErrorTextIsCutToTheStatusLength) {
  std::string shortStatus = blanks(10);
  VMTOG('t', 0, "%%", kNoPiece, kNoPiece, " ", " ", " ", 0, 0, 0.0f, 0.0f, shortStatus);
  EXPECT_EQ(shortStatus, "E - Error ");
}

// A routine called fails: the line built so far goes out raw, then the trace.
TEST_F(FormatterTest, FailureOfARoutineCalledWritesThePartialLine) {
  // VMAITC refuses the most negative int32, so calleeFailed sends " before " raw (its trailing
  // blank not shown) and then the VMTOG trace line.
  VMTOG('t', 0, " before %i", kNoPiece, kNoPiece, " ", " ", " ",
        std::numeric_limits<int32_t>::min(), 0, 0.0f, 0.0f, status);
  EXPECT_EQ(status, fixed("E-Negative integer not allowed here", kStatusLength));
  ASSERT_GE(out().size(), 2u);
  EXPECT_EQ(out()[out().size() - 2], "  before");
  EXPECT_EQ(out().back(), "   (ERROR RETURN FROM ROUTINE: VMTOG)");
}

// With 'b', the terminal pass runs first at width 79 in mode 'x', then the file pass at the unit's
// width in mode 'a', which adds no leading blank to the file record.
TEST_F(FormatterTest, BothRoutesWriteTerminalThenFile) {
  const int32_t unit = fileUnit("both.txt", 80);
  VMTOG('b', unit, " Result %t.", kNoPiece, kNoPiece, "ok", " ", " ", 0, 0, 0.0f, 0.0f, status);
  EXPECT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(out(), std::vector<std::string>{"  Result ok."});
  EXPECT_EQ(fileLines("both.txt"), std::vector<std::string>{" Result ok."});
}

TEST_F(FormatterTest, BothRoutesWrapEachPassToItsOwnWidth) {
  const int32_t unit = fileUnit("both40.txt", 40);
  // The real tab shows as '?' on the terminal, yet no note follows because act is 'b'. The file
  // keeps the tab byte, and at width 40 the first cut ends at the blank in column 37, after "the".
  VMTOG('b', unit, "\t" + kFox, kNoPiece, kNoPiece, " ", " ", " ", 0, 0, 0.0f, 0.0f, status);
  EXPECT_TRUE(isBlank(status)) << status;
  ASSERT_EQ(out().size(), 2u);  // no note after 'b'
  EXPECT_EQ(out()[0].substr(0, 6), " ? The");
  const std::vector<std::string> file = fileLines("both40.txt");
  ASSERT_EQ(file.size(), 4u);
  EXPECT_EQ(file[0], "\t The quick brown fox jumps over the");
}

// The first call is not a comment, so its leftover may be as long as the width (39 <= 40). In the
// comment call a leftover must be shorter than the width, because a '!' is added to it.
TEST_F(FormatterTest, FileCuttingAtTheUnitWidth) {
  const std::string name = "cut.txt";
  const int32_t unit = fileUnit(name, 40);
  VMTOG('f', unit, kFox, kNoPiece, kNoPiece, " ", " ", " ", 0, 0, 0.0f, 0.0f, status);
  VMTOG('f', unit, "!" + kFox, kNoPiece, kNoPiece, " ", " ", " ", 0, 0, 0.0f, 0.0f, status);
  EXPECT_TRUE(isBlank(status)) << status;
  // Act 'f' sends nothing to the terminal, and no note, since the note is only for 't'.
  EXPECT_TRUE(out().empty());
  const std::vector<std::string> expected = {
      " The quick brown fox jumps over the",
      "lazy dog and keeps running until the",
      "end of the line is reached, then some",
      "more words follow here to make it long.",
      // The comment continues on each chunk; from the second chunk on the '!'
      // takes the chunk's first column.
      "! The quick brown fox jumps over the",
      "!lazy dog and keeps running until the",
      "! end of the line is reached, then some",
      "! more words follow here to make it",
      "! long.",
  };
  EXPECT_EQ(fileLines(name), expected);
}

// Cutting a comment on a narrow unit: every chunk after the first gives one
// column to '!', and must still take at least one character of the text, even
// where a blank sits in the chunk's first column.
TEST_F(FormatterTest, CommentCutOnANarrowUnitAlwaysMovesOn) {
  // Width 4 traced: the first chunk "!ab " ends at the blank in column 4. The rest "xyzw" is 4
  // long, not below 4, so cut continues and inserts '!' before 'x'. The next chunk is "!xyz" and
  // the leftover "w" becomes "!w".
  const struct {
    int width;
    std::vector<std::string> lines;  // trailing blanks are not written
    const char* status;
  } cases[] = {
      {4, {"!ab", "!xyz", "!w"}, ""},
      {3, {"!ab", "! x", "!yz", "!w"}, ""},
      {2, {"!a", "!b", "!", "!x", "!y", "!z", "!w"}, ""},
      // Too narrow for '!' and a character: the chunk of two columns is refused
      // by the line writer, and the call ends there.
      {1, {"!"}, "E - Output line length too short"},
  };
  // Every case runs while this test::FileSizeLimit of 1 << 20 is held.
  const test::FileSizeLimit limit(1 << 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    status = blanks(kStatusLength);
    const std::string name = "narrow" + std::to_string(c.width) + ".txt";
    const int32_t unit = fileUnit(name, c.width);
    // The same message for every width, so only the width decides the chunk boundaries.
    VMTOG('f', unit, "!ab xyzw", kNoPiece, kNoPiece, " ", " ", " ", 0, 0, 0.0f, 0.0f, status);
    EXPECT_EQ(trimRight(status), c.status);
    EXPECT_EQ(fileLines(name), c.lines);
  }
}

// Files get the tab and form-feed bytes as they are. \f writes the pending line, then the form
// feed as a record of its own in mode 'a'.
TEST_F(FormatterTest, FileGetsControlCharactersUnchanged) {
  const int32_t unit = fileUnit("tab.txt", 80);
  VMTOG('f', unit, " A tab\\there\\f", kNoPiece, kNoPiece, " ", " ", " ", 0, 0, 0.0f, 0.0f, status);
  EXPECT_TRUE(isBlank(status)) << status;
  EXPECT_TRUE(out().empty());
  EXPECT_EQ(fileLines("tab.txt"), (std::vector<std::string>{" A tab\there", "\f"}));
}

// VMWIDE reports width 0, so formatError runs before any scanning: the file stays empty and the
// internal-error report ends with VMTOG.
TEST_F(FormatterTest, UnitOfWidthZeroIsAFormatError) {
  const int32_t unit = fileUnit("zero.txt", 0);
  VMTOG('f', unit, "text", kNoPiece, kNoPiece, " ", " ", " ", 0, 0, 0.0f, 0.0f, status);
  EXPECT_EQ(status, fixed("E Output width not positive integer", kStatusLength));
  EXPECT_EQ(runState().vmbas1.vminternalerroroccurred, 1);
  EXPECT_EQ(std::vector<std::string>(out().end() - 3, out().end()),
            errorOrigin("VMTOG", "E Output width not positive integer"));
  EXPECT_TRUE(fileLines("zero.txt").empty());
}

// Unit 10 does not come from the pool, so VMWIDE fails. failed() adds VMTOG's trace line after
// VMWIDE's, and no pass runs.
TEST_F(FormatterTest, UnitOutsideThePoolWritesNothingMore) {
  VMTOG('f', 10, "text", kNoPiece, kNoPiece, " ", " ", " ", 0, 0, 0.0f, 0.0f, status);
  EXPECT_EQ(status, fixed("E - LUNIT does not exist", kStatusLength));
  ASSERT_GE(out().size(), 2u);
  EXPECT_EQ(out()[out().size() - 2], "   (ERROR RETURN FROM ROUTINE: VMWIDE)");
  EXPECT_EQ(out().back(), "   (ERROR RETURN FROM ROUTINE: VMTOG)");
}

// The last line of a comment takes the prefix " !" past the width: the
// terminal shows it, the log (width 80) refuses it.
TEST_F(FormatterTest, CommentPrefixBeyondTheLogWidth) {
  logOn("log.txt");
  const std::string last(78, 'w');
  VMTOG('t', 0, "! c\\n", last, kNoPiece, " ", " ", " ", 0, 0, 0.0f, 0.0f, status);
  EXPECT_EQ(status, fixed("E - Character string too long", kStatusLength));
  ASSERT_GE(out().size(), 3u);
  EXPECT_EQ(out()[0], " ! c");
  EXPECT_EQ(out()[1], "  !" + last);
  // After the report of the line writer, the line goes out raw (terminal and log).
  EXPECT_EQ(out()[out().size() - 2], "  !" + last);
  EXPECT_EQ(out().back(), "   (ERROR RETURN FROM ROUTINE: VMTOG)");
  const std::vector<std::string> log = fileLines("log.txt");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], " ! c");
  EXPECT_EQ(log[1], "  ");  // the internal-error report, not the refused line
}

// With 'b', a line refused in the second pass goes out raw to the file, not
// to the terminal, which has already shown the whole message.
TEST_F(FormatterTest, BothRoutesRawLineOfTheFilePassGoesToTheFile) {
  const int32_t unit = fileUnit("narrow.txt", 40);
  const std::string last(39, 'w');
  VMTOG('b', unit, "! c\\n", last, kNoPiece, " ", " ", " ", 0, 0, 0.0f, 0.0f, status);
  EXPECT_EQ(status, fixed("E - Character string too long", kStatusLength));
  ASSERT_GE(out().size(), 3u);
  EXPECT_EQ(out()[0], " ! c");
  EXPECT_EQ(out()[1], "  !" + last);
  EXPECT_EQ(std::count(out().begin(), out().end(), "  !" + last), 1);
  std::vector<std::string> tail = errorOrigin("VMTOW", "E - Character string too long");
  tail.push_back("   (ERROR RETURN FROM ROUTINE: VMTOG)");
  // The tail is the line writer's own error origin followed by VMTOG's trace line.
  EXPECT_EQ(std::vector<std::string>(out().end() - 4, out().end()), tail);
  EXPECT_EQ(fileLines("narrow.txt"), (std::vector<std::string>{"! c", " !" + last}));
}

// With 'b', a line refused in the first pass goes out raw to the terminal and
// the log, and the file pass never starts.
TEST_F(FormatterTest, BothRoutesRawLineOfTheTerminalPassGoesToTheTerminal) {
  // The terminal pass fails, so the second pass never starts: the line appears twice on the
  // terminal (built and raw), and once in the log, where the raw copy alone is written.
  logOn("log.txt");
  const int32_t unit = fileUnit("file.txt", 80);
  const std::string last(78, 'w');
  VMTOG('b', unit, "! c\\n", last, kNoPiece, " ", " ", " ", 0, 0, 0.0f, 0.0f, status);
  EXPECT_EQ(status, fixed("E - Character string too long", kStatusLength));
  EXPECT_EQ(std::count(out().begin(), out().end(), "  !" + last), 2);
  EXPECT_EQ(out().back(), "   (ERROR RETURN FROM ROUTINE: VMTOG)");
  const std::vector<std::string> log = fileLines("log.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), "  !" + last), 1);
  EXPECT_TRUE(fileLines("file.txt").empty());
}

// Sends standard output to standard error, where a death test can see it.
class StderrTerminal : public TerminalSink {
 public:
  int write(int, std::string_view bytes) override {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
    return 0;
  }
  // Reports end of file at once, so nothing in the child waits on input.
  int readLine(std::string&) override { return kIostatEndOfFile; }
};

TEST_F(FormatterTest, CalledWithAnErrorStatusEndsTheRun) {
  // Runs in a child process, which must exit with code 1 and whose standard error must match this
  // pattern; parentheses and periods are escaped in the pattern.
  EXPECT_EXIT(
      {
        units().setTerminalSink(std::make_shared<StderrTerminal>());
        std::string good = blanks(kStatusLength);
        // A started run, so that the finish's own lines follow cleanly.
        setRunControlStartValues("TEST", 1, good);
        VMSSIL(0, good);
        VMTO(" Before the fatal call", good);
        std::string bad = fixed("E-Something went wrong", kStatusLength);
        VMTO(" Never shown", bad);
      },
      ::testing::ExitedWithCode(1),
      "  Before the fatal call\n  \n \\(Stopping because VMTOG called in a fatal error "
      "situation\\.\\)\n"
      " E-Something went wrong\n  \n  \\(The program terminated with an error\\.\\)\n");
}

}  // namespace
}  // namespace vm
