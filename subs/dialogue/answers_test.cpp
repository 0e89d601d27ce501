/*
 * Exercises the answer reader through a captured terminal, whose input lines are scripted and
 * whose output lines are checked, and through temporary Stored-input files opened on pool units.
 * AnswersTest puts the run into recovery mode with no Stored-input or store-inputs file and resets
 * the counters. restart repeats that reset between the cases of one test. useStoredInput opens a
 * file and hands it to VMSSTI, after which VMINCS reads from that file instead of the terminal.
 * linesRead asks VMSTIL for one source's line count, and comment stripping and the one-letter
 * choice are also called directly.
 */
#include "subs/dialogue/answers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/runstate.h"
#include "subs/run/runcontrol.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tests/support/capture.h"

namespace vm::test {

namespace {

// A terminal whose reads of standard input can fail: each entry of `reads`
// is served in turn, an I/O status of 0 taking the next line of `in`.
class FailingInput : public CaptureTerminal {
 public:
  // A nonzero status from the front of reads is returned without calling the captured terminal, so
  // the read fails and the next line of in stays queued. Once reads is empty, every read goes
  // through.
  int readLine(std::string& line) override {
    if (!reads.empty()) {
      const int iostat = reads.front();
      reads.erase(reads.begin());
      if (iostat != 0) return iostat;
    }
    return CaptureTerminal::readLine(line);
  }
  // I/O statuses served one per read, in order; 0 lets that read take a line.
  std::vector<int> reads;
};

// Answers from the terminal in recovery mode, no Stored-input or store-inputs
// file, terminal only, counters reset as at the start of a run.
class AnswersTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Recovery mode, terminal as Stored-input state 'n' and no store-inputs file, as the fixture
    // comment states.
    VMSREC(1, status);
    VMSSTI("n", 0, status);
    VMSSIF(0, 0);
    runState().vmrun.pos(21) = 'n';
    int32_t unused = 0;
    VMUNIT("begin", unused, status);
    std::string c(1, ' ');
    int32_t n = 0;
    // Action 'b' resets the counters; the one variable n may stand for line, column and count
    // alike, since only the reset matters here.
    VMSTIL('b', 'n', c, n, n, n, status);
    ASSERT_TRUE(isBlank(status));
  }

  // One answer of `length` characters read with VMINCS.
  std::string read(std::size_t length = 20) {
    // Prefilled with '?' so that an expected blank tail proves the reader padded every position
    // itself.
    std::string answer(length, '?');
    VMINCS(answer, status);
    return answer;
  }

  // Counters, status and output as at the start of a run.
  void restart() {
    status = blanks(70);
    clearOutput();
    std::string c(1, ' ');
    int32_t n = 0;
    VMSTIL('b', 'n', c, n, n, n, status);
  }

  // A Stored-input file (job.sti, then job2.sti, ...) holding `bytes`, in use
  // with state `state`.
  int32_t useStoredInput(const std::string& bytes, std::string_view state = "u") {
    ++files;
    // Each call in one test gets a file of its own, so the cases of a loop never reopen an earlier
    // file.
    const std::string path = tempPath(files == 1 ? "job.sti" : "job" + std::to_string(files) + ".sti");
    writeFile(path, bytes);
    int32_t unit = 0;
    VMUNIT("new", unit, status);
    std::string message;
    // State "a" adds answers to the file, so it is opened for update; any other state only reads
    // it.
    EXPECT_EQ(units().open(unit, path, state == "a" ? UnitOpen::OldUpdate : UnitOpen::Old,
                           UnitForm::Formatted, message),
              0);
    VMSSTI(state, unit, status);
    return unit;
  }

  // All terminal output as one text (the formatter may wrap long lines).
  std::string allOutput() const {
    std::string all;
    // Ending every line with "\n" lets a check pin a text to the end of an output line, as the
    // end-of-file test does.
    for (const std::string& line : out()) all += line + "\n";
    return all;
  }
  bool said(std::string_view text) const { return allOutput().find(text) != std::string::npos; }

