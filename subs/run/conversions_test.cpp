/*
 * Checks the text and number routines declared in conversions.h through the LibraryTest fixture.
 * The normal cases pass a status that starts as warningStatus() and check both the outputs and
 * that the status comes back unchanged. The failure cases start the status at 70 blanks and
 * compare all of it with status70(message). They then check which routine expectOrigin names,
 * which one expectTrace names, and whether internalError() was raised. The floating-point tests
 * clear the environment's exception flags before each call and read them straight after it.
 */
#include "subs/run/conversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "modules/runstate.h"
#include "tests/support/capture.h"

namespace vm {
namespace {

using ConversionsTest = test::LibraryTest;

// Each case follows the used-length rule. at250 has its only non-blank at index 249, which gives
// 250. innerBlanks has 'b' at index 301 after 300 blanks, which gives 302. Eighty blanks give 1,
// and the empty text gives 0.
TEST_F(ConversionsTest, UsedLength) {
  std::string at250(512, ' ');
  at250[249] = 'x';
  std::string longLine(5120, ' ');
  longLine[0] = 'a';
  longLine[5119] = 'z';
  std::string innerBlanks = "a" + std::string(300, ' ') + "b" + std::string(200, ' ');
  struct Case {
    std::string text;
    int32_t used;
  } const cases[] = {
      {std::string(80, ' '), 1}, {"abcdef", 6}, {at250, 250}, {"", 0},
      {" x", 2},                 {longLine, 5120}, {innerBlanks, 302}, {"x" + std::string(99, ' '), 1},
  };
  for (const Case& c : cases) {
    std::string status = warningStatus();
    int32_t length = -7;
    TBSLL(c.text, length, status);
    EXPECT_EQ(length, c.used) << "size " << c.text.size();
    EXPECT_EQ(status, warningStatus());
  }
}

// ICCHEQ needs equal full lengths, while ICCEQ2 compares only the used parts. So "   " and " "
// match under ICCEQ2 because both reduce to one blank. "" and " " still differ, with used lengths
// 0 and 1.
TEST_F(ConversionsTest, CaseBlindComparisons) {
  struct Case {
    std::string a, b;
    int32_t iccheq, icceq2;
  } const cases[] = {
      {"Header", "HEADER", 1, 1},
      {"abc", "abc ", 0, 1},     // declared lengths differ; used parts equal
      {"abc", "abd", 0, 0},
      {"ab c", "AB C  ", 0, 1},  // inner blanks count
      {"   ", " ", 0, 1},        // all blank: used length 1 on both sides
      {"", " ", 0, 0},           // used lengths 0 and 1
      {"a\xe9", "A\xc9", 0, 0},  // only ASCII letters fold
      {"x1", "x2", 0, 0},
      {"[", "{", 0, 0},          // not letters, though 32 apart like a case pair
  };
  for (const Case& c : cases) {
    std::string status = warningStatus();
    int32_t equal = -1;
    ICCHEQ(c.a, c.b, equal, status);
    EXPECT_EQ(equal, c.iccheq) << c.a << "|" << c.b;
    ICCEQ2(c.a, c.b, equal, status);
    EXPECT_EQ(equal, c.icceq2) << c.a << "|" << c.b;
    EXPECT_EQ(status, warningStatus());
  }
}

// TYPE may be written all lower case or all upper case and may end in blanks. Only ASCII letters
// change, so the byte \xe9 passes through as it is.
TEST_F(ConversionsTest, CaseTranslation) {
  struct Case {
    std::string text, type, expected;
  } const cases[] = {
      {"x1.har", "upper", "X1.HAR"},
      {"x1.har", "UPPER", "X1.HAR"},
      {"MiXeD \xe9z", "lower", "mixed \xe9z"},
      {"MiXeD", "LOWER   ", "mixed"},  // TYPE is compared blank-padded
      {"abc", "upper     ", "ABC"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    std::string status = warningStatus();
    TBTRCS(text, c.type, status);
    EXPECT_EQ(text, c.expected) << c.type;
    EXPECT_EQ(status, warningStatus());
  }
}

// Mixed case, a prefix and a leading blank all get the same refusal, and an empty TYPE gets its
// own message. In every case the text stays unchanged and, unlike the number conversions below, no
// internal error is raised.
TEST_F(ConversionsTest, CaseTranslationRefusesBadType) {
  struct Case {
    std::string type, message;
  } const cases[] = {
      {"Upper", "E - Invalid TYPE of case translation"},
      {"UPP", "E - Invalid TYPE of case translation"},
      {" upper", "E - Invalid TYPE of case translation"},
      {"", "E - Empty TYPE"},
  };
  for (const Case& c : cases) {
    clearOutput();
    std::string text = "x1.har";
    std::string status(70, ' ');
    TBTRCS(text, c.type, status);
    EXPECT_EQ(status, status70(c.message)) << c.type;
    EXPECT_EQ(text, "x1.har");
    expectOrigin("TBTRCS", c.message);
  }
  EXPECT_FALSE(internalError());

  // An empty text returns before TYPE is looked at.
  std::string empty;
  std::string status(70, ' ');
  TBTRCS(empty, "Upper", status);
  EXPECT_EQ(status, std::string(70, ' '));
}

// CHCS1 swaps case only for ASCII letters. '@', '[', '`' and '{' sit right beside the letter
// ranges and come back unchanged, and so do '9', the blank and \xe9.
TEST_F(ConversionsTest, CaseSwap) {
  std::string status = warningStatus();
  char d = 0;
  const std::string from = "aZ9 @[`{\xe9";
  const std::string to = "Az9 @[`{\xe9";
  for (std::size_t i = 0; i < from.size(); ++i) {
    CHCS1(from[i], d, status);
    EXPECT_EQ(d, to[i]) << i;
  }
  std::string result = "..........";
  // CHCS writes the swapped text over the start of RESULT and leaves the remaining positions as
  // they were.
  CHCS("Hello", result, status);
  EXPECT_EQ(result, "hELLO.....");
  std::string shorter = "...";
  CHCS("Hello", shorter, status);  // takes only the positions it has
  EXPECT_EQ(shorter, "hEL");
  EXPECT_EQ(status, warningStatus());
}

// VMPITC writes the digits left-justified into CHR and blank-pads the rest, which was filled with
// '#'. N is the number of digits, so 1000 in six places gives "1000" plus two blanks and N 4.
TEST_F(ConversionsTest, IntegerToText) {
  struct Case {
    int32_t value;
    std::size_t width;
    std::string chr;
    int32_t n;
  } const cases[] = {
      {0, 8, "0       ", 1},
      {7, 1, "7", 1},
      {2147483647, 10, "2147483647", 10},
      {1000, 6, "1000  ", 4},
  };
  for (const Case& c : cases) {
    std::string chr(c.width, '#');
    std::string status = warningStatus();
    int32_t n = -1;
    VMPITC(c.value, chr, n, status);
    EXPECT_EQ(chr, c.chr);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(status, warningStatus());
  }
}

// 2147483647 needs 10 digits. With 8 places the first 8 are kept and N still reports 10. The
// status carries the error and the internal-error flag is set.
TEST_F(ConversionsTest, IntegerToTextTooShortKeepsLeadingDigits) {
  std::string chr(8, ' ');
  std::string status(70, ' ');
  int32_t n = 0;
  VMPITC(2147483647, chr, n, status);
  EXPECT_EQ(chr, "21474836");
  EXPECT_EQ(n, 10);
  EXPECT_EQ(status, status70("E-CHAR not long enough"));
  expectOrigin("VMPITC", "E-CHAR not long enough");
  EXPECT_TRUE(internalError());
}

TEST_F(ConversionsTest, IntegerToTextRefusesNegative) {
  std::string chr = "keep";
  std::string status(70, ' ');
  int32_t n = 99;
  VMPITC(-1, chr, n, status);
  EXPECT_EQ(status, status70("E-Negative integer not allowed here"));
  EXPECT_EQ(chr, "keep");
  EXPECT_EQ(n, 99);
  expectOrigin("VMPITC", "E-Negative integer not allowed here");
  EXPECT_TRUE(internalError());
}

TEST_F(ConversionsTest, SignedIntegerToText) {
  struct Case {
    int32_t value;
    std::size_t width;
    std::string chr;
    int32_t n;
  } const cases[] = {
      {-45, 3, "-45", 3},
      {-45, 6, "-45   ", 3},
      {45, 4, "45  ", 2},
      {0, 2, "0 ", 1},
      {-2147483647, 11, "-2147483647", 11},
  };
  for (const Case& c : cases) {
    std::string chr(c.width, '#');
    std::string status = warningStatus();
    int32_t n = -1;
    VMAITC(c.value, chr, n, status);
    EXPECT_EQ(chr, c.chr);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(status, warningStatus());
  }
}

// The refusal carries VMPITC's message and origin, and VMAITC appears only in the trace.
TEST_F(ConversionsTest, SignedIntegerToTextFailures) {
  // The most negative value has no magnitude of its own type.
  std::string chr(20, ' ');
  std::string status(70, ' ');
  int32_t n = 0;
  VMAITC(std::numeric_limits<int32_t>::min(), chr, n, status);
  EXPECT_EQ(status, status70("E-Negative integer not allowed here"));
  expectOrigin("VMPITC", "E-Negative integer not allowed here");
  expectTrace("VMAITC");
  EXPECT_TRUE(internalError());

  // No room for the digits after the sign.
  clearOutput();
  std::string one(1, ' ');
  fill(status, "");
  VMAITC(-5, one, n, status);
  EXPECT_EQ(status, status70("E-CHAR not long enough"));
  // One place holds only the sign, so CHR ends as "-" and the digit 5 has no room.
  EXPECT_EQ(one, "-");
  expectTrace("VMAITC");
}

// The empty text gives 0. Leading zeros add nothing, as the 29-character text ending in 7 shows.
TEST_F(ConversionsTest, DigitsToInteger) {
  struct Case {
    std::string text;
    int32_t value;
  } const cases[] = {
      {"0", 0},
      {"", 0},
      {"123", 123},
      {"000042", 42},
      {"2147483647", 2147483647},
      // No range check: the value wraps as 32-bit arithmetic does.
      {"2147483648", std::numeric_limits<int32_t>::min()},
      {"4294967296", 0},
      {"4294967297", 1},
      {"99999999999", 1215752191},  // 99999999999 mod 2^32
      {"00000000000000000000000000007", 7},
  };
  for (const Case& c : cases) {
    std::string status = warningStatus();
    int32_t value = -1;
    VMCHTI(c.text, value, status);
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(status, warningStatus());
  }
}

// The value already holds 34, built from the digits to the right of the blank. So the conversion
// runs from the last character toward the first and stops at the first non-digit it meets.
TEST_F(ConversionsTest, DigitsToIntegerRefusesOtherCharacters) {
  std::string status(70, ' ');
  int32_t value = -1;
  VMCHTI("1 34", value, status);
  EXPECT_EQ(status, status70("E-Character is not a digit"));
  EXPECT_EQ(value, 34);  // the digits to the right of the blank
  expectOrigin("VMCHTI", "E-Character is not a digit");
  EXPECT_TRUE(internalError());
}

// All 256 byte values are checked. Bytes above 127 are negative where char is signed, and they
// must still give 0.
TEST_F(ConversionsTest, IsDigit) {
  for (int c = 0; c < 256; ++c) {
    int32_t isdigit = -1;
    VMISDG(static_cast<char>(c), isdigit);
    EXPECT_EQ(isdigit, (c >= '0' && c <= '9') ? 1 : 0) << c;
  }
}

// Accepted are an optional sign, digits with at most one point, an exponent letter E or D in
// either case with optional signed digits, and trailing blanks. Rejected are a leading or inner
// blank, a second point or exponent, a point in the exponent, a lone sign, F, hex, "inf" and a
// comma. These give isreal 0 and value 0, and the status is unchanged.
TEST_F(ConversionsTest, DecimalReal) {
  struct Case {
    std::string text;
    int32_t isreal;
    float value;
  } const cases[] = {
      {"1.5", 1, 1.5f},       {"-2", 1, -2.0f},       {"+.25", 1, 0.25f},
      {"12.", 1, 12.0f},      {"1e3", 1, 1000.0f},    {"1D3", 1, 1000.0f},
      {"2.5d-1", 1, 0.25f},   {"4E+2   ", 1, 400.0f}, {"-1.5e1", 1, -15.0f},
      {"2147483647", 1, 2147483648.0f},  // the nearest single-precision value
      {"0.1", 1, 0.1f},       {"3.39E38", 1, 3.39e38f},
      {"", 0, 0.0f},          {"    ", 0, 0.0f},      {"+", 0, 0.0f},
      {"-", 0, 0.0f},         {" 1", 0, 0.0f},        {"1 2", 0, 0.0f},
      {"1..2", 0, 0.0f},      {"1.2.3", 0, 0.0f},     {"1e2e3", 0, 0.0f},
      {"1e2.5", 0, 0.0f},     {"1e", 0, 0.0f},        {"1-2", 0, 0.0f},
      {"1e2+", 0, 0.0f},      {"+-1", 0, 0.0f},       {"abc", 0, 0.0f},
      {"1f3", 0, 0.0f},       {"inf", 0, 0.0f},       {"0x10", 0, 0.0f},
      {"1,5", 0, 0.0f},
  };
  for (const Case& c : cases) {
    std::string status = warningStatus();
    int32_t isreal = -1;
    float value = -99.0f;
    VMCHTR(c.text, isreal, value, status);
    EXPECT_EQ(isreal, c.isreal) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(status, warningStatus()) << c.text;
  }
}

// Texts out of range still count as reals. They go to infinity, to a signed zero or to a subnormal
// without raising the overflow, divide-by-zero or invalid flags. Thirty-nine nines and 3.5E38 both
// exceed the float maximum of about 3.4e38.
TEST_F(ConversionsTest, DecimalRealOutOfRangeRaisesNoFlags) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::string text;
    float value;
  } const cases[] = {
      {"1e50", inf},
      {"-1D50", -inf},
      {"1d999999999999", inf},
      {"1D-60", 0.0f},
      {"-1e-60", -0.0f},
      {"1e-40", 1e-40f},  // subnormal
      {std::string(39, '9'), inf},
      {"3.5E38", inf},
  };
  for (const Case& c : cases) {
    std::feclearexcept(FE_ALL_EXCEPT);
    std::string status = warningStatus();
    int32_t isreal = 0;
    float value = 0.0f;
    VMCHTR(c.text, isreal, value, status);
    EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID)) << c.text;
    EXPECT_EQ(isreal, 1) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    // -0.0f compares equal to 0.0f, so the sign is checked apart from the value.
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
    EXPECT_EQ(status, warningStatus());
  }
  // A flag raised earlier in the run is kept for the finish to report.
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_DIVBYZERO);
  std::string status(70, ' ');
  int32_t isreal = 0;
  float value = 0.0f;
  VMCHTR("1e50", isreal, value, status);
  // The divide-by-zero flag raised earlier survives the call, and no overflow flag is added.
  EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO));
  EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW));
  std::feclearexcept(FE_ALL_EXCEPT);
}

