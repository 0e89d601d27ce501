/*
 * Checks the text helpers on their edge cases: cutting, padding, writing into a substring,
 * all-blank and empty texts, and numbers too wide for their width.
 */
#include "subs/run/text.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

TEST(Text, FillPadsAndCuts) {
  std::string s = "abcdef";
  fill(s, "xy");
  EXPECT_EQ(s, "xy    ");
  fill(s, "0123456789");
  EXPECT_EQ(s, "012345");
  std::string big = "..........";
  // Only positions 2 to 4 change: "AB" and one padding blank.
  fill(Text(big).sub(2, 3), "AB");
  EXPECT_EQ(big, "..AB .....");
}

TEST(Text, UsedLength) {
  struct Case { std::string text; std::size_t used; };
  // "   " gives 1, where trimRight would give an empty text.
  const Case cases[] = {{"", 0}, {"   ", 1}, {"abc", 3}, {"ab  ", 2}, {" a ", 2}};
  for (const auto& c : cases) EXPECT_EQ(usedLength(c.text), c.used) << "'" << c.text << "'";
}

TEST(Text, Comparisons) {
  EXPECT_TRUE(blankEqual("ab", "ab  "));
  EXPECT_FALSE(blankEqual("ab", "ab c"));
  EXPECT_TRUE(caseBlindEqual("Header", "HEADER"));
  EXPECT_FALSE(caseBlindEqual("abc", "abc "));
  EXPECT_FALSE(caseBlindEqual("a\xe9", "A\xc9"));  // only ASCII letters fold
}

TEST(Text, RightAligned) {
  EXPECT_EQ(rightAligned(42, 6), "    42");
  EXPECT_EQ(rightAligned(-1234567, 6), "******");
}

}  // namespace
}  // namespace vm