  // Action 'L' returns the line count of SOURCE in count; line and column are not checked.
  int32_t linesRead(char source) {
    std::string c(1, ' ');
    int32_t l = 0, col = 0, count = 0;
    VMSTIL('L', source, c, l, col, count, status);
    return count;
  }

  std::string status = blanks(70);
  int files = 0;
};

TEST(AnswerComments, BangStartsACommentAndTwoBangsStandForOne) {
  struct Case {
    std::string line;
    std::string kept;  // the line after the call, trailing blanks dropped
    int32_t length;
  };
  // "a!!!b" keeps "a!" with length 2, since "!!" becomes one '!' and the third '!' starts the
  // comment. In "a!b!!c" the first single '!' ends the scan, so the later "!!" is never seen. In "
  // !c" the blanks before the comment still count, giving length 3.
  for (const Case& c : std::vector<Case>{{"abc", "abc", 3},
                                         {"ab!", "ab", 2},
                                         {"!x", "", 0},
                                         {"   !c", "", 3},
                                         {"a!!b", "a!b", 3},
                                         {"a!!", "a!", 2},
                                         {"!!", "!", 1},
                                         {"a!b!!c", "a", 1},
                                         {"a!!!b", "a!", 2},
                                         {"x!!y!!z", "x!y!z", 5},
                                         {"a!! !c", "a! ", 3}}) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    int32_t length = static_cast<int32_t>(line.size());
    std::string status = blanks(70);
    VMISEX(line, length, status);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(trimRight(line), trimRight(c.kept));
    // The text keeps its size; only its content up to the trailing blanks changes.
    EXPECT_EQ(line.size(), c.line.size());
    EXPECT_TRUE(isBlank(status));
  }
}

// The '!' at position 3 lies beyond LENGTH 2, so neither the line nor its length changes.
TEST(AnswerComments, OnlyTheGivenLengthIsScanned) {
  std::string line = "ab!cd";
  int32_t length = 2;
  std::string status = blanks(70);
  VMISEX(line, length, status);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(line, "ab!cd");
}

TEST_F(AnswersTest, LinesAreEchoedAndDeliveredWithoutTheirComment) {
  struct Case {
    std::string typed;
    std::size_t answerLength;
    std::string answer;
  };
  // A tab arrives as a blank ("a\tb" gives "a b  "). A longer line is cut to the answer's length
  // ("yes" gives "y"), and "100%!!" delivers "100%!" padded to 6.
  for (const Case& c : std::vector<Case>{{"old.har ! the old file", 10, "old.har   "},
                                         {"", 5, "     "},
                                         {"   ! blanks first", 5, "     "},
                                         {"a\tb", 5, "a b  "},
                                         {"yes", 1, "y"},
                                         {"0123456789abc", 10, "0123456789"},
                                         {"100%!!", 6, "100%! "}}) {
    SCOPED_TRACE(c.typed);
    clearOutput();
    in() = {c.typed};
    EXPECT_EQ(read(c.answerLength), c.answer);
    EXPECT_TRUE(isBlank(status));
    // The echo holds the line as typed, comment included (tabs as blanks).
    // (The line writer puts a blank in front and writes a blank line as two blanks.)
    std::string echo = c.typed;
    for (char& ch : echo) ch = ch == '\t' ? ' ' : ch;
    EXPECT_EQ(out(), (std::vector<std::string>{isBlank(echo) ? "  " : " " + std::string(trimRight(echo))}));
  }
}

// Comment-only lines are counted as read on the terminal source ('n') although only the third line
// is delivered; the file source ('u') stays at 0.
TEST_F(AnswersTest, ACommentOnlyLineDeliversNothingAndTheNextLineIsRead) {
  in() = {"! just a comment", "!", "name.txt"};
  EXPECT_EQ(read(10), "name.txt  ");
  EXPECT_EQ(linesRead('n'), 3);
  EXPECT_EQ(linesRead('u'), 0);
}

