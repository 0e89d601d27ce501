// The options menu and its help screens.
//
// The menu lists six options with a mark before each ("-->" when in effect);
// the other options are chosen by their codes without being listed. A help
// screen is a work array of rows: three heading rows, the text of the topic
// and, for the options of the dialogue, two rows that point to the manual.

#include "subs/dialogue/menu.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "modules/build.h"
#include "subs/dialogue/answers.h"
#include "subs/dialogue/cmdline.h"
#include "subs/run/linewriters.h"
#include "subs/run/status.h"

namespace vm {

namespace {

// Option codes in the order VMBOP tests them; the 32-bit build has no
// version-2 settings (sh2, rh2).
constexpr std::array<std::string_view, 14> kCodes64 = {"bat", "bpr", "asi", "sti", "sif",
                                                       "log", "rpt", "klg", "dro", "dre",
                                                       "sh2", "rh2", "whs", "esh"};
// The same codes without sh2 and rh2, so in the 32-bit build VMBOP answers 0 for those two and
// VMHOP says there is no such option.
constexpr std::array<std::string_view, 12> kCodes32 = {"bat", "bpr", "asi", "sti", "sif", "log",
                                                       "rpt", "klg", "dro", "dre", "whs", "esh"};

// Every text row begins with ten blanks; the sentences below bring their own
// leading blank. An empty line is a blank row between paragraphs.
constexpr std::string_view kTextIndent = "          ";

// One help screen: CODE is shown in the heading and matched, case aside, against the asked code;
// OLDREF only travels with TOPICID to helpReferenceLines; each TEXT line becomes one row, an empty
// one a blank row.
struct HelpTopic {
  std::string_view code;
  std::string_view title;
  std::string_view topicId;  // empty: the screen has no reference to the manual
  std::string_view oldRef;
  std::vector<std::string_view> text;
};

// HEAD followed by what the version-2 help screens say about the programs
// that read such arrays.
std::vector<std::string_view> withVersion2Compatibility(std::vector<std::string_view> head) {
  // The three rows go after the last row of HEAD, which ends with an empty line, so they stand as
  // a paragraph of their own.
  head.insert(head.end(),
              {" Only non-windows VELMORA programs (eg VELSIM) of Release 11 (2011)",
               " or later read them, windows ones (eg VEXBROW) of Release 11 do not,",
               "  so you should be very careful about writing them."});
  return head;
}

// The help topics in the order they are shown; the 32-bit build shows the
// first seven.
const std::vector<HelpTopic>& helpTopics() {
  // Built once on the first call; the views point at string literals, so they stay valid for the
  // whole run. The order is the order of the screens, and topicCount cuts the list for the 32-bit
  // build, so SH2 and RH2 must stay last.
  static const std::vector<HelpTopic> topics = {
      {"BAT",
       "Run in batch",
       "vmd1.5.3",
       "[See Section 5.3 of VMD-1]",
       {" Choose BAT when running in a mode where invalid input cannot be",
        " corrected. After invalid input the program gives an error message",
        " and stops.",
        "",
        " If you select option STI, SIF or ASI then BAT is selected as well."}},
      {"BPR",
       "Brief Prompts",
       "vmd1.5.4",
       "[See Section 5.4 in VMD-1]",
       {" BPR reduces screen output in some places, for example in prompts",
        " where sets of variables are chosen.",
        "",
        " It is meant for users who know the program well and do not need",
        " the full prompts."}},
      {"LOG",
       "Output to a log file",
       "vmd1.5.3.3",
       "[See section 5.3.3 of VMD-1.]",
       {" You will be asked for the name of the log file to be created.",
        " All screen output is recorded in this log file.",
        "",
        " When you run interactively, output goes both to the log file and",
        " to the screen. When you take inputs from a Stored-input file, you",
        " can choose whether there is screen output as well."}},
      {"STI",
       "Take inputs from a Stored-input file",
       "vmd1.5.3",
       "[See section 5.3 of VMD-1.]",
       {" All inputs come from a Stored-input file. This is a text file that",
        " holds the responses in the order and format in which you would",
        " give them in an interactive run.",
        "",
        " The program runs to completion (if the data are correct) and",
        " returns control to the terminal only when it has finished."}},
      {"SIF",
       "Store inputs on a file",
       "vmd1.5.3",
       " [See section 5.3 of VMD-1.]",
       {" All your inputs at the terminal are stored on a newly created",
        " Stored-input file, whose name you will be asked for.",
        "",
        " To rerun the program with the same inputs, select option STI.",
        " You may edit the file first. Comments starting with ! after the",
        " responses help when you read or edit the file later."}},
      {"ASI",
       "Add to a Stored-Input file",
       "vmd1.5.3",
       "[See section 5.3 of VMD-1.]",
       {" Give the name of an incomplete Stored-input file. The program",
        " takes its inputs from this file and, when it reaches the end of",
        " the file, hands control to you to continue interactively.",
        "",
        " Your responses are added to the end of the file, to make a",
        " complete new Stored-input file."}},
      {"WHS",
       "Write Header arrays in Sparse format",
       "",
       "",
       {" With WHS the program may write Header arrays in sparse form.",
        " Only programs of VELMORA written after about September 2005 can",
        " read that form.",
        "",
        " Users of older programs (for example VEXBROW) may enter -WHS so",
        " that arrays are not written in sparse form."}},
      {"SH2",
       "Set when to write Version 2 header arrays",
       "",
       "",
       withVersion2Compatibility({" With SH2 you are asked when the program is to write Version 2",
                                  " header arrays.", ""})},
      {"RH2",
       "Report when this program writes Version 2 header arrays",
       "",
       "",
       withVersion2Compatibility({" With RH2 you are told when the program will write Version 2",
                                  " header arrays.", ""})},
  };
  return topics;
}

// Seven topics end with WHS, so the 32-bit help matches kCodes32, which lacks sh2 and rh2.
std::size_t topicCount() { return kBuild32 ? 7 : helpTopics().size(); }

// Both marks are three characters wide, so the menu columns stay aligned whether or not an option
// is in effect.
std::string_view mark(bool inEffect) { return inEffect ? "-->" : "   "; }

std::string lowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = toLowerAscii(c);
  return out;
}

// Fills ROWS with the screen of TOPIC; N := the number of rows in use.
void buildScreen(const HelpTopic& topic, std::vector<std::string>& rows, int32_t& n, Text status) {
  for (std::string& row : rows) row.assign(kHelpWidth, ' ');
  VMBHM(topic.code, topic.title, kHelpWidth, rows, status);
  if (failed(status, "VMBHOP")) return;
  // Text rows start at index 3, after the three heading rows that VMBHM filled.
  std::size_t r = 3;
  // Rows needed are the heading, the text and, with a reference, one blank row and two reference
  // rows; for SIF that is 3 + 5 + 3 = 11 of the 24 in kHelpRows.
  const std::size_t needed = r + topic.text.size() + (topic.topicId.empty() ? 0 : 3);
  // The check comes before any text is written, so the indexing below never runs past the end of
  // ROWS.
  if (needed > rows.size()) {
    failInternal(status, "E-Help text longer than its screen", "VMBHOP");
    return;
  }
  for (std::string_view line : topic.text) {
    // A text line gets the ten-blank indent and is padded or cut to kHelpWidth; with its own
    // leading blank, the text starts in column 12.
    rows[r++] = line.empty() ? blanks(kHelpWidth) : fixed(std::string(kTextIndent) += line, kHelpWidth);
  }
  if (!topic.topicId.empty()) {
    ++r;  // a blank row before the reference
    helpReferenceLines(topic.topicId, topic.oldRef, rows[r], rows[r + 1], status);
    if (failed(status, "VMBHOP")) return;
    r += 2;
  }
  // N counts every row written, so the caller writes just the rows of this screen; SIF gives 11.
  n = static_cast<int32_t>(r);
}

}  // namespace

