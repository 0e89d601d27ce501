/*
 * Checks the run-control setters and getters against the shared run state, through public calls
 * and through direct reads and writes of positions and words. The fixture first runs
 * LibraryTest::SetUp and then applyRunStartValues(80), which fills every letter with '?' and words
 * 1 to 50 with -1 before the start-of-run setters run. Any position that stays '?' was therefore
 * written by no setter. Each status is a 70-character blank text: a failure writes its message
 * there, padded to 70. out() holds what was reported, and the internal-error flag in vmbas1
 * records internal failures.
 */
#include "subs/run/runcontrol.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "modules/runstate.h"
#include "tests/support/capture.h"
#include "tests/support/expected.h"

namespace vm::test {

namespace {

// These mirror the helpers in runcontrol.cpp, so a test can plant a bad letter or read a stored
// unit directly.
char& pos(int p) { return runState().vmrun.pos(p); }
int32_t& word(int i) { return runState().vmruni.word(i); }

// The settings as the start of a run leaves them before the command line and
// the options change them, set through the setters as the start does it.
void applyRunStartValues(int32_t version) {
  RunState& rs = runState();
  // Words that no start setter writes keep -1; for example word 1 stays -1 because VMSSTI with "n"
  // stores no unit.
  for (int i = 1; i <= 50; ++i) rs.vmruni.word(i) = -1;
  rs.vmrun.VMRCON.fill('?');
  // Every setter below shares this status, and the check at the end proves that none of them
  // failed.
  std::string status = blanks(70);
  int32_t zero = 0;
  VMSPVI(version);
  VMSAPN(" ");
  VMSSTP(0);
  // VMWRN takes its count by reference, hence the named zero.
  VMWRN("st", zero);
  // With routing off, VMSLOG returns before it stores the unit or looks at the letter, so word 3
  // keeps -1.
  VMSLOG(0, 0, " ", status);
  VMSREC(1, status);
  VMSSCC(0, status);
  VMSFPR(1, status);
  VMSCMF(0, status);
  VMSSTI("n", 0, status);
  VMSSIF(0, 0);
  VMSEHA("on", status);
  VMSEFO(1);
  VMSECI(1, status);
  VMSRPT(0, 0);
  VMSWER(0, status);
  VMSTLF(1, status);
  // Both arguments are non-zero, which gives 'Y', so VMCLF later returns convert 1 and report 1.
  VMSCLF(1, 1);
  int32_t flag = 0;
  // With flag 0, the "so" and "se" calls set positions 20 and 22 to 'n', set words 6 and 7 to
  // -1000 and blank both saved names; unit and name are not read on that path.
  int32_t unit = -100;
  std::string name = " ";
  VMDFRO("so", flag, unit, name, status);
  VMDFRO("se", flag, unit, name, status);
  EXPECT_EQ(status, blanks(70));
}

class RunControl : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Version 80 is what VMPVI must return in GettersAfterStartOfRun.
    applyRunStartValues(80);
  }
  // It is set to 1 by the internal-error reports, and not by the plain report of VMREC.
  int32_t internalError() const { return runState().vmbas1.vminternalerroroccurred; }
};

TEST_F(RunControl, ProcessStartHoldsNulAndZero) {
  // After the reset the letters are NUL and the words zero, as at process start, so position 19
  // holds no letter that VMLOG accepts.
  resetRunState();
  for (char c : runState().vmrun.VMRCON) EXPECT_EQ(c, '\0');
  for (int32_t w : runState().vmruni.words) EXPECT_EQ(w, 0);
  EXPECT_EQ(runState().vmbas1.drofl, blanks(512));
  EXPECT_EQ(runState().vmbas1.drefl, blanks(512));
  // Nothing reaches the terminal until the log getter has repaired position 19.
  std::string letter = "?";
  int32_t unit = 9;
  std::string status = blanks(70);
  VMLOG(letter, unit, status);
  EXPECT_EQ(letter, "n");
  // The unit is written only for l or b, so the caller's 9 survives the repair.
  EXPECT_EQ(unit, 9);
  EXPECT_EQ(pos(19), 'n');
  const std::string text = "E-Unexpected LOG info in VMRCON(19:19)";
  EXPECT_EQ(status, fixed(text, 70));
  EXPECT_EQ(out(), joined({internalErrorReport(), errorOrigin("VMLOG ", text)}));
}

