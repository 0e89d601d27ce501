// End-to-end runs of the options menu and its help: the test driver started
// with menu flag 1, the selections typed on standard input. Each test runs
// both builds; the 32-bit build shows its own reference rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/run_process.h"

namespace vm::e2e {
namespace {

// Output is compared line by line with exact equality, so the leading spaces in these constants
// are part of the match.
const std::string kEndOfHelp = "  End of help - Returned to main menu";
// Two spaces and 77 '=' make a 79-character line, within the 80-character limit checked at the end
// of HelpOnAllOptionsShowsEachScreenWithAPause. The tests count it once for each help screen that
// pauses.
const std::string kPauseRule = "  " + std::string(77, '=');
// dialogue() starts at the first line equal to this prompt, so everything printed before the first
// selection is excluded from those comparisons.
const std::string kSelection = " Your selection >";

class MenuRun : public ProgramRun {
 protected:
  // Runs the driver with the menu and INPUT as the selections. No local
  // catalogue of manual references: VMDIR is the run's own directory.
  ProcessResult run(const std::string& input) {
    // Passes the menu flag, INPUT as standard input, the run's directory, two threads and VMDIR
    // pointing at that same directory.
    ProcessResult result = runProcess(
        {program_, {"--menu=1"}, input, dir_, {"OMP_NUM_THREADS=2", "VMDIR=" + dir_}});
    // The output is normalised against the run's directory and program path before any test reads
    // it, so every comparison below sees the normalised text.
    result.out = normalise(result.out, dir_, program_);
    return result;
  }

  // MARKS holds one character per option in the order BAT, STI, BPR, SIF, LOG, ASI, and must have
  // at least six characters. For example, "x x   " puts arrows on BAT and BPR only. The result
  // always has 16 lines.
  static std::vector<std::string> menu(const std::string& marks = "      ") {
    // An 'x' gives the arrow "-->"; any other character gives three spaces, so the columns stay
    // aligned either way.
    auto m = [&](std::size_t i) { return marks[i] == 'x' ? std::string("-->") : std::string("   "); };
    // marks: BAT, STI, BPR, SIF, LOG, ASI
    return {"  ",
            "  ",
            "  " + std::string(60, '+'),
            "  ",
            "  ",
            "                    VELMORA OPTIONS",
            "               ( --> indicates those in effect )",
            "  ",
            "   " + m(0) + " BAT Run in batch          " + m(1) + " STI Take inputs from a Stored-input file",
            "   " + m(2) + " BPR Brief prompts         " + m(3) + " SIF Store inputs on a file",
            "   " + m(4) + " LOG Output to log file    " + m(5) + " ASI Add to incomplete Stored-input file",
            "  ",
            "  Select an option   :  <opt>      Deselect an option      : -<opt>",
            "  Help for an option : ?<opt>      Help on all options     : ??",
            "  Redisplay options  : /           Finish option selection : Carriage return",
            "  "};
  }

  // The screen of the store-inputs option, as written.
  std::vector<std::string> sifScreen() const {
    // These ten lines are the same in both builds; only the closing reference differs.
    std::vector<std::string> s = {
        "  ",
        "  ============== SIF  Store inputs on a file ==================================",
        "  ",
        "            All your inputs at the terminal are stored on a newly created",
        "            Stored-input file, whose name you will be asked for.",
        "  ",
        "            To rerun the program with the same inputs, select option STI.",
        "            You may edit the file first. Comments starting with ! after the",
        "            responses help when you read or edit the file later.",
        "  "};
    // The 32-bit build cites the numbered document; the 64-bit build cites the manual section.
    if (build32()) {
      s.push_back("            Further details are given in the VELMORA document VMD-1,");
      s.push_back("            Section 5.3.");
    } else {
      s.push_back("            [See Section 48.3 of the VELMORA Manual, \"Interactive");
      s.push_back("             and batch operation, stored-input and log files\".]");
    }
    return s;
  }

