/*
 * Checks the options menu and its help through the captured terminal: each test queues answers
 * with in(), calls the routines and compares out(), where every written line carries one more
 * leading blank than the routine wrote. The fixture puts the run control to its start values
 * before each test. Several cases depend on the build, because the 32-bit build has neither the
 * version-2 codes nor their screens, so their expectations are chosen with kBuild32.
 */
#include "subs/dialogue/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/run/runcontrol.h"
#include "subs/run/start.h"
#include "tests/support/capture.h"

namespace vm {
namespace {

class MenuTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Status strings are 70 characters, and blank means success.
    std::string status = status70();
    setRunControlStartValues("TEST", 1, status);
    VMSSIL(0, status);
    // No local catalogue of manual references: it is looked for in this
    // test's empty directory.
    runState().vmbas1.envvaluevmdirknown = 1;
    runState().vmbas1.envvaluevmdirasstring = fixed(tempDir(), 512);
  }

  // The help on TEXT as the selection loop asks for it (characters 2 to 70
  // of the answer).
  std::string help(std::string_view text) {
    std::string request = fixed(text, 69);
    // Three characters match the CODELENGTH of 3 passed below, so VMIBOP fills CODE to its full
    // width.
    std::string code(3, ' ');
    std::string status = status70();
    VMHOP(request, 3, code, status);
    // Trailing blanks are dropped, so a successful help returns an empty string.
    return std::string(trimRight(status));
  }

  std::size_t count(std::string_view line) const {
    // Counts the output lines equal to LINE as a whole, not the lines that contain it.
    return static_cast<std::size_t>(std::count(out().begin(), out().end(), line));
  }

  // The headings of the help screens written, in order.
  std::vector<std::string> headings() const {
    std::vector<std::string> h;
    for (const std::string& line : out()) {
      // A heading at column 16 has 14 equals signs after the two leading blanks and a blank at
      // index 16; the pause rule has an equals sign there, and a heading moved to column 6 lacks
      // the 14, so neither is taken.
      if (line.rfind("  ==============", 0) == 0 && line.size() > 17 && line[16] == ' ') {
        // The label ends at the first blank followed by an equals sign from index 18 on, which
        // gives for example "SIF  Store inputs on a file".
        const std::size_t end = line.find(" =", 18);
        h.push_back(line.substr(17, end - 17));
      }
    }
    return h;
  }
};

// VMBHOP writes this between two blank lines, so it is the second-to-last output line.
const std::string kEndOfHelp = "  End of help - Returned to main menu";
// The pause rule of VMBBM: its 38 and 39 equals signs joined, behind the two leading blanks.
const std::string kPauseRule = "  " + std::string(77, '=');

TEST_F(MenuTest, MenuShowsItsOptionsWithTheMarksOfTheState) {
  std::string status = status70();
  VMDBOP("VELMORA", "top", 0, 1, 'a', 0, 1, status);
  VMDBOP(" ", "bot", 0, 1, 'a', 0, 1, status);
  EXPECT_TRUE(isBlank(status)) << status;
  // Both halves of the menu, with BPR, LOG and ASI marked for brief 1, logOn 1 and stored 'a'.
  const std::vector<std::string> expected = {
      "  ",
      "  ",
      "  " + std::string(60, '+'),
      "  ",
      "  ",
      "                    VELMORA OPTIONS",
      "               ( --> indicates those in effect )",
      "  ",
      "       BAT Run in batch              STI Take inputs from a Stored-input file",
      "   --> BPR Brief prompts             SIF Store inputs on a file",
      "   --> LOG Output to log file    --> ASI Add to incomplete Stored-input file",
      "  ",
      "  Select an option   :  <opt>      Deselect an option      : -<opt>",
      "  Help for an option : ?<opt>      Help on all options     : ??",
      "  Redisplay options  : /           Finish option selection : Carriage return",
      "  ",
  };
  EXPECT_EQ(out(), expected);
}

