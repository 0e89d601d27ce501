/*
 * Drives the raw writer VMTOWE, the checked writer VMTOW, VMWIDE and the front ends through a
 * fixture that begins the unit pool, connects temporary files to pool units of chosen widths and
 * routes terminal lines by setting position 19 and word 3 of the run state. Most tests are tables
 * of cases that compare standard output, the log file and a file unit line by line. Failures are
 * checked by the status text at its fixed length and by the last trace lines on standard output.
 * Each case builds its own file names and resets status and output, so no case sees another case's
 * lines or errors.
 */
#include "subs/run/linewriters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "modules/runstate.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tests/support/capture.h"
#include "tests/support/expected.h"

namespace vm {
namespace {

using test::errorOrigin;
using test::splitLines;

using Lines = std::vector<std::string>;

Lines lastLines(const Lines& lines, std::size_t n) {
  return Lines(lines.end() - static_cast<long>(std::min(n, lines.size())), lines.end());
}

class LineWritersTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    int32_t unused = 0;
    // The pool is begun once per test, before any unit is asked for with "new".
    VMUNIT("begin", unused, status);
  }

  // A pool unit of the given width with a file connected to it.
  int32_t fileUnit(const std::string& name, int width, UnitOpen how = UnitOpen::Replace) {
    int32_t unit = 0;
    VMUNIT("new", unit, status);
    // The width command is built from its digits, e.g. width 40 gives "w40", and is applied to the
    // unit that "new" just returned.
    VMUNIT("w" + std::to_string(width), unit, status);
    std::string message;
    // UnitOpen::Old on an existing file is what the read-only test uses to make writes fail; the
    // message is shown only when the open does not return 0.
    EXPECT_EQ(units().open(unit, tempPath(name), how, UnitForm::Formatted, message), 0) << message;
    EXPECT_TRUE(isBlank(status)) << status;
    return unit;
  }

  // The log on a unit of its own; position 19 says where terminal lines go.
  int32_t logOn(const std::string& name, char letter, int width = 80) {
    const int32_t unit = fileUnit(name, width);
    // VMTOWE reads these two values: 'n' sends terminal lines to standard output, 'l' to the log
    // unit in word 3, 'b' to both, and any other letter to neither.
    runState().vmrun.pos(19) = letter;
    runState().vmruni.word(3) = unit;
    return unit;
  }

  Lines fileLines(const std::string& name) { return splitLines(readFile(tempPath(name))); }

  // Starts blank; a failing call leaves its error text here, so loops reset it before each case.
  std::string status = blanks(kStatusLength);
};

// The expected line lists default to empty, so a case that writes nothing lists only its first six
// fields.
struct RouteCase {
  const char* name;
  char position19;
  char act;
  bool toFile;  // the unit is the file unit, else 0
  char space;
  std::string text;
  Lines out = {};
  Lines log = {};
  Lines file = {};
};

// The raw writer neither cleans nor checks, so the tab reaches the file as it is and an unknown
// act, space or route letter writes nothing without any status.
TEST_F(LineWritersTest, RawWriterRouting) {
  const std::vector<RouteCase> cases = {
      {"terminal, x", 'n', 't', false, 'x', "abc  ", {" abc"}},
      {"terminal, a, all blank", 'n', 't', false, 'a', "   ", {" "}},
      {"terminal, x, all blank", 'n', 't', false, 'x', "   ", {"  "}},
      {"terminal, x, empty", 'n', 't', false, 'x', "", {"  "}},
      {"u with unit 0", 'n', 'u', false, 'x', "abc", {" abc"}},
      {"b writes nothing", 'n', 'b', true, 'x', "abc"},
      {"unknown mode writes nothing", 'n', 't', false, 'z', "abc"},
      {"log only", 'l', 't', false, 'x', "abc", {}, {" abc"}},
      {"terminal and log", 'b', 't', false, 'x', "abc", {" abc"}, {" abc"}},
      {"unknown log letter writes nothing", 'q', 't', false, 'x', "abc"},
      {"file, a", 'n', 'f', true, 'a', "abc  ", {}, {}, {"abc"}},
      {"u with a file unit", 'b', 'u', true, 'x', "a\tb", {}, {}, {" a\tb"}},
  };
  int k = 0;
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    clearOutput();
    const std::string log = "log" + std::to_string(k) + ".txt";
    // The counter k gives each case its own log and file, so lines from earlier cases cannot show
    // up.
    const std::string file = "file" + std::to_string(k++) + ".txt";
    logOn(log, c.position19);
    const int32_t unit = fileUnit(file, 80);
    // With toFile false the unit is 0, which with 'u' means the terminal.
    VMTOWE(c.act, c.toFile ? unit : 0, c.space, c.text);
    EXPECT_EQ(out(), c.out);
    EXPECT_EQ(fileLines(log), c.log);
    EXPECT_EQ(fileLines(file), c.file);
  }
}

