// End-to-end runs of the program itself, vosk64 and vosk, as real processes:
// the start of a run, the three files, the command loop, COPY and STOP, and
// the error exit. OLD files are built from bytes here, and the NEW file that a
// run writes is compared with bytes built here the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "tests/e2e/run_process.h"
#include "tests/support/harray_bytes.h"

namespace vm::e2e {
namespace {

using vm::test::filler;
using vm::test::frame;
using vm::test::fullRealData;
using vm::test::i32;
using vm::test::r32;
using vm::test::txt;
using vm::test::v1Header;

// ---- Header Array arrays as bytes ----

std::string reals(const std::vector<float>& values) {
  std::string s;
  for (float v : values) s += r32(v);
  return s;
}

std::string integers(const std::vector<int32_t>& values) {
  std::string s;
  for (int32_t v : values) s += i32(v);
  return s;
}

// A "2R" or "2I" matrix in one data record; `values` are its bytes.
std::string matrix(std::string_view header, std::string_view type, std::string_view longName,
                   int32_t rows, int32_t columns, const std::string& values) {
  return v1Header(header, type, "FULL", longName, {rows, columns}) +
         frame(filler() + i32(1) + i32(rows) + i32(columns) + i32(1) + i32(rows) + i32(1) +
               i32(columns) + values);
}

// A "1C" array of strings of `length`, at most `perRecord` of them to a record.
std::string strings(std::string_view header, std::string_view longName,
                    const std::vector<std::string>& values, int32_t length, std::size_t perRecord) {
  const auto n = static_cast<int32_t>(values.size());
  std::string bytes = v1Header(header, "1C", "FULL", longName, {n, length});
  const std::size_t records = values.empty() ? 1 : (values.size() - 1) / perRecord + 1;
  for (std::size_t r = 0; r < records; ++r) {
    const std::size_t first = r * perRecord;
    const std::size_t count = std::min(perRecord, values.size() - std::min(first, values.size()));
    std::string block = filler() + i32(static_cast<int32_t>(records - r)) + i32(n) +
                        i32(static_cast<int32_t>(count));
    for (std::size_t i = first; i < first + count; ++i) block += txt(values[i], static_cast<std::size_t>(length));
    bytes += frame(block);
  }
  return bytes;
}

using Sizes = std::array<int32_t, 7>;

// A real array of up to 7 dimensions, stored full in one chunk (its values all
// non-zero, so that it is not stored sparse): the information record with 7
// sizes, `sets` (the set record of an "RE" array), then the dimensions, range
// and value records.
std::string realArray(std::string_view header, std::string_view type, std::string_view longName,
                      const Sizes& s, const std::vector<float>& values, const std::string& sets = "") {
  return v1Header(header, type, "FULL", longName, {s[0], s[1], s[2], s[3], s[4], s[5], s[6]}) +
         sets + fullRealData(s, values);
}

// The set record of an "RE" array whose arguments all have unknown elements.
std::string unknownSets(std::string_view coefficient, const std::vector<std::string>& setNames) {
  std::string r = filler() + i32(0) + i32(1) + i32(static_cast<int32_t>(setNames.size())) +
                  txt(coefficient, 12) + i32(1);
  for (const std::string& name : setNames) r += txt(name, 12);
  for (std::size_t i = 0; i < setNames.size(); ++i) r += "u";
  for (std::size_t i = 0; i < setNames.size(); ++i) r += i32(0);
  return frame(r + i32(0));
}

// Strings "s01", "s02", ...
std::vector<std::string> numbered(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back((i < 10 ? "s0" : "s") + std::to_string(i));
  return v;
}

// ---- Runs ----

class VoskRun : public ProgramRun {
 protected:
  // Runs the program with the whole of standard input; stdout is normalised.
  ProcessResult run(const std::string& input, std::vector<std::string> args = {}) {
    ProcessResult result = runProcess({program_, std::move(args), input, dir_, {"OMP_NUM_THREADS=2"}});
    result.out = normalise(result.out, dir_, program_);
    return result;
  }
  // A run given the usual three file names on standard input, then COMMANDS.
  ProcessResult runWith(const std::string& commands) {
    return run("old.har\nnew.har\nsup.har\n" + commands);
  }
  std::string log() const { return normalise(readFile(path("vmxx1.log")), dir_, program_); }
  // Strings to a record of a "1C" array the program writes: the texts of its
  // string work array are 900 characters long (200 in the 32-bit build).
  std::size_t stringsPerRecord() const { return (30000 - 4) / (build32() ? 200 : 900); }

