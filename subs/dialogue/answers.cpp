// Answer reading. Every answer the library asks of the user is one line read
// here, from standard input or from the Stored-input file in use. The line is
// counted per source, checked for control characters, echoed to the terminal
// and the log, stored on the store-inputs file when one is open, and handed
// back without its '!' comment. Standard input is read through the unit table,
// whose reader is shared with the program's command lines and flushes standard
// output first; lines of files drop one carriage return before their line end.
#include "subs/dialogue/answers.h"

#include <algorithm>
#include <array>
#include <string>

#include "subs/dialogue/report.h"
#include "subs/run/constants.h"
#include "subs/run/conversions.h"
#include "subs/run/errors.h"
#include "subs/run/formatter.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/seqfiles.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

namespace {

// A dialogue line is read into this many characters; at most kMaxAnswer of
// them may stand before a comment.
constexpr std::size_t kLineBuffer = 512;
constexpr int32_t kMaxAnswer = 500;
// In recovery mode a read error on the input asks for the line again; after
// this many in a row the input is taken to be broken and the reader fails as
// it does in batch mode, instead of asking for ever.
constexpr int kMaxReadErrors = 5;

// The saved values of VMSTIL for the two sources: [0] the terminal, [1] the
// Stored-input file. They live for the whole run; action 'b' resets them.
struct SourceCounters {
  std::array<char, 2> svech{' ', ' '};
  std::array<int32_t, 2> svelno{};
  std::array<int32_t, 2> svecno{};
  std::array<int32_t, 2> svecur{};
};

SourceCounters& counters() {
  static SourceCounters c;
  return c;
}

std::string_view firstN(std::string_view s, int32_t n) {
  return s.substr(0, static_cast<std::size_t>(std::clamp<int32_t>(n, 0, static_cast<int32_t>(s.size()))));
}

// A line of at most `limit` characters, blank-padded to kLineBuffer.
std::string bufferOf(const std::string& line, std::size_t limit) {
  return fixed(std::string_view(line).substr(0, std::min(limit, line.size())), kLineBuffer);
}

// The plain text-file reader of VMINC2 (a unit other than 0).
void readPlainLine(int32_t unit, Text answer, int32_t& done, Text status) {
  int32_t recovery = 0;
  VMREC(recovery, status);
  if (failed(status, "VMINC2")) return;
  int32_t maxRead = 0;
  VMBNF1("max read length", maxRead, status);
  if (failed(status, "VMINC2")) return;
  const std::size_t limit = std::min<std::size_t>(static_cast<std::size_t>(std::max(maxRead, 0)), kLineBuffer);
  for (;;) {
    std::string line;
    const int iostat = units().readLine(unit, line);
    if (iostat != 0) {
      VMTO("\\n Error reading from file.", status);
      if (failed(status, "VMINC2")) return;
      if (recovery == 1) return;
      fail(status, "E-Unexpected input in non-recovery mode", "VMINC2");
      return;
    }
    std::string buffer = bufferOf(line, limit);
    int32_t length = 0;
    TBSLL(buffer, length, status);
    if (failed(status, "VMINC2")) return;
    VMISEX(buffer, length, status);
    if (failed(status, "VMINC2")) return;
    if (length == 0) continue;  // a comment-only line
    fill(answer, firstN(buffer, length));
    done = 1;
    return;
  }
}

// Reports a control character in a dialogue line; the run cannot recover from it.
// `afterControlZ`: a non-blank line after one that ended with a Control-Z, at the
// saved position; otherwise the character at `position` of `cleaned`.
void reportControlCharacter(bool controlZ, bool afterControlZ, std::string_view place,
                            int32_t position, int32_t lineNumber, std::string_view cleaned,
                            int32_t code, Text status) {
  if (controlZ) {
    const std::string_view where = afterControlZ ? "\\n   at character position %i in line %i."
                                                 : "\\n   at character position %i in line %i \\n%t";
    VMTOG('t', 0, "\\n \\%\\% Found a Control-Z character in the %t", where,
          "\\n   Please remove this character and try again.\\n", place,
          afterControlZ ? std::string_view(" ") : cleaned, " ", position, lineNumber, 0.0f, 0.0f,
          status);
    if (failed(status, "VMINC2")) return;
    VMTOG('t', 0, "[Having such a character before the end of the file will",
          "  confuse some compilers and editors.]\\n", "\\x", " ", " ", " ", 0, 0, 0.0f, 0.0f,
          status);
    if (failed(status, "VMINC2")) return;
  } else {
    VMTOG('t', 0, "\\n \\%\\% Found a Control Character in the %t",
          "\\n   at character position %i in line %i\\n%t",
          "\\n   Please remove this character and try again.\\n", place, cleaned, " ", position,
          lineNumber, 0.0f, 0.0f, status);
    if (failed(status, "VMINC2")) return;
    VMTOG('t', 0, "   [The offending character has ICHAR value %i.]\\n", "\\x", "\\x", " ", " ", " ",
          code, 0, 0.0f, 0.0f, status);
    if (failed(status, "VMINC2")) return;
  }
  fail(status, "E-Control character in Stored-input file/terminal input", "VMINC2");
}

// The switch made when an appended Stored-input file is used up: answers come
// from the terminal from now on and each is added to the end of that file.
// False with an error status when it failed.
bool switchToAppending(int32_t stiUnit, Text status) {
  VMSSTI("n", stiUnit, status);
  if (failed(status, "VMINC2")) return false;
  VMSSIF(1, stiUnit);
  std::string routing(1, ' ');
  int32_t logUnit = 0;
  VMLOG(routing, logUnit, status);
  if (failed(status, "VMINC2")) return false;
  if (routing[0] != 'n') {
    // Prompts must reach the terminal again.
    VMSLOG(1, logUnit, "b", status);
    if (failed(status, "VMINC2")) return false;
  }
  int32_t done = 0;
  ENDSEQ(stiUnit, "formatted", done, status);
  if (done != 1) {
    fill(status, "E-ENDSEQ failed");
    PERET("VMINC2");
    return false;
  }
  VMIEFN(0, stiUnit, "Finished reading incomplete Stored-input file", status);
  if (failed(status, "VMINC2")) return false;
  VMTO2("\\n  Please respond to the previous prompt ", "and to all that follow.\\n%s",
        "  Your answers will be added to this Stored-input file.", " ", 0, 0, status);
  if (failed(status, "VMINC2")) return false;
  VMCPMT(status);
  return !failed(status, "VMINC2");
}

}  // namespace

