/*
 * Checks the error helpers of errors.cpp through the output that LibraryTest captures. Each test
 * compares out() line by line with lines built by internalErrorReport(), errorOrigin() and
 * fixed(). Most tests also read two pieces of shared run state: the warning count through VMWRN,
 * and the internal-error flag in runState() that VMPGER sets. clearOutput() between cases keeps
 * each expectation to the lines of one call.
 */
#include "subs/run/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/runstate.h"
#include "subs/run/runcontrol.h"
#include "subs/run/units.h"
#include "tests/support/capture.h"
#include "tests/support/expected.h"

namespace vm::test {

namespace {

class Errors : public LibraryTest {
 protected:
  // Reads the current warning count: VMWRN with mode "hm" stores it in n.
  int32_t warnings() {
    int32_t n = 0;
    VMWRN("hm", n);
    return n;
  }
  // VMPGER sets this flag to 1, and it stays set until a test clears it.
  int32_t internalError() const { return runState().vmbas1.vminternalerroroccurred; }
};

TEST_F(Errors, TraceLineNameLimit) {
  const std::string name48(48, 'N');
  const std::string name49(49, 'N');
  // The trace line is 31 characters plus the name. A 48-character name gives 79, the work text's
  // limit. A 49-character name gives 80, so the error line replaces it.
  PERET(name48);
  PERET(name49);
  PERET("VMREW ");
  EXPECT_EQ(out(), (std::vector<std::string>{"   (ERROR RETURN FROM ROUTINE: " + name48 + ")",
                                             "  **ERROR during internal write in PERET.",
                                             "   (ERROR RETURN FROM ROUTINE: VMREW )"}));
}

TEST_F(Errors, ErrorOriginLines) {
  struct Case {
    std::string name;
    std::string status;
    std::vector<std::string> lines;
  };
  const std::string name48(48, 'N');
  // A 75-character used status makes "  (" + status + ")" exactly 79 characters. One more
  // character overflows, but only after the blank line and the trace line have already been
  // written.
  const std::string used75 = "E-" + std::string(73, 'x');
  const Case cases[] = {
      {"OPFILE", "E-Cannot open file     ", errorOrigin("OPFILE", "E-Cannot open file")},
      {name48, "E-x", errorOrigin(name48, "E-x")},
      {std::string(49, 'N'), "E-x", {"  **ERROR during internal write in PERETM."}},
      // An all-blank status shows as one blank.
      {"VMLOG ", std::string(70, ' '), errorOrigin("VMLOG ", " ")},
      {"TBSLL", used75 + "   ", errorOrigin("TBSLL", used75)},
      {"TBSLL",
       used75 + "y",
       {"  ", "   (ERROR RETURN FROM ROUTINE: TBSLL)", "  **ERROR during internal write in PERETM."}},
  };
  for (const Case& c : cases) {
    clearOutput();
    PERETM(c.name, c.status);
    EXPECT_EQ(out(), c.lines) << c.name << " / " << c.status;
  }
}

TEST_F(Errors, InternalErrorReportOnTerminalAndFile) {
  VMPGER(0, "E-anything");
  EXPECT_EQ(out(), internalErrorReport());
  EXPECT_EQ(internalError(), 1);

  // On a file unit the lines go to the file alone, still with their leading blank.
  clearOutput();
  std::string message;
  const std::string path = tempPath("report.txt");
  // Unit 51 is opened as a new formatted file, so VMPGER's lines go to the file and the captured
  // output stays empty.
  ASSERT_EQ(units().open(51, path, UnitOpen::New, UnitForm::Formatted, message), 0);
  VMPGER(51, "");
  ASSERT_EQ(units().close(51, false), 0);
  EXPECT_TRUE(out().empty());
  std::string expected;
  for (const std::string& line : internalErrorReport()) expected += line + "\n";
  EXPECT_EQ(readFile(path), expected);
}

TEST_F(Errors, CheckCodeExpansion) {
  struct Case {
    std::string errval;
    std::size_t statusLength;
    std::string status;  // after the call; the status starts as "keep" and blanks
  };
  // With four or more characters, the type is the second and third characters and the position is
  // the rest. So "E 3 110" gives type " 3" and position " 110". Shorter codes give only a type or
  // just the letter, an empty code leaves the status alone, and a short status cuts the result.
  const Case cases[] = {
      {"", 10, "keep      "},
      {"E", 10, "E         "},
      {"W", 4, "W   "},
      {"E3", 12, "E- TYPE:3   "},
      {"E 3", 12, "E- TYPE: 3  "},
      {"E 3 110", 30, "E--TYPE: 3  POSITION: 110     "},
      {"E 1 12", 25, "E--TYPE: 1  POSITION: 12 "},
      {"E 3 110", 10, "E--TYPE: 3"},
  };
  for (const Case& c : cases) {
    std::string status = fixed("keep", c.statusLength);
    DCDEV(c.errval, status);
    EXPECT_EQ(status, c.status) << "'" << c.errval << "'";
  }
}

TEST_F(Errors, PassingChecksLeaveStatusAndPrintNothing) {
  std::string status = warningStatus();
  const std::string before = status;
  TSTEQI(7, 7, "E 1 105", status);
  TSTLEI(5, 5, "E 1 110", status);
  TSTLEI(-3, 5, "E 1 120", status);
  TSTEQC("abc", "abc", "E 2 130", status);
  INCPAR(10, 10, "MXDIM", status);
  INCPAR(10, 11, "MXDIM", status);
  EXPECT_EQ(status, before);
  EXPECT_TRUE(out().empty());
  EXPECT_EQ(warnings(), 0);
  EXPECT_EQ(internalError(), 0);
}

TEST_F(Errors, FailedChecksAreInternalErrors) {
  struct Case {
    std::string name;
    void (*call)(Text);
    std::vector<std::string> message;
    std::string status;
  };
  // The leading and trailing "\n" of each pair of formats give the blank lines around every
  // message. After a failed check the status is the expanded check code, and the origin lines show
  // that same status.
  const Case cases[] = {
      {"TSTEQI",
       [](Text s) { TSTEQI(1, 2, "E 3 110", s); },
       {"  ", "  %% Two unequal integers should have been equal.", "   Their values are 1 and 2.", "  "},
       "E--TYPE: 3  POSITION: 110"},
      {"TSTLEI",
       [](Text s) { TSTLEI(6, 5, "E 1 120", s); },
       {"  ", "  %% One integer with value 6  should not have been greater than 5.", "  "},
       "E--TYPE: 1  POSITION: 120"},
      {"TSTEQC",
       [](Text s) { TSTEQC("abc", "abd", "E 2 7", s); },
       {"  ", "  %% Unequal character variables should have been equal.",
        "   Their values are 'abc' and 'abd'.", "  "},
       "E--TYPE: 2  POSITION: 7"},
      {"INCPAR",
       [](Text s) { INCPAR(11, 10, "MXDIM", s); },
       {"  ", "  (Parameter problem with 'MXDIM'.)",
        "  (Current value is 10 but should be at least 11.)", "  "},
       "E-Parameter value problem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearOutput();
    // Every failing case sets the flag, so it is cleared before each call to show that this call
    // set it.
    runState().vmbas1.vminternalerroroccurred = 0;
    std::string status = blanks(70);
    c.call(status);
    EXPECT_EQ(status, fixed(c.status, 70));
    EXPECT_EQ(out(), joined({c.message, internalErrorReport(), errorOrigin(c.name, c.status)}));
    EXPECT_EQ(internalError(), 1);
    EXPECT_EQ(warnings(), 0);
  }
}

// A check code that does not begin with 'E' is the caller's fault: the values
// are not compared, a warning is counted and only the first character of the
// status changes; the caller traces.
TEST_F(Errors, BadCheckCodeWarnsWithoutComparing) {
  struct Case {
    std::string name;
    void (*call)(Text);
  };
  // The second case has equal values and still warns, which shows that no comparison is made.
  const Case cases[] = {
      {"TSTEQI", [](Text s) { TSTEQI(1, 2, "X 3 110", s); }},
      {"TSTEQI", [](Text s) { TSTEQI(2, 2, "X 3 110", s); }},
      {"TSTLEI", [](Text s) { TSTLEI(6, 5, "X 3 110", s); }},
      {"TSTEQC", [](Text s) { TSTEQC("abc", "abd", "X 3 110", s); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearOutput();
    int32_t zero = 0;
    // Sets the warning count to zero, so the expected count of 1 is this call's warning alone.
    VMWRN("st", zero);
    std::string status = warningStatus();
    c.call(status);
    EXPECT_EQ(status, fixed("E-earlier warning", 70));
    EXPECT_EQ(out(), (std::vector<std::string>{"  %%WARNING in subroutine '" + c.name + "'",
                                               "   ERRVAL is 'X 3 110'."}));
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(internalError(), 0);
  }
}

TEST_F(Errors, TextsOfUnequalLengthWarnThenCompare) {
  std::string status = blanks(70);
  // Lengths 2 and 4 warn, but padded with blanks the texts are equal. The check therefore passes,
  // and the status stays the warning TSTEQC wrote.
  TSTEQC("ab", "ab  ", "E 2 150", status);
  EXPECT_EQ(status, fixed("W-Warning in TSTEQC", 70));
  EXPECT_EQ(out(), (std::vector<std::string>{"  %%WARNING in subroutine 'TSTEQC'",
                                             "   Unequal lengths 2 and 4."}));
  EXPECT_EQ(warnings(), 1);
  EXPECT_EQ(internalError(), 0);

  // Both warnings: the length, then the bad code turning the status into an error.
  clearOutput();
  // The lower-case 'e' is not a valid check code. The count reaches 3: the earlier warning plus
  // the two of this call, since nothing resets it.
  TSTEQC("ab", "abc", "e 2 150", status);
  EXPECT_EQ(status, fixed("E-Warning in TSTEQC", 70));
  EXPECT_EQ(out(), (std::vector<std::string>{"  %%WARNING in subroutine 'TSTEQC'", "   Unequal lengths 2 and 3.",
                                             "  %%WARNING in subroutine 'TSTEQC'", "   ERRVAL is 'e 2 150'."}));
  EXPECT_EQ(warnings(), 3);
}

// When the warning itself cannot be written, the check traces the writer's
// failure and counts nothing.
TEST_F(Errors, FailedWarningIsTracedNotCounted) {
  // Makes terminal writes fail, so the warning for the bad check code cannot be written. The
  // status then holds the writer's error, and VMWRN is never reached.
  terminal().failWith = 28;
  std::string status = blanks(70);
  TSTEQI(1, 2, "X 3 110", status);
  EXPECT_EQ(status.substr(0, 22), "E-WRITE ERROR in VMTOW");
  EXPECT_EQ(warnings(), 0);
}

TEST_F(Errors, InternalWriteFailure) {
  std::string status = blanks(70);
  // Besides its own two lines, VMIWER passes the IOSTAT value to VMTIOS, whose library message
  // makes the last three lines. VMIWER does not call VMPGER, so the flag stays 0.
  VMIWER(5008, status);
  EXPECT_EQ(status, fixed("E-Internal write error", 70));
  EXPECT_EQ(out(), (std::vector<std::string>{"  ", "   ** ERROR during internal write.",
                                             "      (IOSTAT value is 5008.)", "  ",
                                             " %% Message from the C++ library's file services:",
                                             " Tried to read past end-of-file record", "  "}));
  EXPECT_EQ(internalError(), 0);
}

}  // namespace
}  // namespace vm::test
