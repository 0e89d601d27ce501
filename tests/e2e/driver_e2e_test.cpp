// End-to-end runs of the test driver: a run started, given its files through
// the dialogue and finished, as a real process with its standard input,
// standard output, log file and exit code. Each test runs both builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/run_process.h"

namespace vm::e2e {
namespace {

// Each test builds the options for the driver itself and the command line passed after them. The
// fixture turns them into one run of the build under test in the test's directory.
class DriverRun : public ProgramRun {
 protected:
  // Runs the driver with its own OPTIONS and the command line ARGS.
  ProcessResult run(std::vector<std::string> options, const std::vector<std::string>& args,
                    const std::string& input, std::vector<std::string> env = {}) {
    // The driver's own options come first. The program's command line follows after "--" and only
    // when there is one.
    if (!args.empty()) {
      options.push_back("--");
      options.insert(options.end(), args.begin(), args.end());
    }
    // A fixed thread count unless the test sets one.
    if (std::none_of(env.begin(), env.end(),
                     [](const std::string& e) { return e.rfind("OMP_NUM_THREADS=", 0) == 0; })) {
      env.push_back("OMP_NUM_THREADS=2");
    }
    // Output is normalised with the run's directory and program path. The expected lines compare
    // against <DIR> and <PROGRAM> in their place.
    ProcessResult result = runProcess({program_, options, input, dir_, env});
    result.out = normalise(result.out, dir_, program_);
    return result;
  }
  std::string log(const std::string& name) const {
    return normalise(readFile(path(name)), dir_, program_);
  }

  // The start-up lines of a run without options, as the terminal shows them.
  std::vector<std::string> startLines() const {
    // The release and compiler lines depend on the build. The thread count line is written by the
    // 64-bit build only.
    std::vector<std::string> l = {
        "  ",
        " <VMDRIVER    VERSION 1           Test driver>",
        "   This program accesses some of the routines in the VELMORA software release",
        "  ",
        build32() ? " <VELMORA  Release 10.0-001 (plus fixes)  September 2009>"
                  : " <VELMORA Release 11.4.004   August 2016>",
        "  ",
        "  ",
        "     <<Copyright (C) 2006-2016, the makers of the VELMORA software>>",
        "  ",
        "  Current directory is: <DIR>",
        "  ",
        "  ",
        "  Full path name of running EXE is: <PROGRAM>",
        build32() ? "  Fortran compiler = IF32   version 11.1, build date 20090930"
                  : "  Fortran compiler = GF64  4.8.1",
    };
    if (!build32()) l.push_back("  OPENMP number of threads: 2");
    l.push_back("  Operating system is Unix");
    return l;
  }
  // The heading of a log file.
  static std::vector<std::string> logHeading() {
    return {" ",
            " This VELMORA log file was created at HH:MM:SS on DD-MMM-YYYY by the program",
            "  <VMDRIVER    VERSION 1           Test driver>",
            " which accesses some of the routines in the VELMORA software release"};
  }
  static std::vector<std::string> completedLines() {
    return {"  ", "  (The program has completed without error.)",
            "  Total elapsed time is: <ELAPSED>", "  "};
  }
  static std::vector<std::string> failedLines() {
    return {"  ", "  (The program terminated with an error.)", "  Total elapsed time is: <ELAPSED>",
            "  "};
  }
  // The closing lines written to the log file itself (with the leading blank of mode x).
  static std::vector<std::string> logEnd() {
    return {"  ", "  This run ended at HH:MM:SS on DD-MMM-YYYY"};
  }
  // Lines as the copy of the temporary log leaves them: without trailing
  // blanks, an empty line as one blank.
  static std::vector<std::string> copied(std::vector<std::string> l) {
    for (std::string& line : l) {
      const std::size_t last = line.find_last_not_of(' ');
      line = last == std::string::npos ? " " : line.substr(0, last + 1);
    }
    return l;
  }