void VMINCS(Text answer, Text status) {
  int32_t done = 0;
  VMINC2(0, answer, done, status);
  if (failed(status, "VMINCS")) return;
  if (done != 1) failInternal(status, "E-DONEOK problem", "VMINCS");
}

void VMINC2(int32_t unit, Text answer, int32_t& done, Text status) {
  done = 0;
  if (unit != 0) {
    readPlainLine(unit, answer, done, status);
    return;
  }
  int32_t tab = 0;
  int32_t ctrlz = 0;
  VMBNF1("tab", tab, status);
  if (failed(status, "VMINC2")) return;
  VMBNF1("ctrlz", ctrlz, status);
  if (failed(status, "VMINC2")) return;
  int32_t recovery = 0;
  VMREC(recovery, status);
  if (failed(status, "VMINC2")) return;
  const std::string blankSet(1, static_cast<char>(tab));
  const char controlZ = static_cast<char>(ctrlz);

  int readErrors = 0;
  bool prompt = true;
  for (;;) {
    if (prompt) {
      VMCPMT(status);
      if (failed(status, "VMINC2")) return;
    }
    prompt = true;
    std::string state(1, ' ');
    int32_t stiUnit = 0;
    VMSTI(state, stiUnit, status);
    if (failed(status, "VMINC2")) return;
    std::string savedChar(1, ' ');
    int32_t savedLine = 0;
    int32_t savedColumn = 0;
    int32_t lineNumber = 0;
    VMSTIL('i', state[0], savedChar, savedLine, savedColumn, lineNumber, status);
    if (failed(status, "VMINC2")) return;

    std::string raw;
    const int iostat = units().readLine(state[0] == 'n' ? kStdinUnit : stiUnit, raw);
    if (iostat > 0) {
      VMTO("\\n Error reading your input.", status);
      if (failed(status, "VMINC2")) return;
      if (recovery != 1 || ++readErrors >= kMaxReadErrors) {
        fail(status, "E-Unexpected input in non-recovery mode", "VMINC2");
        return;
      }
      VMTO("\\n Please input it again.", status);
      if (failed(status, "VMINC2")) return;
      continue;
    }
    if (iostat < 0) {
      switch (state[0]) {
        case 'n':
          VMTO1("\\n  **STOP since end of file reached during\\n%s",
                "    a read statement from default input unit *.", 0, status);
          if (failed(status, "VMINC2")) return;
          fail(status, "E--END OF FILE DURING READ", "VMINC2");
          return;
        case 'u':
          VMTO2("\\n  ** END OF FILE reached during a read from",
                "\\n    the Stored-input file on unit number %i.", " ", " ", stiUnit, 0, status);
          if (failed(status, "VMINC2")) return;
          fail(status, "E--END OF FILE DURING READ", "VMINC2");
          return;
        case 'a':
          if (!switchToAppending(stiUnit, status)) return;
          prompt = false;  // the marker was written by the switch
          continue;
        default:
          failInternal(status, "E-Unexpected ISSTI", "VMINC2");
          return;
      }
    }
    readErrors = 0;

    std::string buffer = bufferOf(raw, kLineBuffer);
    int32_t used = 0;
    TBSLL(buffer, used, status);
    if (failed(status, "VMINC2")) return;

    const std::string place = fixed(state[0] == 'n' ? "terminal data (or input file)" : "Stored-input file", 30);
    VMSTIL('?', state[0], savedChar, savedLine, savedColumn, lineNumber, status);
    if (failed(status, "VMINC2")) return;
    // A line after one that ended with a Control-Z must be blank.
    if (savedChar[0] == controlZ && !isBlank(buffer)) {
      reportControlCharacter(true, true, usedPart(place), savedColumn, savedLine, " ", 0, status);
      return;
    }

    std::string cleaned(kLineBuffer, ' ');
    int32_t found = 0;
    int32_t first = 0;
    VMRMCC(firstN(buffer, used), blankSet, "", cleaned, found, first, status);
    if (failed(status, "VMINC2")) return;
    const std::string_view cleanedLine = firstN(cleaned, used);
    if (found != 0) {
      const char c = buffer[static_cast<std::size_t>(first - 1)];
      if (c == controlZ && first == used) {
        // A Control-Z that ends the line (the end of a file written by some
        // editors) is dropped and remembered: only blank lines may follow.
        std::string z(1, controlZ);
        int32_t count = 0;
        VMSTIL('s', state[0], z, lineNumber, first, count, status);
        if (failed(status, "VMINC2")) return;
      } else {
        reportControlCharacter(c == controlZ, false, usedPart(place), first, lineNumber,
                               cleanedLine, static_cast<unsigned char>(c), status);
        return;
      }
    }
    buffer = cleaned;

    VMTO1("%t", firstN(buffer, used), 0, status);
    if (failed(status, "VMINC2")) return;
    int32_t storing = 0;
    int32_t storeUnit = 0;
    VMSIF(storing, storeUnit, status);
    if (failed(status, "VMINC2")) return;
    if (storing == 1) {
      VMTOG('f', storeUnit, "%t", "\\x", "\\x", firstN(buffer, used), " ", " ", 0, 0, 0.0f, 0.0f,
            status);
      if (failed(status, "VMINC2")) return;
    }
    int32_t kept = used;
    VMISEX(buffer, kept, status);
    if (failed(status, "VMINC2")) return;
    if (kept == 0) continue;  // a comment-only line delivers nothing
    fill(answer, firstN(buffer, kept));
    if (kept > kMaxAnswer) {
      VMTOG('t', 0, "\\n \\%\\% Problem reading input from terminal (or STI file).",
            "\\n  Maximum number of characters accepted is %i but",
            "\\n   input line has at least %i non-comment characters.\\n", " ", " ", " ", kMaxAnswer,
            kept, 0.0f, 0.0f, status);
      if (failed(status, "VMINC2")) return;
      fail(status, "E-Terminal input too long", "VMINC2");
      return;
    }
    done = 1;
    return;
  }
}