TEST_F(AnswersTest, ThePromptMarkerIsABlankLineOnlyUnderWindows) {
  in() = {"a"};
  read();
  EXPECT_EQ(out(), (std::vector<std::string>{" a"}));

  // Under windows, each line read, the comment-only one included, is preceded by two blank lines
  // in the output; elsewhere only the echo appears.
  runState().operatingSystemWord = "windows";
  clearOutput();
  in() = {"! comment", "b"};
  read();
  EXPECT_EQ(out(), (std::vector<std::string>{"  ", "  ", " ! comment", "  ", "  ", " b"}));
}

// The BEL character is the fourth character of the third line read, so the place counts lines
// across the earlier reads; the echo shows it as a blank.
TEST_F(AnswersTest, AControlCharacterIsReportedWithItsPlaceAndEndsTheRun) {
  in() = {"one", "two", "abc\adef"};
  read();
  read();
  read();
  EXPECT_EQ(trimRight(status), "E-Control character in Stored-input file/terminal input");
  expectTrace("VMINC2");
  EXPECT_TRUE(said("Found a Control Character in the terminal data (or input file)")) << allOutput();
  EXPECT_TRUE(said("at character position 4 in line 3")) << allOutput();
  EXPECT_TRUE(said("abc def")) << allOutput();
  EXPECT_TRUE(said("[The offending character has ICHAR value 7.]")) << allOutput();
}

TEST_F(AnswersTest, AControlZEndingALineOfAStoredInputFileIsDropped) {
  struct Case {
    std::string file;
    std::vector<std::string> answers;  // delivered before the end
    bool controlZError;
    std::string where;  // the place named in the error
  };
  for (const Case& c : std::vector<Case>{
           {"first\x1a\n\nlast\n", {"first", " "}, true, "at character position 6 in line 1."},
           {"\x1a\n", {" "}, false, ""},
           {"ab\x1a\tc\n", {}, true, "at character position 3 in line 1"},
           {"a\x1a" "b\n", {}, true, "at character position 2 in line 1"}}) {
    SCOPED_TRACE(c.file);
    // Counters and output start afresh for each case, so each case's error names places in its own
    // file.
    restart();
    useStoredInput(c.file);
    for (const std::string& want : c.answers) {
      EXPECT_EQ(trimRight(read(10)), trimRight(want));
      ASSERT_TRUE(isBlank(status));
    }
    read(10);
    if (c.controlZError) {
      EXPECT_EQ(trimRight(status), "E-Control character in Stored-input file/terminal input");
      EXPECT_TRUE(said("Found a Control-Z character in the Stored-input file")) << allOutput();
      EXPECT_TRUE(said(c.where)) << allOutput();
      EXPECT_TRUE(said("confuse some compilers and editors.]")) << allOutput();
    } else {
      EXPECT_EQ(trimRight(status), "E--END OF FILE DURING READ");
    }
  }
}

// The carriage return before each line end is dropped, and the comment line "! note" is still
// counted, giving 3 lines for the file source.
TEST_F(AnswersTest, ACarriageReturnBeforeALineEndIsNotPartOfTheAnswer) {
  useStoredInput("old.har\r\n! note\r\nnew.har\r\n");
  EXPECT_EQ(read(10), "old.har   ");
  EXPECT_EQ(read(10), "new.har   ");
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(linesRead('u'), 3);
}

TEST_F(AnswersTest, TheEndOfInputIsAnErrorInBothModes) {
  // The end of the terminal input gives the same error, message and trace with recovery on (1) and
  // off (0).
  for (const int32_t recovery : {1, 0}) {
    SCOPED_TRACE(recovery);
    status = blanks(70);
    VMSREC(recovery, status);
    clearOutput();
    in().clear();
    read();
    EXPECT_EQ(trimRight(status), "E--END OF FILE DURING READ");
    EXPECT_TRUE(said("**STOP since end of file reached during\n")) << allOutput();
    EXPECT_TRUE(said("a read statement from default input unit *.")) << allOutput();
    expectTrace("VMINC2");
  }
}

TEST_F(AnswersTest, AStoredInputFileThatEndsEarlyEndsTheRun) {
  // The message names the unit that useStoredInput opened, so the expected text is built from that
  // number.
  const int32_t unit = useStoredInput("old.har\n");
  EXPECT_EQ(read(10), "old.har   ");
  read(10);
  EXPECT_EQ(trimRight(status), "E--END OF FILE DURING READ");
  EXPECT_TRUE(said("** END OF FILE reached during a read from")) << allOutput();
  EXPECT_TRUE(said("the Stored-input file on unit number " + std::to_string(unit) + ".")) << allOutput();
}