  // The lines of OUT from the first selection prompt on, up to the start-up lines.
  static std::vector<std::string> dialogue(const std::string& out) {
    const std::vector<std::string> all = lines(out);
    // If no prompt is found, from is end() and the result is empty.
    auto from = std::find(all.begin(), all.end(), kSelection);
    // The search for the driver's start-up line begins at the prompt. If that line is absent, the
    // dialogue runs to the end of the output.
    auto to = std::find(from, all.end(), " <VMDRIVER    VERSION 1           Test driver>");
    return {from, to};
  }
  // Counts only whole lines that are exactly equal to LINE, not substrings.
  static std::size_t count(const std::string& out, const std::string& line) {
    const std::vector<std::string> all = lines(out);
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
  }
  // The headings of the help screens shown, in order ("SIF  Store inputs on a file").
  static std::vector<std::string> headings(const std::string& out) {
    std::vector<std::string> h;
    for (const std::string& line : lines(out)) {
      // The starts-with test picks out the banner lines; the 17-character prefix is dropped, and
      // the text is cut before the first " =" after it. For example, the SIF banner yields "SIF
      // Store inputs on a file".
      if (line.rfind("  ============== ", 0) == 0) h.push_back(line.substr(17, line.find(" =", 17) - 17));
    }
    return h;
  }
};

TEST_P(MenuRun, MenuIsShownFirstAndAnEmptyAnswerFinishesTheSelection) {
  // Selects BAT and BPR, redisplays with '/', deselects BAT, and then an empty line ends the
  // selection.
  const ProcessResult r = run("bat\nbpr\n/\n-bat\n\n");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::vector<std::string> all = lines(r.out);
  // Guards the slice on the next line, which reads the first 16 lines, the size of menu().
  ASSERT_GE(all.size(), menu().size());
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 16), menu());
  // Each answer is echoed and followed by its result; '/' shows the menu again
  // with the options now in effect.
  EXPECT_EQ(dialogue(r.out),
            join({{kSelection, " bat", " Running in batch", "  ", kSelection, " bpr",
                   " Brief prompts", "  ", kSelection, " /"},
                  menu("x x   "),
                  {kSelection, " -bat", " Not running in batch", "  ", kSelection, "  ", "  "}}));
  // The completion line must appear exactly once, showing the run finished normally after the
  // menu.
  EXPECT_EQ(count(r.out, "  (The program has completed without error.)"), 1u);
}

TEST_P(MenuRun, HelpOnOneOptionInEitherCase) {
  // Both the lower-case and upper-case forms after '?' must give the identical SIF screen.
  for (const std::string answer : {"?sif", "?SIF"}) {
    const ProcessResult r = run(answer + "\n\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(dialogue(r.out), join({{kSelection, " " + answer}, sifScreen(),
                                     {"  ", kEndOfHelp, "  ", kSelection, "  ", "  "}}))
        << answer;
  }
}

TEST_P(MenuRun, HelpAsksForTheOptionAndKeepsTheCaseOfThatAnswer) {
  // A bare '?' asks which option is wanted. "bat" then shows its screen, but the second answer,
  // "BAT", is rejected and quoted in the upper case it was typed in.
  const ProcessResult r = run("?\nbat\n?\nBAT\n\n");
  EXPECT_EQ(r.exitCode, 0);
  const std::vector<std::string> d = dialogue(r.out);
  // Only the one successful lookup produces a banner.
  EXPECT_EQ(headings(r.out), std::vector<std::string>{"BAT  Run in batch"});
  EXPECT_EQ(count(r.out, " Please enter help option"), 2u);
  EXPECT_EQ(count(r.out, "  Either 'BAT' is not an option or no help is available yet."), 1u);
  EXPECT_EQ(count(r.out, kEndOfHelp), 1u);
  // The dialogue opens with the prompt, the echoed '?', the question, the echoed answer, a blank
  // line and the full BAT banner.
  EXPECT_EQ(std::vector<std::string>(d.begin(), d.begin() + 6),
            (std::vector<std::string>{kSelection, " ?", " Please enter help option", " bat", "  ",
                                      "  ============== BAT  Run in batch ============================================"}));
}

