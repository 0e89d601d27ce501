/*
 * Tests the unit-number pool through VMUNI2, VMUNIT, the Header Array flag routines and IARFD.
 * Each test keeps one 70-character status and blanks it again after an expected error, because a
 * successful call leaves the status as it is. The helpers take a unit and read a width, which
 * comes back through the unit argument. They also read the temporary-copy flag from the first
 * character of a three-character text.
 */
#include "subs/run/unitpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "tests/support/capture.h"

namespace vm::test {

namespace {

class UnitPoolTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    int32_t unused = 0;
    // The pool lives in the shared run state, so "begin" frees any units an earlier test took.
    VMUNIT("begin", unused, status);
    ASSERT_TRUE(isBlank(status));
  }

  int32_t take(const std::string& desc = "") {
    int32_t unit = 0;
    std::string d = desc;
    VMUNI2("new", unit, d, status);
    EXPECT_TRUE(isBlank(status)) << status;
    return unit;
  }

  int32_t width(int32_t unit) {
    VMUNIT("width", unit, status);
    return unit;
  }

  char tempFlag(int32_t unit) {
    std::string flag = blanks(3);
    VMUNI2("tempc?", unit, flag, status);
    // The flag fills the text blank-padded, so its last two characters must be blanks.
    EXPECT_EQ(flag.substr(1), "  ");
    return flag[0];
  }


  std::string status = blanks(70);
};

TEST_F(UnitPoolTest, HandsOutTheLowestFreeUnitUntilThePoolIsEmpty) {
  EXPECT_EQ(take(), 51);
  // Units 51 to 290 make 240 slots, handed out in order; the next "new" then fails.
  for (int32_t want = 52; want <= 290; ++want) ASSERT_EQ(take(), want);
  int32_t unit = -1;
  std::string desc = blanks(6);
  VMUNI2("new", unit, desc, status);
  EXPECT_EQ(trimRight(status), "E - No unit numbers left");
  // A failed "new" leaves the unit argument untouched, and running out is an ordinary failure, not
  // an internal one.
  EXPECT_EQ(unit, -1);
  EXPECT_TRUE(wroteLine("   (ERROR RETURN FROM ROUTINE: VMUNI2)"));
  EXPECT_FALSE(internalError());

  // An ended unit is handed out again before any higher one.
  status = blanks(70);
  unit = 57;
  VMUNIT("end", unit, status);
  ASSERT_TRUE(isBlank(status));
  // "new" scans from the first slot, and the ended 57 is the only free one, so it comes back.
  EXPECT_EQ(take(), 57);
}

