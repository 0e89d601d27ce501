/*
 * Tests of the manual reference module: the date text, the set-up with no manual, with a local
 * manual of the built-in date and of another date, lookups and their note lines, damaged blocks,
 * the file unit pool and the length of the joined file name. Each test writes vmmanual.htm into
 * its own directory before calling VMIMANREFS, because the set-up reads the block only then.
 * lookUp calls VMWHICHMANREF with ten note lines of 80 'x' characters, so a line left unblanked
 * would show. poolEmpty checks that the unit used to read the file was given back.
 */
#include "manref/vmmanref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "manref/reftest.h"
#include "modules/runstate.h"
#include "platform/os.h"
#include "tests/support/capture.h"
#include "tests/support/expected.h"

namespace vm {
namespace {

// First note line, shared by every expectation that has notes. Like the other note lines, it
// starts with two blanks.
constexpr std::string_view kNote1 =
    "  The reference given above is for the version of VMMANUAL.HTM dated";

// One row of a local block as the test writes it. rowLine pads the identifier and section number
// to their columns and leaves the title as given.
struct LocalRow {
  std::string id, section, title;
};

// A row line of the catalogue block: identifier in columns 1-20, section
// number in 21-32, title from 33.
std::string rowLine(const LocalRow& r) { return fixed(r.id, 20) + fixed(r.section, 12) + r.title; }

// For example, headerLine(3, 20160131) gives "   3  20160131  20  12  70": the count is in columns
// 1-4, the date in 7-14 and the widths in 17-18, 21-22 and 25-26. This matches the layout in the
// module header.
std::string headerLine(int32_t count, int32_t date) {
  return rightAligned(count, 4) + "  " + rightAligned(date, 8) + "  20  12  70";
}

// An HTML file holding the block, the markers inside comments as the manual has them.
std::string catalogue(const std::string& header, const std::vector<std::string>& rows,
                      const std::string& eol = "\n") {
  // The reader only looks for a line containing the marker, so "<!-- BeginHelpIDs" and "EndHelpIDs
  // -->" both count. eol lets a test write the block with "\r\n" line ends.
  std::string text = "<html><head><title>VELMORA Manual</title></head>" + eol +
                     "<!-- BeginHelpIDs" + eol + header + eol;
  for (const std::string& r : rows) text += r + eol;
  text += "EndHelpIDs -->" + eol + "<body>...</body></html>" + eol;
  return text;
}

// The manual is looked for in the test's own directory.
class VmManRefTest : public test::ManRefTest {
 protected:
  // This path is also the name that the notes and the damage warning print, so expectations
  // compare against it.
  std::string manualPath() const { return tempPath("vmmanual.htm"); }
  void writeManual(const std::string& text) { writeFile(manualPath(), text); }

  // The built-in rows, each as a row line, with changes applied by the caller.
  static std::vector<LocalRow> builtInRows() {
    // The module's own built-in tables are filled directly. The n argument is 0, which SETMANREF_*
    // ignore. A later setUpCatalogue fills these tables again.
    VmManRef& m = vmmanref();
    std::string status(70, ' ');
    SETMANREF_ID(m.manref_id.rows(), 0, status);
    SETMANREF_SECTIONNO(m.manref_sectionno.rows(), 0, status);
    SETMANREF_TEXT(m.manref_text.rows(), 0, status);
    std::vector<LocalRow> rows;
    // Each field is trimmed so that rowLine can pad it again. Vector index k holds built-in row
    // k+1, so rows[1005] is row 1006, which is vmd1.5.3.
    for (int32_t i = 1; i <= 1374; ++i) {
      rows.push_back({std::string(trimRight(m.manref_id.row(i).view())),
                      std::string(trimRight(m.manref_sectionno.row(i).view())),
                      std::string(trimRight(m.manref_text.row(i).view()))});
    }
    return rows;
  }
  static std::vector<std::string> lines(const std::vector<LocalRow>& rows) {
    std::vector<std::string> out;
    for (const LocalRow& r : rows) out.push_back(rowLine(r));
    return out;
  }

