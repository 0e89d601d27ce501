#include "subs/harray/duplicates.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/runstate.h"
#include "subs/run/runcontrol.h"
#include "subs/run/units.h"
#include "tests/support/harray_bytes.h"

namespace vm::test {

namespace {

class DuplicatesTest : public HeaderArrayTest {
 protected:
  void call(std::string_view action, std::string_view fat, std::string_view occ, int32_t unit = 0) {
    dupfat = fixed(fat, 3);
    dupocc = fixed(occ, 3);
    VMDPHS(action, dupfat, dupocc, unit, status);
  }
  char policy() { return runState().vmrun.pos(16); }
  char occurred() { return runState().vmrun.pos(18); }
  int32_t warnings() {
    int32_t n = 0;
    VMWRN("hm", n);
    return n;
  }
  std::string dupfat, dupocc;
};

TEST_F(DuplicatesTest, SetAndQuery) {
  call("s", "w", "n");
  EXPECT_EQ(policy(), 'w');
  EXPECT_EQ(occurred(), 'n');
  call("?", "", "");
  EXPECT_EQ(dupfat, "w  ");
  EXPECT_EQ(dupocc, "n  ");
  EXPECT_TRUE(isBlank(status));

  // A blank occurrence letter leaves it as it was.
  runState().vmrun.pos(18) = 'y';
  call("s  ", "k", " ");
  EXPECT_EQ(policy(), 'k');
  EXPECT_EQ(occurred(), 'y');
}

TEST_F(DuplicatesTest, RefusedLettersAndActions) {
  struct Case {
    std::string action, fat, occ;
    char storedPolicy, storedOccurred;
    std::string status;
  };
  const Case cases[] = {
      {"s", "x", "n", 'd', '?', "E-Unexpected DUPFAT value to set"},
      {"s", "w", "q", 'w', 'n', "E-Unexpected DUPOCC value to set"},
      {"so", "w", "n", '?', '?', "E-Unexpected ACTION=so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + c.fat + c.occ);
    resetRunState();
    runState().vmrun.pos(19) = 'n';
    runState().vmrun.pos(16) = '?';
    runState().vmrun.pos(18) = '?';
    status = status70();
    call(c.action, c.fat, c.occ);
    EXPECT_EQ(trimRight(status), c.status);
    EXPECT_EQ(policy(), c.storedPolicy);
    EXPECT_EQ(occurred(), c.storedOccurred);
    EXPECT_TRUE(internalError());
    expectTrace("VMDPHS");
  }
  // A query finding letters no setter writes puts them right and fails.
  resetRunState();
  runState().vmrun.pos(19) = 'n';
  runState().vmrun.pos(16) = 'z';
  runState().vmrun.pos(18) = 'y';
  status = status70();
  call("?", "", "");
  EXPECT_EQ(trimRight(status), "E-Unexpected value in VMRCON(16:16)");
  EXPECT_EQ(policy(), 'd');
  // Over an error already held, letters are still reset but nothing is said.
  runState().vmrun.pos(18) = 'z';
  call("?", "", "");
  EXPECT_EQ(occurred(), 'n');
  EXPECT_EQ(trimRight(status), "E-Unexpected value in VMRCON(16:16)");
}

TEST_F(DuplicatesTest, OccurrenceUnderEachPolicy) {
  for (char p : {'d', 'k', 'w', 'i'}) {
    SCOPED_TRACE(p);
    status = status70();
    call("s", std::string(1, p), "n");
    call("o", "", "y", 0);
    EXPECT_EQ(dupfat[0], p);
    EXPECT_EQ(occurred(), 'y');
    EXPECT_EQ(trimRight(status), (p == 'd' || p == 'k') ? "E-Duplicate headers" : "");
  }
}

// The summary at the finish: only after a duplicate under a policy that kept the
// file, naming the first file whose name was known, with one warning.
TEST_F(DuplicatesTest, FinishSummary) {
  call("s", "w", "n");
  call("m", "", "");
  EXPECT_TRUE(out().empty());
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(warnings(), 0);

  // The first occurrence is on a unit without a file; the second names it.
  call("o", "", "y", 77);
  const int32_t unit = openBytes("", true, "first.har");
  call("o", "", "y", unit);
  const int32_t other = openBytes("", true, "second.har");
  call("o", "", "y", other);
  clearOutput();
  call("m", "", "");
  const std::vector<std::string> expected = {
      "  ",
      " %%WARNING. There have been duplicate headers on at least one file.",
      " First such file is",
      " " + tempPath("first.har"),
      " See the LOG file (if is one) for details.",
      "  ",
  };
  EXPECT_EQ(out(), expected);
  EXPECT_EQ(trimRight(status), "W-Have been duplicate headers");
  EXPECT_EQ(warnings(), 1);

  // A status holding text keeps it.
  status = status70("W-Duplicate headers");
  call("m", "", "");
  EXPECT_EQ(trimRight(status), "W-Duplicate headers");

  // Under the start policy there is never a summary.
  for (char p : {'d', 'k'}) {
    status = status70();
    call("s", std::string(1, p), "y");
    clearOutput();
    call("m", "", "");
    EXPECT_TRUE(out().empty());
    EXPECT_TRUE(isBlank(status));
  }
}

}  // namespace
}  // namespace vm::test