  // A SUP file that the runs open and never read.
  void writeSup() { writeFile(path("sup.har"), matrix("SUPA", "2R", "sup", 1, 1, reals({1.0f}))); }

  // Whether the lines appear in this order, each right after the one before.
  static bool adjacent(const std::string& text, const std::vector<std::string>& wanted) {
    const std::vector<std::string> all = lines(text);
    return std::search(all.begin(), all.end(), wanted.begin(), wanted.end()) != all.end();
  }
  static std::vector<std::string> starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines(text)) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }
  static int count(const std::string& text, const std::string& line) {
    const std::vector<std::string> all = lines(text);
    return static_cast<int>(std::count(all.begin(), all.end(), line));
  }
};

const std::string kAsterisks = " " + std::string(70, '*');
const std::vector<std::string> kCompleted = {"  (The program has completed without error.)",
                                             "  Total elapsed time is: <ELAPSED>"};
const std::vector<std::string> kFailed = {"  (The program terminated with an error.)",
                                          "  Total elapsed time is: <ELAPSED>"};

std::vector<std::string> errorExit(const std::string& status) {
  return {"   (ERROR RETURN FROM ROUTINE: VOSK  )", "   (" + status + ")", "  ", kFailed[0]};
}

TEST_P(VoskRun, StartsListsOldAndCopiesEveryTypeInSortedOrder) {
  // Out of order on OLD, one header in lower case, a 1C array of more strings
  // than one record of NEW holds in the 64-bit build, an RE array with a
  // dimension of size 1 and an RL array with trailing and inner sizes of 1.
  const std::vector<std::string> many = numbered(34);
  const std::string old =
      matrix("mat2", "2R", "Real matrix", 2, 3, reals({1.5f, -2.0f, 3.25f, 4.0f, 5.0f, 6.0f})) +
      strings("STRS", "Thirty-four strings", many, 3, many.size()) +
      realArray("REAL", "RE", "Sales", {3, 1, 2, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6},
                unknownSets("sales", {"COM", "ONE", "REG"})) +
      matrix("INTS", "2I", "Integer matrix", 3, 2, integers({1, -2, 3, 4, 5, 2000000000})) +
      strings("XXAB", "Creation-like", {"made here"}, 9, 1) +
      realArray("CUBE", "RL", "Cube", {2, 1, 2, 1, 1, 1, 1}, {0.5f, 1.5f, 2.5f, 3.5f});
  writeFile(path("old.har"), old);
  writeSup();

  const ProcessResult r = runWith("copy\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const std::vector<std::string> all = lines(r.out);
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0], " VM 9 version");
  EXPECT_EQ(all[1], build32() ? " mmreal=    20000000" : " mmreal=    90000000");
  EXPECT_TRUE(has(r.out, " <VOSK        VERSION 3a          Sep  2006>")) << r.out;
  EXPECT_TRUE(inOrder(r.out, {"", "  SPECIFY THE OLD FILE TO BE USED", "  -------------------------------",
                              "  Input the full name (INCLUDING suffix) of this file.", " old.har",
                              "", "  GIVE NAME OF NEW FILE", "  ---------------------", " new.har",
                              "", "  GIVE NAME OF SUPPLEMENTARY FILE",
                              "  -------------------------------", " sup.har", kAsterisks,
                              " ENTER COMMAND ", "", "  Command was: copy"}))
      << r.out;
  EXPECT_EQ(starting(r.out, "  Copying Header"),
            (std::vector<std::string>{"  Copying Header CUBE type RL", "  Copying Header INTS type 2I",
                                      "  Copying Header MAT2 type 2R", "  Copying Header REAL type RE",
                                      "  Copying Header STRS type 1C", "  Copying Header XXAB type 1C"}));
  EXPECT_TRUE(adjacent(r.out, {"           6  items copied", " PROGRAM STOPPED", "  ", kCompleted[0],
                               kCompleted[1]}))
      << r.out;

  // NEW: sorted, upper-case headers, RE and RL without sizes of 1, the
  // strings cut into records by the length of the work array's texts.
  const std::string expected =
      realArray("CUBE", "RL", "Cube", {2, 2, 1, 1, 1, 1, 1}, {0.5f, 1.5f, 2.5f, 3.5f}) +
      matrix("INTS", "2I", "Integer matrix", 3, 2, integers({1, -2, 3, 4, 5, 2000000000})) +
      matrix("MAT2", "2R", "Real matrix", 2, 3, reals({1.5f, -2.0f, 3.25f, 4.0f, 5.0f, 6.0f})) +
      realArray("REAL", "RL", "Sales", {3, 2, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6}) +
      strings("STRS", "Thirty-four strings", many, 3, stringsPerRecord()) +
      strings("XXAB", "Creation-like", {"made here"}, 9, stringsPerRecord());
  EXPECT_EQ(readFile(path("new.har")), expected);
  EXPECT_EQ(readFile(path("old.har")), old);

  // The program's own lines stay off the log; the library's reach it.
  const std::string l = log();
  EXPECT_FALSE(has(l, "  Copying Header CUBE type RL")) << l;
  EXPECT_FALSE(has(l, "  Command was: copy")) << l;
  EXPECT_FALSE(has(l, " PROGRAM STOPPED")) << l;
  EXPECT_TRUE(has(l, "  (The program has completed without error.)")) << l;
}