  // Every line, the last too, ends with a newline, so the result can be compared with whole output
  // exactly.
  static std::string text(const std::vector<std::string>& l) {
    std::string t;
    for (const std::string& line : l) t += line + "\n";
    return t;
  }
};

// Without options or input the run completes, keeps vmxx1.log, and names it on the terminal. The
// log holds its heading, the release line with a blank, the same start and completion lines, and
// its end.
TEST_P(DriverRun, RunWithoutFilesOrOptionsKeepsTheTemporaryLog) {
  const ProcessResult r = run({}, {}, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, text(join({startLines(), completedLines(),
                               {" (Output has also been written to log file 'vmxx1.log'.)"}})));
  EXPECT_TRUE(r.err.empty()) << r.err;
  // The log holds its heading, every library line but the one naming it, and its end.
  const std::string release = build32() ? "  <VELMORA  Release 10.0-001 (plus fixes)  September 2009>"
                                        : "  <VELMORA Release 11.4.004   August 2016>";
  EXPECT_EQ(log("vmxx1.log"),
            text(join({logHeading(), {release, " "}, startLines(), completedLines(), logEnd()})));
}

// The directory is made more than 80 columns deep with blanks in it. Only the order of the lines
// is checked, once without and once with a named log.
TEST_P(DriverRun, StartUpLinesAreMaskedInADirectoryWhoseNameIsCutIntoLines) {
  // Deeper than a line of 80 columns, with blanks where the program may cut it.
  dir_ += "/" + std::string(70, 'd') + "/a folder with blanks in its name/" + std::string(50, 'e');
  std::filesystem::create_directories(dir_);
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               std::vector<std::string>{"-log", "run.log"}}) {
    // The trace tells the two runs apart by argument count, 0 or 2.
    SCOPED_TRACE(args.size());
    const ProcessResult r = run({}, args, "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(inOrder(r.out, join({startLines(), completedLines()}))) << r.out;
    const std::string l = log(args.empty() ? "vmxx1.log" : "run.log");
    EXPECT_TRUE(inOrder(l, join({startLines(), completedLines()}))) << l;
  }
}

TEST_P(DriverRun, ThreadCountFollowsTheEnvironment) {
  if (build32()) GTEST_SKIP() << "the 32-bit build writes no thread count";
  struct Case {
    std::vector<std::string> env;
    std::string line;
  };
  // The count is the size of a default parallel region: the count asked for,
  // the first level of a nested list, capped by the limit on threads.
  const Case cases[] = {
      {{"OMP_NUM_THREADS=4"}, "  OPENMP number of threads: 4"},
      {{"OMP_NUM_THREADS=3,2"}, "  OPENMP number of threads: 3"},
      {{"OMP_NUM_THREADS=4", "OMP_THREAD_LIMIT=3"}, "  OPENMP number of threads: 3"},
      {{"OMP_NUM_THREADS=1"}, "  OPENMP number of threads: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.back());
    const ProcessResult r = run({}, {}, "", c.env);
    EXPECT_TRUE(has(r.out, c.line)) << r.out;
  }
}

TEST_P(DriverRun, EndOfInputWhileAskingForAFileEndsTheRun) {
  // The open option makes the driver ask for an existing text file. With empty input the first
  // read hits end of file and the run ends with exit code 1.
  const ProcessResult r = run({"--open=old:formatted"}, {}, "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(inOrder(r.out, {" Name of file 1 (old)?", "  Input the full name (INCLUDING suffix) of this file.",
                              "   **STOP since end of file reached during",
                              "     a read statement from default input unit *.",
                              "   (E--END OF FILE DURING READ)", "   (ERROR RETURN FROM ROUTINE: OPFILE)",
                              "  (The program terminated with an error.)"}))
      << r.out;
  // The program's own prompt reaches the terminal only; the library's lines the log too.
  const std::string l = log("vmxx1.log");
  EXPECT_FALSE(has(l, " Name of file 1 (old)?"));
  EXPECT_TRUE(has(l, "   **STOP since end of file reached during"));
  EXPECT_TRUE(has(l, "  (The program terminated with an error.)"));
}

