/*
 * Writes and reads "1C" arrays through the routines of strings.h, on files opened by the
 * HeaderArrayTest helpers, and compares records byte for byte where the layout matters. The tests
 * cover splitting strings into block records and reading them back, header versions 1 and 2, and
 * the search by FNDARR. They also cover GETCVC's refusals before any string is stored, and damaged
 * block records.
 */
#include "subs/harray/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/run/units.h"
#include "tests/support/harray_bytes.h"

namespace vm::test {

namespace {

// A string block record: filler, KREC, total, count, then the strings.
std::string block(int32_t krec, int32_t total, std::initializer_list<std::string_view> strings,
                  std::size_t length, std::string_view fill = "    ") {
  // Builds one block record in the order XMRCBD reads it: the filler, then KREC, the total and the
  // number of strings given, then each string as txt lays it out for LENGTH characters.
  std::string r =
      std::string(fill) + i32(krec) + i32(total) + i32(static_cast<int32_t>(strings.size()));
  for (std::string_view s : strings) r += txt(s, length);
  return r;
}

class StringsTest : public HeaderArrayTest {
 protected:
  // Headers are written in version 1 unless a test sets writehav2char to 'y', as the bytes test
  // does for its second file.
  void SetUp() override {
    HeaderArrayTest::SetUp();
    runState().vmrun.pos(13) = 'y';
    runState().vmbas1.writehav2char = 'n';
  }