TEST_P(VoskRun, CopyOfAnOldFileWithoutArrays) {
  writeFile(path("old.har"), "");
  writeSup();
  const ProcessResult r = runWith("COPY\n");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(adjacent(r.out, {"", "  Command was: COPY", "           0  items copied",
                               " Nothing left to copy !", " PROGRAM STOPPED"}))
      << r.out;
  ASSERT_TRUE(fileExists(path("new.har")));
  EXPECT_EQ(readFile(path("new.har")), "");
}

// Command lines and how each run ends.
struct LineCase {
  const char* name;
  std::string commands;
  int exitCode;
  std::vector<std::string> lines;  // adjacent, from the first echo on
  int prompts;                     // times "ENTER COMMAND" is written
};

TEST_P(VoskRun, CommandLinesAndTheirEnds) {
  const std::string stopped = " PROGRAM STOPPED";
  const LineCase cases[] = {
      {"blank and comment lines are not echoed", "\n   \n! a comment\n  ! another\nstop\n", 0,
       {kAsterisks, " ENTER COMMAND ", "", "  Command was: stop", stopped, "  ", kCompleted[0]}, 5},
      {"comment after the command", "Stop ! the end\n", 0, {"  Command was: Stop", stopped}, 1},
      {"line end with a carriage return", "STOP\r\n", 0, {"  Command was: STOP", stopped}, 1},
      {"characters beyond 80 are not read", "stop" + std::string(76, ' ') + "now\n", 0,
       {"  Command was: stop", stopped}, 1},
      {"STOP with a further word", "STOP now\n", 1,
       {"  Command was: STOP now", "  ",
        "   (ERROR RETURN FROM ROUTINE: VOSK  )", "   (E-Command has wrong number of arguments)"},
       1},
      {"COPY with a further word", "copy all\n", 1,
       {"  Command was: copy all", "  ", "   (ERROR RETURN FROM ROUTINE: VOSK  )",
        "   (E-Command has wrong number of arguments)"},
       1},
      {"unknown command", "frobnicate 1 2\n", 1,
       {"  Command was: frobnicate 1 2", " UNRECOGNIZED COMMAND:FROBNICATE" + std::string(70, ' '),
        "  ", "   (ERROR RETURN FROM ROUTINE: VOSK  )", "   (E-CANNOT INTERPRET COMMAND LINE)"},
       1},
      {"end of input", "", 1,
       {kAsterisks, " ENTER COMMAND ", "  ", "   (ERROR RETURN FROM ROUTINE: VOSK  )",
        "   (E-ERROR IN READING COMMAND LINE)", "  ", kFailed[0]},
       1},
      {"a header used twice", "delete ABCD\ndelete abcd\n", 1,
       {"  Command was: delete abcd", " Deleting array abcd", "  HEADER ABCD ALREADY MODIFIED", "  ",
        "   (ERROR RETURN FROM ROUTINE: VOSK  )", "   (E-ARRAY ALREADY PROCESSED)"},
       2},
      {"end of input after a comment", "! only this\n", 1,
       {" ENTER COMMAND ", kAsterisks, " ENTER COMMAND ", "  ",
        "   (ERROR RETURN FROM ROUTINE: VOSK  )", "   (E-ERROR IN READING COMMAND LINE)"},
       2},
  };
  const std::string old = matrix("ABCD", "2R", "one", 1, 2, reals({1.0f, 2.0f}));
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each run starts in an empty folder, so that its log is the first.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    writeFile(path("old.har"), old);
    writeSup();
    const ProcessResult r = runWith(c.commands);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_TRUE(adjacent(r.out, c.lines)) << r.out;
    EXPECT_EQ(count(r.out, " ENTER COMMAND "), c.prompts) << r.out;
    // No command copied anything: NEW exists and is empty, OLD is as it was.
    EXPECT_EQ(readFile(path("new.har")), "");
    EXPECT_EQ(readFile(path("old.har")), old);
    EXPECT_EQ(has(log(), "   (ERROR RETURN FROM ROUTINE: VOSK  )"), c.exitCode != 0) << log();
  }
}

