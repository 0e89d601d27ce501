/*
 * Tests for finding, listing, sorting and duplicate-checking the headers of Header Array files,
 * and for closing new ones. Each test builds file bytes with the byte helpers or writes a new file
 * with WRITER2HAM, opens it on a unit through the fixture, and checks the returned status text,
 * the lines written and the traces. The List struct holds the arrays LSTHDS fills, and the list
 * helper passes them with a maxDim of 7 to match its NELS size. Several tests reuse a unit across
 * calls, which relies on LSTHDS and a failed PS4BFS leaving the file rewound.
 */
#include "subs/harray/headers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/harray/duplicates.h"
#include "subs/harray/records.h"
#include "subs/run/runcontrol.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tests/support/harray_bytes.h"

namespace vm::test {

namespace {

// A small array under each header: a "2R" matrix of one value.
std::string file(std::initializer_list<std::string_view> headers) {
  // Each header gets its own one-value matrix, and the headers land on the file in the order
  // given.
  std::string bytes;
  for (std::string_view h : headers) bytes += v1Matrix(h, 1, 1, {1.5f});
  return bytes;
}

// The list LSTHDS fills, sized as the program sizes it (4-character headers).
struct List {
  // Sentinels of -9 in nels and integers make any entry LSTHDS leaves untouched stand out. The
  // nels size of capacity x 7 matches the maxDim of 7 that list() passes.
  explicit List(int32_t capacity, std::size_t headerLength = 4)
      : capacity(capacity),
        headers(capacity, std::string(headerLength, ' ')),
        types(capacity, std::string(2, ' ')),
        nels(static_cast<std::size_t>(capacity) * 7, -9),
        longNames(capacity, std::string(70, ' ')),
        displays(capacity, std::string(120, ' ')),
        integers(capacity, -9) {}
  int32_t capacity;
  std::vector<std::string> headers, types;
  std::vector<int32_t> nels;
  std::vector<std::string> longNames, displays;
  std::vector<int32_t> integers;
  int32_t count = -1;
  // With capacity 10, size(6, 2) reads nels[1 * 10 + 5], which is nels[15], the second size of the
  // sixth entry.
  int32_t size(int32_t i, int32_t k) const { return nels[(k - 1) * capacity + (i - 1)]; }
  // Only the first count entries are returned, so a List that was never filled (count -1) yields
  // an empty vector.
  std::vector<std::string> trimmed() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) out.emplace_back(trimRight(headers[i]));
    return out;
  }
};

class HeadersTest : public HeaderArrayTest {
 protected:
  // The defaults sort the list, keep "XX" headers and check for duplicates, with filling starting
  // at entry 1.
  void list(int32_t unit, List& l, int32_t sort = 1, int32_t keepXX = 1, int32_t dup = 1) {
    LSTHDS(unit, l.capacity, "MMHEAD", l.headers, 1, l.count, l.types, l.nels, 7, l.longNames,
           sort, keepXX, dup, l.displays, l.integers, ",", status);
  }
  // The first four bytes of the next record.
  std::string nextRecordStart(int32_t unit) {
    std::string r;
    // readRecord returns 0 on success, and the record's first four bytes are what the header
    // checks compare.
    EXPECT_EQ(units().readRecord(unit, r), 0);
    return r.substr(0, 4);
  }
};

