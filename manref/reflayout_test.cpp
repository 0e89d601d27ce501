/*
 * Tests for the manual references in three parts. The first part checks how VMFMTMRTTS lays a
 * reference out on one or two lines, which maximum lengths it accepts, and how it reports a bad
 * request. The second part checks MANREFR2L with the option help's values: the catalogue is set up
 * once per run, an unknown topic fails, a failed set-up is tried again, and the old-style text is
 * used when the catalogue is off. The third part checks what MANREFTT writes. The fixture installs
 * no manual, so the built-in rows serve and the notes say that no local copy was found.
 */
#include "manref/reflayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manref/reftest.h"
#include "manref/vmmanref.h"
#include "modules/runstate.h"
#include "tests/support/capture.h"

namespace vm {
namespace {

// The built-in title of topic vmd1.5.3, 59 characters long. After the 43-character head, 43 + 59 +
// 3 = 105 > 79, so this title always has to be split between the two lines.
const std::string kInteractive = "Interactive and batch operation, stored-input and log files";

// No manual installed: the manual is looked for in the test's empty directory.
class RefLayoutTest : public test::ManRefTest {};

// The call's outputs. Lengths start at -1 and the status starts as 70 blanks, so each check below
// shows that the call has set the value.
struct Layout {
  std::string line1, line2;
  int32_t len1 = -1, len2 = -1, twoLines = -1;
  std::string status = std::string(70, ' ');
};

Layout layOut(std::string_view topic, std::string_view section, std::string_view title,
              bool writeTopicId, int32_t maxLL, int32_t indent1, int32_t indent2,
              std::size_t lineLength = 79) {
  Layout l;
  // Lines are prefilled with '?'. Any column VMFMTMRTTS leaves unwritten then fails the comparison
  // with the blank-padded expected line. lineLength lets a test pass buffers shorter than 79.
  l.line1 = std::string(lineLength, '?');
  l.line2 = std::string(lineLength, '?');
  // The section and title are passed blank-padded to 12 and 70 characters, which is how the
  // catalogue's fields arrive.
  VMFMTMRTTS(topic, fixed(section, 12), fixed(title, 70), writeTopicId, maxLL, indent1, l.line1,
             l.len1, indent2, l.line2, l.len2, l.twoLines, l.status);
  return l;
}

// The head of a reference: "  [See Section 4.2 of the VELMORA Manual, \"" with two
// blanks of indent is 43 characters.
const std::string kHead42 = "  [See Section 4.2 of the VELMORA Manual, \"";

TEST_F(RefLayoutTest, Cases) {
  const std::string x40(40, 'x');
  const std::string y60(60, 'y');
  const std::string z55(55, 'z');
  const std::string c62(62, 'c');
  const std::string d67(67, 'd');
  const std::string e60(60, 'e');
  const std::string f60(60, 'f');
  // Expected lines are written without trailing blanks. The loop pads them to 79 and takes their
  // sizes as the expected used lengths.
  struct Case {
    const char* name;
    std::string topic, section, title;
    bool writeTopicId;
    int32_t maxLL, indent1, indent2;
    std::string line1, line2;  // line 2 empty: blank
  } const cases[] = {
      {"A", "abcd", "4.2", "Short title", true, 79, 2, 3, kHead42 + "Short title\".][TopicID:abcd]",
       ""},
      {"A, exactly filled, piece cut at 30 characters", "abcdefghijklmnopqrstuvwxyz", "4", "Short",
       true, 79, 2, 3,
       "  [See Chapter 4 of the VELMORA Manual, \"Short\".][TopicID:abcdefghijklmnopqrstu", ""},
      {"B: the piece alone after the first indent", "abcd", "4.2", "Options for the log file", true,
       79, 2, 3, kHead42 + "Options for the log file\".]", "  [TopicID:abcd]"},
      {"C1a", "abcd", "4.2", x40, true, 79, 2, 3, "  [See Section 4.2 of the VELMORA Manual,",
       "   \"" + x40 + "\".][TopicID:abcd]"},
      {"C1b", "abcd", "4.2", y60, true, 79, 2, 3, "  [See Section 4.2 of the VELMORA Manual,",
       "   \"" + y60 + "\".]"},
      {"C1c", "abcd", "4.2", z55, true, 60, 2, 3, "  [See Section 4.2 of the VELMORA Manual,",
       "   \"" + std::string(49, 'z') + "...\".]"},
      {"C2a", "abcd", "4.2", kInteractive, true, 79, 2, 3,
       kHead42 + "Interactive and batch operation,",
       "   stored-input and log files\".][TopicID:abcd]"},
      {"C2b: cut within a word", "abcd", "4.2", "Ab " + c62, true, 79, 2, 3,
       kHead42 + "Ab " + std::string(33, 'c'), "   " + std::string(29, 'c') + "\".][TopicID:abcd]"},
      {"C2c", "vmd1.5.3", "48.3", kInteractive, true, 67, 11, 12,
       "           [See Section 48.3 of the VELMORA Manual, \"Interactive",
       "            and batch operation, stored-input and log files\".]"},
      {"C2d", "abcd", "4.2", "Ab " + d67, true, 60, 2, 3, kHead42 + "Ab",
       "   " + std::string(50, 'd') + "...\".]"},
      {"A without the piece", "abcd", "4.2", "Short title", false, 60, 2, 3,
       kHead42 + "Short title\".]", ""},
      {"C1 without the piece", "abcd", "4.2", std::string(20, 'w'), false, 60, 2, 3,
       "  [See Section 4.2 of the VELMORA Manual", "   \"" + std::string(20, 'w') + "\".]"},
      {"C2 without the piece", "abcd", "4.2", "Log files and reports", false, 60, 2, 3,
       kHead42 + "Log files and", "   reports\".]"},
      {"C2 without the piece, overflowing", "abcd", "4.2", "Ab " + e60, false, 60, 2, 3,
       kHead42 + "Ab", "   " + std::string(50, 'e') + "...\".]"},
      {"C1 without the piece, overflowing", "abcd", "4.2", f60, false, 60, 2, 3,
       "  [See Section 4.2 of the VELMORA Manual", "   \"" + std::string(49, 'f') + "...\".]"},
      {"negative indents count as 0", "abcd", "4.2", kInteractive, true, 79, -5, -1,
       "[See Section 4.2 of the VELMORA Manual, \"Interactive and batch operation,",
       "stored-input and log files\".][TopicID:abcd]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout l =
        layOut(c.topic, c.section, c.title, c.writeTopicId, c.maxLL, c.indent1, c.indent2);
    EXPECT_EQ(l.status, status70());
    // The whole 79-character buffer is compared, so every column past the used length must have
    // been set to a blank.
    EXPECT_EQ(l.line1, fixed(c.line1, 79));
    EXPECT_EQ(l.line2, fixed(c.line2, 79));
    EXPECT_EQ(l.len1, static_cast<int32_t>(c.line1.size()));
    EXPECT_EQ(l.len2, c.line2.empty() ? 1 : static_cast<int32_t>(c.line2.size()));
    EXPECT_EQ(l.twoLines, c.line2.empty() ? 0 : 1);
    // Both used lengths stay within the requested maximum in every case.
    EXPECT_LE(l.len1, c.maxLL);
    EXPECT_LE(l.len2, c.maxLL);
  }
  // A valid layout writes nothing to the terminal or the log.
  EXPECT_TRUE(out().empty());
}

TEST_F(RefLayoutTest, MaximumLineLength) {
  struct Case {
    int32_t maxLL;
    bool accepted;
  } const cases[] = {{0, true}, {48, true}, {79, true}, {47, false}, {80, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxLL);
    // Output is cleared for each case, so that wroteLine only sees the line for the value being
    // tested.
    clearOutput();
    const Layout l = layOut("abcd", "4.2", "Short title", true, c.maxLL, 0, 0);
    if (c.accepted) {
      EXPECT_EQ(l.status, status70());
      const int32_t m = c.maxLL == 0 ? 79 : c.maxLL;
      EXPECT_LE(l.len1, m);
      EXPECT_LE(l.len2, m);
    } else {
      EXPECT_EQ(l.status, status70("E-ReqMaxLL out of allowed range"));
      // A rejected maximum is echoed on its own output line before the run is marked as an
      // internal error.
      EXPECT_TRUE(wroteLine(" VMFMTMRTTS: ReqMaxLL=" + std::to_string(c.maxLL)));
      expectOrigin("VMFMTMRTTS", "E-ReqMaxLL out of allowed range");
      EXPECT_TRUE(internalError());
    }
  }
  // With 0 the reference is laid out within 79 columns, as with 79.
  const Layout zero = layOut("abcd", "4.2", kInteractive, true, 0, 2, 3);
  // The 79 layout serves as the reference that the 0 layout must match line for line.
  const Layout full = layOut("abcd", "4.2", kInteractive, true, 79, 2, 3);
  EXPECT_EQ(zero.line1, full.line1);
  EXPECT_EQ(zero.line2, full.line2);
}

TEST_F(RefLayoutTest, LinesShorterThanTheMaximum) {
  // Buffers of 66 with a maximum of 67 are rejected even though this short reference would fit in
  // 66.
  const Layout l = layOut("abcd", "4.2", "Short title", true, 67, 2, 3, 66);
  EXPECT_EQ(l.status, status70("E-length of ManRefMess1/2 too small"));
  EXPECT_TRUE(internalError());
  expectOrigin("VMFMTMRTTS", "E-length of ManRefMess1/2 too small");
}

TEST_F(RefLayoutTest, HeadLongerThanTheMaximum) {
  // 11 blanks and the head of section 48.3 take 53 columns; 48 are allowed. The
  // title moves to line 2, and line 1 ends with the comma.
  const Layout l = layOut("vmd1.5.3", "48.3", kInteractive, true, 48, 11, 12);
  EXPECT_EQ(l.status, status70("E-lenManReffMess1/2 too big, something went wrong"));
  EXPECT_TRUE(wroteLine(" lenManRefMess1=51"));
  EXPECT_TRUE(wroteLine(" ManRefMess1=           [See Section 48.3 of the VELMORA Manual,"));
  EXPECT_TRUE(wroteLine(" lenManRefMess2=47"));
  expectOrigin("VMFMTMRTTS", "E-lenManReffMess1/2 too big, something went wrong");
  EXPECT_TRUE(internalError());
}

// The option help's calls: maximum 67, indents 11 and 12, lines of 79.
struct TwoLines {
  // As in Layout, the '?' fill shows any column the call leaves unwritten.
  std::string line1 = std::string(79, '?');
  std::string line2 = std::string(79, '?');
  int32_t len1 = -1, len2 = -1;
  std::string status = std::string(70, ' ');
};

TwoLines helpReference(std::string_view topic, std::string_view oldRef = "") {
  TwoLines r;
  MANREFR2L(topic, oldRef, 67, 11, r.line1, r.len1, 12, r.line2, r.len2, r.status);
  return r;
}

TEST_F(RefLayoutTest, OptionHelpReferences) {
  struct Case {
    std::string topic, line1, line2;
  } const cases[] = {
      {"vmd1.5.3", "           [See Section 48.3 of the VELMORA Manual, \"Interactive",
       "            and batch operation, stored-input and log files\".]"},
      {"vmd1.5.3.3", "           [See Section 48.3.3 of the VELMORA Manual, \"Terminal",
       "            output and log files\".][TopicID:vmd1.5.3.3]"},
      {"vmd1.5.4", "           [See Section 48.4 of the VELMORA Manual, \"Other program",
       "            options\".][TopicID:vmd1.5.4]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    const TwoLines r = helpReference(c.topic);
    EXPECT_EQ(r.status, status70());
    EXPECT_EQ(r.line1, fixed(c.line1, 79));
    EXPECT_EQ(r.line2, fixed(c.line2, 79));
    EXPECT_EQ(r.len1, static_cast<int32_t>(c.line1.size()));
    EXPECT_EQ(r.len2, static_cast<int32_t>(c.line2.size()));
  }
  EXPECT_EQ(helpReference("vmd1.5.3").len1, 64);
  EXPECT_EQ(helpReference("vmd1.5.3").len2, 62);
  EXPECT_EQ(helpReference("vmd1.5.3.3").len1, 63);
  EXPECT_EQ(helpReference("vmd1.5.3.3").len2, 55);
  // The notes of the lookup are not written by this entry point.
  EXPECT_TRUE(out().empty());
}

TEST_F(RefLayoutTest, SetUpOncePerRun) {
  // The first call of the run sets up the catalogue.
  EXPECT_EQ(helpReference("vmd1.5.4").status, status70());
  EXPECT_TRUE(vmmanref().vmrefinitialised);
  // A manual installed later in the run is not read.
  LibraryTest::writeFile(tempPath("vmmanual.htm"), "BeginHelpIDs\n   1  20160131  20  12  70\n" +
                                                       fixed("vmd1.1", 20) + fixed("99", 12) +
                                                       "Other\nEndHelpIDs\n");
  // The later file gives section 99 and "Other" for vmd1.1, yet the built-in Chapter 1,
  // "Introduction", is still used, because no second set-up happens.
  EXPECT_EQ(helpReference("vmd1.1").line1,
            fixed("           [See Chapter 1 of the VELMORA Manual, \"Introduction\".]", 79));
  EXPECT_FALSE(vmmanref().havehtmmanrefs);
}

TEST_F(RefLayoutTest, UnknownTopic) {
  const TwoLines r = helpReference("vmd7.7.7");
  EXPECT_EQ(r.status, status70("E-ManRef identifier not found:vmd7.7.7"));
  expectOrigin("VMFindManRefID", "E-ManRef identifier not found:vmd7.7.7");
  expectTrace("VMWhichManRef");
  expectTrace("MANREFR2L");
  EXPECT_TRUE(internalError());
  // On failure both lines are blank and both lengths are 0.
  EXPECT_EQ(r.line1, std::string(79, ' '));
  EXPECT_EQ(r.len1, 0);
  EXPECT_EQ(r.len2, 0);
}

TEST_F(RefLayoutTest, FailedSetUpIsAnInternalError) {
  // A failure of a library service during the set-up ends the run like the
  // catalogue's own failures, and the set-up is tried again on the next call.
  auto& alloc = runState().vmbas1.unitalloc;
  // Marking every unit number as taken makes the unit request in VMREADHTMMANREFS fail.
  alloc.fill(1);
  const TwoLines r = helpReference("vmd1.5.3");
  EXPECT_EQ(r.status, status70("E - No unit numbers left"));
  expectTrace("VMReadHTMManRefs");
  expectTrace("MANREFR2L");
  EXPECT_TRUE(internalError());
  // The flag stays false after the failure, which is what lets the next call try the set-up again.
  EXPECT_FALSE(vmmanref().vmrefinitialised);
  alloc.fill(0);
  EXPECT_EQ(helpReference("vmd1.5.3").status, status70());
  EXPECT_TRUE(vmmanref().vmrefinitialised);
}

TEST_F(RefLayoutTest, OldStyleReferenceWhenTheCatalogueIsNotInUse) {
  // With the catalogue off, MANREFR2L uses oldRef instead of a lookup.
  vmmanref().use_vmmanref = false;
  const TwoLines r = helpReference("vmd1.5.3", "[See section 6.2 of GPD-1]   ");
  EXPECT_EQ(r.status, status70());
  EXPECT_EQ(r.line1, fixed("           [See section 6.2 of GPD-1]", 79));
  // 11 blanks + 26 characters = 37. The trailing blanks of oldRef are not counted.
  EXPECT_EQ(r.len1, 37);
  EXPECT_EQ(r.line2, std::string(79, ' '));
  EXPECT_EQ(r.len2, 0);
  // This path never sets up the catalogue.
  EXPECT_FALSE(vmmanref().vmrefinitialised);

  // 11 + 68 = 79 fits; 11 + 69 does not.
  EXPECT_EQ(helpReference("x", std::string(68, 'r')).len1, 79);
  const TwoLines tooLong = helpReference("x", std::string(69, 'r'));
  EXPECT_EQ(tooLong.status, status70("E-Old manual ref string longer than defaultMaxLL"));
  expectOrigin("MANREFR2L", "E-Old manual ref string longer than defaultMaxLL");
  EXPECT_TRUE(internalError());
}

TEST_F(RefLayoutTest, TerminalReference) {
  std::string status = status70();
  MANREFTT("vmd1.1", "", status);
  EXPECT_EQ(status, status70());
  const std::string line =
      "  [See Chapter 1 of the VELMORA Manual, \"Introduction\".][TopicID:vmd1.1]";
  EXPECT_EQ(line.size(), 72u);
  // Each line is written after one leading blank. The four notes come from the lookup and name the
  // built-in date, because no local manual exists.
  EXPECT_EQ(out(), (std::vector<std::string>{
                       " " + line,
                       "   The reference given above is for the version of VMMANUAL.HTM dated",
                       "   31 January 2016. A local copy of VMMANUAL.HTM was not found. Download",
                       "   the appropriate version at:",
                       "     www.velmora.com/manual/archive.",
                   }));

  // Two lines: the second follows the first.
  clearOutput();
  MANREFTT("vmd1.5.3", "", status);
  EXPECT_EQ(status, status70());
  ASSERT_GE(out().size(), 2u);
  EXPECT_EQ(out()[0],
            "   [See Section 48.3 of the VELMORA Manual, \"Interactive and batch operation,");
  EXPECT_EQ(out()[1], "    stored-input and log files\".][TopicID:vmd1.5.3]");
  // Two reference lines plus the four note lines.
  EXPECT_EQ(out().size(), 6u);
}

TEST_F(RefLayoutTest, TerminalReferenceFailsSilently) {
  std::string status = status70();
  MANREFTT("nosuchtopic", "", status);
  EXPECT_EQ(status, status70("E-ManRef identifier not found:nosuchtopic"));
  expectTrace("MANREFTT");
  // No line of the unknown topic's reference is written.
  for (const std::string& l : out()) EXPECT_EQ(l.find("[See"), std::string::npos) << l;
}

TEST_F(RefLayoutTest, TerminalOldStyleReference) {
  vmmanref().use_vmmanref = false;
  std::string status = status70();
  // The old reference's trailing blanks are dropped, and it is written after three blanks.
  MANREFTT("vmd1.1", std::string(70, 'o') + "   ", status);
  EXPECT_EQ(status, status70());
  EXPECT_EQ(out(), (std::vector<std::string>{"   " + std::string(70, 'o')}));
  // 79 characters of old reference are accepted; 80 are rejected with a status.
  MANREFTT("vmd1.1", std::string(79, 'o'), status);
  EXPECT_EQ(status, status70());
  MANREFTT("vmd1.1", std::string(80, 'o'), status);
  EXPECT_EQ(status, status70("E-Old manual reference string too long"));
  expectOrigin("MANREFTT", "E-Old manual reference string too long");
}

}  // namespace
}  // namespace vm