TEST_P(DriverRun, MissingFileIsExplainedAndAskedAgain) {
  writeFile(path("present.txt"), "x\n");
  // missing.txt fails to open. The empty answer takes the default of [Y/n] and asks for a name
  // again, and present.txt then opens.
  const ProcessResult r = run({"--open=old:formatted"}, {}, "missing.txt\n\npresent.txt\n");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(inOrder(r.out, {"  %% UNABLE TO OPEN EXISTING FILE 'missing.txt'.",
                              "   It seems that the file does not exist.",
                              "  Do you wish to enter a different file name?    [Y/n]",
                              "  Input the full name (INCLUDING suffix) of this file.",
                              " (Opened, as text, existing file 'present.txt'.)",
                              "  (The program has completed without error.)"}))
      << r.out;
  // The answers are echoed into the log as well.
  const std::string l = log("vmxx1.log");
  EXPECT_TRUE(inOrder(l, {" missing.txt", "  %% UNABLE TO OPEN EXISTING FILE 'missing.txt'.",
                          " present.txt", " (Opened, as text, existing file 'present.txt'.)"}))
      << l;
}

TEST_P(DriverRun, GivingUpOnAMissingFileEndsTheRunWithTheProgramsError) {
  // Answering n to the retry gives up, and the run ends with exit code 1.
  const ProcessResult r = run({"--open=old:formatted"}, {}, "missing.txt\nn\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(inOrder(r.out, {"  Do you wish to enter a different file name?    [Y/n]",
                              "   (Not attempting again to open the file.)",
                              "  (The program terminated with an error.)"}))
      << r.out;
}

// Two files are asked for, but the Stored-input file has one line. The second prompt meets end of
// file and the run ends with exit code 1.
TEST_P(DriverRun, StoredInputFileThatEndsEarly) {
  writeFile(path("a.txt"), "x\n");
  writeFile(path("job.sti"), "a.txt\r\n");  // a carriage return before the line end is dropped
  const ProcessResult r =
      run({"--open=old:formatted", "--open=old:formatted"}, {"-sti", "job.sti"}, "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(inOrder(r.out, {"  (Processing command line options.)",
                              "  (Opening Stored-input file 'job.sti')",
                              " Taking inputs from a Stored-input file",
                              " (Opened, as text, existing file 'a.txt'.)",
                              " Name of file 2 (old)?",
                              "   ** END OF FILE reached during a read from",
                              "   (E--END OF FILE DURING READ)",
                              "  (The program terminated with an error.)"}))
      << r.out;
  // The run leaves the Stored-input file as written, carriage return included.
  EXPECT_EQ(readFile(path("job.sti")), "a.txt\r\n");
}

TEST_P(DriverRun, MissingFileFromAStoredInputFileCannotBeAskedAgain) {
  writeFile(path("job.sti"), "missing.txt\n");
  // An answer that came from a Stored-input file is not asked again. The failure is an error of
  // non-recovery mode instead.
  const ProcessResult r = run({"--open=old:formatted"}, {"-sti", "job.sti"}, "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(inOrder(r.out, {"  %% UNABLE TO OPEN EXISTING FILE 'missing.txt'.",
                              "   (E-Unexpected input in non-recovery mode)",
                              "  (The program terminated with an error.)"}))
      << r.out;
  EXPECT_FALSE(has(r.out, "  Do you wish to enter a different file name?    [Y/n]"));
}

TEST_P(DriverRun, MissingStoredInputFileEndsTheStart) {
  // A Stored-input file that cannot be opened ends the start before its last start-up line.
  const ProcessResult r = run({}, {"-sti", "none.sti"}, "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(inOrder(r.out, {"  (Opening Stored-input file 'none.sti')",
                              "  %% UNABLE TO OPEN EXISTING FILE 'none.sti'.",
                              "   It seems that the file does not exist.",
                              " (Not taking inputs from a Stored-input file)", "  ", "  ",
                              "   (ERROR RETURN FROM ROUTINE: VMPBOP)",
                              "   (E-Unexpected input in non-recovery mode)",
                              "   (ERROR RETURN FROM ROUTINE: VMSTRT)",
                              "  (The program terminated with an error.)"}))
      << r.out;
  EXPECT_FALSE(has(r.out, "  Operating system is Unix"));
}