TEST_F(HeadersTest, SearchWrapsToTheStartAndLeavesTheFileAfterTheHeader) {
  const int32_t unit = openBytes(file({"AAAA", "BBBB", "CCCC"}));
  int32_t found = -1;
  // The lowercase search text still matches "CCCC", because letter case is ignored.
  PS4BFS(unit, "cccc", found, status);
  ASSERT_EQ(found, 1);
  // Just after the header record: the information record follows.
  EXPECT_EQ(nextRecordStart(unit), "    ");
  // From the middle of the file, a header before the position is found in the second pass.
  PS4BFS(unit, "aaaa", found, status);
  EXPECT_EQ(found, 1);
  std::string info;
  ASSERT_EQ(units().readRecord(unit, info), 0);
  // Bytes 4 and 5 of the information record hold the data type, so this shows the search stopped
  // at AAAA's array.
  EXPECT_EQ(info.substr(4, 2), "2R");
  // A missing header leaves the file rewound.
  PS4BFS(unit, "DDDD", found, status);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(units().position(unit), 0);
  EXPECT_TRUE(isBlank(status));

  // A header of only blanks is refused as an internal error instead of being searched for.
  PS4BFS(unit, "    ", found, status);
  EXPECT_EQ(trimRight(status), "E-INVALID HEADER: ALL BLANKS");
  EXPECT_TRUE(internalError());
}

TEST_F(HeadersTest, SearchFindsLongHeadersAndReportsReadErrors) {
  if constexpr (!kBuild32) {
    // Setting writehav2char to 'y' makes WRITER2HAM write headers longer than four characters.
    // That only works in the 64-bit build, because of the four-character limit in the 32-bit
    // library.
    runState().vmbas1.writehav2char = 'y';
    const int32_t out = openNew();
    int32_t version = 0;
    WRITER2HAM(out, "LONGHEADER", "2R", "FULL", "", 1, 1, version, status);
    WRITER2HAM(out, "LONG", "2R", "FULL", "", 1, 1, version, status);
    ASSERT_TRUE(isBlank(status));
    const int32_t unit = openBytes(closeAndRead(out));
    int32_t found = 0;
    PS4BFS(unit, "longheader", found, status);
    EXPECT_EQ(found, 1);
    // Backspaced over the eight information records.
    std::string marker;
    ASSERT_EQ(units().readRecord(unit, marker), 0);
    EXPECT_EQ(marker.substr(4, 2), "02");
    // "LONG" is found on its own record and is not matched as a prefix of "LONGHEADER".
    PS4BFS(unit, "LONG", found, status);
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(isBlank(status));
  }
  // A broken record while scanning is a read error.
  const int32_t broken = openBytes(file({"AAAA"}) + i32(99) + "xx", true, "broken.har");
  int32_t found = 0;
  PS4BFS(broken, "ZZZZ", found, status);
  EXPECT_EQ(trimRight(status), "E-Read error");
  expectTrace("PS4BFS");
}

TEST_F(HeadersTest, ListingIsSortedByKeyAndFilled) {
  const std::string bytes = file({"b1", "A", "a0", "9", "10"}) +
                            v1Header("RLX", "RL", "SPSE", "reals", {2, 3, 4}) +
                            v1Strings("STR", "strings", {"ab", "cd"}, 5);
  const int32_t unit = openBytes(bytes);
  List l(10);
  list(unit, l);
  ASSERT_TRUE(isBlank(status)) << status;
  // The order follows the sort keys of the padded four-character texts, with case ignored. For
  // example, "10  " has codes 3,2,1,1 and "9   " has 11,1,1,1, so "10" comes first.
  EXPECT_EQ(l.trimmed(), (std::vector<std::string>{"10", "9", "A", "a0", "b1", "RLX", "STR"}));
  EXPECT_EQ(units().position(unit), 0) << "left rewound";
  // RLX: three sizes on the file, 1 for the others.
  EXPECT_EQ(l.types[5], "RL");
  EXPECT_EQ(trimRight(l.longNames[5]), "reals");
  // RLX is entry 6: its sizes are 2, 3 and 4, and every later dimension up to 7 is 1.
  for (int32_t k = 1; k <= 7; ++k) EXPECT_EQ(l.size(6, k), k <= 3 ? k + 1 : 1) << k;
  EXPECT_EQ(l.types[6], "1C");
  // For the "1C" array, the first size is the number of strings (2) and the second is their length
  // (5).
  EXPECT_EQ(l.size(7, 1), 2);
  EXPECT_EQ(l.size(7, 2), 5);
  EXPECT_EQ(l.size(7, 3), 1);
  // A plain matrix gets the integer 1 and a blank display name; only RE arrays get display names.
  EXPECT_EQ(l.integers[0], 1);
  EXPECT_TRUE(isBlank(l.displays[0]));
}