  std::string longName = std::string(70, ' ');
};

// 34 strings of 900-character elements go into records of 33 and 1 whatever
// their length; no strings give one record of none. Both read back.
TEST_F(StringsTest, SplittingIntoRecordsAndBack) {
  for (const int32_t n : {34, 0}) {
    SCOPED_TRACE(n);
    // Forty elements of 900 characters. The first N begin with "s100", "s101" and so on, and only
    // those five characters are written because STRLEN is 5.
    std::vector<std::string> texts(40, std::string(900, '.'));
    for (int32_t i = 0; i < n; ++i)
      texts[static_cast<std::size_t>(i)].replace(0, 5, "s" + std::to_string(100 + i));
    int32_t unit = openNew();
    PUTCV(unit, "TEXT", texts, 40, 1, n, 5, "strings", status);
    ASSERT_TRUE(isBlank(status)) << status;
    const std::string bytes = closeAndRead(unit);
    const auto records = unframe(bytes);
    if (n == 34) {
      // Two records precede the blocks. The first block has a 16-byte head (four filler bytes and
      // three 32-bit integers) followed by 33 strings of 5 characters, and the second block holds
      // the last string.
      ASSERT_EQ(records.size(), 4u);
      EXPECT_EQ(records[2].substr(0, 16), filler() + i32(2) + i32(34) + i32(33));
      EXPECT_EQ(records[2].size(), 16u + 33 * 5);
      EXPECT_EQ(records[3], block(1, 34, {"s133."}, 5));
      EXPECT_TRUE(wroteLine("   (34 character strings, each of length 5 written. Header 'TEXT')"));
    } else {
      ASSERT_EQ(records.size(), 3u);
      EXPECT_EQ(records[2], block(1, 0, {}, 5));
    }
    // Read into 900-character elements: only the first 5 characters are set.
    std::vector<std::string> back(40, std::string(900, '#'));
    int32_t nstr = -1;
    int32_t length = -1;
    unit = openBytes(bytes);
    // The lowercase header still finds the array written as TEXT. NSTR, STRLEN and the long name
    // all come from the file.
    GETCVN(unit, "text", back, 40, 1, nstr, length, longName, status);
    ASSERT_TRUE(isBlank(status)) << status;
    EXPECT_EQ(nstr, n);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(trimRight(longName), "strings");
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(back[static_cast<std::size_t>(i)],
                "s" + std::to_string(100 + i) + "." + std::string(895, '#'));
    }
    // Element N lies past the strings read and keeps all its characters, including when N is 0.
    EXPECT_EQ(back[static_cast<std::size_t>(n)], std::string(900, '#'));
    units().close(unit, false);
  }
}

// The whole file of a small array, byte for byte, and a version-2 header.
TEST_F(StringsTest, FileBytesInBothHeaderVersions) {
  const std::vector<std::string> texts = {"ab ", "cd "};
  int32_t unit = openNew();
  PUTCV(unit, "NAME", texts, 2, 1, 2, 3, " ", status);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(closeAndRead(unit), v1Strings("NAME", "", {"ab", "cd"}, 3));

  // 32-bit builds stop after the version-1 file.
  if constexpr (kBuild32) return;
  runState().vmbas1.writehav2char = 'y';
  unit = openNew("v2.har");
  // With START 2, one string of 2 characters, only "cd" is written, in a single block after the
  // version-2 header records.
  PUTCV(unit, "LONGNAME", texts, 2, 2, 1, 2, "x", status);
  ASSERT_TRUE(isBlank(status)) << status;
  const std::string bytes = closeAndRead(unit, "v2.har");
  const auto records = unframe(bytes);
  ASSERT_EQ(records.size(), 10u);
  EXPECT_EQ(records[9], block(1, 1, {"cd"}, 2));
  std::vector<std::string> back(3, "***");
  unit = openBytes(bytes, true, "v2in.har");
  std::string longHeader = fixed("longname", 40);
  // Reading into three elements from position 3 changes only the first two characters of the last
  // element, giving "cd*".
  GETCVC(unit, longHeader, back, 3, 3, 1, 2, longName, status);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(back, (std::vector<std::string>{"***", "***", "cd*"}));
}

// FNDARR leaves the file after the header record, or reports nothing found.
TEST_F(StringsTest, FindingTwoDimensionalArrays) {
  const std::string file = v1Matrix("MATR", 2, 1, {1, 2}) + v1Strings("STRS", "names", {"a"}, 4) +
                           v1Header("ARR7", "RL", "FULL", "", {1, 1, 1, 1, 1, 1, 1});
  const int32_t unit = openBytes(file);
  std::string type = "  ";
  int32_t d1 = -1;
  int32_t d2 = -1;
  int32_t found = -1;
  // STRS is the second array on the file, and FNDARR reports 1 string of length 4 for it.
  FNDARR(unit, "strs", type, d1, d2, longName, found, status);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(found, 1);
  EXPECT_EQ(type, "1C");
  EXPECT_EQ(d1, 1);
  EXPECT_EQ(d2, 4);
  EXPECT_EQ(trimRight(longName), "names");
  std::string next;
  ASSERT_EQ(units().readRecord(unit, next), 0);
  EXPECT_EQ(next.substr(4, 2), "1C");  // the information record follows

  // NONE is absent, so FOUND is 0 and the status stays blank.
  FNDARR(unit, "NONE", type, d1, d2, longName, found, status);
  EXPECT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(found, 0);

  // ARR7 has type RL, which FNDARR refuses even though GETCVC counts RL as real data.
  FNDARR(unit, "ARR7", type, d1, d2, longName, found, status);
  EXPECT_EQ(trimRight(status), "E-UNEXPECTED DATA TYPE");
  status = status70();
  FNDARR(unit, "    ", type, d1, d2, longName, found, status);
  EXPECT_EQ(trimRight(status), "E-HEADER CANNOT BE ALL BLANKS");
  if constexpr (kBuild32) {
    status = status70();
    FNDARR(unit, "STR", type, d1, d2, longName, found, status);
    EXPECT_EQ(trimRight(status), "E-UNEXPECTED HEADER LENGTH");
  }
}

// GETCVC refuses what does not match the caller's expectations, before
// reading any string.
TEST_F(StringsTest, ExpectationsRefused) {
  const std::string file = v1Strings("STRS", "", {"abc", "def"}, 3) + v1Matrix("REAL", 1, 1, {1}) +
                           v1Header("INTS", "2I", "FULL", "", {0, 0});
  struct Case {
    std::string header;
    int32_t nstr, strlen;
    int64_t room;
    std::size_t elementLength;
    std::string status;
  };
  // Each case fails one check: 3 strings asked for where the file has 2, length 4 against 3, room
  // 1 where 2 are needed, and elements of 2 characters for strings of 3. The last three are a real
  // matrix, an integer array and an absent header.
  const std::vector<Case> cases = {
      {"STRS", 3, 3, 9, 3, "E-UNEXPECTED NUMBER OF STRINGS"},
      {"STRS", 2, 4, 9, 4, "E-UNEXPECTED LENGTH OF STRINGS"},
      {"STRS", 2, 3, 1, 3, "E-INSUFFICIENT MEMORY TO READ DATA"},
      {"STRS", 2, 3, 9, 2, "E-LENGTH ERROR IN SUBROUTINE GETCVC"},
      {"REAL", 1, 1, 9, 3, "E-Expected character data, found real data"},
      {"INTS", 0, 1, 9, 3, "E-Expected character data, found integer data"},
      {"NONE", 0, 1, 9, 3, "E-HEADER NOT FOUND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    status = status70();
    const int32_t unit = openBytes(file);
    std::vector<std::string> a(9, std::string(c.elementLength, '#'));
    GETCVC(unit, c.header, a, c.room, 1, c.nstr, c.strlen, longName, status);
    EXPECT_EQ(trimRight(status), c.status);
    EXPECT_FALSE(internalError());
    // The first element keeps its '#' characters, so nothing was stored before the refusal.
    EXPECT_EQ(a[0], std::string(c.elementLength, '#'));
    units().close(unit, false);
  }
}

// Damaged string block records: each refused with its status, nothing
// stored beyond the room.
TEST_F(StringsTest, DamagedBlocksAreRefused) {
  const std::string header = v1Header("STRS", "1C", "FULL", "", {2, 3});
  // The record is one byte short of its two strings, so the record-length check refuses it.
  std::string truncated = block(1, 2, {"abc", "def"}, 3);
  truncated.resize(truncated.size() - 1);
  struct Case {
    std::string name;
    std::string data;
    std::string status;
  };
  // Each case trips one check of XMRCBD. The status names that check's type and position, except
  // for the two read failures.
  const std::vector<Case> cases = {
      {"truncated record", frame(truncated), "E--READ ERROR"},
      {"no block", "", "E--END OF FILE DURING READ"},
      {"negative count", frame(block(1, 2, {}, 3).substr(0, 12) + i32(-1)),
       "E--TYPE: 1  POSITION: 210"},
      {"count above total", frame(block(1, 1, {"abc", "def"}, 3)), "E--TYPE: 1  POSITION: 220"},
      {"filler", frame(block(1, 2, {"abc", "def"}, 3, "  x ")), "E--TYPE: 2  POSITION: 225"},
      {"KREC not counting down", frame(block(2, 2, {"abc"}, 3)) + frame(block(2, 2, {"def"}, 3)),
       "E--TYPE: 2  POSITION: 230"},
      {"total changes", frame(block(2, 2, {"abc"}, 3)) + frame(block(1, 3, {"def"}, 3)),
       "E--TYPE: 4  POSITION: 250"},
      {"strings missing", frame(block(1, 2, {"abc"}, 3)), "E--TYPE: 4  POSITION: 260"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status = status70();
    const int32_t unit = openBytes(header + c.data);
    std::vector<std::string> a(3, "###");
    // DIMARR is 2 of three elements, so the third must stay "###" whatever the blocks say.
    GETCVC(unit, "STRS", a, 2, 1, 2, 3, longName, status);
    EXPECT_EQ(trimRight(status), c.status);
    EXPECT_EQ(a[2], "###");
    units().close(unit, false);
  }

  // A total beyond the room is refused before any string is stored.
  const int32_t unit = openBytes(frame(block(1, 5, {"abc", "def"}, 3)), true, "raw.har");
  std::vector<std::string> a(3, "###");
  int32_t nread = 0;
  status = status70();
  XMRCBD(unit, 3, fixed("ROOM", 40), a, 1, 3, nread, "    ", runState().vmbas1.tfilpb, status);
  EXPECT_EQ(trimRight(status), "E-Parameter value problem");
  EXPECT_EQ(a, (std::vector<std::string>(3, "###")));
}

}  // namespace

}  // namespace vm::test
