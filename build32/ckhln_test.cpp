/*
 * Tests CKHLN directly against a table of header and long-name lengths, then checks that each
 * 32-bit writer runs those checks before it writes anything. The Ckhln fixture turns on the echo
 * of written arrays before each test. The table test gives every case an earlier warning as its
 * status and a buffer filled with 'x'. It then compares the status after the call, the printed
 * lines, the buffer and how many warnings were added. The writer test sends each of five writers
 * to a new file twice: once with a 3-character header and once with a 71-character long name.
 */
#include "build32/ckhln.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <functional>

#include "modules/runstate.h"
#include "subs/harray/matrices.h"
#include "subs/harray/realwrite.h"
#include "subs/harray/strings.h"
#include "subs/run/runcontrol.h"
#include "tests/support/expected.h"
#include "tests/support/harray_bytes.h"

namespace vm::test {
namespace {

// Reads the warnings count without adding to it, so the difference before and after a call is what
// CKHLN added.
int32_t warnings() {
  int32_t n = 0;
  VMWRN("hm", n);
  return n;
}

// The lines that end every refusal: the origin lines of CKHLN.
std::vector<std::string> refusal(std::vector<std::string> lines, const std::string& status) {
  // Every refusal is followed by CKHLN's origin lines for that status.
  return joined({lines, errorOrigin("CKHLN", status)});
}

class Ckhln : public HeaderArrayTest {
 protected:
  void SetUp() override {
    HeaderArrayTest::SetUp();
    runState().vmrun.pos(13) = 'y';  // echo arrays written
  }
};

// Header and long-name lengths: which are refused, cut or taken as they are,
// what is printed, what NDNAME and STATUS hold, and the warnings count.
TEST_F(Ckhln, TableOfHeaderAndLongNameLengths) {
  // The name ends in 'z' so a cut at 70 is visible: name71 adds 'Q', which must disappear.
  const std::string name70 = std::string(69, 'n') + "z";
  const std::string name71 = name70 + "Q";
  const std::string warningBlock71 = "    long name has 71 characters.";
  struct Case {
    std::string header;
    std::string longName;
    std::size_t buffer;
    std::string statusAfter;  // the status in is "W-earlier warning"
    std::string ndname;       // blank: NDNAME is not written (it stays 'x's)
    std::vector<std::string> lines;
    int warningsAdded;
  };
  // %t prints the header without its trailing blank, while the count is still 3.
  const std::string headerLines3 = "    header 'AB' has 3 characters.";
  // The first three cases are accepted: the status stays the earlier warning, "   A" is not blank,
  // and an empty long name becomes 70 blanks.
  const std::vector<Case> cases = {
      {"ABCD", name70, 70, "W-earlier warning", name70, {}, 0},
      {"abcd", "short", 70, "W-earlier warning", "short", {}, 0},
      {"   A", "", 70, "W-earlier warning", "", {}, 0},
      {"AB ",
       name70,
       70,
       "E-UNEXPECTED HEADER LENGTH",
       "",
       refusal({"  ", "  Headers on Header Array files must have exactly 4 characters,",
                "   but, in one call to subroutine 'CKHLN', the", headerLines3},
               "E-UNEXPECTED HEADER LENGTH"),
       0},
      {"ABCDE",
       name70,
       70,
       "E-UNEXPECTED HEADER LENGTH",
       "",
       refusal({"  ", "  Headers on Header Array files must have exactly 4 characters,",
                "   but, in one call to subroutine 'CKHLN', the",
                "    header 'ABCDE' has 5 characters."},
               "E-UNEXPECTED HEADER LENGTH"),
       0},
      // The header check comes first.
      {"    ",
       name70,
       69,
       "E-INVALID HEADER",
       "",
       refusal({"   ** ERROR in subroutine 'CKHLN'.",
                "    When called in that subroutine, the variable HEADER",
                "     contained only blank characters.", "  ", "    This is not a valid header."},
               "E-INVALID HEADER"),
       0},
      {"ABCD",
       name70,
       71,
       "E-UNEXPECTED LONG NAME LENGTH",
       "",
       refusal({"  ", "  Long names on Header Array files must have exactly 70 characters,",
                "   but, in one call to subroutine 'CKHLN', the",
                "    long name NDNAME has 71 characters."},
               "E-UNEXPECTED LONG NAME LENGTH"),
       0},
      {"ABCD",
       name71,
       70,
       "W-Long name truncated",
       name70,
       {"  ", "   %%WARNING **", "  ",
        "  Long names on Header Array files must have exactly 70 characters,",
        "   but, in one call to subroutine 'CKHLN', the", warningBlock71,
        "  It has been truncated to:", "    '" + name70 + "'.", "   ** END OF WARNING **"},
       1},
      // The declared length counts, not the content.
      {"ABCD",
       "ten blanks" + std::string(70, ' '),
       70,
       "W-Long name truncated",
       "ten blanks",
       {"  ", "   %%WARNING **", "  ",
        "  Long names on Header Array files must have exactly 70 characters,",
        "   but, in one call to subroutine 'CKHLN', the", "    long name has 80 characters.",
        "  It has been truncated to:", "    'ten blanks'.", "   ** END OF WARNING **"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("header '" + c.header + "' long name " + std::to_string(c.longName.size()) +
                 " buffer " + std::to_string(c.buffer));
    clearOutput();
    const int32_t before = warnings();
    // Filled with 'x' so that any write by CKHLN shows.
    std::string ndname(c.buffer, 'x');
    std::string s = warningStatus();
    CKHLN(c.header, c.longName, ndname, s);
    EXPECT_EQ(s, status70(c.statusAfter));
    EXPECT_EQ(out(), c.lines);
    // For refusals the buffer must still be all 'x'. Otherwise it holds the long name blank-padded
    // to 70; for the 80-character case that is "ten blanks" followed by 60 blanks.
    EXPECT_EQ(ndname, c.statusAfter[0] == 'E' ? std::string(c.buffer, 'x') : fixed(c.ndname, 70));
    // Only the two truncation cases add a warning, one each.
    EXPECT_EQ(warnings() - before, c.warningsAdded);
    EXPECT_FALSE(internalError());
  }
}

// Every 32-bit writer runs the checks before it writes: a bad header leaves
// the file empty, a long name of 71 characters is written cut to 70 with the
// warning.
TEST_F(Ckhln, WritersCheckBeforeWriting) {
  const std::vector<float> reals = {1, 2, 3, 4};
  const std::vector<int32_t> ints = {1, 2, 3, 4};
  const std::vector<std::string> texts = {"ab", "cd"};
  const Dims7 dims{2, 2, 1, 1, 1, 1, 1};
  const Dims7 ones{1, 1, 1, 1, 1, 1, 1};
  using Writer = std::function<void(int32_t, std::string_view, std::string_view, Text)>;
  // Each lambda fits its writer to one signature (unit, header, long name, status), so the loop
  // can drive all five alike.
  const std::vector<std::pair<std::string, Writer>> writers = {
      {"PUTRV ",
       [&](int32_t u, std::string_view h, std::string_view l, Text s) {
         PUTRV(u, h, reals.data(), 4, 1, 2, 2, l, s);
       }},
      {"PUTIV ",
       [&](int32_t u, std::string_view h, std::string_view l, Text s) {
         PUTIV(u, h, ints.data(), 4, 1, 2, 2, l, s);
       }},
      {"PUTCV ",
       [&](int32_t u, std::string_view h, std::string_view l, Text s) {
         PUTCV(u, h, texts, 2, 1, 2, 2, l, s);
       }},
      {"PUT7R",
       [&](int32_t u, std::string_view h, std::string_view l, Text s) {
         PUT7R(u, h, reals, dims, ones, dims, l, 0, 1, s);
       }},
      {"PUT7RESS",
       [&](int32_t u, std::string_view h, std::string_view l, Text s) {
         PUT7RESS(u, h, CopyGroup{}, reals, dims, ones, dims, SubsetMaps{}, 0, SetEltArgs{}, l, 0,
                  1, s);
       }},
  };
  const std::string name71 = std::string(70, 'L') + "!";
  for (const auto& [name, write] : writers) {
    SCOPED_TRACE(name);
    clearOutput();
    int32_t unit = openNew("bad.har");
    status = status70();
    // "ABC" has 3 characters, so CKHLN refuses it before any record is written.
    write(unit, "ABC", "long", status);
    EXPECT_EQ(status, status70("E-UNEXPECTED HEADER LENGTH"));
    // The file is empty because the check comes before the first write.
    EXPECT_EQ(closeAndRead(unit, "bad.har"), "");
    expectTrace(name);

    unit = openNew("cut.har");
    status = status70();
    write(unit, "ABCD", name71, status);
    EXPECT_EQ(status, status70("W-Long name truncated"));
    // records[0] is the header record and records[1] the information record.
    const std::vector<std::string> records = unframe(closeAndRead(unit, "cut.har"));
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0], "ABCD");
    // The long name follows the first 10 characters of the information record (in PUTRS these are
    // four blanks, "2R" and "FULL"), cut to 70 'L's.
    EXPECT_EQ(records[1].substr(10, 70), std::string(70, 'L'));
    EXPECT_TRUE(wroteLine("   ** END OF WARNING **"));
  }
}

}  // namespace
}  // namespace vm::test