TEST_P(DriverRun, NamedLogTakesOverTheTemporaryLog) {
  // A named log replaces vmxx1.log, which no longer exists after the run. The terminal shows the
  // option lines before the copy, then the rest of the run.
  const ProcessResult r = run({}, {"-log", "run.log"}, "");
  EXPECT_EQ(r.exitCode, 0);
  const std::vector<std::string> beforeCopy = {"  ", "  (Processing command line options.)", "  ",
                                               "  ", "  (Opening log file 'run.log')",
                                               " (Opened new text file 'run.log'.)"};
  const std::vector<std::string> afterCopy = {" Sending output to a log file (and the terminal)",
                                              "  "};
  EXPECT_EQ(r.out, text(join({beforeCopy, afterCopy, startLines(), completedLines(),
                               {" (Output has also been written to log file 'run.log'.)"}})));
  EXPECT_FALSE(fileExists(path("vmxx1.log")));
  const std::string release = build32() ? "  <VELMORA  Release 10.0-001 (plus fixes)  September 2009>"
                                        : "  <VELMORA Release 11.4.004   August 2016>";
  // The named log holds the whole run: the temporary log's lines, copied,
  // then every later line.
  EXPECT_EQ(log("run.log"), text(join({copied(join({logHeading(), {release, " "}, beforeCopy})),
                                        afterCopy, startLines(), completedLines(), logEnd()})));
}

