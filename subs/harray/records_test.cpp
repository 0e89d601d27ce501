/*
 * Checks the header-array record writer WRITER2HA7, the reader RDR2HAV2, their wrappers and the
 * two data-type tests. The fixture does one of two things: it writes one array's header records to
 * a new unit and returns the records, or it opens a prepared byte string, passes its first record
 * and calls RDR2HAV2 on the rest. Byte strings are assembled from frame, filler, txt and i32
 * pieces: version-1 records come from v1Info and version-2 ones from V2Records, so each test can
 * damage exactly one record. When kBuild32 is set, cases that need version-2 headers are skipped
 * or dropped, since that build writes and reads version 1 only.
 */
#include "subs/harray/records.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/run/units.h"
#include "tests/support/expected.h"
#include "tests/support/harray_bytes.h"

namespace vm::test {

namespace {

// What RDR2HAV2 returns.
struct Info {
  // Each text starts blank at the width RDR2HAV2 is given: 2 for the data type, 4 for storage, and
  // 70 for the long name and the status. ndim and isV2 start at -1, so a field the reader leaves
  // alone shows up.
  std::string type = "  ";
  std::string storage = "    ";
  std::string longName = std::string(70, ' ');
  int32_t ndim = -1;
  std::array<int32_t, 7> dims{};
  int32_t isV2 = -1;
  // Starts at the version-1 defaults of HAExtraInfo; a version-2 read overwrites them.
  HAExtraInfo extra;
  std::string status = std::string(70, ' ');
};

class RecordsTest : public HeaderArrayTest {
 protected:
  // Writes one array's header records with WRITER2HA7 and returns the file's records.
  std::vector<std::string> write(std::string_view header, std::string_view type,
                                 std::string_view storage, std::string_view longName,
                                 int32_t numDim, std::array<int32_t, 7> d, int32_t setLen = 12,
                                 int32_t eltLen = 12, int32_t infoLen = 12) {
    // version is zeroed first so that the value checked afterwards is the one WRITER2HA7 chose.
    const int32_t unit = openNew();
    version = 0;
    // Every write claims 3 known sets and 11 element names; the round-trip test reads these two
    // numbers back.
    WRITER2HA7(unit, header, type, storage, longName, numDim, d[0], d[1], d[2], d[3], d[4], d[5],
               d[6], 3, 11, setLen, eltLen, infoLen, version, status);
    // The records come back without their framing, so tests compare record contents only.
    return unframe(closeAndRead(unit));
  }

  // Opens bytes, passes the header record and reads the information records.
  Info read(const std::string& bytes, std::string_view thisHeader = " ", int32_t longOk = 1,
            int32_t backspace = 0, std::size_t longNameLength = 70) {
    // The unit stays in the fixture so that a test can read on after RDR2HAV2, or close it before
    // the next read.
    unit = openBytes(bytes);
    // RDR2HAV2 starts at the information records, so the header record must be passed first.
    EXPECT_EQ(units().skipRecord(unit), 0);
    Info r;
    // longNameLength lets a test hand the reader a long-name buffer of another width, such as 71.
    r.longName.assign(longNameLength, ' ');
    // maxDim 7 matches the seven entries of r.dims.
    RDR2HAV2(unit, r.type, r.storage, 7, r.ndim, r.dims, r.longName, thisHeader, longOk, backspace,
             r.isV2, r.extra, r.status);
    return r;
  }

