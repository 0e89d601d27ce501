/*
 * Tests the built-in manual catalogue. BuiltIn asks SETMANREF_ID, SETMANREF_SECTIONNO and
 * SETMANREF_TEXT once for the identifier, section-number and title tables, each a run of
 * fixed-width rows, and every test reads its rows from that one shared copy. The checks cover the
 * row count, sample rows, the shape and uniqueness of identifiers, the order of section numbers,
 * the bytes of titles, and that a fill never writes past the rows a table has room for.
 */
#include "manref/vmref1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/capture.h"

namespace vm {
namespace {

// The row count each fill call is asked for, and the count GETNHELPID must report.
constexpr int32_t kRows = 1374;

// The built-in catalogue as the three tables a caller gets, with room to spare.
struct BuiltIn {
  // Room for more rows than kRows, so the rows after the last can be checked to have stayed
  // untouched.
  static constexpr int32_t kCapacity = 2000;
  // Filled with NUL bytes, so any row no fill call wrote still reads as all zeros.
  std::string ids = std::string(kCapacity * 20, '\0');
  std::string sections = std::string(kCapacity * 12, '\0');
  std::string titles = std::string(kCapacity * 70, '\0');

  // A status still all blanks after the three calls means none of them reported a problem.
  BuiltIn() {
    std::string status(70, ' ');
    SETMANREF_ID(TextRows(ids.data(), kCapacity, 20), kRows, status);
    SETMANREF_SECTIONNO(TextRows(sections.data(), kCapacity, 12), kRows, status);
    SETMANREF_TEXT(TextRows(titles.data(), kCapacity, 70), kRows, status);
    EXPECT_EQ(status, std::string(70, ' '));
  }
  // Rows are one-based, as in the fill calls.
  std::string_view id(int32_t i) const { return row(ids, 20, i); }
  std::string_view section(int32_t i) const { return row(sections, 12, i); }
  std::string_view title(int32_t i) const { return row(titles, 70, i); }

