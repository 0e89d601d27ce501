/*
 * Checks the text layout of program lines. freeFormatLine is tested on single items and runs of
 * items, formattedLines on format strings, and the writers on the order of what reaches standard
 * output. The remaining tests cover two more behaviours: a failed write ends the process through
 * the replaceable process-end hook, and formatting special or extreme values raises no
 * floating-point exception flag.
 */
#include "program/lines.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "program/stops.h"
#include "tests/support/capture.h"

namespace vosk {
namespace {

// One free-format case: a label that is printed when the case fails, the items in order, and the
// single line they must give.
struct FreeCase {
  const char* what;
  std::vector<LineItem> items;
  std::string line;
};

class FreeFormatLine : public ::testing::TestWithParam<FreeCase> {};

TEST_P(FreeFormatLine, LaysOutItems) {
  const FreeCase& c = GetParam();
  EXPECT_EQ(freeFormatLine(c.items), c.line) << c.what;
}

// Quiet NaN and infinity, shared by both parameterised suites and the flag test below.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The cases show the free layout. Text gets a leading blank when it comes first or follows a
// number, and no blank when it follows text. An integer fills 12 columns, so 5 gives 11 blanks and
// "5". A single fills 17 columns with 9 significant digits: it is fixed from 0.1 up to below 1e9
// and takes an E form with two exponent digits outside that range. A double fills 26 columns with
// 17 digits and a three-digit exponent. Non-finite values are right-aligned in the same width.
INSTANTIATE_TEST_SUITE_P(
    Items, FreeFormatLine,
    ::testing::Values(
        FreeCase{"no items", {}, ""},
        FreeCase{"text after the first blank", {"VM 9 version"}, " VM 9 version"},
        FreeCase{"texts run together, trailing blanks kept", {" HEADER ", "AB  ", " ALREADY MODIFIED"},
                 "  HEADER AB   ALREADY MODIFIED"},
        FreeCase{"integer after text", {"mmreal=", 90000000}, " mmreal=    90000000"},
        FreeCase{"integer first ends in column 12, text after it", {0, " items copied"},
                 "           0  items copied"},
        FreeCase{"integers", {5, -2147483647 - 1}, "           5 -2147483648"},
        FreeCase{"text after integer", {"a", 5, "b"}, " a           5 b"},
        FreeCase{"single one", {1.0f}, "   1.00000000    "},
        FreeCase{"single zero", {0.0f}, "   0.00000000    "},
        FreeCase{"single minus zero", {-0.0f}, "  -0.00000000    "},
        FreeCase{"single below one", {-0.5f}, " -0.500000000    "},
        FreeCase{"single at 0.1", {0.1f}, "  0.100000001    "},
        FreeCase{"single just below 0.1", {0.099999994f}, "   9.99999940E-02"},
        FreeCase{"single of nine digits", {123456789.0f}, "   123456792.    "},
        FreeCase{"single at 1e9", {1e9f}, "   1.00000000E+09"},
        FreeCase{"single negative large", {-3.5e20f}, "  -3.49999989E+20"},
        FreeCase{"single small", {0.01f}, "   9.99999978E-03"},
        FreeCase{"single subnormal", {1e-40f}, "   9.99994610E-41"},
        FreeCase{"single then text", {1.5f, "x"}, "   1.50000000     x"},
        FreeCase{"double one", {1.0}, "   1.0000000000000000     "},
        FreeCase{"double at 0.1", {0.1}, "  0.10000000000000001     "},
        FreeCase{"double at 1e17", {1e17}, "   1.0000000000000000E+017"},
        FreeCase{"double tiny", {-2.5e-300}, "  -2.5000000000000000E-300"},
        FreeCase{"not a number", {kNaN}, "              NaN"},
        FreeCase{"infinity", {kInf}, "         Infinity"},
        FreeCase{"minus infinity", {-kInf}, "        -Infinity"},
        FreeCase{"double minus infinity", {-static_cast<double>(kInf)},
                 "                 -Infinity"}));

// One formatted case: a label, the format string, the values, and every line the format must give,
// one string per line.
struct FormatCase {
  const char* what;
  const char* format;
  std::vector<LineItem> values;
  std::vector<std::string> lines;
};

class FormattedLines : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormattedLines, FollowFormat) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(formattedLines(c.format, c.values), c.lines) << c.what;
}