  int32_t unit = 0;
  int32_t version = 0;
};

// Builds a version-1 information record: filler, data type, storage, the long name blank-padded to
// 70, NDIM, then one integer per size. The first 80 characters are therefore filler 4, type 2,
// storage 4 and name 70. The huge-NDIM case below relies on this when it cuts a record at 80 and
// appends its own NDIM.
std::string v1Info(std::string_view type, std::string_view storage, std::string_view longName,
                   std::vector<int32_t> dims, std::string_view fill = "    ") {
  std::string info = std::string(fill) + std::string(type) + std::string(storage) +
                     txt(longName, 70) + i32(static_cast<int32_t>(dims.size()));
  for (int32_t d : dims) info += i32(d);
  return info;
}

// A version-2 header, record by record, so that a test can change one of them.
struct V2Records {
  // Only the first four characters are written as the header record; the full five-character
  // header follows later as longHeader.
  std::string header = "LONGH";
  // The data-type field holds the two digits 02, which mark a version-2 header.
  std::string marker = filler() + "02" + "FULL" + txt("a long name", 70) + i32(1) + i32(2);
  // The first integer counts those after it. Then come LenHeader 5, LenLongName 11, MaxSetNameLen,
  // MaxElementNameLen and InfoNameLen; 5 and 11 match the lengths of longHeader and longName.
  std::string lengths = filler() + i32(5) + i32(5) + i32(11) + i32(12) + i32(12) + i32(12);
  // KnowNumSetAndElt 1, then a count of 2 for the integers after it, then NumKnownSets and
  // NumElementNames.
  std::string counts = filler() + i32(1) + i32(2) + i32(0) + i32(0);
  // The first integer is how many records from skipped follow before longHeader.
  std::string skip = filler() + i32(0) + i32(1);
  std::vector<std::string> skipped;
  std::string longHeader = filler() + "LONGH";
  std::string type = filler() + "2R" + "FULL" + i32(2) + i32(3) + i32(4);
  std::string longName = filler() + "a long name";
  // Element size 4 goes with the data type 2R.
  std::string eltSize = filler() + i32(4);