TEST_F(MenuTest, EachMarkFollowsItsOwnSetting) {
  struct Case {
    int32_t batch, brief;
    char stored;
    int32_t storing, logOn;
    std::vector<std::string> marked;  // codes shown with "-->"
  };
  const std::vector<Case> cases = {
      {0, 0, 'n', 0, 0, {}},
      {1, 0, 'n', 0, 0, {"BAT"}},
      {0, 0, 'u', 0, 0, {"STI"}},
      {0, 0, 'a', 0, 0, {"ASI"}},
      {0, 0, 'n', 1, 0, {"SIF"}},
      {0, 0, 'n', 0, 1, {"LOG"}},
      {1, 1, 'u', 1, 1, {"BAT", "BPR", "LOG", "SIF", "STI"}},
  };
  // The last case has stored 'u', so STI is marked and ASI is not.
  for (const Case& c : cases) {
    clearOutput();
    std::string status = status70();
    VMDBOP("VELMORA", "top", c.batch, c.brief, c.stored, c.storing, c.logOn, status);
    ASSERT_TRUE(isBlank(status));
    std::vector<std::string> marked;
    for (const std::string& line : out()) {
      // Every "--> " is followed by its three-letter code, except the legend's, which yields ind.
      for (std::size_t at = line.find("--> "); at != std::string::npos; at = line.find("--> ", at + 1)) {
        const std::string code = line.substr(at + 4, 3);
        if (code != "ind") marked.push_back(code);  // not the legend
      }
    }
    // Sorted, so the comparison does not depend on where each option stands in the menu.
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(marked, c.marked) << c.batch << c.brief << c.stored << c.storing << c.logOn;
  }
}

TEST_F(MenuTest, UnknownMenuPartIsAnInternalError) {
  std::string status = status70();
  VMDBOP("VELMORA", "mid", 0, 0, 'n', 0, 0, status);
  EXPECT_EQ(trimRight(status), "E-Unexpected PART");
  EXPECT_TRUE(internalError());
  expectOrigin("VMDBOP", "E-Unexpected PART");
}

TEST_F(MenuTest, OptionCodes) {
  struct Case {
    std::string code;
    int32_t found;
  };
  std::vector<Case> cases = {
      {"bat", 1}, {"bpr", 1}, {"asi", 1}, {"sti", 1}, {"sif", 1}, {"log", 1},
      {"rpt", 1}, {"klg", 1}, {"dro", 1}, {"dre", 1}, {"whs", 1}, {"esh", 1},
      {"sh2", kBuild32 ? 0 : 1}, {"rh2", kBuild32 ? 0 : 1},
      {"BAT", 0},    // lower case only
      {"log  ", 1},  // trailing blanks are ignored
      {" log", 0},   {"lo", 0}, {"logx", 0}, {"xyz", 0}, {"", 0}, {"   ", 0},
  };
  for (const Case& c : cases) {
    // FOUND starts at -1, so a call that left it unset would show.
    int32_t found = -1;
    VMBOP(c.code, found);
    EXPECT_EQ(found, c.found) << "'" << c.code << "'";
  }
}

TEST_F(MenuTest, HelpRequestTakesTheFirstWord) {
  struct Case {
    std::string text;
    std::string code;
    int32_t found, all;
  };
  const std::vector<Case> cases = {
      {"sif", "sif", 1, 0},   {"logfile", "log", 1, 0},  // the first three characters
      {"  rpt and more", "rpt", 1, 0}, {"?", "   ", 0, 1}, {"? bat", "   ", 0, 1},
      {"??", "??", 0, 0},     {"xyz", "xyz", 0, 0},      {"SIF", "SIF", 0, 0},
      {"b", "b", 0, 0},
  };
  for (const Case& c : cases) {
    // The text is padded to 69 characters as the help request arrives; the expected code is padded
    // to 3 as well, so "b" compares as b and two blanks.
    std::string text = fixed(c.text, 69);
    std::string code = "###";
    int32_t found = -1, all = -1;
    std::string status = status70();
    VMIBOP(text, 3, code, found, all, status);
    EXPECT_TRUE(isBlank(status));
    EXPECT_EQ(code, fixed(c.code, 3)) << c.text;
    EXPECT_EQ(found, c.found) << c.text;
    EXPECT_EQ(all, c.all) << c.text;
  }
  // Every case held a word, so no prompt was written.
  EXPECT_TRUE(out().empty());
}

