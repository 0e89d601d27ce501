/*
 * Checks the command-line parse and its helpers through table-driven gtest cases: the fixture sets
 * the program's arguments, primes two run-state positions and calls VMPCML, then each test
 * inspects the trimmed status, the lines written, the trace and the vmbas1 fields. The tables
 * cover rebuilding the line (VMCML), the 512- and 1024-character limits, word finding (VMGNW3),
 * removing and adding quotes, and the acceptance or refusal of each option. Some tests parse
 * several times in one body and depend on what stays in vmbas1 between calls, while the refusal
 * table resets the run state before every case.
 */
#include "subs/dialogue/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "platform/args.h"
#include "tests/support/capture.h"
#include "tests/support/expected.h"

namespace vm {
namespace {

class CommandLineTest : public test::LibraryTest {
 protected:
  // Empties the program arguments before the base teardown, so arguments set by one test never
  // reach the next.
  void TearDown() override {
    platform::setProgramArguments(std::vector<std::string>{});
    LibraryTest::TearDown();
  }
  // Parses ARGS as the command line of program NAME, with output to the
  // terminal only.
  std::string parse(std::vector<std::string> args, std::string_view name = "VOSK  ") {
    platform::setProgramArguments(std::move(args));
    // Routing 'n' is not the temporary log's 'b', so any -los parse through this helper is refused
    // as an internal error; the silent-log tests set the routing themselves and call VMPCML
    // directly.
    runState().vmrun.pos(19) = 'n';
    // A '?' lets a test see whether the parse wrote this position: it becomes 'n', or 's' with
    // -los, and stays '?' when parsing is switched off.
    runState().vmrun.pos(8) = '?';
    std::string status = status70();
    VMPCML(name, status);
    // Trailing blanks are trimmed, so an accepted line gives the empty string that the tables
    // write as "".
    return std::string(trimRight(status));
  }
  static Vmbas1& b() { return runState().vmbas1; }
  // Fixed-length Text fields are compared by their used part only.
  static std::string used(const std::string& s) { return std::string(trimRight(s)); }
};

TEST_F(CommandLineTest, RebuildsTheLineWithQuotesAroundArgumentsHoldingBlanks) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // The rebuilt line has a blank in position 1, then a blank before each argument: "-log",
  // "run.log" gives "  -log run.log". An empty argument comes back as a quoted blank, and blanks
  // after an argument are dropped.
  const std::vector<Case> cases = {
      {{}, ""},
      {{"-log", "run.log"}, "  -log run.log"},
      {{"-log", "my run.log"}, "  -log \"my run.log\""},
      {{"a", "", "b"}, "  a \" \" b"},
      {{"trailing  "}, "  trailing"},
  };
  for (const Case& c : cases) {
    platform::setProgramArguments(c.args);
    // 1024 characters, the same limit the parse enforces on the rebuilt line.
    std::string line(1024, ' ');
    std::string status = status70();
    VMCML(line, status);
    EXPECT_EQ(used(line), c.line);
    EXPECT_TRUE(isBlank(status));
  }
}

// A name is never cut: a cut name names another file. An argument of more
// than 512 characters, or arguments that do not fit into the 1024 characters
// of the rebuilt line, are refused before any of them is taken.
TEST_F(CommandLineTest, ArgumentsThatDoNotFitAreRefusedNotCut) {
  const std::string name511(511, 'n');
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string status;  // blank: accepted whole
    // Each listed line must appear somewhere in the output; other lines may appear too.
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"512", {"-log", std::string(512, 'a')}, "", {}},
      {"513", {"-log", std::string(513, 'a')}, "E-Argument too long on command line",
       {"  %% Problem reading the command line.",
        "   Maximum number of characters accepted in one argument is 512 but",
        "    argument 2 has 513 characters."}},
      {"516", {"-sti", "job.sti", "-log", std::string(516, 'a')},
       "E-Argument too long on command line",
       {"   Maximum number of characters accepted in one argument is 512 but",
        "    argument 4 has 516 characters."}},
      // Blanks after the last character are not part of an argument.
      {"512 and blanks", {"-log", std::string(512, 'a') + "   "}, "", {}},
      // 2 + "-sti" + 511 + "-log" + 500, with a blank before each: 1024.
      {"1024", {"-sti", name511, "-log", std::string(500, 'b')}, "", {}},
      {"1025", {"-sti", name511, "-log", std::string(501, 'b')}, "E-Command line too long",
       {"  %% Problem reading the command line.",
        "   Maximum number of characters accepted in the command line is 1024 but",
        "    the arguments joined into one line have 1025 characters."}},
      // The quotes around an argument holding a blank count in the line.
      {"quoted 1025", {"-sti", name511, "-log", "b " + std::string(497, 'b')},
       "E-Command line too long",
       {"    the arguments joined into one line have 1025 characters."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Output is cleared per case so that wroteLine sees only this case's lines.
    clearOutput();
    const std::string status = parse(c.args);
    EXPECT_EQ(status, c.status);
    for (const std::string& line : c.lines) EXPECT_TRUE(wroteLine(line)) << line;
    if (c.status.empty()) {
      // The 512-with-blanks case shows that the recorded name has lost the argument's trailing
      // blanks.
      EXPECT_EQ(used(b().logfil), trimRight(c.args.back()));
      // The stored line keeps its 2048-character length whatever the arguments were.
      EXPECT_EQ(b().vmcommandline.size(), 2048u);
    } else {
      // The refusal is expected in the trace of VMCML and of its caller VMPCML.
      expectTrace("VMCML ");
      expectTrace("VMPCML");
      // Nothing was taken from the line.
      EXPECT_FALSE(b().sticml);
      EXPECT_FALSE(b().logcml);
      EXPECT_TRUE(isBlank(b().stifil));
      EXPECT_TRUE(isBlank(b().logfil));
    }
  }
}

// Quotes around a name are not part of it: a name of 512 characters holding a
// blank is taken whole, while a quoted name made of several arguments may not
// pass 512 characters once its quotes are gone.
TEST_F(CommandLineTest, QuotedNamesAreTakenWholeOrRefused) {
  // 512 characters holding a blank: the rebuilt line carries it as 514 with its quotes, yet the
  // name taken is the 512 inside them, so it is accepted.
  const std::string spaced = "a b" + std::string(509, 'c');
  EXPECT_EQ(parse({"-log", spaced}), "");
  EXPECT_EQ(b().logfil, spaced);

  clearOutput();
  // Two 300-character arguments, opened and closed by a quote, make one value of 300 + 1 + 300 =
  // 601 characters; each argument alone is under 512, but the joined name is refused.
  EXPECT_EQ(parse({"-log", "\"" + std::string(300, 'a'), std::string(300, 'b') + "\""}),
            "E-File name too long on command line");
  EXPECT_TRUE(wroteLine("   Maximum number of characters accepted in a file name is 512 but"));
  EXPECT_TRUE(wroteLine("    the name after -log has 601 characters."));
  expectTrace("VMPCML");
  EXPECT_FALSE(b().logcml);
  EXPECT_TRUE(isBlank(b().logfil));
}

TEST_F(CommandLineTest, FindsWords) {
  struct Case {
    std::string line;
    int32_t start;
    int32_t useSeparators;
    std::string separators;
    int32_t quotes;
    int32_t found, first, last;
  };
  // Positions are one-based: in "  ab cd" from 1 the word is 3..4; from 5, a blank, the next word
  // is 6..7; from 8, past the seven characters, nothing is found.
  const std::vector<Case> cases = {
      {"  ab cd", 1, 0, " ", 0, 1, 3, 4},
      {"  ab cd", 5, 0, " ", 0, 1, 6, 7},
      {"  ab cd", 8, 0, " ", 0, 0, 0, 0},    // beyond the line
      {"  ab   ", 5, 0, " ", 0, 0, 0, 0},    // only blanks left
      {"\tab\tcd", 1, 0, " ", 0, 1, 2, 3},   // tabs separate words
      {"ab=cd", 1, 1, "=", 0, 1, 1, 2},      // a separator ends a word
      {"ab=cd", 3, 1, "=", 0, 1, 3, 3},      // and is a word by itself
      {"ab=cd", 1, 0, "=", 0, 1, 1, 5},      // unless separators are off
      {" \"a b\" c", 1, 0, " ", 1, 1, 2, 6}, // a quoted word spans blanks
      {" \"a b\" c", 1, 0, " ", 0, 1, 2, 3}, // quotes off: plain words
      {" a\"b c", 1, 0, " ", 1, 1, 2, 4},    // a quote inside a word is ordinary
  };
  for (const Case& c : cases) {
    // FOUND starts at -1 so that a call which never sets it fails the check.
    int32_t found = -1, first = 0, last = 0;
    std::string status = status70();
    VMGNW3(c.line, c.start, c.useSeparators, c.separators, c.quotes, found, first, last, status);
    EXPECT_EQ(found, c.found) << c.line << " from " << c.start;
    // When nothing is found, only FOUND is checked.
    if (c.found == 1) {
      EXPECT_EQ(first, c.first) << c.line;
      EXPECT_EQ(last, c.last) << c.line;
    }
  }
  // Finding words writes nothing, unlike the unmatched quote below.
  EXPECT_TRUE(out().empty());
}

TEST_F(CommandLineTest, UnmatchedQuoteIsShownAndEndsTheSearchWithoutError) {
  int32_t found = -1, first = 0, last = 0;
  std::string status = status70();
  // From position 4 (a blank) the search meets the quote in position 5 with no closing quote:
  // FOUND is 0 and the status stays blank, but the line and a marker are written.
  VMGNW3("  x \"ab", 4, 0, " ", 1, found, first, last, status);
  EXPECT_EQ(found, 0);
  EXPECT_TRUE(isBlank(status));
  EXPECT_TRUE(wroteLine("   x \"ab"));
  EXPECT_TRUE(wroteLine("      ?"));  // right after the quote in position 5
  EXPECT_TRUE(wroteLine("  %% No matching quote for quote in position 5."));
}

TEST_F(CommandLineTest, RemovesEnclosingQuotes) {
  struct Case {
    std::string text, result;
  };
  // A pair is removed only when the text begins with a quote, its last non-blank character is a
  // quote and something lies between them; the result is blank-padded to the original length, so
  // "ab" in quotes (4 characters) becomes "ab  ".
  const std::vector<Case> cases = {
      {"\"a b\"   ", "a b     "},
      {"\"ab\"", "ab  "},
      {"\"\"  ", "\"\"  "},        // nothing between the quotes
      {"\"a\" b", "\"a\" b"},      // something after the closing quote
      {"\"ab   ", "\"ab   "},      // no closing quote
      {"a\"b\"", "a\"b\""},        // does not begin with a quote
      {"\"a", "\"a"},              // too short to hold a pair
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    std::string status = status70();
    VMOMQ(text, status);
    EXPECT_EQ(text, c.result) << c.text;
    EXPECT_TRUE(isBlank(status));
  }
  // A text of 1100 characters is refused as an internal error originating in VMOMQ, not as a user
  // error.
  std::string tooLong(1100, 'x');
  std::string status = status70();
  VMOMQ(tooLong, status);
  EXPECT_EQ(used(status), "E-NEWSTR not long enough");
  EXPECT_TRUE(internalError());
  expectOrigin("VMOMQ ", "E-NEWSTR not long enough");
}

TEST_F(CommandLineTest, AddsQuotes) {
  struct Case {
    std::string text, quoted, quotedWhenBlank;
  };
  // The quoted "a b" shows the difference: VMADQN leaves it alone since it already begins and ends
  // with a quote, while VMADQN1 sees a blank and adds a second pair. Trailing blanks do not count
  // as holding a blank.
  const std::vector<Case> cases = {
      {"ab  ", "\"ab\"", "ab"},
      {"a b ", "\"a b\"", "\"a b\""},
      {"\"a b\"", "\"a b\"", "\"\"a b\"\""},
      {"\"ab\"", "\"ab\"", "\"ab\""},
  };
  for (const Case& c : cases) {
    // One result buffer serves both calls; the shorter second result after the longer first shows
    // that each call rewrites it whole.
    std::string result(12, ' ');
    std::string status = status70();
    VMADQN(c.text, result, status);
    EXPECT_EQ(used(result), c.quoted);
    VMADQN1(c.text, result, status);
    EXPECT_EQ(used(result), c.quotedWhenBlank);
    EXPECT_TRUE(isBlank(status));
  }
  // Three characters cannot hold a quoted three-character text, which needs five.
  std::string small(3, ' ');
  std::string status = status70();
  VMADQN("abc", small, status);
  EXPECT_EQ(used(status), "E-OutputString too short");
  expectOrigin("VMADQN", "E-OutputString too short");
  status = status70();
  VMADQN1("a b", small, status);
  expectOrigin("VMADQN1", "E-OutputString too short");
}

TEST_F(CommandLineTest, RecordsStoredInputAndLogFiles) {
  struct Case {
    std::vector<std::string> args;
    bool sti, log, lon;
    std::string stifil, logfil;
  };
  // %sti names the stored-input file with the log suffix: "in.sti" gives "in.log", and #sti
  // followed by text keeps that text, so "#sti-2.log" gives "job-2.log". The dot in "d.x/job" lies
  // in the directory, so ".log" is appended to the whole name. Keys ignore letter case; names keep
  // theirs.
  const std::vector<Case> cases = {
      {{"-log", "run.log"}, false, true, false, "", "run.log"},
      {{"-LOG", "Run.Log"}, false, true, false, "", "Run.Log"},
      {{"-log", "my run.log"}, false, true, false, "", "my run.log"},
      {{"-lon", "a.log"}, false, false, true, "", "a.log"},
      {{"-sti", "in.sti"}, true, false, false, "in.sti", ""},
      {{"-sti", "in.sti", "-log", "%sti"}, true, true, false, "in.sti", "in.log"},
      {{"-sti", "in.sti", "-log", "%STI"}, true, true, false, "in.sti", "in.log"},
      {{"-sti", "job.sti", "-log", "#sti-2.log"}, true, true, false, "job.sti", "job-2.log"},
      {{"-sti", "d.x/job", "-lon", "%sti"}, true, false, true, "d.x/job", "d.x/job.log"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.args), "") << c.args[0];
    EXPECT_EQ(b().sticml, c.sti);
    EXPECT_EQ(b().logcml, c.log);
    EXPECT_EQ(b().loncml, c.lon);
    EXPECT_EQ(used(b().stifil), c.stifil);
    EXPECT_EQ(used(b().logfil), c.logfil);
    // Without -los the parse writes 'n' here and leaves the routing as it found it.
    EXPECT_EQ(runState().vmrun.pos(8), 'n');
    EXPECT_EQ(runState().vmrun.pos(19), 'n');
  }
}