// Each write is checked at once; on the first failure the rest of the menu is not written and
// STATUS keeps the error.
void VMDBOP(std::string_view title, std::string_view part, int32_t batch, int32_t brief,
            char stored, int32_t storing, int32_t logOn, Text status) {
  constexpr std::string_view kName = "VMDBOP";
  if (blankEqual(part, "top")) {
    // The two plus-sign pieces of 49 and 11 come out as one rule of 60, after two blank lines.
    VMTO2("\\n\\n %s%s", "\\x", std::string(49, '+'), std::string(11, '+'), 0, 0, status);
    if (failed(status, kName)) return;
    VMTO2("\\n\\n%s%s OPTIONS", "\\x", blanks(19), title, 0, 0, status);
    if (failed(status, kName)) return;
    VMTO1("%s ( --> indicates those in effect )", blanks(13), 0, status);
    if (failed(status, kName)) return;
    // The left format ends in blanks that pad its column to 25 characters, so the right-hand
    // options line up; STORED 'u' marks STI and 'a' marks ASI, while 'n' marks neither.
    VMTO2("\\n  %s BAT Run in batch         ", " %s STI Take inputs from a Stored-input file",
          mark(batch != 0), mark(stored == 'u'), 0, 0, status);
    if (failed(status, kName)) return;
    VMTO2("  %s BPR Brief prompts        ", " %s SIF Store inputs on a file", mark(brief != 0),
          mark(storing != 0), 0, 0, status);
    if (failed(status, kName)) return;
    VMTO2("  %s LOG Output to log file   ", " %s ASI Add to incomplete Stored-input file",
          mark(logOn != 0), mark(stored == 'a'), 0, 0, status);
    if (failed(status, kName)) return;
  } else if (blankEqual(part, "bot")) {
    VMTO1("\\n Select an option   :  <opt>%s", "      Deselect an option      : -<opt>", 0, status);
    if (failed(status, kName)) return;
    VMTO1(" Help for an option : ?<opt>%s", "      Help on all options     : ??", 0, status);
    if (failed(status, kName)) return;
    VMTO1(" Redisplay options  : /%s\\n", "           Finish option selection : Carriage return", 0,
          status);
    if (failed(status, kName)) return;
  } else {
    // Any other PART writes nothing and is an internal error.
    failInternal(status, "E-Unexpected PART", kName);
  }
}