void VMCPMT(Text status) {
  std::string word(7, ' ');
  VMWOPSYS(word, status);
  if (failed(status, "vmcpmt")) return;
  if (blankEqual(word, "windows")) {
    VMTO("\\n ", status);
    if (failed(status, "vmcpmt")) return;
  }
}

void VMISEX(Text line, int32_t& length, Text /*status*/) {
  int32_t n = std::clamp<int32_t>(length, 0, static_cast<int32_t>(line.size()));
  auto at = [&line](int32_t i) -> char& { return line[static_cast<std::size_t>(i)]; };
  int32_t i = 0;  // zero-based
  while (i < n) {
    if (at(i) != '!') {
      ++i;
      continue;
    }
    if (i == n - 1) {  // a '!' in the last position
      at(i) = ' ';
      length = n - 1;
      return;
    }
    if (at(i + 1) == '!') {
      if (i + 1 == n - 1) {
        at(i + 1) = ' ';
        length = i + 1;
        return;
      }
      // "!!" stands for one '!': the second is removed.
      for (int32_t k = i + 1; k < n - 1; ++k) at(k) = at(k + 1);
      at(n - 1) = ' ';
      --n;
      ++i;
      continue;
    }
    for (int32_t k = i; k < n; ++k) at(k) = ' ';
    length = i;
    return;
  }
  length = n;
}