TEST_F(HeadersTest, EqualKeysOrderedByCharacterCodes) {
  struct Case {
    std::initializer_list<std::string_view> arriving;
    std::vector<std::string> sorted;
  };
  // Ties in the key are broken by character code, so '-' (45) comes before '_' (95) whatever the
  // order on the file. Only the 32-bit keys tell case apart, which moves "ZZ" ahead of "z" there.
  const Case cases[] = {
      {{"A_B", "A-B"}, {"A-B", "A_B"}},
      {{"A-B", "A_B"}, {"A-B", "A_B"}},
      {{"ZZ", "z", "Z", "#"}, kBuild32 ? std::vector<std::string>{"Z", "ZZ", "z", "#"}
                                        : std::vector<std::string>{"Z", "z", "ZZ", "#"}},
  };
  for (const Case& c : cases) {
    const int32_t unit = openBytes(file(c.arriving));
    List l(10);
    // The duplicate check is off, because "Z" and "z" would otherwise count as duplicates.
    list(unit, l, 1, 1, 0);
    EXPECT_EQ(l.trimmed(), c.sorted);
    units().close(unit, false);
  }
}

TEST_F(HeadersTest, SortKeys) {
  if constexpr (kBuild32) {
    // The 32-bit keys are base 65 over exactly four characters, with a blank counting 1.
    EXPECT_EQ(ANVAL("    ", status), 1 * 65 * 65 * 65 + 1 * 65 * 65 + 1 * 65 + 1);
    EXPECT_EQ(ANVAL("Aa0 ", status), 12 * 65 * 65 * 65 + 13 * 65 * 65 + 2 * 65 + 1);
    EXPECT_EQ(ANVAL("z#  ", status), 63 * 65 * 65 * 65 + 64 * 65 * 65 + 1 * 65 + 1);
  } else {
    EXPECT_EQ(ANVAL("", status), 0);
    EXPECT_EQ(ANVAL(" ", status), 1);
    // The 64-bit keys are base 39 and ignore case: 'a' and 'A' are 12, '0' is 2, so "a0" gives 12
    // * 39 + 2 = 470.
    EXPECT_EQ(ANVAL("a0", status), 12 * 39 + 2);
    EXPECT_EQ(ANVAL("A0", status), 12 * 39 + 2);
    EXPECT_EQ(ANVAL("z#", status), 37 * 39 + 38);
    int64_t most = 0;
    for (int k = 0; k < 11; ++k) most = most * 39 + 38;
    // Eleven characters of the top code 38 still fit in int64. Twelve would need about 39^12 ≈
    // 1.2e19, which is past the int64 maximum of about 9.2e18, so the twelfth character is refused
    // with a key of 0.
    EXPECT_EQ(ANVAL("###########", status), most);
    EXPECT_TRUE(isBlank(status));
    EXPECT_EQ(ANVAL("############", status), 0);
    EXPECT_EQ(trimRight(status), "E-LCHST is too large - may get overflow");
    EXPECT_TRUE(internalError());
  }
}

TEST_F(HeadersTest, DuplicatesInTheListAreRefused) {
  const int32_t unit = openBytes(file({"abc", "ABC"}));
  List l(10);
  list(unit, l);
  EXPECT_EQ(trimRight(status), "E-DUPLICATE HEADERS FOUND");
  // "abc" and "ABC" differ only in case, so they are listed with their one-based positions and the
  // listing fails.
  EXPECT_TRUE(wroteLine("        1                  abc"));
  EXPECT_TRUE(wroteLine("        2                  ABC"));
  int32_t warnings = 0;
  VMWRN("hm", warnings);
  EXPECT_EQ(warnings, 1);
  expectOrigin("LSTHDS", "E-DUPLICATE HEADERS FOUND");
}