// FOUND is cleared first and becomes 1 only when CODE matches a code; trailing blanks of CODE are
// ignored, but leading blanks, upper case or a shorter word do not match.
void VMBOP(std::string_view code, int32_t& found) {
  found = 0;
  auto known = [&](auto& codes) {
    for (std::string_view c : codes) {
      if (blankEqual(code, c)) return true;
    }
    return false;
  };
  if constexpr (kBuild32) {
    found = known(kCodes32) ? 1 : 0;
  } else {
    found = known(kCodes64) ? 1 : 0;
  }
}

void VMHOP(Text text, int32_t codeLength, Text code, Text status) {
  constexpr std::string_view kName = "VMHOP ";
  int32_t found = 0;
  int32_t all = 0;
  VMIBOP(text, codeLength, code, found, all, status);
  if (failed(status, kName)) return;
  // A known code with no topic, such as rpt, still goes to VMBHOP, which then writes only the
  // closing line.
  if (all != 0 || found != 0) {
    VMBHOP(code, all, status);
    if (failed(status, kName)) return;
  } else {
    VMTO1(" Either '%t' is not an option or no help is available yet.", code, 0, status);
    if (failed(status, kName)) return;
  }
}

void VMIBOP(Text text, int32_t codeLength, Text code, int32_t& found, int32_t& all, Text status) {
  constexpr std::string_view kName = "VMIBOP";
  found = 0;
  all = 0;
  int32_t haveWord = 0, first = 0, last = 0;
  // The loop runs until TEXT holds a word: each blank answer prompts and reads a fresh answer into
  // TEXT, so running out of input ends the loop with the read's error.
  for (;;) {
    VMGNWL(text, 1, haveWord, first, last, status);
    if (failed(status, kName)) return;
    if (haveWord != 0) break;
    VMTO("Please enter help option", status);
    if (failed(status, kName)) return;
    VMINCS(text, status);
    if (failed(status, kName)) return;
  }
  // FIRST and LAST are 1-based and inclusive: in "  rpt and more" they are 3 and 5, which gives
  // rpt.
  const std::string_view word =
      text.view().substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
  // Only the exact word "?" asks for every topic; CODE is then blank, so VMBOP below leaves FOUND
  // at 0.
  if (word == "?") {
    all = 1;
    fill(code, "");
  } else {
    // A negative CODELENGTH counts as 0; with 3, logfile becomes log and is found.
    const std::size_t length = static_cast<std::size_t>(std::max<int32_t>(codeLength, 0));
    fill(code, word.substr(0, length));
  }
  // The word keeps the case it was typed in, so an upper-case code is not found.
  VMBOP(code, found);
}