// In state "a", after the file's last line the next answer comes from the terminal and is written
// to the same file. VMSIF then reports that file's unit as the store-inputs unit. The file source
// counts 2 lines and the terminal 1.
TEST_F(AnswersTest, AnAppendedStoredInputFileContinuesOnTheTerminalAndKeepsTheNewAnswers) {
  const std::string path = tempPath("job.sti");
  int32_t logUnit = 0;
  VMUNIT("new", logUnit, status);
  std::string message;
  ASSERT_EQ(units().open(logUnit, tempPath("run.log"), UnitOpen::New, UnitForm::Formatted, message), 0);
  VMSLOG(1, logUnit, "l", status);
  const int32_t unit = useStoredInput("one\n", "a");
  in() = {"two ! typed"};

  EXPECT_EQ(read(10), "one       ");
  EXPECT_TRUE(out().empty()) << "log only while the file lasts";
  EXPECT_EQ(read(10), "two       ");
  ASSERT_TRUE(isBlank(status));

  EXPECT_EQ(runState().vmrun.pos(9), 'n');
  EXPECT_EQ(runState().vmrun.pos(19), 'b');
  int32_t storing = 0, storeUnit = 0;
  VMSIF(storing, storeUnit, status);
  EXPECT_EQ(storing, 1);
  EXPECT_EQ(storeUnit, unit);
  EXPECT_TRUE(said("(Finished reading incomplete Stored-input file")) << allOutput();
  EXPECT_TRUE(said("Your answers will be added to this Stored-input file.")) << allOutput();
  EXPECT_TRUE(said(" two ! typed")) << allOutput();
  // The appended line is stored as typed, with its comment.
  EXPECT_EQ(readFile(path), "one\ntwo ! typed\n");
  EXPECT_EQ(linesRead('u'), 2);
  EXPECT_EQ(linesRead('n'), 1);
}

// The file's last line has no line end; the appended answer still begins a new line, so the replay
// below sees two answers.
TEST_F(AnswersTest, AnAnswerAddedAfterALastLineWithoutItsLineEndStartsALineOfItsOwn) {
  const std::string path = tempPath("job.sti");
  useStoredInput("old.har", "a");
  in() = {"new.har"};
  EXPECT_EQ(read(10), "old.har   ");
  EXPECT_EQ(read(10), "new.har   ");
  ASSERT_TRUE(isBlank(status));
  EXPECT_EQ(readFile(path), "old.har\nnew.har\n");

  // Replayed, the completed file gives the same two answers.
  restart();
  // The append left the file as store-inputs file; clearing it keeps the replay from writing
  // again.
  VMSSIF(0, 0);
  useStoredInput(readFile(path), "u");
  EXPECT_EQ(read(10), "old.har   ");
  EXPECT_EQ(read(10), "new.har   ");
  EXPECT_TRUE(isBlank(status));
}

// The comment-only line is skipped inside the second read but is still stored, so two reads store
// three lines.
TEST_F(AnswersTest, StoredAnswersKeepTheirComments) {
  int32_t unit = 0;
  VMUNIT("new", unit, status);
  std::string message;
  ASSERT_EQ(units().open(unit, tempPath("store.sti"), UnitOpen::New, UnitForm::Formatted, message), 0);
  VMSSIF(1, unit);
  in() = {"old.har ! the old file", "! only a comment", "y"};
  read();
  read();
  EXPECT_EQ(readFile(tempPath("store.sti")), "old.har ! the old file\n! only a comment\ny\n");
}