TEST_F(HeadersTest, DuplicateReportGroupsEqualHeadersOnce) {
  const std::vector<std::string> headers = {"x1  ", "Dup ", "y   ", "q   ", "DUP ",
                                            "Y   ", "r   ", "s   ", "dup "};
  int32_t distinct = -1;
  // The equal groups are Dup/DUP/dup (positions 2, 5, 9) and y/Y (3, 6). Each group is reported
  // once, in order of its first header.
  DUPHD(9, headers, distinct, status);
  EXPECT_EQ(distinct, 0);
  EXPECT_EQ(trimRight(status), "W-Duplicate headers");
  EXPECT_TRUE(wroteLine("  %%WARNING.   This Header Array file contains two or more"));
  std::vector<std::string> positions;
  int groups = 0;
  for (const std::string& line : out()) {
    if (line.find("Below are details") != std::string::npos) ++groups;
    // Position lines are picked out as those starting with eight blanks and holding a run of
    // eighteen blanks.
    if (line.rfind("        ", 0) == 0 && line.find("                  ") != std::string::npos) {
      positions.push_back(line);
    }
  }
  EXPECT_EQ(groups, 2);
  EXPECT_EQ(positions, (std::vector<std::string>{
                           "        2                  Dup", "        5                  DUP",
                           "        9                  dup", "        3                  y",
                           "        6                  Y"}));
  EXPECT_TRUE(wroteLine(" **** END OF WARNING about duplicate headers.  ********"));
  int32_t warnings = 0;
  VMWRN("hm", warnings);
  EXPECT_EQ(warnings, 1);

  status = status70();
  // With headers that are all distinct, no warning is written and distinct is 1.
  DUPHD(3, std::vector<std::string>{"a", "b", "c"}, distinct, status);
  EXPECT_EQ(distinct, 1);
  EXPECT_TRUE(isBlank(status));
}

TEST_F(HeadersTest, ListingCapacityAndXXHeaders) {
  const int32_t unit = openBytes(file({"XXCR", "AAAA", "xxcd"}));
  List l(10);
  // With keepXX 0, both "XXCR" and "xxcd" are dropped, because the "XX" prefix is matched
  // regardless of case.
  list(unit, l, 1, 0);
  EXPECT_EQ(l.trimmed(), (std::vector<std::string>{"AAAA"}));
  // With sort 0, the headers stay in file order. The same unit can be listed again because the
  // listing left the file rewound.
  list(unit, l, 0, 1);
  EXPECT_EQ(l.trimmed(), (std::vector<std::string>{"XXCR", "AAAA", "xxcd"}));

  List small(2);
  list(unit, small);
  EXPECT_EQ(trimRight(status), "E-Parameter value problem");
  EXPECT_TRUE(wroteLine("  (Parameter problem with 'MMHEAD'.)"));
  // Three headers on the file but a capacity of 2: the message names the capacity parameter and
  // the smallest value that would do.
  EXPECT_TRUE(wroteLine("  (Current value is 2 but should be at least 3.)"));
  EXPECT_TRUE(internalError());
  expectTrace("LSTHDS");
}

TEST_F(HeadersTest, EmptyFileListsNothing) {
  const int32_t unit = openBytes("");
  List l(10);
  // Entries before the first one are the caller's; they are checked and sorted too.
  l.headers[0] = "P2  ";
  l.headers[1] = "P1  ";
  l.headers[2] = "P3  ";
  LSTHDS(unit, l.capacity, "MMHEAD", l.headers, 4, l.count, l.types, l.nels, 7, l.longNames, 1,
         1, 1, l.displays, l.integers, ",", status);
  EXPECT_TRUE(isBlank(status)) << status;
  // count covers the caller's three entries even though the file adds none.
  EXPECT_EQ(l.count, 3);
  EXPECT_EQ(l.trimmed(), (std::vector<std::string>{"P1", "P2", "P3"}));
  // After the sort, entry 3 is "P3"; changing it to "p1" makes it a duplicate of "P1" once case is
  // ignored.
  l.headers[2] = "p1  ";
  LSTHDS(unit, l.capacity, "MMHEAD", l.headers, 4, l.count, l.types, l.nels, 7, l.longNames, 1,
         1, 1, l.displays, l.integers, ",", status);
  EXPECT_EQ(trimRight(status), "E-DUPLICATE HEADERS FOUND");
}