// Layout shown below: 1x is one blank and quoted pieces are copied. Iw and Fw.d are right-aligned
// and turn to asterisks when too wide. A without a width takes the text whole. When the values run
// out, the line ends before the next descriptor that needs a value. F4.3 of 0.5 drops the leading
// zero to give ".500", and -0.5 cannot fit. 0.25 in F8.1 gives 0.2, and -0.04 keeps its sign. A
// non-finite value is the full word if it fits, then "Inf", then asterisks.
INSTANTIATE_TEST_SUITE_P(
    Formats, FormattedLines,
    ::testing::Values(
        FormatCase{"quoted pieces, integers and a real", "(1x,'Row',I5,'  Col',I5,' Value',F14.4)",
                   {3, 12, 2.5f}, {" Row    3  Col   12 Value        2.5000"}},
        FormatCase{"blank descriptor with spaces, repeat counts", "(1x,     I5,2F14.4,2F14.6)",
                   {7, 1.0f, -2.0f, 0.25f, 1e-7f},
                   {"     7        1.0000       -2.0000      0.250000      0.000000"}},
        FormatCase{"trailing piece after the last value", "(1x,'At Iteration ',I3,' row error:',F14.4,' was removed')",
                   {7, 0.125f}, {" At Iteration   7 row error:        0.1250 was removed"}},
        FormatCase{"fewer values: the line ends after the last one",
                   "(1x,'At Iteration ',I3,' row error:',F14.4,' was removed')", {7},
                   {" At Iteration   7"}},
        FormatCase{"texts whole then sizes", "(1x,4A,7I4)", {"ABCD", ": ", "long", "   with dimensions ", 10, 12000},
                   {" ABCD: long   with dimensions   10****"}},
        FormatCase{"no sizes", "(1x,4A,7I4)", {"ABCD", ": ", " ", "   with dimensions "},
                   {" ABCD:     with dimensions "}},
        FormatCase{"integer too wide", "(1x,I3)", {-100}, {" ***"}},
        FormatCase{"real too wide", "(1x,F6.2)", {12345.0f}, {" ******"}},
        FormatCase{"zero before the point gives way", "(F4.3,F5.3,F4.3)", {0.5f, 0.5f, -0.5f},
                   {".5000.500****"}},
        FormatCase{"no decimals keeps the point", "(F5.0)", {3.0f}, {"   3."}},
        FormatCase{"rounding", "(F8.1,F8.1)", {0.25, -0.04}, {"     0.2    -0.0"}},
        FormatCase{"text in a width", "(A3,'|',A5)", {"abcdef", "ab"}, {"abc|   ab"}},
        FormatCase{"non-finite reals", "(F10.1,F10.1,F10.1,F5.1,F4.1,F2.1)",
                   {kNaN, kInf, -kInf, kInf, -kInf, kNaN},
                   {"       NaN  Infinity -Infinity  Inf-Inf**"}},
        FormatCase{"format reused for more values", "(1x,8F10.1)",
                   {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f},
                   {"        1.0       2.0       3.0       4.0       5.0       6.0       7.0       8.0",
                    "        9.0      10.0"}},
        FormatCase{"reuse starts at the last group", "(1x,'H',2(I2))", {1, 2, 3}, {" H 1 2", " 3"}},
        FormatCase{"information line", "(1x,8(A,I3))", {"Rows:", 5, " cols:", 1234},
                   {" Rows:  5 cols:***"}},
        FormatCase{"no values", "(1x,8(A,I3))", {}, {""}}));

// The fixture captures what is written, so out() gives the lines in order and terminal() controls
// the output stream.
class ProgramLines : public vm::test::LibraryTest {};

TEST_F(ProgramLines, GoToStandardOutputInOrder) {
  // Four writers, one line each: free format, a format string, the information layout, and a line
  // passed through as is, with no leading blank added.
  writeFree({"mmreal=", 90000000});
  writeFormatted("(1x,'Total',2F14.4,F14.6)", {1.0f, 2.0f, 3.0f});
  writeInformation({"Old dim", 3, " new dim", 2});
  writeProgramLine("as it stands");
  EXPECT_EQ(out(), (std::vector<std::string>{" mmreal=    90000000",
                                              " Total        1.0000        2.0000      3.000000",
                                              " Old dim  3 new dim  2", "as it stands"}));
}

TEST_F(ProgramLines, FailedWriteEndsTheProcessWithCodeTwo) {
  struct Stopped {
    int code;
  };
  setProcessEndForTests([](int code) { throw Stopped{code}; });
  terminal().failWith = 28;
  // Stays -1 if no process end happens, so the expectation then fails.
  int code = -1;
  try {
    writeFree({"lost"});
  } catch (const Stopped& s) {
    code = s.code;
  }
  setProcessEndForTests({});
  terminal().failWith = 0;
  EXPECT_EQ(code, kStandardStreamFailureCode);
}

// Formatting must not raise flags on NaN, infinities, values near the range limits or subnormals.
// Width 2 in fixedField forces the too-narrow path.
TEST(ProgramLineFlags, FormattingRaisesNoFloatingPointFlag) {
  const double doubles[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1e300, -1e-320, 3.4e38};
  const float singles[] = {kNaN, kInf, -kInf, 3.4e38f, -1e-45f, 1e20f};
  // Cleared first so that any flag tested at the end comes from the calls in between.
  std::feclearexcept(FE_ALL_EXCEPT);
  for (const double v : doubles) {
    (void)fixedField(v, 14, 4);
    (void)fixedField(v, 2, 1);
    (void)freeDouble(v);
    (void)formattedLines("(1x,I5,F14.4)", std::vector<LineItem>{5, v});
  }
  for (const float v : singles) {
    (void)freeSingle(v);
    (void)formattedLines("(1x,F10.1)", std::vector<LineItem>{v});
  }
  // Only invalid, overflow and divide-by-zero are checked; inexact and underflow may be set by
  // ordinary rounding.
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO), 0);
}

}  // namespace
}  // namespace vosk
