/*
 * Tests the writer and readers of an array's set information. Each test fills a Sets, writes it
 * through WRITESETELTINFO into a fresh unit, and checks the raw records against byte strings built
 * from filler, i32 and txt. It then frames those records again and reads them back through RDHSET
 * followed by RDHSEB. ReadBack is pre-filled with sentinels ('?', -5, -1), so a test can tell
 * which outputs a read left alone. Refusal tables reset status to status70() before each case and
 * compare the trimmed status text, and SKARB is tested on hand-built data records.
 */
#include "subs/harray/setelements.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/run/units.h"
#include "tests/support/harray_bytes.h"

namespace vm::test {

namespace {

using Dims = std::array<int32_t, 7>;

// The caller's set information of one array.
struct Sets {
  // Every dimension starts at 1 and arg overwrites only the arguments it sets, so dimensions past
  // ACDIM stay 1; the "dimension beyond the arguments" case raises one of them to provoke a
  // refusal.
  Dims ardim{1, 1, 1, 1, 1, 1, 1};
  bool acdimall = true;
  int32_t acdim = 0;
  std::string coef = "p_xs";
  bool dosets = true;
  // Set names are 12 wide by default, the width at which the version-1 expectations below hold
  // them; the version-2 test replaces them with 30-wide names.
  std::vector<std::string> stname = std::vector<std::string>(7, std::string(12, ' '));
  std::vector<std::string> stelst = std::vector<std::string>(7, " ");
  std::vector<int32_t> elnum = std::vector<int32_t>(7, 0);
  std::vector<int32_t> elad = std::vector<int32_t>(7, 0);
  std::vector<std::string> ellist;

  // Argument i (from 1) over set `name` with status `letter`.
  void arg(int32_t i, std::string_view name, char letter, int32_t size, int32_t ad,
           int32_t num = 0) {
    // i counts from 1, as in the writer's lists, while the vectors count from 0.
    const auto ix = static_cast<std::size_t>(i - 1);
    stname[ix] = fixed(name, 12);
    stelst[ix] = std::string(1, letter);
    // The argument's dimension is the size of its set, so an 'e' argument is given size 1.
    ardim[ix] = size;
    // ELAD is where in ellist, from 1, the argument's names start ('k') or its single name lies
    // ('e'); ELNUM is set only for 'e' arguments and is written to the record as given.
    elad[ix] = ad;
    elnum[ix] = num;
    // ACDIM becomes the highest argument set, so arguments 1, 2 and 3 give ACDIM 3 in whatever
    // order they are set.
    acdim = std::max(acdim, i);
  }
};

// What WRITESETELTINFO counted.
struct Counts {
  // -1 marks any count the writer did not set.
  int32_t knownSets = -1, elementNames = -1, maxSet = -1, maxElement = -1;
};

// What RDHSET and RDHSEB return.
struct ReadBack {
  bool acdimall = false;
  int32_t acdim = -1;
  // Sentinel values differ from anything a read can return, so an untouched field shows up in a
  // comparison.
  std::string coef = std::string(40, '?');
  int32_t knownSets = -1, neltrd = -1;
  // Seven entries match the DDSET of 7 that read passes, and the 20-character names show how
  // stored names are padded or cut to the caller's width.
  std::vector<std::string> eltrd = std::vector<std::string>(7, std::string(20, '?'));
  bool dosets = false;
  std::vector<std::string> stname = std::vector<std::string>(7, std::string(20, '?'));
  std::vector<int32_t> stfirst = std::vector<int32_t>(7, -5);
  std::vector<std::string> rdelst = std::vector<std::string>(7, "??");
  std::vector<int32_t> elnum = std::vector<int32_t>(7, -5);
  std::vector<int32_t> elpos = std::vector<int32_t>(7, -5);
  int32_t nstrd = -1;
  std::vector<int32_t> stsize = std::vector<int32_t>(7, -5);
  // Ten 15-character names: MMEL 10, and element names longer than 15 are cut on reading.
  std::vector<std::string> ellist = std::vector<std::string>(10, std::string(15, '?'));
  int32_t tpstel = -5;
};

class SetElementsTest : public HeaderArrayTest {
 protected:
  // MMEL is taken from the size of ellist; flag 0 only checks and counts, 1 also writes.
  Counts write(int32_t unit, const Sets& s, int32_t version, int32_t flag) {
    Counts c;
    WRITESETELTINFO(unit, "HEAD", version, s.ardim, s.acdimall, s.acdim, s.coef, s.dosets, s.stname,
                    s.stelst, s.elnum, s.elad, static_cast<int32_t>(s.ellist.size()), s.ellist,
                    flag, c.knownSets, c.elementNames, c.maxSet, c.maxElement, status);
    return c;
  }

