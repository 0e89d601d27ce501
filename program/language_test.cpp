/*
 * Checks the command-language routines with gtest. Parameterised tables give inputs and expected
 * results for SPREP, PARSLN and BADARG, each run on a line padded by line80. Further tests check
 * that PARSLN stores at most kMxword words yet types every word and leaves later entries alone on
 * a shorter line. They also check ACTLEN, UPCASE and MYDIV at their edges, with MYDIV raising no
 * floating-point flag.
 */
#include "program/language.h"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "program/state.h"
#include "subs/run/text.h"

namespace vosk {
namespace {

// Expected texts get the same padding as inputs, so each comparison includes the trailing blanks.
std::string line80(std::string_view s) { return vm::fixed(s, kCommandLineLength); }

struct CleanCase {
  const char* what;
  std::string raw;
  std::string cleaned;
};

class CleanLine : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanLine, StripsCommentControlsAndLeadingBlanks) {
  std::string line = line80(GetParam().raw);
  SPREP(line);
  EXPECT_EQ(line, line80(GetParam().cleaned)) << GetParam().what;
}

// The fifth row's split literal stops the \x7f escape from swallowing the "ab" after it. The two
// leading bytes and \x7f become blanks, and the shift leaves "t ab".
INSTANTIATE_TEST_SUITE_P(
    Lines, CleanLine,
    ::testing::Values(CleanCase{"leading blanks and a comment", "   copy    ! copy the rest", "copy"},
                      CleanCase{"comment only", "! nothing here", ""},
                      CleanCase{"comment in a word", "delete AB!C rest", "delete AB"},
                      CleanCase{"tab and other controls", "\tscale\tabc\r2 3", "scale abc 2 3"},
                      CleanCase{"bytes above 126", "\xc3\xa9t\x7f" "ab", "t ab"},
                      CleanCase{"blank line", "", ""},
                      CleanCase{"text to the last column", std::string(79, ' ') + "z", "z"}));

struct ParseCase {
  const char* what;
  std::string line;
  std::string types;
  std::vector<std::string> words;
  std::vector<int32_t> ivals;
};

class SplitLine : public ::testing::TestWithParam<ParseCase> {};

// Besides the table, every parse must blank the line and count each word once, as integer or as
// text.
TEST_P(SplitLine, TypesWordsByTheirFirstEightCharacters) {
  const ParseCase& c = GetParam();
  CommandWords w;
  std::string line = line80(c.line);
  PARSLN(line, w.WORDS, w.IVALS, w.TYPES, kMxword, w.nint, w.nstr, w.nwords);
  EXPECT_TRUE(vm::isBlank(line)) << "the line is used up";
  EXPECT_EQ(w.TYPES, line80(c.types)) << c.what;
  ASSERT_EQ(w.nwords, static_cast<int32_t>(c.words.size()));
  EXPECT_EQ(w.nint + w.nstr, w.nwords);
  for (std::size_t i = 0; i < c.words.size(); ++i) {
    EXPECT_EQ(w.WORDS[i], line80(c.words[i])) << c.what << " word " << i;
    EXPECT_EQ(w.IVALS[i], c.ivals[i]) << c.what << " word " << i;
  }
}

// The nine-digit row reads only its first eight digits, 12345678. "12345678x" stays an integer
// because its x lies past the eighth character, while "1234567x" does not.
INSTANTIATE_TEST_SUITE_P(
    Words, SplitLine,
    ::testing::Values(
        ParseCase{"command with integers", "scale abc 10 -3", "SSNN", {"scale", "abc", "10", "-3"}, {0, 0, 10, -3}},
        ParseCase{"nine digits read as eight", "a 123456789", "SN", {"a", "123456789"}, {0, 12345678}},
        ParseCase{"leading zeros", "0012", "N", {"0012"}, {12}},
        ParseCase{"lone signs", "- +", "NN", {"-", "+"}, {0, 0}},
        ParseCase{"plus sign", "+7", "N", {"+7"}, {7}},
        ParseCase{"exponent is no integer", "1e3", "S", {"1e3"}, {0}},
        ParseCase{"sign inside", "1-2", "S", {"1-2"}, {0}},
        ParseCase{"decimal point", "1.5", "S", {"1.5"}, {0}},
        ParseCase{"anything after the eighth character", "12345678x 1234567x", "NS",
                  {"12345678x", "1234567x"}, {12345678, 0}},
        ParseCase{"header of digits", "add 1990", "SN", {"add", "1990"}, {0, 1990}},
        ParseCase{"dimension expression", "10x5", "S", {"10x5"}, {0}},
        ParseCase{"one word of 80 characters", std::string(80, 'w'), "S", {std::string(80, 'w')}, {0}}));

TEST(SplitLine, KeepsFifteenWordsButTypesThemAll) {
  CommandWords w;
  // The first parse overwrites this entry with "b". After the one-word second parse it still holds
  // "b", showing that later entries are kept.
  w.WORDS[1] = line80("stale");
  std::string line = line80("a b c d e f g h i j k l m n o p q r s 20");
  std::vector<std::string> words(w.WORDS.begin(), w.WORDS.end());
  std::array<int32_t, kMxword> ivals{};
  PARSLN(line, words, ivals, w.TYPES, kMxword, w.nint, w.nstr, w.nwords);
  // All twenty words are counted and typed, though only the first kMxword, ending with "o", are
  // stored.
  EXPECT_EQ(w.nwords, 20);
  EXPECT_EQ(w.nint, 1);
  EXPECT_EQ(vm::trimRight(w.TYPES), "SSSSSSSSSSSSSSSSSSSN");
  ASSERT_EQ(words.size(), static_cast<std::size_t>(kMxword));
  EXPECT_EQ(words[14], line80("o"));

  // A shorter line leaves the later entries as they were.
  line = line80("stop");
  PARSLN(line, words, ivals, w.TYPES, kMxword, w.nint, w.nstr, w.nwords);
  EXPECT_EQ(w.nwords, 1);
  EXPECT_EQ(words[0], line80("stop"));
  EXPECT_EQ(words[1], line80("b"));
  EXPECT_EQ(vm::trimRight(w.TYPES), "S");
}

struct PatternCase {
  std::string types;
  std::string pattern;
  bool bad;
  std::string status;
};

class ArgumentCheck : public ::testing::TestWithParam<PatternCase> {};

TEST_P(ArgumentCheck, MatchesTypesAgainstPattern) {
  const PatternCase& c = GetParam();
  // The status starts as an unrelated warning, so each row shows BADARG replacing it, with blanks
  // when the pattern fits.
  std::string status = vm::fixed("W-earlier warning", 70);
  EXPECT_EQ(BADARG(status, line80(c.types), c.pattern), c.bad) << c.types << " " << c.pattern;
  EXPECT_EQ(status, vm::fixed(c.status, 70));
}

// The count is checked before the letters. Twenty letters against nine fail on count, and the 'X'
// row reaches the letter check only because its count matches.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ArgumentCheck,
    ::testing::Values(
        PatternCase{"S", "S", false, ""},
        PatternCase{"SSNN", "SSNN", false, ""},
        PatternCase{"SNNN", "SSNN", false, ""},  // an integer word where any word will do
        PatternCase{"SS", "S", true, "E-Command has wrong number of arguments"},
        PatternCase{"SSN", "SSNN", true, "E-Command has wrong number of arguments"},
        PatternCase{std::string(20, 'S'), "SSSSSSSSS", true, "E-Command has wrong number of arguments"},
        PatternCase{"SSSN", "SSNN", true, "E- Non-integer argument where integer required"},
        PatternCase{"SX", "SS", true, "E-Programming Error found by BADARG"}));

TEST(SmallRoutines, ActlenUpcaseAndMydiv) {
  EXPECT_EQ(ACTLEN("abc  "), 3);
  EXPECT_EQ(ACTLEN("    "), 1);
  EXPECT_EQ(ACTLEN(""), 1);

  // Digits, punctuation and a byte outside a to z stay unchanged.
  std::string word = "rasblk2 \xe9z!";
  UPCASE(word);
  EXPECT_EQ(word, "RASBLK2 \xe9Z!");

  // Clearing flags first lets the last check show the following. Zero divisors return the fallback
  // without dividing, and the not-a-number divisor divides without raising an invalid or
  // divide-by-zero flag.
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(MYDIV(1.0f, 0.0f, 7.0f), 7.0f);
  EXPECT_EQ(MYDIV(1.0f, -0.0f, 7.0f), 7.0f);
  EXPECT_EQ(MYDIV(1.0f, 4.0f, 7.0f), 0.25f);
  EXPECT_TRUE(std::isnan(MYDIV(1.0f, std::numeric_limits<float>::quiet_NaN(), 7.0f)));
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), 0);
}

}  // namespace
}  // namespace vosk