TEST_F(HeadersTest, ListingRefusesBadEntries) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string status;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"negative size", v1Header("NEG", "RL", "FULL", "", {2, -3}), "E-UNEXPECTED SIZE OF DATA",
       "    NELS(2) = -3"},
      {"1C of length 0", v1Header("STR", "1C", "FULL", "", {2, 0}), "E--TYPE: 3  POSITION: 250",
       ""},
      {"2R sparse", v1Header("MAT", "2R", "SPSE", "", {2, 2}), "E-UNEXPECTED STORAGE METHOD", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The status and the output are reset for each case, so every case's messages are checked on
    // their own.
    status = status70();
    clearOutput();
    const int32_t unit = openBytes(c.bytes);
    List l(10);
    list(unit, l);
    EXPECT_EQ(trimRight(status), c.status);
    if (!c.line.empty()) {
      EXPECT_TRUE(wroteLine(c.line));
      EXPECT_TRUE(wroteLine("   ** Unexpected size of data."));
    }
    expectTrace("LSTHDS");
    units().close(unit, false);
  }
}

TEST_F(HeadersTest, LongHeadersNeedLongHeaderStrings) {
  if constexpr (kBuild32) {
    const int32_t unit = openBytes(file({"AAAA"}));
    // Header strings of twelve characters are refused in the 32-bit build before the file is read.
    List l(10, 12);
    list(unit, l);
    EXPECT_EQ(trimRight(status), "E-UNEXPECTED HEADER LENGTH");
    return;
  }
  runState().vmbas1.writehav2char = 'y';
  const int32_t out = openNew();
  int32_t version = 0;
  WRITER2HAM(out, "TENCHARSXY", "2R", "FULL", "", 1, 1, version, status);
  const std::string bytes = closeAndRead(out);
  int32_t unit = openBytes(bytes);
  List l(10);
  // The default four-character header strings cannot hold the ten-character header. Strings of 40
  // can, on a second unit.
  list(unit, l);
  EXPECT_EQ(trimRight(status), "E-Header too long for this software version");
  units().close(unit, false);

  status = status70();
  unit = openBytes(bytes, true, "again.har");
  List wide(10, 40);
  list(unit, wide);
  EXPECT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(wide.trimmed(), (std::vector<std::string>{"TENCHARSXY"}));
}