// Unlike the raw writer, the checked writer replaces control characters with '?' on the terminal
// and in the log, but not in files; "both" shows the two forms side by side.
TEST_F(LineWritersTest, CheckedWriterRouting) {
  const std::vector<RouteCase> cases = {
      {"terminal, control characters shown as ?", 'n', 't', false, 'x', "a\tb\f  ", {" a?b?"}},
      {"log only", 'l', 't', false, 'x', "a\tb", {}, {" a?b"}},
      {"u with unit 0, terminal and log", 'b', 'u', false, 'a', "a\tb", {"a?b"}, {"a?b"}},
      {"all blank", 'n', 't', false, 'x', "    ", {"  "}},
      {"bytes above 127 are not control characters",
       'n',
       't',
       false,
       'a',
       "caf\xc3\xa9",
       {"caf\xc3\xa9"}},
      {"file gets control characters", 'b', 'f', true, 'a', "a\tb\f  ", {}, {}, {"a\tb\f"}},
      {"u with a file unit", 'b', 'u', true, 'x', "abc", {}, {}, {" abc"}},
      {"both", 'b', 'b', true, 'x', "a\tb", {" a?b"}, {" a?b"}, {" a\tb"}},
      {"both, log off", 'n', 'b', true, 'x', "a\tb", {" a?b"}, {}, {" a\tb"}},
  };
  int k = 0;
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    clearOutput();
    const std::string log = "log" + std::to_string(k) + ".txt";
    const std::string file = "file" + std::to_string(k++) + ".txt";
    logOn(log, c.position19);
    const int32_t unit = fileUnit(file, 80);
    // Reset so that only this case's replacements are counted.
    runState().vmtoxx.word(1) = 0;
    VMTOW(c.act, c.toFile ? unit : 0, c.space, c.text, status);
    EXPECT_TRUE(isBlank(status)) << status;
    EXPECT_EQ(out(), c.out);
    EXPECT_EQ(fileLines(log), c.log);
    EXPECT_EQ(fileLines(file), c.file);
    // Only what reaches the terminal or the log is counted.
    const bool cleaned = c.act != 'f' && !(c.act == 'u' && c.toFile);
    const auto controls = std::count_if(c.text.begin(), c.text.end(),
                                        [](char ch) { return ch == '\t' || ch == '\f'; });
    EXPECT_EQ(runState().vmtoxx.word(1), cleaned ? controls : 0);
  }
}

TEST_F(LineWritersTest, CountOfReplacedCharactersAddsUp) {
  // Starting from 3 shows that the count is added to, not overwritten: three replaced characters
  // give 6.
  runState().vmtoxx.word(1) = 3;
  VMTOW('t', 0, 'x', "\x01\x1f\x7f", status);
  EXPECT_EQ(out(), Lines{" ???"});
  EXPECT_EQ(runState().vmtoxx.word(1), 6);
}