TEST_F(AnswersTest, AnswersLongerThanFiveHundredCharactersAreRefused) {
  struct Case {
    std::string line;
    int32_t reported;  // 0: accepted
  };
  // The limit counts characters before the comment, blanks included, so 500 'x' followed by a
  // blank reaches 501. The count shown never passes 512: 600 'x' shows 512, and 511 'x' followed
  // by a blank shows 511. The last case is accepted because its comment starts after 500
  // characters (499 'x' plus one blank), however long the comment is.
  for (const Case& c : std::vector<Case>{{std::string(500, 'x') + "! a comment", 0},
                                         // the blank before a comment is part of the answer
                                         {std::string(500, 'x') + " ! a comment", 501},
                                         {std::string(501, 'x'), 501},
                                         {std::string(600, 'x'), 512},
                                         {std::string(511, 'x') + " ! cut away", 511},
                                         {std::string(499, 'x') + " ! " + std::string(100, 'c'), 0}}) {
    SCOPED_TRACE(c.line.size());
    status = blanks(70);
    clearOutput();
    in() = {c.line};
    // An answer longer than the line keeps cutting out of what is tested.
    read(600);
    if (c.reported == 0) {
      EXPECT_TRUE(isBlank(status)) << status << allOutput();
      continue;
    }
    EXPECT_EQ(trimRight(status), "E-Terminal input too long");
    EXPECT_TRUE(said("Maximum number of characters accepted is 500 but")) << allOutput();
    EXPECT_TRUE(said("input line has at least " + std::to_string(c.reported) + " non-comment characters."))
        << allOutput();
  }
}

TEST_F(AnswersTest, ReadErrorsAskAgainInRecoveryModeButNotForEver) {
  auto input = std::make_shared<FailingInput>();
  // The failing terminal replaces the fixture's, and this said counts matching lines in that
  // terminal's own output.
  units().setTerminalSink(input);
  auto said = [&input](std::string_view text) {
    int n = 0;
    for (const auto& line : input->out) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  };

  // Two failures then a success give two error messages, two requests to retry, and the answer
  // "ok".
  input->reads = {5, 5, 0};
  input->in = {"ok"};
  EXPECT_EQ(read(5), "ok   ");
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(said("Error reading your input."), 2);
  EXPECT_EQ(said("Please input it again."), 2);

  input->out.clear();
  // After at most ten failures the reader gives up with reads still queued, so it does not retry
  // for ever.
  input->reads = std::vector<int>(100, 5);
  input->in = {"never read"};
  read(5);
  EXPECT_EQ(trimRight(status), "E-Unexpected input in non-recovery mode");
  EXPECT_LE(said("Error reading your input."), 10);
  EXPECT_FALSE(input->reads.empty());

  status = blanks(70);
  VMSREC(0, status);
  input->out.clear();
  // Without recovery mode one failure ends the read, with no request to retry.
  input->reads = {5, 0};
  read(5);
  EXPECT_EQ(trimRight(status), "E-Unexpected input in non-recovery mode");
  EXPECT_EQ(said("Error reading your input."), 1);
  EXPECT_EQ(said("Please input it again."), 0);
}

TEST_F(AnswersTest, ChoicesAcceptEitherLetterCase) {
  struct Case {
    std::string typed;
    std::string choices;
    char answer;
  };
  // A blank among the choices allows the empty answer. The first character decides ("yes" gives
  // 'y'), and the letter delivered takes the case of the choice ("N" gives 'n', "y" against "YN"
  // gives 'Y').
  for (const Case& c : std::vector<Case>{{"", " yn", ' '},
                                         {"N", " yn", 'n'},
                                         {"yes", " yn", 'y'},
                                         {"B", "bl ", 'b'},
                                         {"a", "nay ", 'a'},
                                         {"y", "YN", 'Y'}}) {
    SCOPED_TRACE(c.typed + "/" + c.choices);
    in() = {c.typed};
    std::string answer(1, '?');
    ANSCK(answer, c.choices, status);
    EXPECT_TRUE(isBlank(status));
    EXPECT_EQ(answer[0], c.answer);
  }
}