TEST_P(VoskRun, ErrorAfterACopyKeepsWhatWasWritten) {
  // The second array on OLD is damaged: its data record holds two of its four
  // values. The first is copied and stays on NEW, which is closed but not
  // finished.
  const std::string bad = v1Header("BBBB", "2R", "FULL", "damaged", {2, 2}) +
                          frame(filler() + i32(1) + i32(2) + i32(2) + i32(1) + i32(2) + i32(1) +
                                i32(2) + reals({1, 2}));
  const std::string good = matrix("AAAA", "2R", "good", 1, 1, reals({7.0f}));
  writeFile(path("old.har"), good + bad);
  writeSup();
  const ProcessResult r = runWith("copy\n");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_TRUE(inOrder(r.out, {"  Copying Header AAAA type 2R", "  Copying Header BBBB type 2R",
                              "   (ERROR RETURN FROM ROUTINE: VOSK  )", kFailed[0]}))
      << r.out;
  EXPECT_FALSE(has(r.out, " PROGRAM STOPPED"));
  EXPECT_EQ(readFile(path("new.har")), good);
}

TEST_P(VoskRun, OldFileWithDuplicateHeadersEndsTheRunBeforeNewIsAskedFor) {
  writeFile(path("old.har"), matrix("ABCD", "2R", "one", 1, 1, reals({1.0f})) +
                                 matrix("abcd", "2R", "two", 1, 1, reals({2.0f})));
  writeSup();
  const ProcessResult r = runWith("copy\n");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_TRUE(inOrder(r.out, errorExit("E-DUPLICATE HEADERS FOUND"))) << r.out;
  EXPECT_FALSE(has(r.out, "  GIVE NAME OF NEW FILE")) << r.out;
  EXPECT_FALSE(fileExists(path("new.har")));
}

TEST_P(VoskRun, NewFileWithDuplicateHeadersIsDeletedAtStop) {
  // ADD takes a SUP array that OLD does not have, so nothing claims it: adding
  // it twice writes the same header twice, and finishing NEW finds that.
  writeFile(path("old.har"), matrix("ABCD", "2R", "one", 1, 1, reals({1.0f})));
  writeSup();
  const ProcessResult r = runWith("add SUPA\nadd supa\nstop\n");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_TRUE(inOrder(r.out, {" PROGRAM STOPPED", " (Headers above are on file 'new.har'.)",
                              "   (E-Duplicate headers)",
                              " This new Header Array file deleted because of the above errors.",
                              "   (ERROR RETURN FROM ROUTINE: CLNWHF)", kFailed[0]}))
      << r.out;
  EXPECT_FALSE(has(r.out, "   (ERROR RETURN FROM ROUTINE: VOSK  )"));
  EXPECT_FALSE(std::filesystem::exists(path("new.har")));
}