  // Set-up, which must succeed.
  void setUpCatalogue() {
    // A status that comes back as 70 blanks means no error. A failure here stops the helper before
    // any lookup.
    std::string status = status70();
    VMIMANREFS(status);
    ASSERT_EQ(status, status70());
  }

  // The section is 12 characters and the title 70, the widths VMWHICHMANREF fills. haveNotes
  // starts at -1 so that a call that never sets it shows up.
  struct Reference {
    std::string section = std::string(12, ' ');
    std::string title = std::string(70, ' ');
    int32_t haveNotes = -1;
    std::array<std::string, 10> notes;
    std::string status = std::string(70, ' ');
  };
  static Reference lookUp(std::string_view topic) {
    Reference r;
    // Every line is filled with 'x' so that the test proves VMWHICHMANREF blanks all ten lines.
    // usedNotes trims them, so a blanked line compares as "".
    r.notes.fill(std::string(80, 'x'));
    VMWHICHMANREF(topic, r.section, r.title, r.haveNotes, 10, r.notes, r.status);
    return r;
  }
  static std::vector<std::string> usedNotes(const Reference& r) {
    std::vector<std::string> out;
    for (const std::string& n : r.notes) out.emplace_back(trimRight(n));
    return out;
  }
  static bool poolEmpty() {
    // Any nonzero slot means a unit taken while reading the manual was not released.
    const auto& alloc = runState().vmbas1.unitalloc;
    return std::all_of(alloc.begin(), alloc.end(), [](int32_t a) { return a == 0; });
  }
};

// Only the month is checked: day 99 is copied as it stands. The 20-character text ends in blanks
// after the used length. A warning status passes through unchanged.
TEST_F(VmManRefTest, DateText) {
  struct Case {
    int32_t date;
    std::string text;
  } const cases[] = {
      {20160131, "31 January 2016"},  {20160930, "30 September 2016"},
      {20111201, "01 December 2011"}, {20160299, "99 February 2016"},
      {99990501, "01 May 9999"},
  };
  for (const Case& c : cases) {
    std::string text(20, '?');
    int32_t length = -1;
    std::string status = warningStatus();
    VMMRCDPS(c.date, text, length, status);
    EXPECT_EQ(text, fixed(c.text, 20)) << c.date;
    EXPECT_EQ(length, static_cast<int32_t>(c.text.size())) << c.date;
    EXPECT_EQ(status, warningStatus());
  }
}

// The cases cover a text one character shorter than the 17 the longest date needs, a date of seven
// or nine digits, and month 13 or 00. The run state is reset for each case so that an internal
// error from one case does not carry into the next.
TEST_F(VmManRefTest, DateTextFailures) {
  struct Case {
    int32_t date;
    std::size_t size;
    std::string message;
  } const cases[] = {
      {20160131, 16, "E-Length PString must be at least MMLenPString"},
      {2016013, 17, "E-DateInt must be exactly 8 digits"},
      {201601311, 17, "E-DateInt must be exactly 8 digits"},
      {20161331, 17, "E-Month identifier must be one of 01,...,12"},
      {20160031, 17, "E-Month identifier must be one of 01,...,12"},
  };
  for (const Case& c : cases) {
    resetRunState();
    runState().vmrun.pos(19) = 'n';
    clearOutput();
    std::string text(c.size, ' ');
    int32_t length = 0;
    std::string status = status70();
    VMMRCDPS(c.date, text, length, status);
    EXPECT_EQ(status, status70(c.message)) << c.date;
    EXPECT_TRUE(internalError()) << c.date;
    expectOrigin("VMMRCDPS", c.message);
    // The line about the text being too short is written only for the 16-character case.
    EXPECT_EQ(wroteLine("   Date string not long enough"), c.size < 17) << c.date;
  }
  // A negative date is refused by the number conversion.
  std::string text(17, ' ');
  int32_t length = 0;
  std::string status = status70();
  // This error comes from the number conversion, so VMMRCDPS shows only in the trace, not as the
  // origin.
  VMMRCDPS(-20160131, text, length, status);
  EXPECT_EQ(status, status70("E-Negative integer not allowed here"));
  expectTrace("VMMRCDPS");
}

// No manual is written, so only the built-in catalogue of 1374 rows is loaded. Its date 20160131
// becomes a 15-character text.
TEST_F(VmManRefTest, NoLocalFile) {
  setUpCatalogue();
  EXPECT_FALSE(vmmanref().havehtmmanrefs);
  EXPECT_EQ(vmmanref().nmanref, 1374);
  EXPECT_EQ(vmmanref().mr_cd_pstring, fixed("31 January 2016", 17));
  EXPECT_EQ(vmmanref().len_mr_cd_pstring, 15);
  EXPECT_TRUE(out().empty());
  EXPECT_TRUE(poolEmpty());

  const Reference r = lookUp("vmd1.5.3");
  EXPECT_EQ(r.status, status70());
  EXPECT_EQ(r.section, fixed("48.3", 12));
  EXPECT_EQ(r.title, fixed("Interactive and batch operation, stored-input and log files", 70));
  EXPECT_EQ(r.haveNotes, 1);
  // At 71 characters this line is longer than a 70-character title. The 80-character note lines
  // hold it whole.
  const std::string line2 =
      "  31 January 2016. A local copy of VMMANUAL.HTM was not found. Download";
  EXPECT_EQ(line2.size(), 71u);
  EXPECT_EQ(usedNotes(r), (std::vector<std::string>{
                              std::string(kNote1), line2, "  the appropriate version at:",
                              "    www.velmora.com/manual/archive.", "", "", "", "", "", ""}));

  // Trailing blanks do not matter; case does.
  EXPECT_EQ(lookUp("vmd1.5.3      ").section, fixed("48.3", 12));
  // The lookup is case-sensitive, so the upper-case identifier is an internal error raised in
  // VMFindManRefID and passed up through VMWhichManRef.
  const Reference upper = lookUp("VMD1.5.3");
  EXPECT_EQ(upper.status, status70("E-ManRef identifier not found:VMD1.5.3"));
  EXPECT_TRUE(internalError());
  expectOrigin("VMFindManRefID", "E-ManRef identifier not found:VMD1.5.3");
  expectTrace("VMWhichManRef");
}

// The notes are written into six lines of only 40 characters. Each note is cut to fit, and the
// lines after the four used ones become 40 blanks.
TEST_F(VmManRefTest, NotesAreCutToTheCallersLines) {
  setUpCatalogue();
  // The address printed in the notes comes from this field, not from kManualArchiveAddress.
  vmmanref().manual_archive_address = "https://example.org/a/long/address/of/the/archive";
  std::string section(12, ' ');
  std::string title(70, ' ');
  int32_t haveNotes = 0;
  std::vector<std::string> notes(6, std::string(40, 'x'));
  std::string status = status70();
  VMWHICHMANREF("vmd1.1", section, title, haveNotes, 6, notes, status);
  EXPECT_EQ(status, status70());
  EXPECT_EQ(notes[0], kNote1.substr(0, 40));
  EXPECT_EQ(notes[3], ("    " + vmmanref().manual_archive_address + ".").substr(0, 40));
  EXPECT_EQ(notes[4], std::string(40, ' '));
}

// The switch is checked on every lookup, so it fails even after a successful set-up.
TEST_F(VmManRefTest, CatalogueNotInUse) {
  setUpCatalogue();
  vmmanref().use_vmmanref = false;
  const Reference r = lookUp("vmd1.1");
  EXPECT_EQ(r.status, status70("E-USE_VMMANREF is FALSE"));
  EXPECT_TRUE(internalError());
  expectOrigin("VMWhichManRef", "E-USE_VMMANREF is FALSE");
}

// The block is written with "\r\n" line ends. Row 1006 is given a new identifier, yet a lookup of
// vmd1.5.3 still finds it by its built-in row number.
TEST_F(VmManRefTest, LocalFileOfTheBuiltInDate) {
  // The local block is taken to hold the built-in rows in the same order: the
  // row number comes from the built-in catalogue, the texts from the file.
  std::vector<LocalRow> rows = builtInRows();
  rows[1005].section = "77.7";
  rows[1005].title = "Batch and interactive runs";
  rows[1005].id = "changed";
  writeManual(catalogue(headerLine(1374, 20160131), lines(rows), "\r\n"));
  setUpCatalogue();
  EXPECT_TRUE(vmmanref().havehtmmanrefs);
  EXPECT_EQ(vmmanref().htm_nmanref, 1374);
  EXPECT_EQ(vmmanref().htm_mr_cd_pstring, fixed("31 January 2016", 17));
  EXPECT_TRUE(poolEmpty());

  const Reference r = lookUp("vmd1.5.3");
  EXPECT_EQ(r.status, status70());
  EXPECT_EQ(r.section, fixed("77.7", 12));
  EXPECT_EQ(r.title, fixed("Batch and interactive runs", 70));  // no carriage return kept
  // When the dates are the same, no notes are written, and all ten lines are still blanked.
  EXPECT_EQ(r.haveNotes, 0);
  EXPECT_EQ(usedNotes(r), std::vector<std::string>(10, ""));
}

// The block holds three rows. vmd1.1 is built-in row 1, so it takes the local section "1.1".
TEST_F(VmManRefTest, ShortLocalFileOfTheBuiltInDate) {
  // Rows past the end of the local block are not there: the built-in row serves.
  std::vector<LocalRow> rows = builtInRows();
  rows.resize(3);
  rows[0].section = "1.1";
  writeManual(catalogue(headerLine(3, 20160131), lines(rows)));
  setUpCatalogue();
  ASSERT_TRUE(vmmanref().havehtmmanrefs);

  const Reference first = lookUp("vmd1.1");
  EXPECT_EQ(first.section, fixed("1.1", 12));
  // vmd1.5.4 is row 1007, beyond the three local rows, so its built-in section and title come back
  // with no notes and no error.
  const Reference beyond = lookUp("vmd1.5.4");
  EXPECT_EQ(beyond.status, status70());
  EXPECT_EQ(beyond.section, fixed("48.4", 12));
  EXPECT_EQ(beyond.title, fixed("Other program options", 70));
  EXPECT_EQ(beyond.haveNotes, 0);
}

// When the dates differ, each topic is looked up by identifier in the local catalogue, and its
// title is compared with the built-in one.
TEST_F(VmManRefTest, LocalFileOfAnotherDate) {
  const std::vector<std::string> rows = {
      rowLine({"vmd1.1", "1", "Introduction"}),
      // Same title apart from case: the local section number, the built-in title.
      rowLine({"vmd1.5.4", "50.2", "OTHER PROGRAM options"}),
      // Another title: the built-in reference and six note lines.
      rowLine({"vmd1.5.3", "50.1", "Batch and interactive runs"}),
      // A title with a trailing blank differs in used length only: still equal.
      rowLine({"vmd1.5.3.3", "50.3", "Terminal output and log files   "}),
  };
  // The 2023 date differs from the built-in 20160131, so each lookup goes through the title
  // comparison.
  writeManual(catalogue(headerLine(4, 20230915), rows));
  setUpCatalogue();
  ASSERT_TRUE(vmmanref().havehtmmanrefs);
  EXPECT_EQ(vmmanref().htm_mr_cd_pstring, fixed("15 September 2023", 17));

  const Reference same = lookUp("vmd1.5.4");
  EXPECT_EQ(same.status, status70());
  EXPECT_EQ(same.section, fixed("50.2", 12));
  EXPECT_EQ(same.title, fixed("Other program options", 70));
  EXPECT_EQ(same.haveNotes, 0);
  EXPECT_EQ(lookUp("vmd1.5.3.3").section, fixed("50.3", 12));

  // The titles differ, so the built-in section and title are kept. Six note lines give the
  // built-in date, the local path and the local date.
  const Reference differ = lookUp("vmd1.5.3");
  EXPECT_EQ(differ.status, status70());
  EXPECT_EQ(differ.section, fixed("48.3", 12));
  EXPECT_EQ(differ.title, fixed("Interactive and batch operation, stored-input and log files", 70));
  EXPECT_EQ(differ.haveNotes, 1);
  EXPECT_EQ(usedNotes(differ),
            (std::vector<std::string>{
                std::string(kNote1), "  31 January 2016. The local file", "    " + manualPath(),
                "  is dated 15 September 2023 and may be significantly different at the",
                "  given reference. Download the appropriate version at:",
                "    www.velmora.com/manual/archive.", "", "", "", ""}));

  // A topic the local catalogue lacks is an internal error.
  const Reference missing = lookUp("docend");
  EXPECT_EQ(missing.status, status70("E-HTM_ManRef identifier not found:docend"));
  EXPECT_TRUE(internalError());
  expectOrigin("VMFindHTMManRefID", "E-HTM_ManRef identifier not found:docend");
  expectTrace("VMWhichManRef");
}

// A count of 0 is a block that was read whole, so the local catalogue is in use but empty. Every
// lookup then fails.
TEST_F(VmManRefTest, EmptyLocalBlockOfAnotherDate) {
  writeManual(catalogue(headerLine(0, 20150101), {}));
  setUpCatalogue();
  ASSERT_TRUE(vmmanref().havehtmmanrefs);
  EXPECT_EQ(lookUp("vmd1.1").status, status70("E-HTM_ManRef identifier not found:vmd1.1"));
}

// The reader is called directly, without VMIMANREFS, on bare marker lines with no HTML around
// them.
TEST_F(VmManRefTest, BlockLayout) {
  // Fields of the header line may hold inner blanks; a title runs to column 102
  // and is cut there.
  const std::string longTitle = std::string(70, 'T') + "cut off";
  // The count field reads " 1 2" and is taken as 12, the inner blank ignored.
  const std::string header = " 1 2  20160131  20  12  70";
  std::vector<std::string> rows;
  for (int i = 1; i <= 12; ++i) {
    rows.push_back(
        rowLine({"t" + std::to_string(i), std::to_string(i), "Title " + std::to_string(i)}));
  }
  // A 77-character title is stored as its first 70 characters.
  rows[4] = rowLine({"t5", "5", longTitle});
  const std::string text = "BeginHelpIDs\n" + header + "\n" + [&] {
    std::string s;
    for (const auto& r : rows) s += r + "\n";
    return s;
  }() + "EndHelpIDs\n";
  writeManual(text);
  int32_t found = -1;
  std::string status = warningStatus();
  VMREADHTMMANREFS(found, status);
  // found is 1 because the block was read whole. The warning status passes through unchanged.
  EXPECT_EQ(found, 1);
  EXPECT_EQ(status, warningStatus());
  VmManRef& m = vmmanref();
  EXPECT_EQ(m.htm_nmanref, 12);
  EXPECT_EQ(m.htm_manref_creation_date, 20160131);
  EXPECT_EQ(m.htm_manref_id_fwidth, 20);
  EXPECT_EQ(m.htm_manref_sectionno_fwidth, 12);
  EXPECT_EQ(m.htm_manref_text_fwidth, 70);
  EXPECT_EQ(m.htm_manref_text.row(5).view(), std::string(70, 'T'));
  EXPECT_EQ(m.htm_manref_id.row(12).view(), fixed("t12", 20));
  EXPECT_EQ(m.htm_manref_sectionno.row(12).view(), fixed("12", 12));
  EXPECT_EQ(m.htm_manref_text.row(12).view(), fixed("Title 12", 70));
  EXPECT_EQ(m.lenfullnamevmhtm, static_cast<int32_t>(manualPath().size()));
  EXPECT_TRUE(out().empty());
  EXPECT_TRUE(poolEmpty());
}

// Each case is a damaged block. The set-up must still succeed, print the seven-line warning, leave
// the local catalogue unused and give the unit back.
TEST_F(VmManRefTest, DamagedFiles) {
  const std::string good = rowLine({"vmd1.1", "1", "Introduction"});
  struct Case {
    const char* what;
    std::string text;
  } const cases[] = {
      {"no begin marker", "<html>\n" + headerLine(1, 20160131) + "\n" + good + "\nEndHelpIDs\n"},
      {"begin marker in another case",
       "beginhelpids\n" + headerLine(1, 20160131) + "\n" + good + "\nEndHelpIDs\n"},
      {"letter in a header field",
       "BeginHelpIDs\n   1  2016013x  20  12  70\n" + good + "\nEndHelpIDs\n"},
      {"no header line", "BeginHelpIDs\n"},
      {"row count above 2000", catalogue(headerLine(2001, 20160131), {good})},
      {"row line ending in column 32",
       catalogue(headerLine(1, 20160131), {fixed("vmd1.1", 20) + fixed("1", 11) + "x"})},
      {"row line of blanks", catalogue(headerLine(1, 20160131), {std::string(80, ' ')})},
      {"carriage return after column 32",
       catalogue(headerLine(1, 20160131), {fixed("vmd1.1", 20) + fixed("1", 12)}, "\r\n")},
      {"fewer rows than the count", catalogue(headerLine(2, 20160131), {good})},
      {"end marker missing",
       "BeginHelpIDs\n" + headerLine(1, 20160131) + "\n" + good + "\n</html>\n"},
      {"end marker beyond column 200", "BeginHelpIDs\n" + headerLine(1, 20160131) + "\n" + good +
                                           "\n" + std::string(195, ' ') + "EndHelpIDs\n"},
      {"end of file after the rows",
       "BeginHelpIDs\n" + headerLine(1, 20160131) + "\n" + good + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The module is reset for each case so that the flags and tables of the previous case do not
    // carry over.
    resetVmManRef();
    clearOutput();
    writeManual(c.text);
    std::string status = status70();
    VMIMANREFS(status);
    EXPECT_EQ(status, status70());
    EXPECT_FALSE(vmmanref().havehtmmanrefs);
    EXPECT_FALSE(internalError());
    EXPECT_TRUE(poolEmpty());
    // The place of the damaged file is the last one tried.
    EXPECT_EQ(std::string(trimRight(vmmanref().fullnamevmhtmmanfile)), manualPath());
    EXPECT_EQ(out(),
              (std::vector<std::string>{
                  "  ",
                  "  %%WARNING. Corrupt VMMANUAL.HTM file. An error occurred reading",
                  "     " + manualPath() + ".",
                  "   To fix this please re-install the manual using the vmmanual.exe install",
                  "   program. You can download the VELMORA manual from",
                  "     www.velmora.com/manual/archive.",
                  "  ",
              }));
    // The built-in catalogue serves, with its notes.
    const Reference r = lookUp("vmd1.5.3");
    EXPECT_EQ(r.section, fixed("48.3", 12));
    EXPECT_EQ(r.haveNotes, 1);
  }
}

// With no file, found is 0 and nothing is printed. The unit taken to try the file is released.
TEST_F(VmManRefTest, NoFileGivesTheUnitBack) {
  int32_t found = -1;
  std::string status = warningStatus();
  VMREADHTMMANREFS(found, status);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(status, warningStatus());
  EXPECT_TRUE(poolEmpty());
  EXPECT_TRUE(out().empty());
  // A directory of that name is not a file.
  std::filesystem::create_directory(manualPath());
  VMREADHTMMANREFS(found, status);
  EXPECT_EQ(found, 0);
  EXPECT_TRUE(poolEmpty());
}

TEST_F(VmManRefTest, NoUnitLeft) {
  // All kPoolSize slots are marked taken, so no unit can be had. The error passes from
  // VMReadHTMManRefs up through VMIVMMANREFS.
  for (int i = 0; i < kPoolSize; ++i) runState().vmbas1.unitalloc[static_cast<std::size_t>(i)] = 1;
  std::string status = status70();
  VMIMANREFS(status);
  EXPECT_EQ(status, status70("E - No unit numbers left"));
  expectTrace("VMReadHTMManRefs");
  expectTrace("VMIVMMANREFS");
}

// The full name of the local catalogue holds 260 characters. A name joined
// from a long VMDIR that does not fit is never used, neither cut to a file the
// user never named nor skipped in silence: the set-up fails.
TEST_F(VmManRefTest, JoinedNameMustFitItsText) {
  // The environment lookup is replaced so that VMDIR returns the test's value and every other name
  // has none. The destructor puts the real lookup back.
  struct EnvHook {
    std::string vmdir;
    EnvHook() {
      platform::setEnvForTests([this](std::string_view name) -> std::optional<std::string> {
        if (name == "VMDIR") return vmdir;
        return std::nullopt;
      });
    }
    ~EnvHook() { platform::setEnvForTests({}); }
  } env;
  // "/vmmanual.htm" is 13 characters: a VMDIR of 247 is the longest that fits.
  for (const std::size_t length : {std::size_t{200}, std::size_t{247}, std::size_t{248},
                                   std::size_t{250}, std::size_t{255}, std::size_t{259},
                                   std::size_t{260}, std::size_t{300}}) {
    SCOPED_TRACE(length);
    resetVmManRef();
    // The run state's VMDIR fields are cleared so that each case starts without the value of the
    // previous one.
    runState().vmbas1.envvaluevmdirknown = 0;
    runState().vmbas1.envvaluevmdirasstring = std::string(512, ' ');
    clearOutput();
    // VMDIR: nested folders inside the test's own, the last named by its length.
    std::string dir = tempDir() + "/" + std::to_string(length);
    // Folders are added as "/" plus at most 100 'v's until the last chunk fits exactly. For
    // example, a 60-character start with a target of 200 leaves room 139, so one chunk of 139 ends
    // the path at 200.
    while (dir.size() < length) {
      const std::size_t room = length - dir.size() - 1;
      dir += "/" + std::string(room > 150 ? 100 : room, 'v');
    }
    ASSERT_EQ(dir.size(), length);
    std::filesystem::create_directories(dir);
    env.vmdir = dir;
    // The real catalogue, of another date, in VMDIR.
    const std::string name = dir + "/vmmanual.htm";
    writeFile(name, catalogue(headerLine(1, 20230915), {rowLine({"vmd1.1", "1", "Real"})}));
    // A decoy at the name cut to 260 characters, where that can be a file.
    const std::string cut = name.substr(0, 260);
    // The decoy is made only where the cut name could be a file. It is skipped if the cut ends in
    // "/" or names an existing folder. A set-up that cut the name would read the decoy's 2022
    // date.
    if (name.size() > 260 && cut.back() != '/' && !std::filesystem::exists(cut)) {
      writeFile(cut, catalogue(headerLine(1, 20221111), {rowLine({"vmd1.1", "1", "Decoy"})}));
    }

    std::string status = status70();
    VMIMANREFS(status);
    if (name.size() <= 260) {
      EXPECT_EQ(status, status70());
      EXPECT_TRUE(vmmanref().havehtmmanrefs);
      EXPECT_EQ(vmmanref().htm_manref_creation_date, 20230915);
      EXPECT_EQ(std::string(trimRight(vmmanref().fullnamevmhtmmanfile)), name);
      EXPECT_EQ(vmmanref().lenfullnamevmhtm, static_cast<int32_t>(name.size()));
      EXPECT_TRUE(out().empty());
    } else {
      // A name that is too long is an error of the set-up, not a warning. It is reported with the
      // name's length and the limit of 260, and the local catalogue stays empty.
      EXPECT_EQ(status, status70("E-Output name too long"));
      EXPECT_FALSE(vmmanref().havehtmmanrefs);
      EXPECT_EQ(vmmanref().htm_nmanref, 0);
      EXPECT_FALSE(internalError());
      EXPECT_EQ(out(), test::joined({{" Length " + std::to_string(name.size()) +
                                " of output name is larger than the allowed maximum of 260."},
                               test::errorOrigin("VMReadHTMManRefs", "E-Output name too long"),
                               {"   (ERROR RETURN FROM ROUTINE: VMIVMMANREFS)"}}));
    }
    EXPECT_TRUE(poolEmpty());
    // Each length's folders are removed so that a later, longer path cannot find a file left over
    // from this one.
    std::filesystem::remove_all(tempDir() + "/" + std::to_string(length));
  }
}

// Month 13 in the header date is passed on as an internal error of the set-up, unlike the damaged
// blocks, which only warn.
TEST_F(VmManRefTest, LocalDateMustBeAValidDate) {
  writeManual(catalogue(headerLine(1, 20161301), {rowLine({"vmd1.1", "1", "Introduction"})}));
  std::string status = status70();
  VMIMANREFS(status);
  EXPECT_EQ(status, status70("E-Month identifier must be one of 01,...,12"));
  EXPECT_TRUE(internalError());
  expectTrace("VMIVMMANREFS");
}

}  // namespace
}  // namespace vm