TEST_F(CommandLineTest, EmptyCommandLineRecordsNothing) {
  // A flag set before the parse shows that an empty line still clears earlier results.
  b().sticml = true;  // left over from an earlier parse: cleared
  EXPECT_EQ(parse({}), "");
  EXPECT_FALSE(b().sticml);
  EXPECT_TRUE(isBlank(b().vmcommandline));
  EXPECT_EQ(b().vmcommandline.size(), 2048u);
  EXPECT_EQ(runState().vmrun.pos(8), 'n');
}

TEST_F(CommandLineTest, LineOnlyStoredWhenParsingIsOff) {
  // With parsing off the line is only stored: "junk" is not refused, nothing is recorded and
  // position 8 keeps its '?'.
  b().donovmparsecommandline = true;
  EXPECT_EQ(parse({"-log", "x.log", "junk"}), "");
  EXPECT_EQ(used(b().vmcommandline), "  -log x.log junk");
  EXPECT_FALSE(b().logcml);
  EXPECT_EQ(runState().vmrun.pos(8), '?');
}

TEST_F(CommandLineTest, SilentLogSendsOutputToTheLogOnly) {
  // The routing the temporary log leaves: terminal and log on unit 60.
  platform::setProgramArguments({"-los", "quiet.log"});
  // Routing 'b' with unit 60 is what the temporary log leaves; -los changes the routing to 'l',
  // keeps the unit and marks position 8 with 's'.
  runState().vmrun.pos(19) = 'b';
  runState().vmruni.word(3) = 60;
  std::string status = status70();
  VMPCML("VOSK  ", status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_TRUE(b().loncml);
  EXPECT_EQ(runState().vmrun.pos(19), 'l');
  EXPECT_EQ(runState().vmruni.word(3), 60);
  EXPECT_EQ(runState().vmrun.pos(8), 's');
}

TEST_F(CommandLineTest, SilentLogNeedsTheTemporaryLogRouting) {
  platform::setProgramArguments({"-los", "quiet.log"});
  // -los requires routing 'b' on entry; 'n' makes it an internal error, not a refusal of the
  // user's line.
  runState().vmrun.pos(19) = 'n';
  std::string status = status70();
  VMPCML("VOSK  ", status);
  EXPECT_EQ(used(status), "E-Unexpected TLOGCH");
  EXPECT_TRUE(internalError());
  expectOrigin("VMPCML", "E-Unexpected TLOGCH");
}

TEST_F(CommandLineTest, RefusesWhatThisProgramDoesNotAccept) {
  struct Case {
    std::vector<std::string> args;
    std::string status;
    std::vector<std::string> lines;  // lines that must reach the terminal
  };
  // -lon and -los count as one key, so their repeat is reported as "-lon"; -log and -lon are
  // refused in either order; "-log %sti" must come after -sti. "-in=my file.har", rebuilt as one
  // quoted word, is not taken as -in= and is refused as an extra word. "-sti job.log -log %sti"
  // turns the log name into the stored-input name itself.
  const std::vector<Case> cases = {
      {{"-log"}, "E-File name missing on command line",
       {"  %% Expected a file name to follow '-log' on the command line."}},
      {{"-LON"}, "E-File name missing on command line",
       {"  %% Expected a file name to follow '-lon' on the command line."}},
      {{"-sti", "a", "-sti", "b"}, "E-Repeated key on command line",
       {"  %% \"-sti\" appears twice on the command line."}},
      {{"-lon", "a.log", "-los", "b.log"}, "E-Repeated key on command line",
       {"  %% \"-lon\" appears twice on the command line."}},
      {{"-log", "a.log", "-log", "b.log"}, "E-Repeated key on command line",
       {"  %% \"-log\" appears twice on the command line."}},
      {{"-log", "a.log", "-los", "b.log"}, "E-log and lon both on command line",
       {"  %% Both \"-log\" and \"-lon\" appear on the command line."}},
      {{"-lon", "a.log", "-log", "b.log"}, "E-log and lon both on command line", {}},
      {{"-sti", "a", "-cmf", "b"}, "E-sti and cmf both on command line",
       {"  %% Both \"-sti\" and \"-cmf\" appear on the command line."}},
      {{"-cmf", "c.cmf"}, "E-\"-cmf\" not allowed here on command line",
       {"  %% \"-cmf\" cannot appear on the command line with this program."}},
      {{"-log", "%sti", "-sti", "in.sti"}, "E-Need \"-sti\" first",
       {"  %% \"-log %sti\" can only appear after \"-sti\" part of the command line."}},
      {{"-log", "#cmf.x"}, "E-Need \"-cmf\" first", {}},
      {{"-in=a.har"}, "E-No -in=<filename> allowed on the Command line here",
       {"  %% Found -in=a.har on the Command line"}},
      {{"-out=b.har"}, "E-No -out=<filename> allowed on the Command line here",
       {"  %% Found -out=b.har on the Command line"}},
      {{"extra"}, "E-No extra words allowed on the Command line",
       {"  %% Found unexpected word extra on the Command line."}},
      {{"-xyz"}, "E-No extra words allowed on the Command line", {}},
      {{"-in=my file.har"}, "E-No extra words allowed on the Command line",
       {"  %% Found unexpected word -in=my file.har on the Command line."}},
      {{"-sti", "job.log", "-log", "%sti"}, "E-Log file and Stored-input file are the same file",
       {"  %% The log file 'job.log' would be the Stored-input file."}},
      {{"-sti", "same", "-lon", "same"}, "E-Log file and Stored-input file are the same file", {}},
  };
  for (const Case& c : cases) {
    clearOutput();
    // Each refusal starts from a reset run state, so limits and counts set by other tests do not
    // apply.
    resetRunState();
    EXPECT_EQ(parse(c.args), c.status) << c.args[0];
    expectOrigin("VMPCML", c.status);
    for (const std::string& line : c.lines) EXPECT_TRUE(wroteLine(line)) << line;
    // Every one of these is a refusal of the user's line, never an internal error.
    EXPECT_FALSE(internalError());
  }
}

TEST_F(CommandLineTest, StoredInputFileGivenUnderAnotherNameIsStillRefusedAsLog) {
  // The stored-input file must exist so that "/./" in the second path can be recognised as naming
  // it; the two texts differ, yet the log is refused.
  writeFile(tempPath("job.sti"), "x\n");
  const std::string other = tempDir() + "/./job.sti";
  EXPECT_EQ(parse({"-sti", tempPath("job.sti"), "-log", other}),
            "E-Log file and Stored-input file are the same file");
}

// Limits of one -in=, one -out= and two other words.
TEST_F(CommandLineTest, ProgramsWithLimitsKeepTheirFilesAndWords) {
  b().pgmaxallowedinfiles = 1;
  b().pgmaxallowedoutfiles = 1;
  b().pgmaxotherwordscommandline = 2;
  // An argument with a blank comes back as one word, without the quotes the
  // rebuilt line put around it, and its length counts only what was inside.
  EXPECT_EQ(parse({"-in=A.har", "-out=\"b.har\"", "w1", "w 2"}), "");
  // The rebuilt line quotes "w 2", and the word comes back without those quotes: 3 characters, not
  // 5.
  EXPECT_EQ(b().pgnuminfiles, 1);
  // The name after -in= comes from the lower-case copy of the word.
  EXPECT_EQ(used(b().pginfiles[0]), "a.har");
  // A quoted value keeps its letter case and loses its quotes.
  EXPECT_EQ(used(b().pgoutfiles[0]), "b.har");
  EXPECT_EQ(b().pgnumotherwordscommandline, 2);
  EXPECT_EQ(used(b().pgotherwordscommandline[0]), "w1");
  EXPECT_EQ(b().lenpgotherwordscmdline[0], 2);
  EXPECT_EQ(used(b().pgotherwordscommandline[1]), "w 2");
  EXPECT_EQ(b().lenpgotherwordscmdline[1], 3);

  // The counts from the previous parse stay at their limits, so one more word, or one more -in= or
  // -out=, is already too many.
  EXPECT_EQ(parse({"w3"}), "E-Too many extra words on the Command line");
  EXPECT_TRUE(wroteLine("  %% Found w3 on the Command line"));
  EXPECT_EQ(parse({"-in=c"}), "E-Too many -in=<filename> on the Command line");
  EXPECT_EQ(parse({"-out=c"}), "E-Too many -out=<filename> on the Command line");
}

TEST_F(CommandLineTest, QuotedValueOfAKeyMaySpanArguments) {
  b().pgmaxallowedinfiles = 2;
  // Two arguments -in="My and File.har" make one value with a blank in it.
  EXPECT_EQ(parse({"-in=\"My", "File.har\""}), "");
  EXPECT_EQ(used(b().pginfiles[0]), "My File.har");
  // On builds other than 32-bit a diagnostic line gives the word's length: "-in=My File.har" is 4
  // + 11 = 15 characters.
  if constexpr (!kBuild32) {
    EXPECT_TRUE(wroteLine(" LenThisWord for word '-in=My File.har' is 15 [2]"));
  }
  // An unclosed quote after -in= is an error, unlike an unclosed quote in a plain word, which ends
  // the words without one.
  EXPECT_EQ(parse({"-in=\"x"}), "E-Did not find matching \" after -in=\"x");
  EXPECT_TRUE(wroteLine("  %% Processing command line. Did not find matching \" after -in=\"x."));
}

TEST_F(CommandLineTest, OnlyTheNamedProgramsAcceptACommandFile) {
  // VELSIM is one of the programs allowed -cmf; %cmf then derives the log name from the command
  // file, "job.cmf" giving "job.log".
  EXPECT_EQ(parse({"-cmf", "job.cmf", "-log", "%cmf"}, "VELSIM"), "");
  EXPECT_TRUE(b().cmfcml);
  EXPECT_EQ(used(b().cmdfil), "job.cmf");
  EXPECT_EQ(used(b().logfil), "job.log");
}

TEST_F(CommandLineTest, UnmatchedQuoteEndsTheWordsWithoutError) {
  // The rebuilt line "  -log a.log \"ab -sti" puts the quote in position 14; the words stop there,
  // so -log is recorded, -sti is never reached and the status stays blank.
  EXPECT_EQ(parse({"-log", "a.log", "\"ab", "-sti"}), "");
  EXPECT_TRUE(b().logcml);
  EXPECT_FALSE(b().sticml);
  EXPECT_TRUE(wroteLine("  %% No matching quote for quote in position 14."));
}

}  // namespace
}  // namespace vm