TEST_P(MenuRun, HelpOnAllOptionsShowsEachScreenWithAPause) {
  const std::vector<std::string> all = {
      "BAT  Run in batch",
      "BPR  Brief Prompts",
      "LOG  Output to a log file",
      "STI  Take inputs from a Stored-input file",
      "SIF  Store inputs on a file",
      "ASI  Add to a Stored-Input file",
      "WHS  Write Header arrays in Sparse format",
      "SH2  Set when to write Version 2 header arrays",
      "RH2  Report when this program writes Version 2 header arrays"};
  // The 32-bit build has seven help screens and the 64-bit build all nine, so only the first n
  // headings of the list are expected.
  const std::size_t n = build32() ? 7 : 9;
  std::string input = "??\n";
  for (std::size_t i = 0; i < n; ++i) input += "\n";
  input += "bpr\n\n";  // after the help, the selection goes on
  const ProcessResult r = run(input);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(headings(r.out), std::vector<std::string>(all.begin(), all.begin() + n));
  EXPECT_EQ(count(r.out, kPauseRule), n);
  EXPECT_EQ(count(r.out, "  any other key to stop HELP information."), n);
  EXPECT_EQ(count(r.out, kEndOfHelp), 1u);
  // After the help ends, the later "bpr" answer is still handled as a selection.
  EXPECT_EQ(count(r.out, " Brief prompts"), 1u);
  // The references: six in each build, the catalogue's in the 64-bit build.
  EXPECT_EQ(count(r.out, "            Further details are given in the VELMORA document VMD-1,"),
            build32() ? 6u : 0u);
  EXPECT_EQ(count(r.out, "             and batch operation, stored-input and log files\".]"),
            build32() ? 0u : 4u);
  // In the 64-bit build, one screen instead ends with a reference carrying a topic identifier.
  EXPECT_EQ(count(r.out, "             options\".][TopicID:vmd1.5.4]"), build32() ? 0u : 1u);
  for (const std::string& line : lines(r.out)) EXPECT_LE(line.size(), 80u) << line;
}

TEST_P(MenuRun, AnyAnswerAtAPauseEndsTheHelp) {
  // The first empty line passes the first pause; "no more" at the second pause stops the help, so
  // only two screens appear.
  const ProcessResult r = run("??\n\nno more\n\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(headings(r.out), (std::vector<std::string>{"BAT  Run in batch", "BPR  Brief Prompts"}));
  const std::vector<std::string> d = dialogue(r.out);
  const std::vector<std::string> tail = {"  any other key to stop HELP information.",
                                         " no more",
                                         "  ",
                                         kEndOfHelp,
                                         "  ",
                                         kSelection,
                                         "  ",
                                         "  "};
  ASSERT_GE(d.size(), tail.size());
  // Compares the last eight dialogue lines with the expected tail; the cast gives the iterator
  // arithmetic a signed count.
  EXPECT_EQ(std::vector<std::string>(d.end() - static_cast<long>(tail.size()), d.end()), tail);
}

TEST_P(MenuRun, CodesWithoutHelp) {
  // Covers an option without a help screen, a code that is not an option, a longer word, and a
  // code that exists in only one build.
  const ProcessResult r = run("?rpt\n?xyz\n?logfile\n?sh2\n\n");
  EXPECT_EQ(r.exitCode, 0);
  const std::vector<std::string> d = dialogue(r.out);
  // rpt is an option without a screen: only the end line.
  EXPECT_EQ(std::vector<std::string>(d.begin(), d.begin() + 6),
            (std::vector<std::string>{kSelection, " ?rpt", "  ", kEndOfHelp, "  ", kSelection}));
  // The rejection message quotes the unknown code as typed.
  EXPECT_EQ(count(r.out, "  Either 'xyz' is not an option or no help is available yet."), 1u);
  // The first three characters of the word name the option; sh2 exists only
  // in the 64-bit build.
  std::vector<std::string> shown = {"LOG  Output to a log file"};
  if (!build32()) shown.push_back("SH2  Set when to write Version 2 header arrays");
  EXPECT_EQ(headings(r.out), shown);
  EXPECT_EQ(count(r.out, "  Either 'sh2' is not an option or no help is available yet."),
            build32() ? 1u : 0u);
}

// Input ends at the first help pause, so there is no answer to read.
TEST_P(MenuRun, EndOfInputAtAPauseEndsTheRun) {
  const ProcessResult r = run("??\n");
  // The run fails and each routine in the failing chain reports its error return exactly once; the
  // help never reaches its end line.
  EXPECT_EQ(r.exitCode, 1);
  for (const std::string routine : {"VMINCS", "VMBBM ", "VMBHOP", "VMHOP ", "VMCBOP", "VMSTRT"}) {
    EXPECT_EQ(count(r.out, "   (ERROR RETURN FROM ROUTINE: " + routine + ")"), 1u) << routine;
  }
  EXPECT_EQ(count(r.out, kEndOfHelp), 0u);
  EXPECT_EQ(count(r.out, "  (The program terminated with an error.)"), 1u);
}

// Runs every test against both drivers; the name generator adds a Build64 or Build32 suffix to
// each test name.
INSTANTIATE_TEST_SUITE_P(Builds, MenuRun,
                         ::testing::Values(Build{"vm_driver64", false}, Build{"vm_driver32", true}),
                         [](const ::testing::TestParamInfo<Build>& info) {
                           return info.param.build32 ? std::string("Build32") : std::string("Build64");
                         });

}  // namespace
}  // namespace vm::e2e