void VMBHOP(std::string_view code, int32_t all, Text status) {
  constexpr std::string_view kName = "VMBHOP";
  std::vector<std::string> rows(kHelpRows, blanks(kHelpWidth));
  const std::string wanted = lowerCase(code);
  // The topics are walked in their listed order; for one code the walk stops at the first match,
  // and with no match only the closing line is written.
  for (std::size_t t = 0; t < topicCount(); ++t) {
    const HelpTopic& topic = helpTopics()[t];
    if (all == 0 && !blankEqual(lowerCase(topic.code), wanted)) continue;
    int32_t n = 0;
    buildScreen(topic, rows, n, status);
    if (isError(status)) return;  // buildScreen wrote the trace line
    VMTOAC('t', 0, kHelpRows, rows, 1, n, status);
    if (failed(status, kName)) return;
    if (all == 0) break;
    int32_t stop = 0;
    // With ALL, the pause follows every screen, the last one too; any typed answer ends the walk
    // early, and the closing line is still written.
    VMBBM(stop, status);
    if (failed(status, kName)) return;
    if (stop != 0) break;
  }
  // The closing line is written after a normal end or a stop at the pause, but not after a
  // failure, which returns earlier.
  VMTO("\\n End of help - Returned to main menu\\n", status);
  if (failed(status, kName)) return;
}

void VMBHM(std::string_view code, std::string_view title, int32_t width, std::span<std::string> rows,
           Text status) {
  // A negative WIDTH counts as 0; rows 0 to 2 are blanked to that width, or fewer rows when ROWS
  // is shorter, and the rows after them are not touched.
  const auto w = static_cast<std::size_t>(std::max<int32_t>(width, 0));
  for (std::size_t i = 0; i < 3 && i < rows.size(); ++i) rows[i].assign(w, ' ');
  // With fewer than two rows or fewer than two columns there is no rule row to build.
  if (rows.size() < 2 || w < 2) return;
  (void)status;  // building the rows cannot fail
  std::string& row = rows[1];
  // The rule runs from the second column to the one before last, so the row begins and ends with a
  // blank.
  for (std::size_t c = 1; c + 1 < w; ++c) row[c] = '=';
  const std::string_view c = trimRight(code);
  const std::string_view t = trimRight(title);
  // The label is the trimmed code and title, with two blanks between them and one blank on each
  // side.
  const std::string label = " " + std::string(c) + "  " + std::string(t) + " ";
  std::size_t start = 15;  // column 16
  // The code and title lengths plus 19 must stay under WIDTH: SIF with its 22-character title
  // gives 44 < 79, while a 57-character title gives 79 and moves the label to column 6.
  if (c.size() + t.size() + 19 >= w) {
    // Too long to stand over the rule: from column 6, and no rule after it.
    start = 5;
    if (start >= w) return;
    row.replace(start, std::string::npos, blanks(w - start));
  }
  // The label over the rule, cut at the end of the row.
  const std::size_t length = std::min(label.size(), w - start);
  row.replace(start, length, label.substr(0, length));
}

void VMBBM(int32_t& stop, Text status) {
  constexpr std::string_view kName = "VMBBM ";
  // STOP is cleared before any output, so a failed write or read leaves it at 0.
  stop = 0;
  VMTO(" ", status);
  if (failed(status, kName)) return;
  VMTO1(" ======================================%s", "=======================================", 0,
        status);
  if (failed(status, kName)) return;
  VMTO(" ", status);
  if (failed(status, kName)) return;
  VMTO(" Enter <Carriage Return> to continue HELP information, or", status);
  if (failed(status, kName)) return;
  VMTO(" any other key to stop HELP information.", status);
  if (failed(status, kName)) return;
  std::string answer(1, ' ');
  VMINCS(answer, status);
  if (failed(status, kName)) return;
  // Only the first character of the answer is read, so an empty answer, or one that begins with a
  // blank, continues.
  stop = answer[0] == ' ' ? 0 : 1;
}

}  // namespace vm