 private:
  // Row i starts at (i - 1) * w: row 3 of the identifier table is bytes 40 to 59.
  static std::string_view row(const std::string& t, std::size_t w, int32_t i) {
    return std::string_view(t).substr(static_cast<std::size_t>(i - 1) * w, w);
  }
};

// A function-local static, so the catalogue is filled once, on first use, for all tests.
const BuiltIn& builtIn() {
  static const BuiltIn table;
  return table;
}

// Splits a dotted section number into its numbers: "48.3.3" gives {48, 3, 3}. Only digits and dots
// are expected, as SectionNumbers checks first, and an empty text gives {0}.
std::vector<int> numbers(std::string_view section) {
  std::vector<int> parts;
  int value = 0;
  for (char c : trimRight(section)) {
    if (c == '.') {
      parts.push_back(value);
      value = 0;
    } else {
      value = value * 10 + (c - '0');
    }
  }
  parts.push_back(value);
  return parts;
}

using Vmref1Test = test::LibraryTest;

TEST_F(Vmref1Test, CountAndDate) {
  std::string status = warningStatus();
  int32_t n = 0;
  int32_t d = 0;
  GETNHELPID(n, status);
  GETHELPDATE(d, status);
  EXPECT_EQ(n, 1374);
  EXPECT_EQ(d, 20160131);
  // Neither call may change the status it was given.
  EXPECT_EQ(status, warningStatus());
}

TEST_F(Vmref1Test, TellingRows) {
  struct Case {
    int32_t row;
    std::string id, section, title;
  } const cases[] = {
      {1, "vmd1.1", "1", "Introduction"},
      {1006, "vmd1.5.3", "48.3", "Interactive and batch operation, stored-input and log files"},
      {1009, "vmd1.5.3.3", "48.3.3", "Terminal output and log files"},
      {1013, "vmd1.5.4", "48.4", "Other program options"},
      {1374, "docend", "84", "End of document"},
  };
  // Each row is compared at its full column width, the expected text brought to that width.
  for (const Case& c : cases) {
    EXPECT_EQ(builtIn().id(c.row), fixed(c.id, 20)) << c.row;
    EXPECT_EQ(builtIn().section(c.row), fixed(c.section, 12)) << c.row;
    EXPECT_EQ(builtIn().title(c.row), fixed(c.title, 70)) << c.row;
  }
}

TEST_F(Vmref1Test, Identifiers) {
  const std::regex allowed("[a-z0-9._-]{4,20}");
  const std::regex vmd("vmd[1-689](\\.[0-9]+)+[a-z0-9_]*");
  const std::regex plainVmd("vmd[1-689](\\.[0-9]+)+");
  std::set<std::string> folded;
  int vmdCount = 0;
  int plainCount = 0;
  for (int32_t i = 1; i <= kRows; ++i) {
    const std::string id(trimRight(builtIn().id(i)));
    EXPECT_TRUE(std::regex_match(id, allowed)) << i << " '" << id << "'";
    std::string lower = id;
    for (char& c : lower) c = toLowerAscii(c);
    // Identifiers are compared in lower case, so two that differ only in case count as duplicates.
    EXPECT_TRUE(folded.insert(lower).second) << "duplicate " << id;
    if (std::regex_match(id, vmd)) {
      ++vmdCount;
      if (std::regex_match(id, plainVmd)) ++plainCount;
    } else {
      // Any identifier outside the vmd pattern must not begin with "vmd" at all.
      EXPECT_NE(id.substr(0, 3), "vmd") << id;
    }
  }
  EXPECT_EQ(vmdCount, 1271);
  EXPECT_EQ(plainCount, 1224);
  // 1374 rows less 1271 vmd identifiers leaves 103 others.
  EXPECT_EQ(kRows - vmdCount, 103);
  for (const char* named : {"manualoutline", "usingmanual", "docend"}) {
    EXPECT_EQ(folded.count(named), 1u) << named;
  }
}

TEST_F(Vmref1Test, SectionNumbers) {
  const std::regex shape("[0-9]+(\\.[0-9]+){0,3}");
  std::vector<int> previous;
  std::vector<std::string> chapters;
  bool hasZero = false;
  for (int32_t i = 1; i <= kRows; ++i) {
    const std::string s(trimRight(builtIn().section(i)));
    EXPECT_TRUE(s.size() >= 1 && s.size() <= 9) << i << " " << s;
    EXPECT_TRUE(std::regex_match(s, shape)) << i << " " << s;
    // The shape check above guarantees numbers() sees only digits and dots.
    const std::vector<int> parts = numbers(s);
    // Number by number, a prefix first: strictly increasing rules out duplicates.
    EXPECT_TRUE(
        std::lexicographical_compare(previous.begin(), previous.end(), parts.begin(), parts.end()))
        << "row " << i << " " << s;
    previous = parts;
    // A section number with no dot is a chapter.
    if (parts.size() == 1) chapters.push_back(s);
    // Only numbers after the first are searched, so a "5.0" counts but no chapter does.
    if (std::find(parts.begin() + 1, parts.end(), 0) != parts.end()) hasZero = true;
  }
  std::vector<std::string> expected;
  // The chapters must be exactly 1 to 84, each once and in order.
  for (int c = 1; c <= 84; ++c) expected.push_back(std::to_string(c));
  EXPECT_EQ(chapters, expected);
  EXPECT_TRUE(hasZero);
}

TEST_F(Vmref1Test, Titles) {
  int full = 0;
  int quoted = 0;
  int noBlank = 0;
  std::vector<int32_t> highRows;
  for (int32_t i = 1; i <= kRows; ++i) {
    const std::string_view t = builtIn().title(i);
    const std::size_t used = usedLength(t);
    // The used part of each title runs from 3 to 70 characters, and it must not begin with a
    // blank.
    EXPECT_TRUE(used >= 3 && used <= 70) << i;
    EXPECT_NE(t[0], ' ') << i;
    const std::string_view u = t.substr(0, used);
    if (used == 70) ++full;
    if (u.find('"') != std::string_view::npos) ++quoted;
    if (u.find(' ') == std::string_view::npos) ++noBlank;
    for (char c : u) {
      const auto byte = static_cast<unsigned char>(c);
      // Any byte above 127 must be this single value, and the count checked below allows only one
      // in all the titles.
      if (byte > 127) {
        EXPECT_EQ(byte, 0x96) << i;
        highRows.push_back(i);
      } else {
        EXPECT_GE(byte, 32) << i;
      }
    }
  }
  EXPECT_EQ(full, 8);
  EXPECT_EQ(quoted, 12);
  EXPECT_EQ(noBlank, 54);
  EXPECT_EQ(highRows.size(), 1u);
}

TEST_F(Vmref1Test, FillsOnlyTheRowsATableHas) {
  // Ten rows of room: rows 1 to 10 are filled and nothing is written past them.
  std::string ids(11 * 20, '\0');
  std::string status = status70();
  SETMANREF_ID(TextRows(ids.data(), 10, 20), kRows, status);
  EXPECT_EQ(ids.substr(0, 20), fixed("vmd1.1", 20));
  // Row 10, the last the table has room for, starts at byte 9 * 20 and must have been written.
  EXPECT_NE(ids[9 * 20], '\0');
  EXPECT_EQ(ids.substr(10 * 20), std::string(20, '\0'));
  // Rows past 1374 of a full-size table keep what they held.
  EXPECT_EQ(builtIn().id(1375), std::string(20, '\0'));
  // Row 2000 is the last row of the full-size title table.
  EXPECT_EQ(builtIn().title(2000), std::string(70, '\0'));
}

}  // namespace
}  // namespace vm