TEST_F(UnitPoolTest, EndAcceptsAnyPoolUnitAndRefusesOthers) {
  // The per-unit actions check only that the number belongs to the pool, so ending a unit never
  // taken succeeds.
  int32_t unit = 200;  // never taken
  VMUNIT("end", unit, status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(take(), 51);

  // 50 and 291 lie just outside 51 to 290.
  for (int32_t bad : {10, 50, 291}) {
    status = blanks(70);
    unit = bad;
    VMUNIT("end", unit, status);
    EXPECT_EQ(trimRight(status), "E - LUNIT does not exist") << bad;
  }
  EXPECT_FALSE(internalError());
}

TEST_F(UnitPoolTest, WidthActions) {
  const int32_t unit = take();
  EXPECT_EQ(width(unit), 80);
  struct Case {
    const char* action;
    int32_t width;
  };
  // "w1200" is capped at 999, and the trailing blanks of "w612  " are ignored.
  for (const Case& c : {Case{"w1200", 999}, Case{"w40", 40}, Case{"w612  ", 612}, Case{"w999", 999}}) {
    int32_t u = unit;
    VMUNIT(c.action, u, status);
    ASSERT_TRUE(isBlank(status)) << c.action;
    EXPECT_EQ(u, unit) << "only \"width\" writes the unit argument";
    EXPECT_EQ(width(unit), c.width) << c.action;
  }
  // The width survives "end" and is set again by the next "new" of the slot.
  int32_t u = unit;
  VMUNIT("end", u, status);
  EXPECT_EQ(width(unit), 999);
  EXPECT_EQ(take(), unit);
  EXPECT_EQ(width(unit), 80);
  // A width that is not a number is the conversion's failure, passed up.
  u = unit;
  // "wide" starts with 'w', so it is a width action whose number "ide" fails to convert; both
  // routines write their trace lines.
  VMUNIT("wide", u, status);
  EXPECT_EQ(status[0], 'E');
  EXPECT_TRUE(wroteLine("   (ERROR RETURN FROM ROUTINE: VMUNI2)"));
  EXPECT_TRUE(wroteLine("   (ERROR RETURN FROM ROUTINE: VMUNIT)"));
}

TEST_F(UnitPoolTest, DescriptionsAreSixCharacters) {
  const int32_t unit = take("abc");
  const int32_t other = take("longdescription");
  struct Case {
    int32_t unit;
    std::size_t length;
    std::string want;
  };
  // The pool keeps six characters ("longde"); reading them fills the caller's text of any length,
  // cut to "lon" or padded to ten.
  for (const Case& c : {Case{unit, 10, "abc       "}, Case{unit, 6, "abc   "}, Case{other, 10, "longde    "},
                        Case{other, 3, "lon"}, Case{other, 0, ""}}) {
    std::string desc(c.length, '#');
    int32_t u = c.unit;
    VMUNI2("desc", u, desc, status);
    ASSERT_TRUE(isBlank(status));
    EXPECT_EQ(desc, c.want);
  }
}

TEST_F(UnitPoolTest, VmunitRefusesTheDescriptionAndTemporaryCopyActions) {
  const int32_t unit = take("abc");
  for (const char* action : {"desc", "tempcopy", "nottempc", "tempc?"}) {
    status = blanks(70);
    // Reset so that each refused action must raise the internal-error flag itself.
    runState().vmbas1.vminternalerroroccurred = 0;
    int32_t u = unit;
    VMUNIT(action, u, status);
    EXPECT_EQ(trimRight(status), std::string("E-Unexpected ACTION:") + action);
    EXPECT_TRUE(internalError()) << action;
  }
  EXPECT_TRUE(wroteLine("   (ERROR RETURN FROM ROUTINE: VMUNIT)"));
  EXPECT_EQ(tempFlag(unit), 'n') << "nothing was changed";
}

TEST_F(UnitPoolTest, RefusedActions) {
  int32_t unit = take();
  std::string desc = blanks(6);
  // "w?" is refused before the general width path, with a message line and an internal error.
  VMUNI2("w?", unit, desc, status);
  EXPECT_EQ(trimRight(status), "E - bad VMUNIT action (w?)");
  EXPECT_TRUE(wroteLine("  VMUNI2 called with invalid action = (w?)"));
  EXPECT_TRUE(internalError());

  runState().vmbas1.vminternalerroroccurred = 0;
  status = blanks(70);
  VMUNI2("Begin", unit, desc, status);  // letter case matters
  EXPECT_EQ(trimRight(status), "E - Unexpected Action - Begin");
  EXPECT_FALSE(internalError());
}

TEST_F(UnitPoolTest, TemporaryCopyFlag) {
  const int32_t unit = take("tmpc");
  EXPECT_EQ(tempFlag(unit), 'n');
  std::string desc = blanks(6);
  int32_t u = unit;
  VMUNI2("tempcopy", u, desc, status);
  EXPECT_EQ(tempFlag(unit), 'y');
  VMUNI2("nottempc", u, desc, status);
  EXPECT_EQ(tempFlag(unit), 'n');
  ASSERT_TRUE(isBlank(status));

  // A unit not in use has no flag to give: an internal error.
  VMUNIT("end", u, status);
  clearOutput();
  std::string flag = blanks(1);
  // "end" set the flag back to '?', which "tempc?" does not accept.
  VMUNI2("tempc?", u, flag, status);
  EXPECT_EQ(trimRight(status), "E-Unexpected value \"?\" in IsTempCopyOpen array");
  ASSERT_GE(out().size(), 2u);
  EXPECT_EQ(out()[0], "  ");
  EXPECT_EQ(out()[1], " VMUNI2. ACTION=tempc?. UNIT=    51. UNDESC=tmpc");
  EXPECT_TRUE(internalError());
}

TEST_F(UnitPoolTest, HeaderArrayFlag) {
  const int32_t unit = take();
  SETVMISHAFILE(unit, 1, status);
  int32_t flag = -1;
  GETVMISHAFILE(unit, flag, status);
  ASSERT_TRUE(isBlank(status));
  // The 32-bit build's pool keeps no Header Array flag.
  EXPECT_EQ(flag, kBuild32 ? 0 : 1);

  // "end" clears it, and so does the next "new".
  int32_t u = unit;
  VMUNIT("end", u, status);
  // The flag is set to 0 before the unit is checked, so it also reads 0 when the unit is refused.
  GETVMISHAFILE(unit, flag, status);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(trimRight(status), "E-Unit not allocated");
  EXPECT_TRUE(internalError());
  EXPECT_TRUE(wroteLine("   (ERROR RETURN FROM ROUTINE: GetVMISHAFile)"));

  status = blanks(70);
  SETVMISHAFILE(unit, 1, status);
  EXPECT_EQ(trimRight(status), "E-Unit not allocated");
  EXPECT_TRUE(wroteLine("   (ERROR RETURN FROM ROUTINE: SetVMIsHAFile)"));
  status = blanks(70);
  // The freed slot is the lowest one again, and "new" clears its Header Array flag.
  ASSERT_EQ(take(), unit);
  GETVMISHAFILE(unit, flag, status);
  EXPECT_EQ(flag, 0);
}

TEST_F(UnitPoolTest, IarfdSearchesAPartOfAnArray) {
  const int32_t array[] = {5, 7, 9, 7, 3};
  struct Case {
    int32_t value, first, count, found, position;
  };
  // Positions are one-based in the whole array: 7 searched from position 3 over three elements is
  // found at 4, 5 searched from 2 is not found, and a count of 0 or less finds nothing without any
  // range check.
  for (const Case& c : {Case{7, 1, 5, 1, 2}, Case{7, 3, 3, 1, 4}, Case{5, 2, 4, 0, 0}, Case{3, 5, 1, 1, 5},
                        Case{7, 1, 0, 0, 0}, Case{7, 4, -2, 0, 0}}) {
    int32_t found = -1;
    int32_t position = -1;
    IARFD(c.value, 5, array, c.first, c.count, found, position, status);
    ASSERT_TRUE(isBlank(status));
    EXPECT_EQ(found, c.found) << c.value << " from " << c.first;
    EXPECT_EQ(position, c.position) << c.value << " from " << c.first;
  }
  int32_t found = -1;
  int32_t position = -1;
  // From 2 with count 5 the last position would be 6, past the 5 elements, which is an internal
  // error.
  IARFD(3, 5, array, 2, 5, found, position, status);
  EXPECT_EQ(trimRight(status), "E-END too large");
  EXPECT_EQ(found, 0);
  EXPECT_TRUE(internalError());
  EXPECT_TRUE(wroteLine("   (ERROR RETURN FROM ROUTINE: IARFD )"));
}

}  // namespace

}  // namespace vm::test