TEST_P(DriverRun, LogOnlyShowsTheFinishOnTheTerminal) {
  // With -lon the terminal shows the opening of the log and the finish. The start-up lines go to
  // the log alone, and the log does not name itself.
  const ProcessResult r = run({}, {"-lon", "run.log"}, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(has(r.out, "  (Opening log file 'run.log')"));
  EXPECT_FALSE(has(r.out, " Sending output just to a log file"));
  EXPECT_FALSE(has(r.out, "  Operating system is Unix"));
  EXPECT_TRUE(inOrder(r.out, {"  (The program has completed without error.)",
                              " (Output has also been written to log file 'run.log'.)"}));
  const std::string l = log("run.log");
  EXPECT_TRUE(inOrder(l, {" Sending output just to a log file", "  Operating system is Unix",
                          "  (The program has completed without error.)",
                          "  This run ended at HH:MM:SS on DD-MMM-YYYY"}))
      << l;
  EXPECT_FALSE(has(l, " (Output has also been written to log file 'run.log'.)"));
}

TEST_P(DriverRun, SilentLogLeavesTheTerminalEmpty) {
  // With -los nothing reaches the terminal, and the log holds the whole run.
  const ProcessResult r = run({}, {"-los", "run.log"}, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  const std::string l = log("run.log");
  EXPECT_TRUE(inOrder(l, {"  (Opening log file 'run.log')", " Sending output just to a log file",
                          "  Operating system is Unix", "  (The program has completed without error.)",
                          "  This run ended at HH:MM:SS on DD-MMM-YYYY"}))
      << l;
}

TEST_P(DriverRun, UnwritableLogLeavesTheRunWithoutALog) {
  // nodir does not exist, so the log cannot be created. The run still completes with exit code 0,
  // without any log.
  const ProcessResult r = run({}, {"-log", "nodir/run.log"}, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(inOrder(r.out, {"  (Opening log file 'nodir/run.log')",
                              "  %% UNABLE TO CREATE NEW FILE 'nodir/run.log'.",
                              " (Not sending output to a log file)", "  Operating system is Unix",
                              "  (The program has completed without error.)"}))
      << r.out;
  EXPECT_FALSE(has(r.out, " (Output has also been written to log file 'vmxx1.log'.)"));
  // The temporary log was ended with the failed option.
  EXPECT_FALSE(fileExists(path("vmxx1.log")));
}

TEST_P(DriverRun, UnwritableLogWithStoredInputEndsTheRun) {
  writeFile(path("job.sti"), "");
  // The same refusal with a Stored-input file given ends the run with exit code 1, as an error of
  // non-recovery mode.
  const ProcessResult r = run({}, {"-sti", "job.sti", "-log", "nodir/run.log"}, "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(inOrder(r.out, {"  %% UNABLE TO CREATE NEW FILE 'nodir/run.log'.",
                              " (Not sending output to a log file)", "  ", "  ",
                              "   (ERROR RETURN FROM ROUTINE: VMPBOP)",
                              "   (E-Unexpected input in non-recovery mode)",
                              "  (The program terminated with an error.)"}))
      << r.out;
}

TEST_P(DriverRun, UnwritableSilentLogKeepsTheTemporaryLogAndNamesIt) {
  // What the terminal shows when a log that is not silent cannot be opened.
  const std::string loud = run({}, {"-log", "nodir/run.log"}, "").out;
  const std::vector<std::string> loudLines = lines(loud);
  const auto start = std::find(loudLines.begin(), loudLines.end(), startLines()[1]) - 1;
  ASSERT_TRUE(start > loudLines.begin()) << loud;
  const std::vector<std::string> refusal(loudLines.begin(), start);
  ASSERT_TRUE(inOrder(text(refusal), {"  %% UNABLE TO CREATE NEW FILE 'nodir/run.log'.",
                                      " (Not sending output to a log file)"}));

  // The same unwritable name with -los: the refusal goes to the temporary log in place of the
  // terminal, and the run completes.
  const ProcessResult r = run({}, {"-los", "nodir/run.log"}, "");
  EXPECT_EQ(r.exitCode, 0);
  // The terminal shows the rest of the run and names the log that tells why.
  EXPECT_EQ(r.out, text(join({startLines(), completedLines(),
                               {" (Output has also been written to log file 'vmxx1.log'.)"}})));
  // The temporary log holds the whole run, the refusal as the terminal of a
  // run that is not silent shows it.
  const std::string release = build32() ? "  <VELMORA  Release 10.0-001 (plus fixes)  September 2009>"
                                        : "  <VELMORA Release 11.4.004   August 2016>";
  EXPECT_EQ(log("vmxx1.log"), text(join({logHeading(), {release, " "}, refusal, startLines(),
                                          completedLines(), logEnd()})));
}

TEST_P(DriverRun, TakenTemporaryLogNameIsLeftAlone) {
  // A vmxx1.log that already exists makes the run take vmxx2.log and leave the first file as it
  // was.
  writeFile(path("vmxx1.log"), "another run's log\n");
  const ProcessResult r = run({}, {}, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(has(r.out, " (Output has also been written to log file 'vmxx2.log'.)")) << r.out;
  EXPECT_EQ(readFile(path("vmxx1.log")), "another run's log\n");
  EXPECT_TRUE(has(log("vmxx2.log"), "  (The program has completed without error.)"));
}

TEST_P(DriverRun, CommandLineErrorEndsTheStartBeforeTheStartUpLines) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
    std::string status;
  };
  // An extra word, -log without a name, and a log named like the Stored-input file by %sti each
  // end the start with exit code 1.
  const std::vector<Case> cases = {
      {{"extra"}, "  %% Found unexpected word extra on the Command line.",
       "   (E-No extra words allowed on the Command line)"},
      {{"-log"}, "  %% Expected a file name to follow '-log' on the command line.",
       "   (E-File name missing on command line)"},
      {{"-sti", "job.log", "-log", "%sti"}, "  %% The log file 'job.log' would be the Stored-input file.",
       "   (E-Log file and Stored-input file are the same file)"},
  };
  for (const Case& c : cases) {
    // job.log is rewritten for every case. The check at the end of the case can then show that the
    // refused option left it unopened.
    writeFile(path("job.log"), "answers\n");
    const ProcessResult r = run({}, c.args, "");
    EXPECT_EQ(r.exitCode, 1) << c.line;
    EXPECT_TRUE(inOrder(r.out, {c.line, c.status, "   (ERROR RETURN FROM ROUTINE: VMSTRT)",
                                "  (The program terminated with an error.)",
                                " (Output has also been written to log file 'vmxx1.log'.)"}))
        << r.out;
    EXPECT_FALSE(has(r.out, "  Operating system is Unix"));
    // Nothing was opened: the Stored-input file is as it was.
    EXPECT_EQ(readFile(path("job.log")), "answers\n");
    EXPECT_TRUE(has(log("vmxx1.log"), c.line));
    // vmxx1.log is removed after each case so that the next run takes that name again rather than
    // vmxx2.log.
    std::filesystem::remove(path("vmxx1.log"));
  }
}