TEST_F(LineWritersTest, TempStringHoldsAtMost4096Characters) {
  const std::string fits(4096, 'f');
  VMTOW('t', 0, 'x', fits, status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(out(), Lines{" " + fits});

  clearOutput();
  // One character past the limit: the " N1=%i" report comes first as "  N1=4097" (record blank
  // plus the piece's blank), then the internal error.
  VMTOW('t', 0, 'x', fits + "g", status);
  EXPECT_EQ(status, fixed("E-TempString is too short", kStatusLength));
  EXPECT_EQ(runState().vmbas1.vminternalerroroccurred, 1);
  ASSERT_FALSE(out().empty());
  EXPECT_EQ(out().front(), "  N1=4097");
  EXPECT_EQ(lastLines(out(), 3), errorOrigin("VMTOW", "E-TempString is too short"));
}

// The log has width 80: with 'a' an 80-character line fits, since only n1 > width fails.
TEST_F(LineWritersTest, LineOfTheLogWidth) {
  logOn("log.txt", 'b');
  const std::string line(80, 'w');
  VMTOW('t', 0, 'a', line, status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(out(), Lines{line});
  EXPECT_EQ(fileLines("log.txt"), Lines{line});

  clearOutput();
  // With 'x' the leading blank needs one more column, so 80 > 79 fails, but standard output
  // already has the line because the terminal is written before the log's width is checked.
  VMTOW('t', 0, 'x', line, status);
  EXPECT_EQ(status, fixed("E - Character string too long", kStatusLength));
  ASSERT_FALSE(out().empty());
  EXPECT_EQ(out().front(), " " + line);      // the terminal has no width check
  EXPECT_EQ(fileLines("log.txt")[1], "  ");  // the report, not the line
  EXPECT_EQ(lastLines(out(), 3), errorOrigin("VMTOW", "E - Character string too long"));
}

// With 'x' the room is width minus one; e.g. width 40 takes 39 characters and refuses 40; a width
// of 0 or 1 is refused before any length is compared.
TEST_F(LineWritersTest, UnitWidthChecks) {
  const struct {
    int width;
    char space;
    std::size_t length;
    const char* message;  // nullptr: written
  } cases[] = {
      {40, 'a', 40, nullptr},
      {40, 'a', 41, "E - Character string too long"},
      {40, 'x', 39, nullptr},
      {40, 'x', 40, "E - Character string too long"},
      {2, 'x', 1, nullptr},
      {1, 'a', 1, "E - Output line length too short"},
      {0, 'a', 1, "E - Output line length too short"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + c.space + std::to_string(c.length));
    // Each case starts blank so the previous case's error cannot stop this one early.
    status = blanks(kStatusLength);
    clearOutput();
    const std::string file = "w" + std::to_string(k++) + ".txt";
    const int32_t unit = fileUnit(file, c.width);
    const std::string line(c.length, 'v');
    VMTOW('f', unit, c.space, line, status);
    if (c.message == nullptr) {
      EXPECT_TRUE(isBlank(status)) << status;
      EXPECT_EQ(fileLines(file), Lines{(c.space == 'x' ? " " : "") + line});
    } else {
      EXPECT_EQ(status, fixed(c.message, kStatusLength));
      EXPECT_TRUE(fileLines(file).empty());
      EXPECT_EQ(lastLines(out(), 3), errorOrigin("VMTOW", c.message));
    }
  }
}

TEST_F(LineWritersTest, LogOfWidthOneIsRefused) {
  // Even a one-character line with 'a' is refused, because a log width of 1 fails the width <= 1
  // test first.
  logOn("log.txt", 'l', 1);
  VMTOW('t', 0, 'a', "x", status);
  EXPECT_EQ(status, fixed("E - Output line length too short", kStatusLength));
}

TEST_F(LineWritersTest, InternalErrors) {
  const int32_t unit = fileUnit("f.txt", 80);
  // With no file connected, VMFLATUN reports the error itself, so VMTOW's trace follows its origin
  // lines.
  int32_t bare = 0;  // a pool unit without a file
  VMUNIT("new", bare, status);
  const struct {
    char act;
    int32_t unit;
    char space;
    const char* message;
    const char* origin;
  } cases[] = {
      {'z', 0, 'x', "E-Unexpected ACT", "VMTOW"},
      {'t', 0, 'q', "E-Unexpected SPACE", "VMTOW"},
      {'f', unit, ' ', "E-Unexpected SPACE", "VMTOW"},
      {'f', bare, 'a', "E-No file connected to unit", "VMFLATUN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    status = blanks(kStatusLength);
    clearOutput();
    runState().vmbas1.vminternalerroroccurred = 0;
    VMTOW(c.act, c.unit, c.space, "text", status);
    EXPECT_EQ(status, fixed(c.message, kStatusLength));
    EXPECT_EQ(runState().vmbas1.vminternalerroroccurred, 1);
    Lines expected = errorOrigin(c.origin, c.message);
    // An error raised in a routine that VMTOW calls gets one more trace line, naming VMTOW.
    if (std::string(c.origin) != "VMTOW")
      expected.push_back("   (ERROR RETURN FROM ROUTINE: VMTOW)");
    EXPECT_EQ(lastLines(out(), expected.size()), expected);
  }
  // Every case fails before any write, so the connected file stays empty.
  EXPECT_TRUE(fileLines("f.txt").empty());
}

TEST_F(LineWritersTest, FailedWriteToStandardOutput) {
  logOn("log.txt", 'b');
  // Makes the write to standard output fail with EIO; with route 'b' the raw writer's report still
  // reaches the log.
  terminal().failWith = EIO;
  VMTOW('t', 0, 'x', "hello", status);
  EXPECT_EQ(status, fixed("E-WRITE ERROR in VMTOW ", kStatusLength));
  // The terminal failed; the explanation still reaches the log.
  Lines expected = {"   **ERROR during write to unit *",
                    "      (IOSTAT value is " + rightAligned(EIO, 12) + ".)"};
  const Lines tail = errorOrigin("VMTOW", "E-WRITE ERROR in VMTOW");
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(fileLines("log.txt"), expected);
}

// A log or file that refuses the line (here: opened for reading only).
TEST_F(LineWritersTest, FailedWriteToALogOrAFile) {
  // Act 't' with route 'l' exercises the log path and act 'f' the file path; both go through the
  // same unit failure report.
  for (const char act : {'t', 'f'}) {
    SCOPED_TRACE(act);
    status = blanks(kStatusLength);
    clearOutput();
    const std::string name = std::string("readonly_") + act + ".txt";
    writeFile(tempPath(name), "");
    // The file is only readable, so the write is refused with EBADF.
    const int32_t unit = fileUnit(name, 80, UnitOpen::Old);
    if (act == 't') {
      runState().vmrun.pos(19) = 'l';
      runState().vmruni.word(3) = unit;
    } else {
      runState().vmrun.pos(19) = 'n';
    }
    VMTOW(act, act == 't' ? 0 : unit, 'x', "hello", status);
    EXPECT_EQ(status, fixed("E-WRITE ERROR in VMTOW ", kStatusLength));
    // The 'f' lines of the report go to standard error, not to the file system that just failed.
    EXPECT_EQ(terminal().err,
              (Lines{"   ** ERROR during write to unit number " + rightAligned(unit, 12),
                     "      (IOSTAT value is " + rightAligned(EBADF, 12) + ".)"}));
    if (act == 'f') {
      ASSERT_GE(out().size(), 5u);
      EXPECT_EQ(out()[0], "  ");
      EXPECT_EQ(out()[1], "  ?? Is the disk full?");
      EXPECT_EQ(out()[2], "   File is: " + tempPath(name));
      EXPECT_EQ(lastLines(out(), 3), errorOrigin("VMTOW", "E-WRITE ERROR in VMTOW"));
    }
    // Closed at the end of each pass before the next read-only file is opened.
    units().close(unit, false);
  }
}

TEST_F(LineWritersTest, Widths) {
  const int32_t unit = fileUnit("w.txt", 40);
  int32_t width = 0;
  VMWIDE(unit, width, status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(width, 40);

  width = 123;
  // Unit 10 does not exist in the pool, so the width keeps its old value 123 and VMWIDE adds its
  // trace line.
  VMWIDE(10, width, status);
  EXPECT_EQ(width, 123);
  EXPECT_EQ(status, fixed("E - LUNIT does not exist", kStatusLength));
  EXPECT_EQ(out().back(), "   (ERROR RETURN FROM ROUTINE: VMWIDE)");
}

// Front ends fill unused strings with one blank and unused integers with 0, so "%s" shows " " and
// a spare "%i" shows 0; "%t" drops trailing blanks, as "FLAG  " shows.
TEST_F(LineWritersTest, FrontEnds) {
  const std::string fill79(79, 'x');
  const struct {
    const char* name;
    std::function<void(Text)> call;
    Lines lines;
  } cases[] = {
      {"VMTO", [](Text st) { VMTO(" Hello", st); }, {"  Hello"}},
      {"VMTO strings are one blank", [](Text st) { VMTO("[%s][%s][%s]", st); }, {" [ ][ ][ ]"}},
      {"VMTO1", [](Text st) { VMTO1(" %t has %i", "abc  ", 3, st); }, {"  abc has 3"}},
      {"VMTO2", [](Text st) { VMTO2(" %t", " %t %i %i", "a", "b", 1, -2, st); }, {"  a b 1 -2"}},
      {"VMTO2I", [](Text st) { VMTO2I(" %i", " %i [%s]", 7, 8, st); }, {"  7 8 [ ]"}},
      {"VMTO2C", [](Text st) { VMTO2C(" %t", "-%t %i", "x", "y", st); }, {"  x-y 0"}},
      {"VMTO2R",
       [](Text st) { VMTO2R(" %t %r", " %t %r %i", "a", "b", 1.5f, 250.0f, st); },
       {"  a 1.5000000 b 250.00000 0"}},
      {"VMTO2RB",
       [](Text st) { VMTO2RB(" %r", " %r", 1.5f, 2.5f, st); },
       {"  1.5000000 2.5000000"}},
      {"VMTO2RB on a full line",
       [&](Text st) { VMTO2RB(fill79, "\\x", 0.0f, 0.0f, st); },
       {" " + fill79, "  "}},
      {"VMTOL true", [](Text st) { VMTOL("FLAG", 1, st); }, {"  FLAG is true"}},
      {"VMTOL false", [](Text st) { VMTOL("FLAG  ", 0, st); }, {"  FLAG is false"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearOutput();
    status = blanks(kStatusLength);
    c.call(status);
    EXPECT_TRUE(isBlank(status)) << status;
    EXPECT_EQ(out(), c.lines);
  }
}

// A front end that calls VMTOG directly adds one trace line; VMTO2I and VMTO2C go through VMTO2,
// so VMTO2's line comes first and then their own.
TEST_F(LineWritersTest, FrontEndsTraceAFailure) {
  const struct {
    const char* name;
    std::function<void(Text)> call;
    Lines traces;
  } cases[] = {
      {"VMTO", [](Text st) { VMTO("%%", st); }, {"VMTO"}},
      {"VMTO1", [](Text st) { VMTO1("%%", " ", 0, st); }, {"VMTO1"}},
      {"VMTO2", [](Text st) { VMTO2("a", "%%", " ", " ", 0, 0, st); }, {"VMTO2"}},
      {"VMTO2I", [](Text st) { VMTO2I("%%", "a", 0, 0, st); }, {"VMTO2", "VMTO2I"}},
      {"VMTO2C", [](Text st) { VMTO2C("%%", "a", " ", " ", st); }, {"VMTO2", "VMTO2C"}},
      {"VMTO2R", [](Text st) { VMTO2R("%%", "a", " ", " ", 0.0f, 0.0f, st); }, {"VMTO2R"}},
      {"VMTO2RB", [](Text st) { VMTO2RB("%%", "a", 0.0f, 0.0f, st); }, {"VMTO2RB"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearOutput();
    status = blanks(kStatusLength);
    c.call(status);
    EXPECT_EQ(status, fixed("E - Error in percent character", kStatusLength));
    Lines expected = {"   (E - Error in percent character)"};
    for (const std::string& t : c.traces)
      expected.push_back("   (ERROR RETURN FROM ROUTINE: " + t + ")");
    EXPECT_EQ(lastLines(out(), expected.size()), expected);
  }
}

TEST_F(LineWritersTest, ArrayLines) {
  const std::vector<std::string> array = {"line one", "line two  ", "line three"};
  VMTOAC('t', 0, 3, array, 2, 2, status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(out(), (Lines{" line two", " line three"}));

  clearOutput();
  // n=0 writes nothing and is not an error, even when first is the last line.
  VMTOAC('t', 0, 3, array, 3, 0, status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_TRUE(out().empty());

  const int32_t unit = fileUnit("array.txt", 80);
  VMTOAC('f', unit, 3, array, 1, 3, status);
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(fileLines("array.txt"), (Lines{"line one", "line two", "line three"}));
}

// Each check has its own position: n below 0 fails 110, first below 1 fails 120, and a last line
// past the array fails 130; e.g. first=2, n=3 gives last=4 > 3.
TEST_F(LineWritersTest, ArrayLinesChecks) {
  const std::vector<std::string> array = {"a", "b", "c"};
  const struct {
    int32_t size, first, n;
    const char* message;
  } cases[] = {
      {3, 1, -1, "E--TYPE: 1  POSITION: 110"},
      {3, 0, 1, "E--TYPE: 1  POSITION: 120"},
      {3, 2, 3, "E--TYPE: 1  POSITION: 130"},
      {5, 3, 2, "E--TYPE: 1  POSITION: 130"},  // a size beyond the array handed over
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    status = blanks(kStatusLength);
    clearOutput();
    runState().vmbas1.vminternalerroroccurred = 0;
    VMTOAC('t', 0, c.size, array, c.first, c.n, status);
    EXPECT_EQ(status, fixed(c.message, kStatusLength));
    EXPECT_EQ(runState().vmbas1.vminternalerroroccurred, 1);
    EXPECT_EQ(lastLines(out(), 3), errorOrigin("VMTOAC", c.message));
  }
}

TEST_F(LineWritersTest, ArrayLinesStopAtTheFirstFailure) {
  const std::vector<std::string> array = {"a", "b", "c"};
  // Unit 10 does not exist, so the first line already fails.
  VMTOAC('f', 10, 3, array, 1, 3, status);
  EXPECT_EQ(status, fixed("E - LUNIT does not exist", kStatusLength));
  // One VMWIDE trace shows that the loop stopped after the first line instead of trying the other
  // two.
  EXPECT_EQ(std::count(out().begin(), out().end(), "   (ERROR RETURN FROM ROUTINE: VMWIDE)"), 1);
  EXPECT_EQ(out().back(), "   (ERROR RETURN FROM ROUTINE: VMTOAC)");
}

}  // namespace
}  // namespace vm