// An exponent letter followed by a sign with no digits is a conversion error, not just "not a
// real". A text of 65 characters is beyond the 64 that VMCHTR takes. Both failures set isreal and
// value to 0 and raise an internal error.
TEST_F(ConversionsTest, DecimalRealFailures) {
  struct Case {
    std::string text, message;
  } const cases[] = {
      {"1e+", "E-Conversion error"},
      {"-2.5D-", "E-Conversion error"},
      {std::string(65, '1'), "E-LocalCh not long enough"},
  };
  for (const Case& c : cases) {
    clearOutput();
    std::string status(70, ' ');
    int32_t isreal = -1;
    float value = -1.0f;
    VMCHTR(c.text, isreal, value, status);
    EXPECT_EQ(status, status70(c.message)) << c.text;
    EXPECT_EQ(isreal, 0);
    EXPECT_EQ(value, 0.0f);
    expectOrigin("VMCHTR", c.message);
  }
  EXPECT_TRUE(internalError());

  // 64 characters still fit; an unusable text longer than that is just not a real.
  std::string status(70, ' ');
  int32_t isreal = 0;
  float value = 0.0f;
  VMCHTR(std::string(63, '0') + "5", isreal, value, status);
  EXPECT_EQ(isreal, 1);
  EXPECT_EQ(value, 5.0f);
  // This text is 71 characters and ends in 'x'. It is rejected quietly with the status still
  // blank, so a bad character is reported as "not a real" before the length can fail.
  VMCHTR(std::string(70, '1') + "x", isreal, value, status);
  EXPECT_EQ(isreal, 0);
  EXPECT_EQ(status, std::string(70, ' '));
}