  // The records WRITESETELTINFO writes (with a marker record after them).
  std::vector<std::string> records(const Sets& s, int32_t version, Counts* counts = nullptr) {
    const int32_t unit = openNew();
    const Counts c = write(unit, s, version, 1);
    if (counts != nullptr) *counts = c;
    // A marker record after the set information lets a test confirm that the writer wrote nothing
    // further and that the readers stop exactly before it.
    EXPECT_EQ(units().writeRecord(unit, "MARK", 4), 0);
    return unframe(closeAndRead(unit));
  }

  // Reads the set information of `bytes` (the first record) in modes T and
  // B (read flag 1) or t and b (0); the record after it is returned in `next`.
  ReadBack read(const std::string& bytes, const Dims& ardim, const HAExtraInfo& extra,
                int32_t flag = 1, std::string* next = nullptr) {
    ReadBack r;
    const int32_t unit = openBytes(bytes);
    // RDHSET reads or passes over the record; its outputs are then handed unchanged to RDHSEB.
    RDHSET(unit, ardim, flag, extra, r.acdimall, r.acdim, r.coef, r.knownSets, r.neltrd, r.eltrd,
           r.dosets, 7, r.stname, r.stfirst, r.rdelst, r.elnum, r.tpstel, status);
    // The blocks are attempted only when the record was read without error, since RDHSEB depends
    // on what RDHSET returned.
    if (isBlank(status)) {
      RDHSEB(unit, ardim, flag, extra, r.acdim, r.knownSets, r.neltrd, r.eltrd, r.dosets, 7,
             r.stname, r.stfirst, r.rdelst, r.elnum, r.elpos, r.nstrd, r.stsize, 10, "MMEL",
             r.ellist, r.tpstel, status);
    }
    // Reading the next record only on success checks that the readers consumed exactly the set
    // information.
    if (next != nullptr && isBlank(status)) {
      EXPECT_EQ(units().readRecord(unit, *next), 0);
    }
    units().close(unit, false);
    return r;
  }
};

// Three arguments k(3 elements), e, k(2): the record and blocks of version 1
// byte for byte, and the positions read back.
TEST_F(SetElementsTest, VersionOneRecordsAndPositions) {
  Sets s;
  // COM's three names sit at positions 1 to 3, the single element at 4, REG's two names at 5 and
  // 6.
  s.ellist = {"agric", "manuf", "servs", "food", "north", "south"};
  s.arg(1, "COM", 'k', 3, 1);
  s.arg(2, "COM", 'e', 1, 4, 2);
  s.arg(3, "REG", 'k', 2, 5);
  Counts c;
  const auto recs = records(s, 1, &c);
  ASSERT_TRUE(isBlank(status)) << status;
  // Two known sets (COM and REG); six element names, the 3 and 2 in blocks plus the one 'e' name;
  // widest set name 3 ("COM"); widest element name 5 ("agric").
  EXPECT_EQ(c.knownSets, 2);
  EXPECT_EQ(c.elementNames, 6);
  EXPECT_EQ(c.maxSet, 3);
  EXPECT_EQ(c.maxElement, 5);
  // One record, then one block for each known set in order of first use, then the marker.
  const std::vector<std::string> expected = {
      filler() + i32(2) + i32(1) + i32(3) + txt("p_xs", 12) + i32(1) + txt("COM", 12) +
          txt("COM", 12) + txt("REG", 12) + "kek" + i32(0) + i32(2) + i32(0) + i32(1) +
          txt("food", 12),
      filler() + i32(1) + i32(3) + i32(3) + txt("agric", 12) + txt("manuf", 12) + txt("servs", 12),
      filler() + i32(1) + i32(2) + i32(2) + txt("north", 12) + txt("south", 12),
      "MARK",
  };
  EXPECT_EQ(recs, expected);

  std::string all;
  for (const std::string& r : recs) all += frame(r);
  std::string next;
  // A default HAExtraInfo stands for a version-1 header.
  const ReadBack r = read(all, s.ardim, HAExtraInfo(), 1, &next);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(next, "MARK");
  EXPECT_EQ(r.acdim, 3);
  EXPECT_TRUE(r.acdimall);
  EXPECT_TRUE(r.dosets);
  EXPECT_EQ(trimRight(r.coef), "p_xs");
  // Each letter comes back padded to the caller's width of 2, and arguments past ACDIM are
  // blanked.
  EXPECT_EQ(r.rdelst, (std::vector<std::string>{"k ", "e ", "k ", "  ", "  ", "  ", "  "}));
  EXPECT_EQ(r.stname[2], fixed("REG", 20));
  EXPECT_EQ(r.stname[3], std::string(20, ' '));
  EXPECT_EQ(r.eltrd[0], fixed("food", 20));
  EXPECT_EQ(r.elnum, (std::vector<int32_t>{0, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r.neltrd, 1);
  // 6 is 3 COM names, 1 single element and 2 REG names, which matches the positions 1, 4 and 5
  // below.
  EXPECT_EQ(r.tpstel, 6);
  EXPECT_EQ((std::vector<int32_t>(r.elpos.begin(), r.elpos.begin() + 3)),
            (std::vector<int32_t>{1, 4, 5}));
  // The three arguments lie over different sets or statuses, so each is its own first argument,
  // and unused entries become 0.
  EXPECT_EQ(r.stfirst, (std::vector<int32_t>{1, 2, 3, 0, 0, 0, 0}));
  // Two blocks were read, of 3 and 2 names.
  EXPECT_EQ(r.nstrd, 2);
  EXPECT_EQ(r.stsize[0], 3);
  EXPECT_EQ(r.stsize[1], 2);
  EXPECT_EQ(r.ellist[0], fixed("agric", 15));
  EXPECT_EQ(r.ellist[3], fixed("food", 15));
  EXPECT_EQ(r.ellist[5], fixed("south", 15));
  // Only six names are filled, so the seventh slot keeps its sentinel.
  EXPECT_EQ(r.ellist[6], std::string(15, '?'));
}

// Version 2: names as wide as the longest one stored, the coefficient name at
// its used length, and the same information read back through the widths of
// the header.
TEST_F(SetElementsTest, VersionTwoWidthsAndReadBack) {
  Sets s;
  s.coef = "coefficient_name_long";
  // arg fixes names at 12 characters, so each name is set again at 30 after its arg call.
  s.stname.assign(7, std::string(30, ' '));
  s.ellist = {"a_rather_long_element_name", "b", "single"};
  s.arg(1, "a_long_set_name_of_20", 'k', 2, 1);
  s.stname[0] = fixed("a_long_set_name_of_20", 30);
  s.arg(2, "UNKNOWNSETNAME", 'u', 4, 0);
  s.stname[1] = fixed("UNKNOWNSETNAME", 30);
  s.arg(3, "S", 'e', 1, 3, 7);
  s.stname[2] = fixed("S", 30);
  Counts c;
  const auto recs = records(s, 2, &c);
  ASSERT_TRUE(isBlank(status)) << status;
  // 21 is the length of "a_long_set_name_of_20" and 26 that of "a_rather_long_element_name"; the
  // 'u' argument's set adds no element names, so 2 block names plus 1 single make 3.
  EXPECT_EQ(c.maxSet, 21);
  EXPECT_EQ(c.maxElement, 26);
  EXPECT_EQ(c.elementNames, 3);
  // Every set name, the 'u' and 'e' arguments' too, is as wide as the widest.
  EXPECT_EQ(recs[0], filler() + i32(1) + i32(1) + i32(3) + "coefficient_name_long" + i32(1) +
                         txt("a_long_set_name_of_20", 21) + txt("UNKNOWNSETNAME", 21) +
                         txt("S", 21) + "kue" + i32(0) + i32(0) + i32(7) + i32(1) +
                         txt("single", 26));
  EXPECT_EQ(recs[1], filler() + i32(1) + i32(2) + i32(2) + txt("a_rather_long_element_name", 26) +
                         txt("b", 26));

  HAExtraInfo extra;
  extra.Version = 2;
  // The reader must be given the widths that a version-2 header announces; the coefficient's 21
  // characters were written without padding.
  extra.InfoNameLen = 21;
  extra.MaxSetNameLen = 21;
  extra.MaxElementNameLen = 26;
  std::string all;
  for (const std::string& r : recs) all += frame(r);
  const ReadBack r = read(all, s.ardim, extra);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(trimRight(r.coef), "coefficient_name_long");
  EXPECT_EQ(r.stname[0], "a_long_set_name_of_2");  // cut to the caller's 20 characters
  EXPECT_EQ(r.ellist[0], "a_rather_long_e");
  EXPECT_EQ(r.ellist[2], fixed("single", 15));
  // A 'u' argument has no names in the list, so its position is 0.
  EXPECT_EQ(r.elpos[1], 0);
  EXPECT_EQ(r.tpstel, 3);
}

// One set in two places: one block, counted once; the second argument points
// at the first.
TEST_F(SetElementsTest, SameKnownSetTwice) {
  Sets s;
  // "x1","x2" and "X1","X2" differ only in case, as do "REG" and "reg"; the writer treats them as
  // one set with the same elements, whereas the refusal case with "a","b" against "A","x" differs
  // in "x".
  s.ellist = {"x1", "x2", "X1", "X2"};
  s.arg(1, "REG", 'k', 2, 1);
  s.arg(2, "reg", 'k', 2, 3);
  Counts c;
  const auto recs = records(s, 1, &c);
  ASSERT_TRUE(isBlank(status)) << status;
  // One set in two places is counted and stored once.
  EXPECT_EQ(c.knownSets, 1);
  EXPECT_EQ(c.elementNames, 2);
  ASSERT_EQ(recs.size(), 3u);  // record, one block, marker
  std::string all;
  for (const std::string& r : recs) all += frame(r);

  // Mode 'T' alone leaves every argument its own first argument.
  ReadBack t;
  int32_t unit = openBytes(all);
  RDHSET(unit, s.ardim, 1, HAExtraInfo(), t.acdimall, t.acdim, t.coef, t.knownSets, t.neltrd,
         t.eltrd, t.dosets, 7, t.stname, t.stfirst, t.rdelst, t.elnum, t.tpstel, status);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(t.stfirst[1], 2);
  EXPECT_EQ(t.tpstel, 2);
  units().close(unit, false);

  // After the blocks, the second argument points at the first and both start at position 1 of the
  // list.
  const ReadBack r = read(all, s.ardim, HAExtraInfo());
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(r.stfirst[1], 1);
  EXPECT_EQ(r.elpos[0], 1);
  EXPECT_EQ(r.elpos[1], 1);
}

// Without DOSETS the record still names every argument, but no set is
// counted and no block follows; reading leaves TPSTEL and STFIRST alone.
TEST_F(SetElementsTest, WithoutSets) {
  Sets s;
  // With DOSETS false the record still carries every name and letter, but no known set is counted
  // and no block follows.
  s.dosets = false;
  s.ellist = {"a", "b"};
  s.arg(1, "COM", 'k', 2, 1);
  Counts c;
  const auto recs = records(s, 1, &c);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(c.knownSets, 0);
  EXPECT_EQ(recs[0], filler() + i32(0) + i32(1) + i32(1) + txt("p_xs", 12) + i32(0) +
                         txt("COM", 12) + "k" + i32(0) + i32(0));
  EXPECT_EQ(recs[1], "MARK");
  std::string next;
  const ReadBack r = read(frame(recs[0]) + frame(recs[1]), s.ardim, HAExtraInfo(), 1, &next);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(next, "MARK");
  // TPSTEL and STFIRST keep their sentinels, while NSTRD is set to 0.
  EXPECT_EQ(r.tpstel, -5);
  EXPECT_EQ(r.stfirst[0], -5);
  EXPECT_EQ(r.nstrd, 0);

  // No arguments at all: the shortest record.
  Sets none;
  // ACDIM 0 leaves no names or letters, only the fixed fields and a zero count.
  EXPECT_EQ(records(none, 1)[0],
            filler() + i32(0) + i32(1) + i32(0) + txt("p_xs", 12) + i32(1) + i32(0));
}

// Passing over the information: 't' takes the count of blocks, 'b' skips
// exactly those blocks, however many records each has.
TEST_F(SetElementsTest, PassingOver) {
  Sets s;
  // 2500 names are too many for one record, so BIG's block takes two records, as the record count
  // below shows.
  for (int32_t i = 0; i < 2500; ++i) s.ellist.push_back("e" + std::to_string(i));
  s.ellist.push_back("r1");
  s.arg(1, "BIG", 'k', 2500, 1);
  s.arg(2, "ONE", 'k', 1, 2501);
  const auto recs = records(s, 1);
  ASSERT_TRUE(isBlank(status)) << status;
  ASSERT_EQ(recs.size(), 5u);  // record, 2499 + 1 names, 1 name, marker
  std::string all;
  for (const std::string& r : recs) all += frame(r);
  std::string next;
  // Read flag 0 selects modes 't' and 'b'; the marker arriving next proves 'b' skipped both
  // records of the first block and the one of the second.
  const ReadBack r = read(all, s.ardim, HAExtraInfo(), 0, &next);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(r.knownSets, 2);
  EXPECT_EQ(next, "MARK");
}

// The writer refuses set information that does not hold together, before
// anything is written.
TEST_F(SetElementsTest, WriterRefusals) {
  struct Case {
    std::string name;
    Sets sets;
    std::string status;
    // Whether the refusal must also raise the internal-error flag.
    bool internal;
  };
  std::vector<Case> cases;
  Sets base;
  base.ellist = {"a", "b", "c", "A", "x"};
  {
    // The same set, unknown in one place with size 3 and known in another with size 2.
    Case c{"sizes differ", base, "E-Size mismatch for arguments over same set", false};
    c.sets.arg(1, "COM", 'u', 3, 0);
    c.sets.arg(2, "COM", 'k', 2, 1);
    cases.push_back(c);
  }
  {
    Case c{"elements differ", base, "E-Set has different elements in 2 places", false};
    c.sets.arg(1, "COM", 'k', 2, 1);
    c.sets.arg(2, "com", 'k', 2, 4);
    cases.push_back(c);
  }
  {
    // An 'e' argument's size of 1 is not compared with the size of its set elsewhere.
    Case c{"single element of another size accepted", base, "", false};
    c.sets.arg(1, "COM", 'k', 2, 1);
    c.sets.arg(2, "COM", 'e', 1, 5);
    cases.push_back(c);
  }
  {
    // Only 7 arguments exist, so ACDIM 8 is refused.
    Case c{"ACDIM 8", base, "E-Unexpected ACDIM", true};
    c.sets.acdim = 8;
    cases.push_back(c);
  }
  {
    Case c{"dimension beyond the arguments", base, "E-ACDIM,ARDIM problem", true};
    c.sets.arg(1, "COM", 'u', 2, 0);
    c.sets.ardim[3] = 2;
    cases.push_back(c);
  }
  {
    Case c{"status letter", base, "E-Unexpected STELST x", true};
    c.sets.arg(1, "COM", 'x', 2, 0);
    cases.push_back(c);
  }
  {
    // Position 6 lies past the five names in ellist.
    Case c{"element outside the list", base, "E-Unexpected ELAD", true};
    c.sets.arg(1, "COM", 'e', 1, 6);
    cases.push_back(c);
  }
  {
    // Three names starting at 4 would need positions 4 to 6, but ellist holds only 5.
    Case c{"known set running past the list", base, "E-Unexpected ELAD", true};
    c.sets.arg(1, "COM", 'k', 3, 4);
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Status and the internal-error flag are reset each time so one case's result cannot carry
    // into the next.
    status = status70();
    runState().vmbas1.vminternalerroroccurred = 0;
    const int32_t unit = openNew();
    // Flag 0 writes nothing in any case, yet the checks still run, and the unit must stay empty.
    write(unit, c.sets, 1, 0);
    EXPECT_EQ(trimRight(status), c.status);
    EXPECT_EQ(internalError(), c.internal);
    EXPECT_EQ(closeAndRead(unit), "");
  }
}

// Damaged set records and blocks: each refused with its status.
TEST_F(SetElementsTest, DamagedInformationIsRefused) {
  // A record head with ACDIMALL and DOSETS both 1; each case appends its own lists.
  const auto setRecord = [](int32_t known, int32_t acdim, const std::string& lists) {
    return filler() + i32(known) + i32(1) + i32(acdim) + txt("c", 12) + i32(1) + lists;
  };
  const std::string names2 = txt("COM", 12) + txt("COM", 12);
  struct Case {
    std::string name;
    std::string bytes;
    Dims ardim;
    std::string status;
  };
  const Dims two{2, 2, 1, 1, 1, 1, 1};
  // Each case damages one thing: ACDIM or NELTRD out of range, a record cut after the letters, no
  // record at all, an unknown letter, an unknown set whose size differs from ARDIM, a block whose
  // size differs, a block claiming 11 names for a list of 10, or blocks announced but absent.
  const std::vector<Case> cases = {
      {"ACDIM above 7", frame(setRecord(0, 8, "")), two, "E-ACDIM problem"},
      {"negative ACDIM", frame(setRecord(0, -1, "")), two, "E-ACDIM problem"},
      {"NELTRD above 7", frame(setRecord(0, 0, i32(9))), two, "E-NELTRD problem"},
      {"truncated record", frame(setRecord(0, 2, names2 + "uu")), two, "E-Read error"},
      {"no record", "", two, "E--END OF FILE DURING READ"},
      {"status letter", frame(setRecord(0, 1, txt("COM", 12) + "z" + i32(0) + i32(0))), two,
       "E-Unexpected RDELST z"},
      {"unknown set of another size",
       frame(setRecord(0, 2, names2 + "uu" + i32(0) + i32(0) + i32(0))), Dims{2, 3, 1, 1, 1, 1, 1},
       "E-Size problem (Unknown elements case)"},
      {"block of another size",
       frame(setRecord(1, 1, txt("COM", 12) + "k" + i32(0) + i32(0))) +
           frame(filler() + i32(1) + i32(1) + i32(1) + txt("a", 12)),
       two, "E-Size problem (known elements case)"},
      {"more names than the list holds",
       frame(setRecord(1, 1, txt("COM", 12) + "k" + i32(0) + i32(0))) +
           frame(filler() + i32(1) + i32(11) + i32(0)),
       Dims{11, 1, 1, 1, 1, 1, 1}, "E-Parameter value problem"},
      {"blocks missing", frame(setRecord(1, 1, txt("COM", 12) + "k" + i32(0) + i32(0))), two,
       "E--END OF FILE DURING READ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status = status70();
    const ReadBack r = read(c.bytes, c.ardim, HAExtraInfo());
    EXPECT_EQ(trimRight(status), c.status);
    // On every refusal the last slot of the element list keeps its sentinel.
    EXPECT_EQ(r.ellist[9], std::string(15, '?'));
  }
}

// SKARB counts each array's records down to 1.
TEST_F(SetElementsTest, SkippingDataRecords) {
  // A data record as SKARB reads it: a 4-character filler, the KREC count, then payload.
  const auto rec = [](int32_t krec, std::string_view fill = "    ") {
    return frame(std::string(fill) + i32(krec) + "data");
  };
  struct Case {
    std::string name;
    int32_t count;
    std::string bytes;
    std::string status;
  };
  // Within an array KREC runs down to 1, as in 3, 2, 1; "two arrays" is 2, 1 for the first and 1
  // for the second.
  const std::vector<Case> cases = {
      {"one record", 1, rec(1), ""},
      {"three records", 1, rec(3) + rec(2) + rec(1), ""},
      {"two arrays", 2, rec(2) + rec(1) + rec(1), ""},
      {"count 0", 0, rec(1), "E--TYPE: 1  POSITION: 110"},
      {"KREC 0", 1, rec(0), "E--TYPE: 2  POSITION: 120"},
      {"filler", 1, rec(1, "xx  "), "E--TYPE: 2  POSITION: 115"},
      {"not counting down", 1, rec(3) + rec(1) + rec(1), "E--TYPE: 2  POSITION: 130"},
      {"last filler", 1, rec(2) + rec(1, "  x "), "E--TYPE: 2  POSITION: 135"},
      {"end of file", 1, rec(3) + rec(2), "E--END OF FILE DURING READ"},
      {"short record", 1, rec(2) + frame("  "), "E-Read error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status = status70();
    // Successful cases get a marker after the data so the test can confirm SKARB stopped at the
    // last array's final record.
    const int32_t unit = openBytes(c.status.empty() ? c.bytes + frame("MARK") : c.bytes);
    // Four blanks are the filler every record must carry; tfilpb receives each filler read.
    SKARB(unit, c.count, "    ", runState().vmbas1.tfilpb, status);
    EXPECT_EQ(trimRight(status), c.status);
    if (c.status.empty()) {
      std::string next;
      EXPECT_EQ(units().readRecord(unit, next), 0);
      EXPECT_EQ(next, "MARK");
    }
    units().close(unit, false);
  }
}

}  // namespace

}  // namespace vm::test