TEST_F(MenuTest, HelpRequestWithoutAWordAsksUntilOneIsTyped) {
  // The first prompt comes from the blank TEXT itself, the next two from the empty answer and the
  // comment-only answer.
  in() = {"", "   ! only a comment", "BAT  "};
  std::string text(69, ' ');
  std::string code(3, ' ');
  int32_t found = -1, all = -1;
  std::string status = status70();
  VMIBOP(text, 3, code, found, all, status);
  EXPECT_TRUE(isBlank(status));
  // The new answer keeps its case, so BAT is no option code.
  EXPECT_EQ(code, "BAT");
  EXPECT_EQ(found, 0);
  EXPECT_EQ(all, 0);
  // Blanks before a comment are an answer, and a blank one.
  EXPECT_EQ(count(" Please enter help option"), 3u);
  EXPECT_TRUE(in().empty());
}

TEST_F(MenuTest, HelpRequestFailsWhenTheAnswersRunOut) {
  std::string text(69, ' ');
  std::string code(3, ' ');
  int32_t found = 0, all = 0;
  std::string status = status70();
  // With no answers queued, the read at the first prompt hits end of file, and the error passes up
  // through VMIBOP.
  VMIBOP(text, 3, code, found, all, status);
  EXPECT_EQ(trimRight(status), "E--END OF FILE DURING READ");
  expectTrace("VMINCS");
  expectTrace("VMIBOP");
}

TEST_F(MenuTest, HeadingRows) {
  struct Case {
    std::string code, title;
    int32_t width;
    std::string row2;
  };
  const std::vector<Case> cases = {
      {"SIF", "Store inputs on a file", 79,
       " ============== SIF  Store inputs on a file " + std::string(34, '=') + " "},
      // The longest title of the help: code and title take 57 of the 60 columns.
      {"RH2", "Report when this program writes Version 2 header arrays", 79,
       " ============== RH2  Report when this program writes Version 2 header arrays = "},
      // Trailing blanks of the code and title do not count.
      {"BAT  ", "Run in batch    ", 40, " ============== BAT  Run in batch ===== "},
      // Too long to stand over the rule from column 16: from column 6, rest blank.
      {"XYZ", std::string(57, 't'), 79, " ==== XYZ  " + std::string(57, 't') + std::string(11, ' ')},
      {"XYZ", std::string(70, 't'), 79, " ==== XYZ  " + std::string(68, 't')},
  };
  for (const Case& c : cases) {
    // Five rows are filled with '#', so any row that VMBHM touches beyond the first three would
    // show.
    std::vector<std::string> rows(5, std::string(c.width, '#'));
    std::string status = status70();
    VMBHM(c.code, c.title, c.width, rows, status);
    EXPECT_TRUE(isBlank(status));
    EXPECT_EQ(rows[0], std::string(c.width, ' '));
    EXPECT_EQ(rows[1], c.row2) << c.title;
    EXPECT_EQ(rows[2], std::string(c.width, ' '));
    EXPECT_EQ(rows[3], std::string(c.width, '#'));  // the text rows are not touched
  }
}

TEST_F(MenuTest, PauseBetweenScreens) {
  struct Case {
    std::string answer;
    int32_t stop;
  };
  // Only the first character is read: " q" begins with a blank and continues, while "stop" ends
  // the help on its s.
  const std::vector<Case> cases = {{"", 0}, {"   ", 0}, {"q", 1}, {" q", 0}, {"stop", 1}};
  for (const Case& c : cases) {
    clearOutput();
    in() = {c.answer};
    int32_t stop = -1;
    std::string status = status70();
    VMBBM(stop, status);
    EXPECT_TRUE(isBlank(status));
    EXPECT_EQ(stop, c.stop) << "'" << c.answer << "'";
    const std::vector<std::string> pause = {
        "  ", kPauseRule, "  ", "  Enter <Carriage Return> to continue HELP information, or",
        "  any other key to stop HELP information."};
    ASSERT_GE(out().size(), pause.size());
    // Lines after the first five are not compared.
    EXPECT_EQ(std::vector<std::string>(out().begin(), out().begin() + 5), pause);
  }
}