TEST_F(AnswersTest, AChoiceNotAllowedIsAskedAgainInRecoveryModeAndFailsInBatch) {
  in() = {"x", "n"};
  std::string answer(1, ' ');
  ANSCK(answer, " yn", status);
  EXPECT_EQ(answer, "n");
  EXPECT_TRUE(isBlank(status));
  EXPECT_EQ(out(), (std::vector<std::string>{" x", "  Your choice 'x' is not one of those expected.",
                                             "  Your choice must be one of the following:", "      y  n",
                                             " Please enter your choice again.", " n"}));

  clearOutput();
  VMSREC(0, status);
  in() = {"x", "n"};
  ANSCK(answer, " yn", status);
  EXPECT_EQ(trimRight(status), "E-Unexpected choice in batch");
  expectTrace("ANSCK ");
  // Only "x" was taken from the input; in batch "n" is never read.
  EXPECT_EQ(in().size(), 1u);
}

TEST_F(AnswersTest, ALongListOfChoicesIsNotShown) {
  // With 21 choices the list is not shown; the retry still takes "k".
  in() = {"?", "k"};
  std::string answer(1, ' ');
  ANSCK(answer, "abcdefghijklmnopqrstu", status);
  EXPECT_EQ(answer, "k");
  EXPECT_FALSE(said("must be one of the following")) << allOutput();
}

TEST_F(AnswersTest, AChoiceMustBeOneCharacter) {
  // An answer of two characters is an internal error, before any input is read.
  std::string answer(2, ' ');
  ANSCK(answer, " yn", status);
  EXPECT_EQ(status[0], 'E');
  EXPECT_TRUE(internalError());
  expectTrace("ANSCK ");
}

TEST_F(AnswersTest, CountersAreKeptPerSource) {
  std::string c = "\x1a";
  int32_t line = 4, column = 7, count = 0;
  // Action 's' saves the character, line and column for the file source, and each 'i' adds one to
  // its count. 'u' and 'a' share one counter, so the two increments give 2.
  VMSTIL('s', 'u', c, line, column, count, status);
  VMSTIL('i', 'u', c, line, column, count, status);
  VMSTIL('i', 'a', c, line, column, count, status);
  EXPECT_EQ(count, 2) << "'a' and 'u' are one source";
  std::string got(3, '?');
  // '?' returns the saved character padded to the given length, with its line, column and count.
  // The terminal source saved nothing, so it gives blanks and count 0.
  VMSTIL('?', 'u', got, line, column, count, status);
  EXPECT_EQ(got, "\x1a  ");
  EXPECT_EQ(line, 4);
  EXPECT_EQ(column, 7);
  VMSTIL('?', 'n', got, line, column, count, status);
  EXPECT_EQ(got, "   ");
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(isBlank(status));

  VMSTIL('x', 'n', got, line, column, count, status);
  EXPECT_EQ(trimRight(status), "E-Unexpected ACTION=x");
  EXPECT_TRUE(internalError());
}

TEST_F(AnswersTest, APlainTextUnitSkipsCommentsAndReportsItsEnd) {
  int32_t unit = 0;
  VMUNIT("new", unit, status);
  // The comment-only first line is skipped, and the carriage return and comment of "first ! note"
  // are dropped.
  writeFile(tempPath("list.txt"), "! heading\nfirst ! note\r\n");
  std::string message;
  ASSERT_EQ(units().open(unit, tempPath("list.txt"), UnitOpen::Old, UnitForm::Formatted, message), 0);
  std::string answer(10, ' ');
  int32_t done = 0;
  VMINC2(unit, answer, done, status);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(answer, "first     ");
  EXPECT_TRUE(out().empty()) << "no prompt and no echo";

  // At the end of this unit, done is 0; in recovery mode that is reported with a message only.
  VMINC2(unit, answer, done, status);
  EXPECT_EQ(done, 0);
  EXPECT_TRUE(isBlank(status)) << "recovery mode";
  EXPECT_TRUE(said("Error reading from file.")) << allOutput();

  VMSREC(0, status);
  // Rewound, the first read delivers "first" again and the second reaches the end, which fails
  // without recovery mode.
  units().rewind(unit);
  VMINC2(unit, answer, done, status);
  VMINC2(unit, answer, done, status);
  EXPECT_EQ(trimRight(status), "E-Unexpected input in non-recovery mode");
}

}  // namespace

}  // namespace vm::test