void VMSTIL(char action, char source, Text character, int32_t& line, int32_t& column,
            int32_t& count, Text status) {
  SourceCounters& c = counters();
  const std::size_t k = source == 'n' ? 0 : 1;
  switch (action) {
    case 'b':
      c = SourceCounters{};
      return;
    case 's':
      c.svech[k] = character.empty() ? ' ' : character[0];
      c.svelno[k] = line;
      c.svecno[k] = column;
      return;
    case 'i':
      count = ++c.svecur[k];
      return;
    case '?':
      fill(character, std::string(1, c.svech[k]));
      line = c.svelno[k];
      column = c.svecno[k];
      count = c.svecur[k];
      return;
    case 'L':
      count = c.svecur[k];
      return;
    default:
      failInternal(status, "E-Unexpected ACTION=" + std::string(1, action), "VMSTIL");
      return;
  }
}

void ANSCK(Text answer, std::string_view choices, Text status) {
  TSTEQI(1, static_cast<int32_t>(answer.size()), "E 1 130", status);
  if (isError(status)) {
    PERETM("ANSCK ", status);
    return;
  }
  for (;;) {
    VMINCS(answer, status);
    if (failed(status, "ANSCK ")) return;
    if (choices.find(answer[0]) != std::string_view::npos) return;
    char swapped = answer[0];
    CHCS1(answer[0], swapped, status);
    if (failed(status, "ANSCK ")) return;
    if (choices.find(swapped) != std::string_view::npos) {
      answer[0] = swapped;
      return;
    }
    VMTO1(" Your choice '%t' is not one of those expected.", answer, 0, status);
    if (failed(status, "ANSCK ")) return;
    if (choices.size() <= 20) {
      VMTO(" Your choice must be one of the following:", status);
      if (failed(status, "ANSCK ")) return;
      std::string list;
      for (const char choice : choices) {
        list += "  ";
        list += choice;
      }
      VMTO1("%s", list, 0, status);
      if (failed(status, "ANSCK ")) return;
    }
    int32_t recovery = 0;
    VMREC(recovery, status);
    if (failed(status, "ANSCK ")) return;
    if (recovery != 1) {
      fail(status, "E-Unexpected choice in batch", "ANSCK ");
      return;
    }
    VMTO("Please enter your choice again.", status);
    if (failed(status, "ANSCK ")) return;
  }
}

}  // namespace vm