TEST_P(VoskRun, NewNamedLikeOldOrSupIsRefusedAndNothingIsDestroyed) {
  const std::string old = matrix("ABCD", "2R", "one", 1, 1, reals({1.0f}));
  writeFile(path("old.har"), old);
  writeSup();
  const std::string sup = readFile(path("sup.har"));

  // NEW named like OLD, also by another spelling of the same file.
  for (const std::string& name : {std::string("old.har"), std::string("./old.har")}) {
    SCOPED_TRACE(name);
    const ProcessResult r = run("old.har\n" + name + "\nn\n");
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(inOrder(r.out, {"  GIVE NAME OF NEW FILE", "  %% UNABLE TO CREATE NEW FILE '" + name + "'.",
                                "  Do you wish to enter a different file name?    [Y/n]",
                                "   (Not attempting again to open the file.)"}))
        << r.out;
    EXPECT_TRUE(inOrder(r.out, errorExit("E-UNABLE TO OPEN NEW FILE"))) << r.out;
    EXPECT_EQ(readFile(path("old.har")), old);
  }

  // SUP named like NEW: the file is in use as NEW.
  const ProcessResult r = run("old.har\nnew.har\nnew.har\nn\n");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_TRUE(inOrder(r.out, errorExit("E-UNABLE TO OPEN sup FILE"))) << r.out;
  EXPECT_EQ(readFile(path("old.har")), old);
  EXPECT_EQ(readFile(path("new.har")), "");

  // With a Stored-input file there is no second try: the run ends at once.
  writeFile(path("job.sti"), "old.har\nold.har\n");
  const ProcessResult sti = run("", {"-sti", "job.sti"});
  EXPECT_EQ(sti.exitCode, 1) << sti.out;
  EXPECT_TRUE(inOrder(sti.out, errorExit("E-Unexpected input in non-recovery mode"))) << sti.out;
  EXPECT_EQ(readFile(path("old.har")), old);
  EXPECT_EQ(readFile(path("sup.har")), sup);
}

TEST_P(VoskRun, FileNamesAreKeptWholeAndTooLongAnAnswerIsRefused) {
  // A name far beyond the 37 characters of old, in nested folders.
  std::string folder;
  for (int i = 0; i < 6; ++i) folder += std::string(40, static_cast<char>('a' + i)) + "/";
  std::filesystem::create_directories(path(folder));
  const std::string oldName = folder + "old.har";
  ASSERT_GT(oldName.size(), 200u);
  writeFile(path(oldName), matrix("ABCD", "2R", "one", 1, 1, reals({1.0f})));
  writeSup();
  const ProcessResult r = run(oldName + "\n" + folder + "new.har\nsup.har\ncopy\n");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(path(folder + "new.har")), readFile(path(oldName)));

  // An answer longer than the names kept is refused, never cut and opened.
  const std::string tooLong(513, 'x');
  const ProcessResult refused = run(tooLong + "\n");
  EXPECT_EQ(refused.exitCode, 1) << refused.out;
  EXPECT_TRUE(inOrder(refused.out, errorExit("E-Terminal input too long"))) << refused.out;
}

// The example of the examples folder, run as its README says, on a copy.
TEST_P(VoskRun, ExampleRunsAsShipped) {
  const std::filesystem::path source =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples";
  for (const char* name : {"old.har", "sup.har", "files.sti", "commands.txt"}) {
    ASSERT_TRUE(fileExists((source / name).string())) << (source / name);
    writeFile(path(name), readFile((source / name).string()));
  }
  const ProcessResult r = run(readFile(path("commands.txt")), {"-sti", "files.sti"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(adjacent(r.out, {"           6  items copied", " PROGRAM STOPPED"})) << r.out;
  std::vector<float> flows;  // MATR, 10 x 5, column by column
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 10; ++i) flows.push_back(static_cast<float>(1 + (3 * i + 5 * j) % 7));
  }
  const std::string expected =
      realArray("CUBE", "RL", "A cube of values", {2, 2, 2, 1, 1, 1, 1},
                {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f}) +
      matrix("FLOW", "2R", "Flows between two regions", 2, 3,
             reals({1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f})) +
      matrix("MAPS", "2I", "Industry to sector", 4, 1, integers({1, 1, 2, 2})) +
      realArray("MATR", "RL", "Flows from 10 industries to 5 uses", {10, 5, 1, 1, 1, 1, 1}, flows) +
      strings("REGS", "Regions", {"north", "south"}, 5, stringsPerRecord()) +
      realArray("SALE", "RL", "Sales by commodity and region", {3, 2, 1, 1, 1, 1, 1},
                {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f});
  EXPECT_EQ(readFile(path("new.har")), expected);

  // The shipped files are the ones the example maker writes today.
  const std::string maker = binaryPath("make_examples");
  if (!fileExists(maker)) GTEST_SKIP() << "make_examples not built";
  const std::string made = freshDirectory(std::string("made.") + GetParam().program);
  const ProcessResult m = runProcess({maker, {made}, "", made, {}});
  ASSERT_EQ(m.exitCode, 0) << m.err;
  EXPECT_EQ(readFile(made + "/old.har"), readFile((source / "old.har").string()));
  EXPECT_EQ(readFile(made + "/sup.har"), readFile((source / "sup.har").string()));
}