TEST_F(MenuTest, HelpOnOneOption) {
  EXPECT_EQ(help("sif"), "");
  // The screen of SIF: a blank line, the heading, a blank line, the text at its indent, then a
  // blank row before the build's reference rows.
  std::vector<std::string> expected = {
      "  ",
      "  ============== SIF  Store inputs on a file ==================================",
      "  ",
      "            All your inputs at the terminal are stored on a newly created",
      "            Stored-input file, whose name you will be asked for.",
      "  ",
      "            To rerun the program with the same inputs, select option STI.",
      "            You may edit the file first. Comments starting with ! after the",
      "            responses help when you read or edit the file later.",
      "  ",
  };
  if constexpr (kBuild32) {
    expected.push_back("            Further details are given in the VELMORA document VMD-1,");
    expected.push_back("            Section 5.3.");
  } else {
    expected.push_back("            [See Section 48.3 of the VELMORA Manual, \"Interactive");
    expected.push_back("             and batch operation, stored-input and log files\".]");
  }
  expected.insert(expected.end(), {"  ", kEndOfHelp, "  "});
  EXPECT_EQ(out(), expected);
}

TEST_F(MenuTest, HelpReferenceOfEachDialogueOption) {
  // The second row of each reference, which names the section.
  struct Case {
    std::string code, row2;
  };
  const std::vector<Case> cases =
      kBuild32 ? std::vector<Case>{{"bat", "            Section 5.3."},
                                   {"bpr", "            Section 5.4."},
                                   {"log", "            Section 5.3.3."},
                                   {"sti", "            Section 5.3."},
                                   {"asi", "            Section 5.3."}}
               : std::vector<Case>{
                     {"bat", "             and batch operation, stored-input and log files\".]"},
                     {"bpr", "             options\".][TopicID:vmd1.5.4]"},
                     {"log", "             output and log files\".][TopicID:vmd1.5.3.3]"},
                     {"sti", "             and batch operation, stored-input and log files\".]"},
                     {"asi", "             and batch operation, stored-input and log files\".]"}};
  for (const Case& c : cases) {
    clearOutput();
    EXPECT_EQ(help(c.code), "");
    ASSERT_GE(out().size(), 4u);
    // From the end, the output holds the second reference row, a blank line, the closing line and
    // a blank line, so the fourth line from the end is the reference row.
    EXPECT_EQ(out()[out().size() - 4], c.row2) << c.code;
  }
}

TEST_F(MenuTest, HelpOfTheWritingSettingsHasNoReference) {
  const std::vector<std::string> codes =
      kBuild32 ? std::vector<std::string>{"whs"} : std::vector<std::string>{"whs", "sh2", "rh2"};
  for (const std::string& code : codes) {
    clearOutput();
    EXPECT_EQ(help(code), "");
    // Exactly one heading, so asking for one code shows only that code's screen.
    ASSERT_EQ(headings().size(), 1u) << code;
    for (const std::string& line : out()) {
      EXPECT_EQ(line.find("[See"), std::string::npos) << code;
      EXPECT_EQ(line.find("VMD-1"), std::string::npos) << code;
    }
  }
  if constexpr (!kBuild32) {
    // Only the output of the last request, RH2's screen, is still captured, and it holds the
    // compatibility paragraph once.
    EXPECT_EQ(count("             so you should be very careful about writing them."), 1u);
  }
}