  std::string bytes() const {
    std::string out =
        frame(header.substr(0, 4)) + frame(marker) + frame(lengths) + frame(counts) + frame(skip);
    for (const std::string& s : skipped) out += frame(s);
    return out + frame(longHeader) + frame(type) + frame(longName) + frame(eltSize);
  }
};

TEST_F(RecordsTest, VersionOneHeaderRecordsByteForByte) {
  // Setting 'n' keeps the writer to version-1 headers.
  runState().vmbas1.writehav2char = 'n';
  // The 32-bit build takes headers of exactly four characters only.
  const auto records =
      write(kBuild32 ? "ABC " : "ABC", "RL", "SPSE", "Some values", 7, {2, 3, 1, 1, 1, 1, 1});
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(version, 1);
  // A version-1 header is two records: the header and one information record.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], "ABC ");
  EXPECT_EQ(records[1], v1Info("RL", "SPSE", "Some values", {2, 3, 1, 1, 1, 1, 1}));

  // Two dimensions write only D1 and D2.
  const auto matrix = write("MAT ", "2I", "FULL", "", 2, {5, 6, 9, 9, 9, 9, 9});
  ASSERT_EQ(matrix.size(), 2u);
  EXPECT_EQ(matrix[1], v1Info("2I", "FULL", "", {5, 6}));
}

TEST_F(RecordsTest, VersionTwoHeaderRecordsByteForByte) {
  if constexpr (kBuild32) GTEST_SKIP() << "version-1 headers only";
  runState().vmbas1.writehav2char = 'y';
  const std::string longName(75, 'L');
  // A 75-character long name does not fit the 70 of a version-1 record, so setting 'y' gives
  // version 2 here. InfoNameLen 13 reaches the lengths record.
  const auto records = write("ABCDE", "1C", "FULL", longName, 2, {4, 9, 1, 1, 1, 1, 1}, 12, 12, 13);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(version, 2);
  // Nine records: the header cut to four characters; the marker with the long name cut to 70;
  // lengths; counts (3 sets and 11 names from write); skip count 0; the full header; type and
  // sizes; the full long name; and element size 1 for 1C.
  const std::vector<std::string> expected = {
      "ABCD",
      filler() + "02" + "FULL" + std::string(70, 'L') + i32(1) + i32(2),
      filler() + i32(5) + i32(5) + i32(75) + i32(12) + i32(12) + i32(13),
      filler() + i32(1) + i32(2) + i32(3) + i32(11),
      filler() + i32(0) + i32(1),
      filler() + "ABCDE",
      filler() + "1C" + "FULL" + i32(2) + i32(4) + i32(9),
      filler() + longName,
      filler() + i32(1),
  };
  EXPECT_EQ(records, expected);
}

// Which version each setting and each need gives, and the refusals.
TEST_F(RecordsTest, VersionChoiceAndRefusals) {
  struct Case {
    char setting;
    std::string header;
    std::string longName;
    int32_t setLen, eltLen, infoLen;
    int32_t version;     // expected when it succeeds
    std::string status;  // expected status (blank: success)
    std::string line;    // a line expected on the terminal
  };
  // 73 characters but only 70 used: trailing blanks do not count against the version-1 limit.
  const std::string name70 = std::string(70, 'x') + "   ";
  // Setting 'n' refuses anything a version-1 record cannot hold (a header over 4, a long name over
  // 70, a set or element name over 12), but it accepts InfoNameLen 13. 'y' gives version 1 in the
  // plain case and 2 once an element name is 13 long; 'a' always gives 2. Headers over 40, long
  // names over 1024 and headers with four leading blanks fail under the settings tried.
  const std::vector<Case> cases = {
      {'n', "ABCD", "short", 12, 12, 13, 1, "", ""},
      {'n', "ABCD", name70, 12, 12, 12, 1, "", ""},
      {'y', "ABCD", "short", 12, 12, 12, 1, "", ""},
      {'a', "ABCD", "short", 12, 12, 12, 2, "", ""},
      {'n', "ABCDE", "short", 12, 12, 12, 0, "E-Cannot write version 2 header here",
       " %% Cannot write this header since header is too long."},
      {'n', "ABCD", std::string(71, 'x'), 12, 12, 12, 0, "E-Cannot write version 2 header here",
       " %% Cannot write this header since long name is too long."},
      {'n', "ABCD", "short", 13, 12, 12, 0, "E-Cannot write version 2 header here",
       " %% Cannot write this header since one set name is too long."},
      {'n', "ABCD", "short", 12, 13, 12, 0, "E-Cannot write version 2 header here",
       " %% Cannot write this header since one set element name is too long."},
      {'y', "ABCD", "short", 12, 13, 12, 2, "", ""},
      {'y', std::string(41, 'H'), "short", 12, 12, 12, 0, "E-Header too long", ""},
      {'a', "ABCD", std::string(1025, 'x'), 12, 12, 12, 0, "E-LongName too long", ""},
      {'y', "    ABCD", "short", 12, 12, 12, 0, "E-First 4 characters in header are blank", ""},
      {'a', "    ", "short", 12, 12, 12, 0, "E-First 4 characters in header are blank", ""},
      {'q', "ABCD", "short", 12, 12, 12, 0, "E-Unexpected value of WriteHAV2Char: q", ""},
  };
  for (const Case& c : cases) {
    // The 32-bit build writes only version 1, with four-character headers and long names of at
    // most 70, so every other case is dropped; name70, at 73 characters, is dropped too.
    if (kBuild32 && (c.version == 2 || c.setting != 'n' || c.header.size() != 4 ||
                     c.longName.size() > 70)) {
      continue;  // version-1 headers of four characters and long names of 70 only
    }
    SCOPED_TRACE(std::string(1, c.setting) + " " + c.header + " " + c.status);
    clearOutput();
    // Each case starts from a fresh blank status, so one case's error cannot carry into the next.
    status = status70();
    runState().vmbas1.writehav2char = c.setting;
    const auto records = write(c.header, "RL", "FULL", c.longName, 7, {1, 1, 1, 1, 1, 1, 1},
                               c.setLen, c.eltLen, c.infoLen);
    EXPECT_EQ(trimRight(status), c.status);
    if (c.status.empty()) {
      EXPECT_EQ(version, c.version);
      // Version 1 gives 2 records, version 2 gives 9.
      EXPECT_EQ(records.size(), c.version == 1 ? 2u : 9u);
    } else {
      EXPECT_TRUE(records.empty()) << "nothing is written";
      expectOrigin("WriteR2HA7", c.status);
      if (!c.line.empty()) {
        EXPECT_TRUE(wroteLine(c.line)) << c.line;
      }
    }
  }
}

TEST_F(RecordsTest, WriterRefusesItsCallersFaults) {
  status = status70();
  // numDimToWrite must be 2 or 7; a value of 3 is treated as the caller's internal error.
  write("ABCD", "RL", "FULL", "", 3, {1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(trimRight(status), "E-Unexpected NumDimToWrite");
  EXPECT_TRUE(internalError());

  if constexpr (!kBuild32) {
    // A data type without an element size: eight records are on the file.
    status = status70();
    runState().vmbas1.writehav2char = 'a';
    // XY has no element size, so the writer fails only at the ninth record, after writing the
    // first eight.
    const auto records = write("ABCD", "XY", "FULL", "", 2, {1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(trimRight(status), "E-Unexpected DataType: XY");
    EXPECT_EQ(records.size(), 8u);
  }
}

TEST_F(RecordsTest, ThirtyTwoBitWriterTakesFourCharacterHeadersAndCutsLongNames) {
  if constexpr (!kBuild32) GTEST_SKIP() << "32-bit build only";
  // In the 32-bit build a three-character header is refused by its length and a blank one as
  // invalid. A long name past 70 characters only draws a warning and is cut.
  write("ABC", "RL", "FULL", "", 7, {1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(trimRight(status), "E-UNEXPECTED HEADER LENGTH");
  status = status70();
  write("    ", "RL", "FULL", "", 7, {1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(trimRight(status), "E-INVALID HEADER");
  status = status70();
  const auto records =
      write("ABCD", "RL", "FULL", std::string(70, 'n') + "tail", 7, {1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(trimRight(status), "W-Long name truncated");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1], v1Info("RL", "FULL", std::string(70, 'n'), {1, 1, 1, 1, 1, 1, 1}));
}

// Every type written by our writer reads back through the reader, in both versions.
TEST_F(RecordsTest, RoundTripOfEveryTypeInBothVersions) {
  struct Case {
    std::string type, storage;
    int32_t numDim;
    std::array<int32_t, 7> d;
  };
  const std::vector<Case> cases = {
      {"1C", "FULL", 2, {3, 12, 1, 1, 1, 1, 1}}, {"2I", "FULL", 2, {0, 5, 1, 1, 1, 1, 1}},
      {"2R", "FULL", 2, {4, 6, 1, 1, 1, 1, 1}},  {"RL", "SPSE", 7, {2, 3, 4, 5, 1, 1, 1}},
      {"RE", "FULL", 7, {9, 1, 1, 1, 1, 1, 2}},
  };
  for (char setting : {'n', 'a'}) {
    if (kBuild32 && setting == 'a') continue;
    runState().vmbas1.writehav2char = setting;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(1, setting) + c.type);
      status = status70();
      // HEAD is four characters long, so the reader below can take it with longHeaderOk 0, even
      // from a version-2 file.
      const auto records = write("HEAD", c.type, c.storage, "the long name", c.numDim, c.d);
      ASSERT_TRUE(isBlank(status));
      std::string bytes;
      for (const std::string& r : records) bytes += frame(r);
      // The expected header is given in lower case because the comparison ignores case.
      Info r = read(bytes, "head", 0);
      ASSERT_TRUE(isBlank(r.status)) << r.status;
      EXPECT_EQ(r.type, c.type);
      EXPECT_EQ(r.storage, c.storage);
      EXPECT_EQ(r.ndim, c.numDim);
      for (int32_t k = 0; k < c.numDim; ++k) EXPECT_EQ(r.dims[k], c.d[k]);
      EXPECT_EQ(trimRight(r.longName), "the long name");
      EXPECT_EQ(r.isV2, setting == 'a' ? 1 : 0);
      EXPECT_EQ(r.extra.Version, setting == 'a' ? 2 : 1);
      // Version 2 has seven information records after the first (nine records minus the header and
      // the first information record); version 1 has none.
      EXPECT_EQ(r.extra.NumExtraRecords, setting == 'a' ? 7 : 0);
      if (setting == 'a') {
        EXPECT_EQ(trimRight(r.extra.Header), "HEAD");
        // EltSize is 1 for 1C and 4 for every other type used here.
        EXPECT_EQ(r.extra.EltSize, c.type == "1C" ? 1 : 4);
        EXPECT_EQ(r.extra.NumKnownSets, 3);
        EXPECT_EQ(r.extra.NumElementNames, 11);
      }
      // read opens a fresh unit each time, so the current one is closed first.
      units().close(unit, false);
    }
  }
}

TEST_F(RecordsTest, VersionTwoDetailsAndBackspace) {
  if constexpr (kBuild32) GTEST_SKIP() << "version-1 headers only";
  V2Records v;
  // NINT 6 with a sixth value, 99, beyond the five known lengths: the extra value is passed over
  // without complaint.
  v.lengths = filler() + i32(6) + i32(5) + i32(11) + i32(20) + i32(30) + i32(25) + i32(99);
  // Two extra records are skipped, which raises NumExtraRecords from 7 to 9.
  v.skip = filler() + i32(2) + i32(1);
  v.skipped = {"XXXX anything", "ZZZZ"};
  const std::string rest = frame(filler() + "data");
  // backspace 1 asks the reader to step back NumExtraRecords + 1 = 10 records after reading, which
  // lands just after the header record.
  Info r = read(v.bytes() + rest, " ", 1, 1);
  ASSERT_TRUE(isBlank(r.status)) << r.status;
  EXPECT_EQ(r.extra.LenHeader, 5);
  EXPECT_EQ(r.extra.LenLongName, 11);
  EXPECT_EQ(r.extra.MaxSetNameLen, 20);
  EXPECT_EQ(r.extra.MaxElementNameLen, 30);
  EXPECT_EQ(r.extra.InfoNameLen, 25);
  EXPECT_EQ(r.extra.NumExtraRecords, 9);
  EXPECT_EQ(r.extra.KnowNumSetAndElt, 1);
  EXPECT_EQ(r.type, "2R");
  EXPECT_EQ(trimRight(r.longName), "a long name");
  // Backspaced to just after the header record: the next record is the marker.
  std::string next;
  ASSERT_EQ(units().readRecord(unit, next), 0);
  EXPECT_EQ(next, v.marker);
}

TEST_F(RecordsTest, LongHeaderRefusedWhereTheCallerCannotTakeIt) {
  if constexpr (kBuild32) GTEST_SKIP() << "version-1 headers only";
  V2Records v;
  // With longHeaderOk 0 the caller cannot take the five-character header, so the reader refuses
  // and writes the explanation lines.
  Info r = read(v.bytes(), "LONGH", 0);
  EXPECT_EQ(trimRight(r.status), "E-Header too long for this software version");
  EXPECT_TRUE(wroteLine("  %% Sorry. Header as long as \"LONGH\" not supported here."));
  EXPECT_TRUE(wroteLine("   You need a more recent version of this software"));
  EXPECT_TRUE(wroteLine("     which supports Version 2 header arrays."));
  EXPECT_TRUE(wroteLine(" Error when header is: LONGH"));
  expectOrigin("RDR2HAV2", "E-Header too long for this software version");

  units().close(unit, false);
  clearOutput();
  // Long headers are allowed here, but OTHER differs from the file's LONGH, which counts as an
  // internal error.
  r = read(v.bytes(), "OTHER", 1);
  EXPECT_EQ(trimRight(r.status), "E-ThisHeader/ActualHeader problem");
  EXPECT_TRUE(internalError());

  // The same header apart from case is the expected one.
  units().close(unit, false);
  r = read(v.bytes(), "longh", 1);
  EXPECT_TRUE(isBlank(r.status)) << r.status;
}

// Damaged or hostile information records: each gives its error status, never a crash.
TEST_F(RecordsTest, CorruptedInformationRecords) {
  const std::string head = frame("HEAD");
  const auto v2 = [](auto change) {
    V2Records v;
    change(v);
    return v.bytes();
  };
  struct Case {
    std::string name;
    std::string bytes;
    std::string status;
    bool internal;
    bool only64;
  };
  // internal marks statuses that the reader treats as internal errors; only64 marks cases that
  // need a version-2 reader. The framing cases build leading and trailing lengths by hand.
  const std::vector<Case> cases = {
      {"truncated record", head + frame(v1Info("RL", "FULL", "", {2, 3})).substr(0, 40),
       "E-Read error", false, false},
      {"length marker passes the end", head + i32(5000) + v1Info("RL", "FULL", "", {2}),
       "E-Read error", false, false},
      {"trailing length differs", head + i32(86) + v1Info("RL", "FULL", "", {2}) + i32(87),
       "E-Read error", false, false},
      {"negative length", head + i32(-4) + "    " + i32(-4), "E-Read error", false, false},
      {"record shorter than its sizes",
       head + frame(v1Info("RL", "FULL", "", {2, 3}).substr(0, 88)), "E-Read error", false, false},
      {"no information record", head, "E--END OF FILE DURING READ", false, false},
      {"NDIM 0", head + frame(v1Info("RL", "FULL", "", {})), "E--TYPE: 3  POSITION: 105", true,
       false},
      {"NDIM 8", head + frame(v1Info("RL", "FULL", "", {1, 1, 1, 1, 1, 1, 1, 1})),
       "E--TYPE: 3  POSITION: 110", true, false},
      {"huge NDIM",
       head +
           frame(v1Info("RL", "FULL", "", {1, 1, 1, 1, 1, 1, 1}).substr(0, 80) + i32(2000000000)),
       "E-Read error", false, false},
      {"filler not blank", head + frame(v1Info("RL", "FULL", "", {2}, "xxxx")),
       "E--TYPE: 3  POSITION: 120", true, false},
      {"2R stored sparse", head + frame(v1Info("2R", "SPSE", "", {2, 2})),
       "E-UNEXPECTED STORAGE METHOD", false, false},
      {"1C of length 0", head + frame(v1Info("1C", "FULL", "", {2, 0})),
       "E--TYPE: 3  POSITION: 250", true, false},
      {"2I of -1 rows", head + frame(v1Info("2I", "FULL", "", {-1, 2})),
       "E--TYPE: 3  POSITION: 340", true, false},
      {"2R of three sizes", head + frame(v1Info("2R", "FULL", "", {1, 2, 3})),
       "E--TYPE: 3  POSITION: 330", true, false},
      {"RL stored otherwise", head + frame(v1Info("RL", "PART", "", {2})),
       "E-UNEXPECTED STORAGE METHOD", false, false},
      {"unknown type", head + frame(v1Info("XY", "FULL", "", {2})),
       kBuild32 ? "E-UNEXPECTED DATA TYPE" : "E-UNEXPECTED DATA TYPE: XY", false, false},
      {"version 3", head + frame(v1Info("03", "FULL", "", {2})), "E-Too recent HA version", false,
       true},
      {"version 1", head + frame(v1Info("01", "FULL", "", {2})), "E-Unexpected HA version", true,
       true},
      {"version 0", head + frame(v1Info("00", "FULL", "", {2})), "E-Unexpected HA version", true,
       true},
      {"NINT 4",
       v2([](V2Records& v) { v.lengths = filler() + i32(4) + i32(5) + i32(1) + i32(1) + i32(1); }),
       "E-NINT too small [1]", true, true},
      {"LenHeader 41", v2([](V2Records& v) {
         // LenHeader 41 is above kMaxLenHeadHAFile (40).
         v.lengths = filler() + i32(5) + i32(41) + i32(1) + i32(1) + i32(1) + i32(1);
       }),
       "E-MaxLenHeadHAFile is too small", true, true},
      {"LenLongName 1025", v2([](V2Records& v) {
         // LenLongName 1025 is above kMaxLenLongNameHAFile (1024).
         v.lengths = filler() + i32(5) + i32(5) + i32(1025) + i32(1) + i32(1) + i32(1);
       }),
       "E-MaxLenLongNameHAFile is too small", true, true},
      {"LenHeader 0", v2([](V2Records& v) {
         v.lengths = filler() + i32(5) + i32(0) + i32(1) + i32(1) + i32(1) + i32(1);
       }),
       "E-LenHeader is too small", false, true},
      {"negative LenLongName", v2([](V2Records& v) {
         v.lengths = filler() + i32(5) + i32(5) + i32(-1) + i32(1) + i32(1) + i32(1);
       }),
       "E-Negative name length in header", false, true},
      {"negative set name width", v2([](V2Records& v) {
         v.lengths = filler() + i32(5) + i32(5) + i32(1) + i32(-7) + i32(1) + i32(1);
       }),
       "E-Negative name length in header", false, true},
      {"sets not known",
       v2([](V2Records& v) { v.counts = filler() + i32(0) + i32(2) + i32(0) + i32(0); }),
       "E-Expect KnowNumSetAndElt to be true", true, true},
      {"counts NINT 1", v2([](V2Records& v) { v.counts = filler() + i32(1) + i32(1) + i32(0); }),
       "E-NINT too small [2]", true, true},
      {"negative skip count", v2([](V2Records& v) { v.skip = filler() + i32(-1) + i32(1); }),
       "E-Unexpected skip count in header", false, true},
      {"skip count past the end",
       v2([](V2Records& v) { v.skip = filler() + i32(2000000000) + i32(1); }),
       "E--END OF FILE DURING READ", false, true},
      {"long header shorter than its length",
       v2([](V2Records& v) { v.longHeader = filler() + "LON"; }), "E-Read error", false, true},
      {"long name shorter than its length", v2([](V2Records& v) { v.longName = filler() + "a"; }),
       "E-Read error", false, true},
      {"no element size", v2([](V2Records& v) { v.eltSize = filler(); }), "E-Read error", false,
       true},
  };
  for (const Case& c : cases) {
    if (kBuild32 && c.only64) continue;
    SCOPED_TRACE(c.name);
    resetRunState();
    runState().vmrun.pos(19) = 'n';
    clearOutput();
    // V2Records strings carry LONG in their header record and expect LONGH; all other cases carry
    // HEAD.
    const std::string header = c.bytes.substr(4, 4) == "LONG" ? "LONGH" : "HEAD";
    Info r = read(c.bytes, header);
    EXPECT_EQ(trimRight(r.status), c.status);
    EXPECT_EQ(internalError(), c.internal);
    // Every failure also names the header on the terminal and leaves RDR2HAV2 in the trace.
    EXPECT_TRUE(wroteLine(" Error when header is: " + header));
    expectTrace("RDR2HAV2");
    units().close(unit, false);
  }
}

TEST_F(RecordsTest, ThirtyTwoBitReaderKnowsVersionOneOnly) {
  if constexpr (!kBuild32) GTEST_SKIP() << "32-bit build only";
  V2Records v;
  // The 32-bit reader does not take 02 as a version marker, so it meets an unknown data type.
  Info r = read(v.bytes());
  EXPECT_EQ(trimRight(r.status), "E-UNEXPECTED DATA TYPE");
  units().close(unit, false);
  // A long-name buffer of 71 characters instead of 70 is refused.
  r = read(frame("HEAD") + frame(v1Info("RL", "FULL", "", {2})), " ", 0, 0, 71);
  EXPECT_EQ(trimRight(r.status), "E-UNEXPECTED LONG NAME LENGTH");
}

TEST_F(RecordsTest, ReaderChecksItsArgumentLengths) {
  unit = openBytes(frame("HEAD") + frame(v1Info("RL", "FULL", "", {2})));
  units().skipRecord(unit);
  std::string type3(3, ' ');
  std::string storage(4, ' ');
  std::string storage5(5, ' ');
  std::string name(70, ' ');
  std::string type(2, ' ');
  std::array<int32_t, 7> dims{};
  int32_t ndim = 0;
  // A three-character data-type buffer, and then a five-character storage buffer, are each refused
  // before any record is read.
  RDR2HA(unit, type3, storage, 7, ndim, dims, name, status);
  EXPECT_EQ(trimRight(status), "E-UNEXPECTED DATA TYPE LENGTH");
  expectTrace("RDR2HA");
  status = status70();
  RDR2HA(unit, type, storage5, 7, ndim, dims, name, status);
  EXPECT_EQ(trimRight(status), "E-UNEXPECTED STORAGE METHOD LENGTH");
  // Nothing was read: a good call still finds the information record.
  status = status70();
  RDR2HA(unit, type, storage, 7, ndim, dims, name, status);
  EXPECT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(ndim, 1);
  EXPECT_EQ(dims[0], 2);
}

TEST_F(RecordsTest, DataTypeCodes) {
  int32_t result = -1;
  // ISHAV1DTYPE is an exact, case-sensitive match, so rl, R and RLX all give 0.
  for (std::string_view t : {"2R", "2I", "1C", "RL", "RE"}) {
    ISHAV1DTYPE(t, result, status);
    EXPECT_EQ(result, 1) << t;
  }
  for (std::string_view t : {"rl", "02", "XY", "R", "RLX"}) {
    ISHAV1DTYPE(t, result, status);
    EXPECT_EQ(result, 0) << t;
  }
  struct Case {
    std::string_view text;
    int32_t dummy, version;
  };
  // ISDUMMYHAV2DTYPE needs exactly two decimal digits; 002 and 2 give 0 with version -1099.
  for (const Case& c : {Case{"02", 1, 2}, Case{"17", 1, 17}, Case{"2R", 0, -1099},
                        Case{"002", 0, -1099}, Case{"2", 0, -1099}}) {
    int32_t dummy = -5;
    int32_t version = -5;
    ISDUMMYHAV2DTYPE(c.text, dummy, version, status);
    EXPECT_EQ(dummy, c.dummy) << c.text;
    EXPECT_EQ(version, c.version) << c.text;
  }
  EXPECT_TRUE(isBlank(status));
}

}  // namespace
}  // namespace vm::test