TEST_F(RunControl, GettersAfterStartOfRun) {
  // Every output below starts at -5, so each check proves that the getter wrote it.
  std::string status = blanks(70);
  std::string eha = "xxxxx";
  VMEHA(eha, status);
  EXPECT_EQ(eha, "on   ");
  int32_t flag = -5;
  VMEFO(flag, status);
  EXPECT_EQ(flag, 1);
  flag = -5;
  VMECI(flag, status);
  EXPECT_EQ(flag, 1);
  flag = -5;
  VMTLF(flag, status);
  EXPECT_EQ(flag, 1);
  int32_t convert = -5;
  int32_t report = -5;
  VMCLF(convert, report, status);
  EXPECT_EQ(convert, 1);
  EXPECT_EQ(report, 1);
  flag = -5;
  VMREC(flag, status);
  EXPECT_EQ(flag, 1);
  std::string letter = "?";
  int32_t unit = -5;
  VMLOG(letter, unit, status);
  EXPECT_EQ(letter, "n");
  letter = "?";
  VMSTI(letter, unit, status);
  EXPECT_EQ(letter, "n");
  // The letter n does not return a unit, so -5 stays.
  EXPECT_EQ(unit, -5);
  flag = -5;
  VMSIF(flag, unit, status);
  EXPECT_EQ(flag, 0);
  flag = -5;
  VMRPT(flag, unit, status);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(unit, -5);
  flag = -5;
  VMISTP(flag);
  EXPECT_EQ(flag, 0);
  int32_t n = 0;
  VMPVI(n, status);
  EXPECT_EQ(n, 80);
  VMWRN("hm", n);
  EXPECT_EQ(n, 0);
  std::string kind = "xyz";
  VMAPN(kind);
  // VMAPN hands back the blank letter stored by VMSAPN(" "), padded to the 3 characters of kind.
  EXPECT_EQ(kind, "   ");
  EXPECT_EQ(status, blanks(70));
  EXPECT_TRUE(out().empty());
  // Positions no setter of the start touches keep "?".
  EXPECT_EQ(pos(4), '?');
  EXPECT_EQ(pos(8), '?');
  EXPECT_EQ(pos(128), '?');
}

// Setters of a true/false setting: any non-zero flag is true; the getter
// answers 1 or 0.
TEST_F(RunControl, FlagSettersAndGetters) {
  struct Case {
    const char* name;
    int position;
    char yes;
    char no;
    void (*set)(int32_t);
    int32_t (*get)();  // null: no getter
  };
  // The lambdas must stay captureless to convert to function pointers, so they reach status as a
  // static instead of by capture.
  static std::string status;
  status = blanks(70);
  const Case cases[] = {
      {"REC", 1, 'r', 'n', [](int32_t f) { VMSREC(f, status); },
       [] { int32_t f = -9; VMREC(f, status); return f; }},
      {"SCC", 3, 'c', 'n', [](int32_t f) { VMSSCC(f, status); }, nullptr},
      {"FPR", 5, 'f', 'b', [](int32_t f) { VMSFPR(f, status); }, nullptr},
      {"CMF", 7, 'y', 'n', [](int32_t f) { VMSCMF(f, status); }, nullptr},
      {"SIL", 8, 's', 'n', [](int32_t f) { VMSSIL(f, status); },
       [] { int32_t f = -9; VMSIL(f, status); return f; }},
      {"TLF", 10, 'y', 'n', [](int32_t f) { VMSTLF(f, status); },
       [] { int32_t f = -9; VMTLF(f, status); return f; }},
      {"EFO", 15, 'y', 'n', [](int32_t f) { VMSEFO(f); },
       [] { int32_t f = -9; VMEFO(f, status); return f; }},
      {"ECI", 17, 'y', 'n', [](int32_t f) { VMSECI(f, status); },
       [] { int32_t f = -9; VMECI(f, status); return f; }},
      {"STP", 21, 'y', 'n', [](int32_t f) { VMSSTP(f); }, [] { int32_t f = -9; VMISTP(f); return f; }},
      {"WER", 25, 'y', 'n', [](int32_t f) { VMSWER(f, status); }, nullptr},
  };
  for (const Case& c : cases) {
    // The flags -7 and 2 show that any non-zero value counts as true; the zeros in between prove
    // that each setter writes both letters.
    for (int32_t flag : {1, 0, -7, 0, 2}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(flag));
      c.set(flag);
      EXPECT_EQ(pos(c.position), flag != 0 ? c.yes : c.no);
      if (c.get != nullptr) {
        EXPECT_EQ(c.get(), flag != 0 ? 1 : 0);
      }
    }
  }
  EXPECT_EQ(status, blanks(70));
  EXPECT_TRUE(out().empty());
}