TEST_F(MenuTest, HelpOnEveryOptionPausesAfterEachScreen) {
  const std::vector<std::string> all64 = {
      "BAT  Run in batch",
      "BPR  Brief Prompts",
      "LOG  Output to a log file",
      "STI  Take inputs from a Stored-input file",
      "SIF  Store inputs on a file",
      "ASI  Add to a Stored-Input file",
      "WHS  Write Header arrays in Sparse format",
      "SH2  Set when to write Version 2 header arrays",
      "RH2  Report when this program writes Version 2 header arrays"};
  // One empty answer per pause lets every screen be shown: 7 in the 32-bit build, 9 in the 64-bit
  // one.
  const std::size_t n = kBuild32 ? 7 : 9;
  in() = std::vector<std::string>(n, "");
  EXPECT_EQ(help("?"), "");
  EXPECT_EQ(headings(), std::vector<std::string>(all64.begin(), all64.begin() + n));
  // A pause follows every screen, the last one too.
  EXPECT_EQ(count(kPauseRule), n);
  EXPECT_TRUE(in().empty());
  EXPECT_EQ(out()[out().size() - 2], kEndOfHelp);
  // Every screen fits the terminal: 79 columns after the leading blank, and
  // the text of each topic starts in column 12.
  for (const std::string& line : out()) {
    // The 79 row columns plus the one blank that terminal output adds.
    EXPECT_LE(line.size(), 80u) << line;
    // A line that starts with two blanks and has its first non-blank between index 3 and 11 would
    // be text indented short of a screen's text; heading rows are excluded by the equals sign at
    // index 2.
    if (line.size() > 2 && line[2] != '=' && line.rfind("  ", 0) == 0 &&
        line.find_first_not_of(' ') < 12 && line.find_first_not_of(' ') > 2) {
      ADD_FAILURE() << "text row indented less than a screen's text: " << line;
    }
  }
}

TEST_F(MenuTest, AnyAnswerAtThePauseEndsTheHelp) {
  // The empty answer continues after BAT, x stops after BPR, and the third answer must stay
  // unread.
  in() = {"", "x", "not read"};
  EXPECT_EQ(help("?"), "");
  EXPECT_EQ(headings(), (std::vector<std::string>{"BAT  Run in batch", "BPR  Brief Prompts"}));
  EXPECT_EQ(in(), std::vector<std::string>{"not read"});
  EXPECT_EQ(out()[out().size() - 2], kEndOfHelp);
}

TEST_F(MenuTest, CodesWithoutAScreen) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // rpt and esh are codes without a screen, so only the closing lines appear; in the 64-bit build
  // sh2 has a screen, and its lines are not compared.
  const std::vector<Case> cases = {
      {"rpt", {"  ", kEndOfHelp, "  "}},
      {"esh", {"  ", kEndOfHelp, "  "}},
      {"xyz", {"  Either 'xyz' is not an option or no help is available yet."}},
      {"sh2", kBuild32 ? std::vector<std::string>{"  Either 'sh2' is not an option or no help is "
                                                  "available yet."}
                       : std::vector<std::string>{}},
  };
  for (const Case& c : cases) {
    clearOutput();
    EXPECT_EQ(help(c.text), "");
    // An empty expectation leaves the output unchecked.
    if (!c.lines.empty()) {
      EXPECT_EQ(out(), c.lines) << c.text;
    }
  }
}

TEST_F(MenuTest, FailuresEndTheHelpWithTheirTrace) {
  // The answers run out at the pause.
  EXPECT_EQ(help("?"), "E--END OF FILE DURING READ");
  expectTrace("VMBBM ");
  expectTrace("VMBHOP");
  expectTrace("VMHOP ");
  EXPECT_EQ(count(kEndOfHelp), 0u);

  // The terminal refuses the screen: the help does not go on as if shown.
  clearOutput();
  // The terminal is made to fail its writes, and the failure reaches the caller as VMTOW's write
  // error in the status.
  terminal().failWith = 5;
  EXPECT_EQ(help("bat"), "E-WRITE ERROR in VMTOW");
  // Cleared so that nothing after the check is refused.
  terminal().failWith = 0;
}

}  // namespace
}  // namespace vm