// VMCTIP gives ok 1 only for digits followed by trailing blanks, and value -1 on every refusal.
// VMCTIP2 names the first non-digit in REASON, or the limit when the value is too large. The 22-
// and 70-character cases show that leading zeros never count toward the size.
TEST_F(ConversionsTest, NonNegativeIntegerWithRangeCheck) {
  const std::string tooLarge = "largest integer allowed is 2147483647";
  struct Case {
    std::string text;
    int32_t ok, value, alldigits, toolarge;
    std::string reason;
  } const cases[] = {
      {"123", 1, 123, 1, 0, ""},
      {"123   ", 1, 123, 1, 0, ""},
      {"0", 1, 0, 1, 0, ""},
      {"2147483647", 1, 2147483647, 1, 0, ""},
      {"0000000000002147483647", 1, 2147483647, 1, 0, ""},
      {"12a", 0, -1, 0, 0, "found a which is not a digit"},
      {" 5", 0, -1, 0, 0, "found   which is not a digit"},
      {"-5", 0, -1, 0, 0, "found - which is not a digit"},
      {"+5", 0, -1, 0, 0, "found + which is not a digit"},
      {"1e3", 0, -1, 0, 0, "found e which is not a digit"},
      {"    ", 0, -1, 0, 0, "found   which is not a digit"},
      // The same single-precision value as the largest integer: the digits
      // wrap negative, which marks them too large.
      {"2147483648", 0, -1, 1, 1, tooLarge},
      {"2147483776", 0, -1, 1, 1, tooLarge},
      {"0002147483648", 0, -1, 1, 1, tooLarge},
      // Larger as a real.
      {"2147483904", 0, -1, 1, 1, tooLarge},
      {"4294967296", 0, -1, 1, 1, tooLarge},
      {"4294967297", 0, -1, 1, 1, tooLarge},
      {"99999999999", 0, -1, 1, 1, tooLarge},
      {std::string(70, '9'), 0, -1, 1, 1, tooLarge},
      {std::string(68, '0') + "42", 1, 42, 1, 0, ""},
  };
  for (const Case& c : cases) {
    std::feclearexcept(FE_ALL_EXCEPT);
    std::string status = warningStatus();
    int32_t ok = -9;
    int32_t value = -9;
    VMCTIP(c.text, ok, value, status);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;

    int32_t alldigits = -9;
    int32_t toolarge = -9;
    // REASON starts as 40 '#' characters, so fixed(reason, 40) shows that it is overwritten in
    // full, and blank when the text is accepted.
    std::string reason(40, '#');
    VMCTIP2(c.text, alldigits, toolarge, reason, value, status);
    EXPECT_EQ(alldigits, c.alldigits) << c.text;
    EXPECT_EQ(toolarge, c.toolarge) << c.text;
    EXPECT_EQ(reason, fixed(c.reason, 40)) << c.text;
    EXPECT_EQ(status, warningStatus()) << c.text;
    EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID)) << c.text;
  }
  EXPECT_TRUE(out().empty());
}