TEST_F(RunControl, ConversionOfOtherLayoutFiles) {
  struct Case {
    int32_t flag, report;
    char letter;
    int32_t convert, reportOut;
  };
  // Traced: {0,1} gives 'n' because a zero flag ignores report; {3,-1} has both non-zero, so 'Y',
  // convert 1 and report 1.
  const Case cases[] = {{0, 0, 'n', 0, 0}, {0, 1, 'n', 0, 0}, {1, 0, 'y', 1, 0}, {3, -1, 'Y', 1, 1}};
  for (const Case& c : cases) {
    VMSCLF(c.flag, c.report);
    EXPECT_EQ(pos(12), c.letter);
    int32_t convert = -9;
    int32_t report = -9;
    std::string status = blanks(70);
    VMCLF(convert, report, status);
    EXPECT_EQ(convert, c.convert) << c.letter;
    EXPECT_EQ(report, c.reportOut) << c.letter;
  }
}

// Settings that carry a unit: the unit is kept while the setting is on, and a
// getter of a setting that is off leaves the caller's unit alone.
TEST_F(RunControl, SettingsWithUnits) {
  std::string status = blanks(70);
  int32_t flag = -9;
  int32_t unit = -9;

  VMSSIF(1, 57);
  VMSIF(flag, unit, status);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(unit, 57);
  VMSSIF(0, 99);
  unit = -9;
  VMSIF(flag, unit, status);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(unit, -9);
  // The off branch of VMSSIF stores no unit, so word 2 keeps 57 and the 99 is dropped.
  EXPECT_EQ(word(2), 57);

  VMSRPT(1, 58);
  VMRPT(flag, unit, status);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(unit, 58);
  VMSRPT(0, 99);
  unit = -9;
  VMRPT(flag, unit, status);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(unit, -9);

  std::string letter = " ";
  // Only the first letter of "u  " counts, through firstLetter.
  for (const char* sti : {"a", "u  "}) {
    VMSSTI(sti, 60, status);
    unit = -9;
    VMSTI(letter, unit, status);
    EXPECT_EQ(letter[0], sti[0]);
    EXPECT_EQ(unit, 60);
  }
  VMSSTI("n", 61, status);
  unit = -9;
  VMSTI(letter, unit, status);
  EXPECT_EQ(letter, "n");
  EXPECT_EQ(unit, -9);
  // Setting n stored no unit, so word 1 still holds the 60 of the last a/u call.
  EXPECT_EQ(word(1), 60);

  // Log routing; nothing is written while it points at the unconnected unit 70.
  VMSLOG(1, 70, "l", status);
  // The two-character text shows that the one letter returned is padded with a blank.
  std::string logLetter = "??";
  VMLOG(logLetter, unit, status);
  EXPECT_EQ(logLetter, "l ");
  EXPECT_EQ(unit, 70);
  VMSLOG(1, 71, "b  ", status);
  VMLOG(logLetter, unit, status);
  EXPECT_EQ(logLetter, "b ");
  EXPECT_EQ(unit, 71);
  // With on equal to 0, neither the unit 72 nor the bad letter "x" is looked at, so there is no
  // error and word 3 keeps 71.
  VMSLOG(0, 72, "x", status);
  unit = -9;
  VMLOG(logLetter, unit, status);
  EXPECT_EQ(logLetter, "n ");
  EXPECT_EQ(unit, -9);
  EXPECT_EQ(word(3), 71);

  EXPECT_EQ(status, blanks(70));
  EXPECT_TRUE(out().empty());
}