// A batch job may start the program with a standard stream closed, also
// where /dev/null cannot be opened (a container or a chroot without device
// nodes: the no_null_device library preloaded). No file the program opens
// (its temporary log first) may then stand in for the stream: a closed
// standard input reads as a failed read, also when the run gives up after
// asking again, and a closed standard output fails at the first line; the
// run ends either way, and the log holds the library's lines only. A write
// to a pipe whose reader has gone fails as a write to a full device does,
// with the same end and the same files left, rather than the program being
// killed. The runs go through a shell, which closes the stream, under a time
// limit: a run that never ends fails instead of hanging the tests.
TEST_P(VoskRun, AClosedStandardStreamIsNeverAFileOfTheRun) {
  writeFile(path("old.har"), matrix("ABCD", "2R", "one", 1, 1, reals({1.0f})));
  writeSup();
  writeFile(path("files.sti"), "old.har\nnew.har\nsup.har\n");
  struct Case {
    const char* name;
    const char* before;     // shell commands before the program's
    const char* arguments;  // after the program, for the shell
    int exitCode;
    const char* line;    // a line of standard output, or none
    const char* error;   // standard error
    bool writeFails;     // standard output cannot be written: NEW as after the first such case
  };
  const Case cases[] = {
      {"input closed at the questions", "", "<&- >out.txt 2>err.txt", 1, "  Error reading your input.", "",
       false},
      {"input closed at the commands", "", "-sti files.sti <&- >out.txt 2>err.txt", 2, " ENTER COMMAND ",
       "VOSK: reading a command line from standard input failed (I/O status 9)\n", false},
      {"output closed", "", "-sti files.sti <files.sti >&- 2>err.txt", 2, nullptr,
       "VOSK: write to standard output failed (I/O status 9)\n", true},
      {"output to a full device", "", "-sti files.sti <files.sti >/dev/full 2>err.txt", 2, nullptr,
       "VOSK: write to standard output failed (I/O status 28)\n", true},
      // The pipe is opened for reading and writing, then for writing, and
      // its reading end closed: no reader is left.
      {"output to a pipe without a reader", "rm -f pipe && mkfifo pipe && exec 3<>pipe 4>pipe 3<&- && ",
       "-sti files.sti <files.sti >&4 2>err.txt", 2, nullptr,
       "VOSK: write to standard output failed (I/O status 32)\n", true},
  };
  std::optional<std::string> newAfterAFailedWrite;
  for (const bool nullDevice : {true, false}) {
    // Set for the program only: the shell and timeout still have the device.
    const std::string environment =
        nullDevice ? ""
                   : "env LD_PRELOAD='" + binaryPath("libno_null_device.so") +
                         "' ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" ";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (nullDevice ? "" : ", no /dev/null"));
      for (const char* name : {"out.txt", "err.txt", "vmxx1.log", "new.har"}) {
        std::filesystem::remove(path(name));
      }
      writeFile(path("out.txt"), "");
      const std::string command =
          std::string(c.before) + "timeout 60 " + environment + "'" + program_ + "' " + c.arguments;
      const int status = platform::runCommand(command, dir_);
      EXPECT_EQ(status, c.exitCode);
      const std::string out = readFile(path("out.txt"));
      if (c.line != nullptr) {
        EXPECT_TRUE(has(out, c.line)) << out;
      }
      EXPECT_EQ(readFile(path("err.txt")), c.error);
      // The log is the library's and never standard input or output.
      const std::string log = fileExists(path("vmxx1.log")) ? readFile(path("vmxx1.log")) : "";
      EXPECT_LT(log.size(), 4000u) << log.substr(0, 2000);
      EXPECT_FALSE(has(log, " ENTER COMMAND ")) << log;
      if (c.writeFails) {
        const std::string newHar = fileExists(path("new.har")) ? readFile(path("new.har")) : "none";
        if (!newAfterAFailedWrite) newAfterAFailedWrite = newHar;
        EXPECT_EQ(newHar, *newAfterAFailedWrite);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, VoskRun, ::testing::ValuesIn(kPrograms), programName);

}  // namespace
}  // namespace vm::e2e