// When TOOLARGE is 1, VALUE still holds the wrapped digits: 2^31 becomes INT32_MIN.
TEST_F(ConversionsTest, RangeCheckKeepsWrappedValue) {
  std::string status(70, ' ');
  int32_t alldigits = 0;
  int32_t toolarge = 0;
  int32_t value = 0;
  std::string reason(20, ' ');
  VMCTIP2("2147483648", alldigits, toolarge, reason, value, status);
  EXPECT_EQ(toolarge, 1);
  EXPECT_EQ(value, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(reason, "largest integer allo");  // cut to the caller's length
}

// In these cases VMRMCC2 replaces the control bytes (tab, NUL, \x01, \x1f and \x7f) with
// REPLACEMENT and leaves bytes from \x80 upward alone. Characters in BLANKSET become blanks, and
// characters in KEEPSET stay as they are. FOUND, the 1-based FIRSTPOSITION and COUNT cover only
// the replaced characters. For example, in "a\tb\x01" with the tab blanked, the first replaced
// character is \x01 at position 4.
TEST_F(ConversionsTest, ControlCharacters) {
  struct Case {
    std::string text, blankSet, keepSet;
    std::string out;
    int32_t found, first, count;
  } const cases[] = {
      {"a\tb", " ", " ", "a?b", 1, 2, 1},
      {"plain text", " ", " ", "plain text", 0, 0, 0},
      {std::string("\0x\x1fy\x7f", 5), " ", " ", "?x?y?", 1, 1, 3},
      {"a\tb\x01", "\t", " ", "a b?", 1, 4, 1},   // the blank set wins, uncounted
      {"a\tb\x01", " ", "\t", "a\tb?", 1, 4, 1},  // kept, uncounted
      {"\xe9\x80\xff", " ", " ", "\xe9\x80\xff", 0, 0, 0},
      {"a-b", "-", " ", "a b", 0, 0, 0},          // any character can be blanked
  };
  for (const Case& c : cases) {
    std::string status = warningStatus();
    // OUTSTR is two places longer than the text and filled with '#'. The two expected trailing
    // blanks show that the copy blank-pads OUTSTR.
    std::string outstr(c.text.size() + 2, '#');
    int32_t found = -1, first = -1, count = -1;
    VMRMCC2(c.text, c.blankSet, c.keepSet, "?", 1, outstr, found, first, count, status);
    EXPECT_EQ(outstr, c.out + "  ");
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(count, c.count);

    // Without a copy only the findings come back.
    std::string untouched = "keep";
    VMRMCC2(c.text, c.blankSet, c.keepSet, "?", 0, untouched, found, first, count, status);
    EXPECT_EQ(untouched, "keep");
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(status, warningStatus());
  }

  std::string status = warningStatus();
  std::string outstr(4, '#');
  int32_t found = 0, first = 0;
  // VMRMCC replaces with a blank, so both the tab and \x01 become blanks. FIRSTPOSITION is 2, the
  // tab.
  VMRMCC("a\tb\x01", " ", " ", outstr, found, first, status);
  EXPECT_EQ(outstr, "a b ");
  EXPECT_EQ(found, 1);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(status, warningStatus());
}

// A four-character text cannot be copied into three places. The refusal comes from VMRMCC2, with
// VMRMCC in the trace.
TEST_F(ConversionsTest, ControlCharactersNeedRoomForTheCopy) {
  std::string status(70, ' ');
  std::string outstr(3, '#');
  int32_t found = 0, first = 0;
  VMRMCC("a\tbc", " ", " ", outstr, found, first, status);
  EXPECT_EQ(status, status70("E-OUTSTR not long enough"));
  expectOrigin("VMRMCC2", "E-OUTSTR not long enough");
  expectTrace("VMRMCC");
  EXPECT_TRUE(internalError());
}

// Only the used part is searched, so trailing blanks survive. An all-blank text has used length 1,
// so only its first blank changes.
TEST_F(ConversionsTest, CharacterReplacement) {
  struct Case {
    std::string text, in, out, expected;
  } const cases[] = {
      {"a.b.c  ", ".", "_", "a_b_c  "},
      {"a b  ", " ", "_", "a_b  "},   // only the used part
      {"   ", " ", "_", "_  "},       // an all-blank text's used part is position 1
      {"abc", "x", "y", "abc"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    std::string status = warningStatus();
    VMRCST(text, c.in, c.out, status);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(status, warningStatus());
  }

  // INCHAR and OUTCHAR must each be exactly one character. A longer or empty one leaves the text
  // unchanged, and the refusal raises no internal error.
  const std::string message = "E-Expect InChar and OutChar to be single characters";
  for (const auto& [in, out] : {std::pair<std::string, std::string>{"ab", "c"}, {"a", ""}, {"", "b"}}) {
    std::string text = "abc";
    std::string status(70, ' ');
    VMRCST(text, in, out, status);
    EXPECT_EQ(status, status70(message));
    EXPECT_EQ(text, "abc");
    expectOrigin("VMRCST", message);
  }
  EXPECT_FALSE(internalError());
}

// VMFPLC gives the 1-based start of the last occurrence of SUB, and occurrences may overlap: "aa"
// in "aaa" is at 2. SUB's own blanks count, while TEXT may carry trailing blanks. An empty SUB, or
// one longer than TEXT, gives found 0 and position 0.
TEST_F(ConversionsTest, LastOccurrence) {
  struct Case {
    std::string text, sub;
    int32_t found, position;
  } const cases[] = {
      {"a.b.c", ".", 1, 4},
      {"abc", ".", 0, 0},
      {"aaa", "aa", 1, 2},
      {"x1.har  ", ".har", 1, 3},
      {"ab c", "c ", 0, 0},     // the substring's blanks count
      {"ab c ", "c ", 1, 4},
      {"ab", "abc", 0, 0},
      {"abc", "", 0, 0},
  };
  for (const Case& c : cases) {
    std::string status = warningStatus();
    int32_t found = -1, position = -1;
    VMFPLC(c.text, c.sub, found, position, status);
    EXPECT_EQ(found, c.found) << c.text << "|" << c.sub;
    EXPECT_EQ(position, c.position) << c.text << "|" << c.sub;
    EXPECT_EQ(status, warningStatus());
  }
}

}  // namespace
}  // namespace vm