TEST_F(HeadersTest, DisplayNames) {
  const std::vector<std::string> stname = {"COM         ", "REG         "};
  const std::vector<std::string> eltrd = {"food        "};
  struct Case {
    int32_t acdim;
    std::vector<int32_t> stfirst, elnum;
    std::vector<std::string> letters;
    std::size_t width;
    std::string display, status;
  };
  const std::vector<Case> cases = {
      {3, {1, 2, 1}, {0, 3, 2}, {"k", "k", "e"}, 120, "p_xs(COM,3,\"food\":COM)", ""},
      {0, {}, {}, {}, 120, "p_xs", ""},
      {1, {1}, {0}, {"k"}, 9, "p_xs(COM ", "E - CNMSTR too small"},
      {1, {1}, {0}, {"k"}, 10, "p_xs(COM)", ""},
      {1, {2}, {-1}, {"k"}, 120, "p_xs(", "E- negative element number?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    status = status70();
    std::string display(c.width, '?');
    int32_t used = -1;
    GRVCNM(c.acdim, "p_xs        ", eltrd, stname, c.stfirst, c.letters, c.elnum, ",", display,
           used, status);
    EXPECT_EQ(trimRight(status), c.status);
    EXPECT_EQ(display.substr(0, c.display.size()), c.display);
    if (c.status.empty()) {
      // On success, usedLength equals the length of the built name.
      EXPECT_EQ(used, static_cast<int32_t>(c.display.size()));
    }
  }
}

// Closing a new file: duplicates under each policy.
TEST_F(HeadersTest, ClosingANewFileAppliesTheDuplicatePolicy) {
  struct Case {
    char policy;
    std::string status;
    bool kept;
    std::string line;
  };
  const std::vector<Case> cases = {
      {'d', "E-Duplicate headers", false,
       " This new Header Array file deleted because of the above errors."},
      {'k', "E-Duplicate headers", true,
       " This new Header Array file kept despite the above errors."},
      {'w', "W-Duplicate headers", true, ""},
      {'i', "W-Duplicate headers", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.policy));
    std::string dupfat(1, c.policy);
    std::string dupocc = "n";
    status = status70();
    // VMDPHS with "s" installs the policy in dupfat, so each case runs under its own policy.
    VMDPHS("s", dupfat, dupocc, 0, status);
    clearOutput();
    const std::string name = std::string("dup") + c.policy + ".har";
    const int32_t unit = openNew(name);
    int32_t version = 0;
    WRITER2HAM(unit, "ABCD", "2R", "FULL", "", 1, 1, version, status);
    WRITER2HAM(unit, "abcd", "2R", "FULL", "", 1, 1, version, status);
    CLNWHF(unit, "keep", status);
    EXPECT_EQ(trimRight(status), c.status);
    // Only the 'd' policy removes the file. 'k' keeps it but still returns an error, and 'w' and
    // 'i' only warn.
    EXPECT_EQ(std::filesystem::exists(tempPath(name)), c.kept);
    EXPECT_FALSE(units().isConnected(unit));
    // Position 18 of the run flags reads 'y' under every policy, including the one that deletes
    // the file.
    EXPECT_EQ(runState().vmrun.pos(18), 'y');
    EXPECT_TRUE(wroteLine(" (Headers above are on file '" + tempPath(name) + "'.)"));
  
    if (!c.line.empty()) {
      EXPECT_TRUE(wroteLine(c.line));
      expectTrace("VMDPHS");
      expectTrace("CLNWHF");
    }
  }
}

TEST_F(HeadersTest, ClosingWithoutDuplicatesOrByDeleting) {
  std::string dupfat = "d";
  std::string dupocc = "n";
  VMDPHS("s", dupfat, dupocc, 0, status);
  int32_t unit = openNew("fine.har");
  int32_t version = 0;
  WRITER2HAM(unit, "ABCD", "2R", "FULL", "", 1, 1, version, status);
  WRITER2HAM(unit, "EFGH", "2R", "FULL", "", 1, 1, version, status);
  CLNWHF(unit, "keep", status);
  EXPECT_TRUE(isBlank(status)) << status;
  EXPECT_TRUE(std::filesystem::exists(tempPath("fine.har")));
  int32_t flag = -1;
  GETVMISHAFILE(unit, flag, status);
  // After closing, GETVMISHAFILE no longer reports the unit as a Header Array file.
  EXPECT_EQ(flag, 0);

  unit = openNew("empty.har");
  // A new file with no headers has nothing to check and is kept.
  CLNWHF(unit, "keep", status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_TRUE(std::filesystem::exists(tempPath("empty.har")));

  // Deleting looks at nothing, duplicates or not.
  unit = openNew("gone.har");
  WRITER2HAM(unit, "ABCD", "2R", "FULL", "", 1, 1, version, status);
  WRITER2HAM(unit, "ABCD", "2R", "FULL", "", 1, 1, version, status);
  CLNWHF(unit, "delete", status);
  EXPECT_TRUE(isBlank(status)) << status;

  EXPECT_FALSE(std::filesystem::exists(tempPath("gone.har")));
  // After a delete, position 18 of the run flags reads 'n', whereas a keep left it at 'y'.
  EXPECT_EQ(runState().vmrun.pos(18), 'n');
}

}  // namespace
}  // namespace vm::test