// Bad letters and words handed to setters are internal errors.
TEST_F(RunControl, SettersRefuseBadLetters) {
  struct Case {
    std::string routine;
    void (*call)(Text);
    std::string text;
  };
  const Case cases[] = {
      {"VMSLOG", [](Text s) { VMSLOG(1, 33, "x", s); }, "E-Unexpected OUTCH"},
      {"VMSSTI", [](Text s) { VMSSTI("x", 34, s); }, "E-Unexpected ISSTI"},
      {"VMDFRO", [](Text s) { int32_t f = 1, u = 5; std::string n = "a"; VMDFRO("sx", f, u, n, s); },
       "E-Unexpected ACTION sx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    clearOutput();
    // The flag is cleared so that each case proves it raised the flag itself.
    runState().vmbas1.vminternalerroroccurred = 0;
    std::string status = blanks(70);
    c.call(status);
    EXPECT_EQ(status, fixed(c.text, 70));
    EXPECT_EQ(out(), joined({internalErrorReport(), errorOrigin(c.routine, c.text)}));
    EXPECT_EQ(internalError(), 1);
  }
  // The log setter stored the unit and left the routing; the Stored-input
  // setter stored the bad letter and no unit.
  EXPECT_EQ(word(3), 33);
  EXPECT_EQ(pos(19), 'n');
  EXPECT_EQ(pos(9), 'x');
  // VMSSTI stores the bad letter 'x' but no unit, so word 1 keeps the -1 from the start.
  EXPECT_EQ(word(1), -1);
  // The action "sx" is neither a set nor an ask, so it registers nothing.
  EXPECT_EQ(pos(20), 'n');
}

TEST_F(RunControl, EchoOfArraysWords) {
  struct Case {
    std::string word;
    char letter;       // 0: refused
    std::string text;  // the refusal
    std::string back;  // what VMEHA returns afterwards
  };
  // "ON" is refused because case counts; "on   " is accepted, so trailing blanks do not count. The
  // 6-character words are refused on length before their content is read. After each refusal VMEHA
  // returns the "off" left by an earlier case.
  const Case cases[] = {
      {"off", 'n', "", "off  "},
      {"local", 'l', "", "local"},
      {"on   ", 'y', "", "on   "},
      {"off  ", 'n', "", "off  "},
      {"ON", 0, "E-Unexpected EHA", "off  "},
      {"of", 0, "E-Unexpected EHA", "off  "},
      {"", 0, "E-Unexpected EHA", "off  "},
      {"on    ", 0, "E-LEN(EHA) problem", "off  "},
      {"local ", 0, "E-LEN(EHA) problem", "off  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.word + "'");
    clearOutput();
    std::string status = blanks(70);
    // The letter is saved to prove that a refused word leaves position 13 unchanged.
    const char before = pos(13);
    VMSEHA(c.word, status);
    if (c.letter != 0) {
      EXPECT_EQ(pos(13), c.letter);
      EXPECT_EQ(status, blanks(70));
      EXPECT_TRUE(out().empty());
    } else {
      EXPECT_EQ(pos(13), before);
      EXPECT_EQ(status, fixed(c.text, 70));
      EXPECT_EQ(out(), joined({internalErrorReport(), errorOrigin("VMSEHA", c.text)}));
    }
    std::string back = "?????";
    status = blanks(70);
    VMEHA(back, status);
    EXPECT_EQ(back, c.back);
  }
}

TEST_F(RunControl, EchoGetterNeedsFiveCharacters) {
  // VMEHA accepts only a text of exactly 5 characters, so both 4 and 6 are refused and the text is
  // left unchanged.
  for (std::size_t length : {4u, 6u}) {
    clearOutput();
    std::string word(length, '?');
    std::string status = blanks(70);
    VMEHA(word, status);
    EXPECT_EQ(word, std::string(length, '?'));
    EXPECT_EQ(status, fixed("E-LLEHA problem", 70));
    EXPECT_EQ(out(), joined({internalErrorReport(), errorOrigin("VMEHA ", "E-LLEHA problem")}));
  }
}

// The eight getters that repair a letter no setter writes.
struct RepairCase {
  std::string name;
  int position;
  void (*call)(Text);
  std::string text;
  bool internal;
};

// Only VMREC reports with a plain failure, so its internal value is false and it raises no
// internal-error flag.
const RepairCase kRepairCases[] = {
    {"VMREC ", 1, [](Text s) { int32_t f; VMREC(f, s); }, "E-UNEXPECTED VALUE OF VMRCON(1:1)", false},
    {"VMSIL ", 8, [](Text s) { int32_t f; VMSIL(f, s); }, "E-Unexpected Report info in VMRCON(8:8) ", true},
    {"VMSTI ", 9, [](Text s) { std::string l = " "; int32_t u; VMSTI(l, u, s); },
     "E-Unexpected STI info in VMRCON(9:9) ", true},
    {"VMTLF ", 10, [](Text s) { int32_t f; VMTLF(f, s); }, "E-Unexpected Report info in VMRCON(10:10) ", true},
    {"VMSIF ", 11, [](Text s) { int32_t f, u; VMSIF(f, u, s); }, "E-Unexpected SIF info in VMRCON(11:11) ", true},
    {"VMCLF ", 12, [](Text s) { int32_t c, r; VMCLF(c, r, s); }, "E-Unexpected Report info in VMRCON(12:12) ", true},
    {"VMLOG ", 19, [](Text s) { std::string l = " "; int32_t u; VMLOG(l, u, s); },
     "E-Unexpected LOG info in VMRCON(19:19) ", true},
    {"VMRPT ", 23, [](Text s) { int32_t f, u; VMRPT(f, u, s); }, "E-Unexpected Report info in VMRCON(23:23) ", true},
};

TEST_F(RunControl, GetterRepairsBadLetterAndReports) {
  for (const RepairCase& c : kRepairCases) {
    SCOPED_TRACE(c.name);
    clearOutput();
    runState().vmbas1.vminternalerroroccurred = 0;
    // '?' is a letter that no setter writes, so each getter takes its repair path.
    pos(c.position) = '?';
    std::string status = blanks(70);
    c.call(status);
    EXPECT_EQ(status, fixed(c.text, 70));
    // The report shows the message without the trailing blank that some texts carry, while status
    // keeps it.
    const std::string shown(trimRight(c.text));
    if (c.internal) {
      EXPECT_EQ(out(), joined({internalErrorReport(), errorOrigin(c.name, shown)}));
    } else {
      EXPECT_EQ(out(), errorOrigin(c.name, shown));
    }
    EXPECT_EQ(internalError(), c.internal ? 1 : 0);
    // The repaired n is accepted by all eight getters, so the second call below must pass in
    // silence.
    EXPECT_EQ(pos(c.position), 'n');
    // The repaired letter is a valid one.
    clearOutput();
    status = blanks(70);
    c.call(status);
    EXPECT_EQ(status, blanks(70));
    EXPECT_TRUE(out().empty());
  }
}

TEST_F(RunControl, GetterRepairsSilentlyAfterAnError) {
  for (const RepairCase& c : kRepairCases) {
    SCOPED_TRACE(c.name);
    // NUL stands for the state at process start. Because status already holds an error,
    // repairBadLetter still writes n but returns false, so nothing is reported.
    pos(c.position) = '\0';
    std::string status = fixed("E-earlier", 70);
    c.call(status);
    EXPECT_EQ(status, fixed("E-earlier", 70));
    EXPECT_EQ(pos(c.position), 'n');
  }
  EXPECT_TRUE(out().empty());
  EXPECT_EQ(internalError(), 0);
}

// What the repairing getters hand back for a bad letter.
TEST_F(RunControl, GetterOutputsOnBadLetter) {
  std::string status = fixed("E-earlier", 70);
  int32_t flag = -9;
  int32_t unit = -9;
  std::string letter = "??";
  pos(1) = '?';
  VMREC(flag, status);
  // VMREC sets flag 0 before the repair, which makes it the only flag getter here that writes on a
  // bad letter.
  EXPECT_EQ(flag, 0);
  pos(9) = '?';
  VMSTI(letter, unit, status);
  EXPECT_EQ(letter, "n ");
  EXPECT_EQ(unit, -9);
  pos(19) = '?';
  letter = "??";
  VMLOG(letter, unit, status);
  EXPECT_EQ(letter, "n ");
  pos(11) = '?';
  flag = -9;
  VMSIF(flag, unit, status);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(unit, -9);
  pos(12) = '?';
  int32_t convert = -9;
  int32_t report = -9;
  VMCLF(convert, report, status);
  // VMCLF zeroes report but leaves convert as the caller gave it.
  EXPECT_EQ(convert, -9);
  EXPECT_EQ(report, 0);
  for (int p : {8, 10, 23}) pos(p) = '?';
  flag = -9;
  VMSIL(flag, status);
  VMTLF(flag, status);
  VMRPT(flag, unit, status);
  // VMSIL, VMTLF and VMRPT write neither flag nor unit on a bad letter.
  EXPECT_EQ(flag, -9);
  EXPECT_EQ(unit, -9);
}

// The echo getters neither repair nor spare an error already in STATUS.
TEST_F(RunControl, EchoGettersAlwaysReport) {
  struct Case {
    std::string name;
    int position;
    void (*call)(Text);
    std::string text;
  };
  const Case cases[] = {
      {"VMEHA ", 13, [](Text s) { std::string w = "     "; VMEHA(w, s); }, "E-UNEXPECTED VALUE OF VMRCON(13:13)"},
      {"VMEFO ", 15, [](Text s) { int32_t f; VMEFO(f, s); }, "E-UNEXPECTED VALUE OF VMRCON(15:15)"},
      {"VMECI ", 17, [](Text s) { int32_t f; VMECI(f, s); }, "E-UNEXPECTED VALUE OF VMRCON(17:17)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearOutput();
    pos(c.position) = '?';
    std::string status = fixed("E-earlier", 70);
    c.call(status);
    // The internal report replaces the earlier error in status, and the letter stays '?' because
    // these getters do not repair.
    EXPECT_EQ(status, fixed(c.text, 70));
    EXPECT_EQ(out(), joined({internalErrorReport(), errorOrigin(c.name, c.text)}));
    EXPECT_EQ(pos(c.position), '?');
  }
}

TEST_F(RunControl, ProgramVersion) {
  struct Case {
    int32_t stored, returned;
  };
  // Any negative stored value gives 1; 0 is returned as 0.
  const Case cases[] = {{-1, 1}, {-5, 1}, {0, 0}, {80, 80}};
  for (const Case& c : cases) {
    VMSPVI(c.stored);
    int32_t n = 12345;
    std::string status = blanks(70);
    VMPVI(n, status);
    EXPECT_EQ(n, c.returned) << c.stored;
  }
}

TEST_F(RunControl, ProgramKindAndName) {
  VMSAPN("program");
  EXPECT_EQ(pos(2), 'p');
  std::string kind = "xyz";
  VMAPN(kind);
  EXPECT_EQ(kind, "p  ");
  VMSAPN("");
  EXPECT_EQ(pos(2), ' ');

  struct Case {
    std::string name;
    std::string stored;
  };
  // "Very-long-name" is cut to 8 characters and then put in upper case, giving "VERY-LON"; shorter
  // names are padded with blanks.
  const Case cases[] = {{"vosk  ", "VOSK    "}, {"x1", "X1      "}, {"Very-long-name", "VERY-LON"}};
  for (const Case& c : cases) {
    std::string status = blanks(70);
    VMSPRN(c.name, status);
    EXPECT_EQ(status, blanks(70));
    EXPECT_EQ(std::string(&pos(30), 8), c.stored);
    // The name occupies positions 30 to 37 only, so the '?' of the start stays on both sides.
    EXPECT_EQ(pos(29), '?');
    EXPECT_EQ(pos(38), '?');
  }
  std::string shortName(6, '?');
  // VMPRN cuts the 8 characters to fit 6, and pads them with blanks to fit 10.
  VMPRN(shortName);
  EXPECT_EQ(shortName, "VERY-L");
  std::string longName(10, '?');
  VMPRN(longName);
  EXPECT_EQ(longName, "VERY-LON  ");
}

TEST_F(RunControl, WarningsCount) {
  int32_t n = 3;
  // Traced: "st" sets 3; "in" adds 2 to make 5; "in  " adds 1 to make 6 because trailing blanks
  // are allowed. "xx" and "i" match no action, so the count stays 6 and n keeps 100.
  VMWRN("st", n);
  n = 2;
  VMWRN("in", n);
  n = 1;
  VMWRN("in  ", n);
  n = 100;
  VMWRN("xx", n);
  EXPECT_EQ(n, 100);
  VMWRN("i", n);
  VMWRN("hm", n);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(word(4), 6);
}

// Adding to the count never wraps it: it stops at the largest (or smallest)
// value a 4-byte count holds.
TEST_F(RunControl, WarningsCountStopsAtItsLimits) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // The sum is formed in 64 bits before the clamp, so kMax plus kMin gives -1 exactly, and only
  // sums past the 32-bit limits are stopped.
  const struct {
    int32_t start, added, count;
  } cases[] = {
      {kMax - 1, 1, kMax}, {kMax - 1, 5, kMax}, {kMax, 1, kMax}, {kMax, kMax, kMax},
      {kMin, -1, kMin},    {5, -2, 3},          {kMax, kMin, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.added));
    int32_t n = c.start;
    VMWRN("st", n);
    n = c.added;
    VMWRN("in", n);
    VMWRN("hm", n);
    EXPECT_EQ(n, c.count);
  }
}

TEST_F(RunControl, FilesToDeleteAtFinish) {
  std::string status = blanks(70);
  int32_t flag = -9;
  int32_t unit = -9;
  std::string name(20, '?');

  // Nothing registered after the start.
  for (const char* ask : {"?o", "?e"}) {
    // The start's "so" and "se" left both slots off with unit -1000.
    VMDFRO(ask, flag, unit, name, status);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(unit, -1000);
    EXPECT_EQ(name, blanks(20));
  }

  int32_t on = 1;
  int32_t fileUnit = 55;
  std::string given = "keep.har";
  VMDFRO("so", on, fileUnit, given, status);
  EXPECT_EQ(pos(20), 'y');
  // The saved name is padded to 512 characters, the size of drofl.
  EXPECT_EQ(runState().vmbas1.drofl, fixed("keep.har", 512));
  VMDFRO("?o", flag, unit, name, status);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(unit, 55);
  EXPECT_EQ(name, fixed("keep.har", 20));
  // The other registration is independent; the action takes blanks after it.
  VMDFRO("?e  ", flag, unit, name, status);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(unit, -1000);
  EXPECT_EQ(name, blanks(20));

  // Names are kept to 512 characters.
  std::string longName(600, 'a');
  // The 600-character name is kept to its first 512 characters, with the 'z' marking the last one
  // kept.
  longName[511] = 'z';
  fileUnit = 56;
  VMDFRO("se", on, fileUnit, longName, status);
  std::string wide(600, '?');
  VMDFRO("?e", flag, unit, wide, status);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(unit, 56);
  // The 512 saved characters fill a 600-character text, and the remaining 88 positions become
  // blanks.
  EXPECT_EQ(wide, std::string(511, 'a') + "z" + blanks(88));
  std::string narrow(5, '?');
  VMDFRO("?e", flag, unit, narrow, status);
  // A 5-character text receives only the start of the saved name.
  EXPECT_EQ(narrow, "aaaaa");

  int32_t off = 0;
  fileUnit = 57;
  // Turning a slot off discards the unit 57 given and stores -1000 instead.
  VMDFRO("so", off, fileUnit, given, status);
  EXPECT_EQ(pos(20), 'n');
  EXPECT_EQ(word(6), -1000);
  EXPECT_EQ(runState().vmbas1.drofl, blanks(512));
  VMDFRO("?o", flag, unit, name, status);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(unit, -1000);
  EXPECT_EQ(status, blanks(70));
  EXPECT_TRUE(out().empty());

  // A bad action after an error is passed over in silence.
  status = fixed("E-earlier", 70);
  // "sox" matches no action, but status already holds an error, so VMDFRO returns without a
  // report.
  VMDFRO("sox", flag, unit, name, status);
  EXPECT_EQ(status, fixed("E-earlier", 70));
  EXPECT_TRUE(out().empty());
  EXPECT_EQ(internalError(), 0);
}

}  // namespace
}  // namespace vm::test