TEST_P(DriverRun, DivisionByZeroFailsAnOtherwiseSuccessfulRun) {
  // A division by zero turns a run that would complete into a failure with exit code 1. The same
  // lines end both terminal and log.
  const ProcessResult r = run({"--divide-by-zero"}, {}, "");
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> finish = {" %% Have encountered the arithmetic problem:",
                                           "  division by zero", "  ",
                                           "  (The program terminated with an error.)"};
  EXPECT_TRUE(inOrder(r.out, finish)) << r.out;
  EXPECT_TRUE(inOrder(log("vmxx1.log"), finish));
}

TEST_P(DriverRun, ExitCodeFollowsTheFinalStatus) {
  struct Case {
    std::vector<std::string> options;
    int exitCode;
    std::string line;
  };
  // W- gives 0, E- gives 1, and E2- gives 2. An internal error gives 4, although the completion
  // line says without error. An earlier code survives a later division by zero.
  const std::vector<Case> cases = {
      {{"--status=W-Something to mention"}, 0, "  (The program has completed without error.)"},
      {{"--status=E-Something went wrong"}, 1, "  (The program terminated with an error.)"},
      {{"--status=E2-Something else went wrong"}, 2, "  (The program terminated with an error.)"},
      {{"--internal-error"}, 4, "  (The program has completed without error.)"},
      // An earlier failure keeps its code when an arithmetic problem follows.
      {{"--status=E2-Failed", "--divide-by-zero"}, 2, "  division by zero"},
      {{"--internal-error", "--divide-by-zero"}, 4, "  division by zero"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run(c.options, {}, "");
    EXPECT_EQ(r.exitCode, c.exitCode) << c.options[0];
    EXPECT_TRUE(has(r.out, c.line)) << r.out;
    // Removed for the same reason as in the command-line cases: every run then writes vmxx1.log.
    std::filesystem::remove(path("vmxx1.log"));
  }
}

TEST_P(DriverRun, OptionsMenuReadsSelectionsUntilAnEmptyAnswer) {
  // Keeping the temporary log, then an empty answer.
  const ProcessResult r = run({"--menu=1"}, {}, "klg\n\n");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(inOrder(r.out, {" Your selection >", " klg", " Keeping temporary log file",
                              " Your selection >", "  Operating system is Unix"}))
      << r.out;
  EXPECT_TRUE(has(r.out, " (Output has also been written to log file 'vmxx1.log'.)"));
  // Without klg the temporary log ends with the selection: no log at all.
  std::filesystem::remove(path("vmxx1.log"));
  const ProcessResult bare = run({"--menu=1"}, {}, "\n");
  EXPECT_EQ(bare.exitCode, 0);
  EXPECT_FALSE(fileExists(path("vmxx1.log")));
  EXPECT_FALSE(has(bare.out, " (Output has also been written to log file 'vmxx1.log'.)"));
}

// Each build is a program name with its 32-bit flag. The tests are named Build64 and Build32.
INSTANTIATE_TEST_SUITE_P(Builds, DriverRun,
                         ::testing::Values(Build{"vm_driver64", false}, Build{"vm_driver32", true}),
                         [](const ::testing::TestParamInfo<Build>& info) {
                           return info.param.build32 ? std::string("Build32") : std::string("Build64");
                         });

}  // namespace
}  // namespace vm::e2e
