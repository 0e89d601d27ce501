// The command line of a run.
//
// The arguments are joined into one line of 1024 characters (an argument
// holding a blank is put between double quotes), the line is kept in
// vmcommandline and split into words. The keys -sti, -log, -lon, -los and
// -cmf take the next word as a file name; -in=name and -out=name carry their
// name; any other word is a further word. What a program accepts beyond -sti
// and the log keys is set by the limits in vmbas1, which start at 0.
//
// Nothing is ever cut: an argument of more than 512 characters, arguments
// that do not fit into the line, and a quoted file name that passes 512
// characters are refused before any file is touched, since a cut name would
// name another file.
#include "subs/dialogue/cmdline.h"

#include <algorithm>
#include <string>

#include "modules/build.h"
#include "modules/runstate.h"
#include "platform/args.h"
#include "platform/file.h"
#include "subs/run/constants.h"
#include "subs/run/conversions.h"
#include "subs/run/errors.h"
#include "subs/run/filenames.h"
#include "subs/run/formatter.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/status.h"

namespace vm {

namespace {

constexpr std::size_t kLineLength = 1024;
constexpr std::size_t kArgumentLength = 512;
constexpr std::size_t kNameLength = 512;

bool isSpaceOrTab(char c, char tab) { return c == ' ' || c == tab; }

// A name is never cut, since a cut name names another file: an argument, a
// line or a file name that does not fit is refused with these lines (the
// limit, then what was found) before anything is opened, created or deleted.
void tooLong(std::string_view limitPiece, std::string_view foundPiece, std::string_view text,
             int32_t limit, int32_t length, Text status) {
  VMTOG('t', 0, "\\n \\%\\% Problem reading the command line.", limitPiece, foundPiece, text, " ",
        " ", limit, length, 0.0f, 0.0f, status);
}

// The one-based characters first..last of a text.
std::string_view piece(std::string_view s, int32_t first, int32_t last) {
  return s.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
}

std::string lowerCase(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = toLowerAscii(c);
  return lower;
}

// The characters after the '-' of a key word, blank-padded to n.
std::string keyPart(std::string_view word, std::size_t n) {
  return fixed(word.size() > 1 ? word.substr(1) : std::string_view(), n);
}

// Whether two names given on the command line name one file: the same text,
// or two existing names of the same file.
bool sameFile(std::string_view a, std::string_view b) {
  const std::string_view x = trimRight(a);
  const std::string_view y = trimRight(b);
  if (x == y) return true;
  platform::FileId idA, idB;
  return platform::fileIdentity(x, idA) == 0 && platform::fileIdentity(y, idB) == 0 && idA == idB;
}

// The parse of one command line; each step returns false after an error,
// which it has already traced.
class CommandLineParse {
 public:
  CommandLineParse(std::string_view line, std::string_view programName, Text status)
      : line_(line), programName_(programName), status_(status) {}

  bool run();

 private:
  bool quotedValue();
  bool keyWithName(const std::string& key);
  bool inOrOutFile(bool in);
  bool furtherWord();
  bool logNameForms();
  bool error(std::string_view message) {
    fail(status_, message, "VMPCML");
    return false;
  }

  std::string_view line_;
  std::string_view programName_;
  Text status_;
  Vmbas1& b_ = runState().vmbas1;

  int32_t start_ = 1;
  int32_t first_ = 0;
  int32_t last_ = 0;
  std::string found_;    // the word as found on the line
  std::string word_;     // the word after a quoted value was rebuilt
  std::string lower_;    // its lower-case copy
  bool rebuilt_ = false;
  int32_t length_ = 0;
  bool silent_ = false;
};

bool CommandLineParse::run() {
  for (;;) {
    int32_t found = 0;
    VMGNW3(line_, start_, 0, " ", 1, found, first_, last_, status_);
    if (failed(status_, "VMPCML")) return false;
    if (found == 0) break;
    found_ = std::string(piece(line_, first_, last_));
    word_ = found_;
    length_ = last_ - first_ + 1;
    lower_ = lowerCase(word_);
    start_ = last_ + 1;
    rebuilt_ = false;
    if (lower_[0] == '-' && lower_.find("=\"") != std::string::npos) {
      if (!quotedValue()) return false;
    }
    const std::string& compared = rebuilt_ ? word_ : lower_;
    if (compared[0] != '-') {
      if (!furtherWord()) return false;
      continue;
    }
    std::string key = keyPart(compared, 4);
    if (key == "los ") {
      key = "lon ";
      silent_ = true;
    }
    if (key == "log " || key == "lon " || key == "sti " || key == "cmf ") {
      if (!keyWithName(key.substr(0, 3))) return false;
    } else if (keyPart(compared, 3) == "in=") {
      if (!inOrOutFile(true)) return false;
    } else if (key == "out=") {
      if (!inOrOutFile(false)) return false;
    } else {
      if (!furtherWord()) return false;
    }
  }

  // A log that would write over the answers it is to read is refused here,
  // before either file is opened.
  if (b_.sticml && (b_.logcml || b_.loncml) && sameFile(b_.logfil, b_.stifil)) {
    VMTO1("\\n \\%\\% The log file '%t' would be the Stored-input file.", trimRight(b_.logfil), 0,
          status_);
    if (failed(status_, "VMPCML")) return false;
    return error("E-Log file and Stored-input file are the same file");
  }

  if (silent_) {
    std::string routing(1, ' ');
    int32_t unit = 0;
    VMLOG(routing, unit, status_);
    if (failed(status_, "VMPCML")) return false;
    if (routing[0] != 'b') {
      failInternal(status_, "E-Unexpected TLOGCH", "VMPCML");
      return false;
    }
    VMSLOG(1, unit, "l", status_);
    if (failed(status_, "VMPCML")) return false;
  }
  VMSSIL(silent_ ? 1 : 0, status_);
  return !failed(status_, "VMPCML");
}

// A key with a quoted value, -key="value": the value may span blanks up to the
// next double quote on the line. The word becomes the key, '=' and the value
// without its quotes, in the letter case of the line.
bool CommandLineParse::quotedValue() {
  const int32_t open = first_ + static_cast<int32_t>(lower_.find("=\"")) + 1;
  int32_t close = 0;
  bool extended = false;
  for (int32_t p = open + 1; p <= last_; ++p) {
    if (line_[static_cast<std::size_t>(p - 1)] == '"') {
      close = p;
      break;
    }
  }
  if (close == 0) {
    for (int32_t p = last_ + 1; p <= static_cast<int32_t>(line_.size()); ++p) {
      if (line_[static_cast<std::size_t>(p - 1)] == '"') {
        close = p;
        break;
      }
    }
    if (close == 0) {
      VMTO2("\\n \\%\\% Processing command line. Did %t \" after %t.", "\\x", "not find matching",
            found_, 0, 0, status_);
      if (failed(status_, "VMPCML")) return false;
      return error("E-Did not find matching \" after " + found_);
    }
    extended = true;
  }
  const int32_t end = extended ? close : last_;
  if constexpr (!kBuild32) {
    const char at1 = line_[static_cast<std::size_t>(open - 1)];
    const char at2 = line_[static_cast<std::size_t>(close - 1)];
    if (at1 != '"' || at2 != '"') {
      VMTO2("Values at POS1,2 are '%t' and '%t'", "\\x", std::string(1, at1), std::string(1, at2),
            0, 0, status_);
      VMTO2I("POS1=%i, POS2=%i", "\\x", open, close, status_);
      VMTO2I("TSTART=%i, TEND=%i", "\\x", first_, end, status_);
      VMTO1("WORD='%t'", word_, 0, status_);
      VMTO1("ORIGWORD='%t'", found_, 0, status_);
      if (failed(status_, "VMPCML")) return false;
      failInternal(status_,
                   extended ? "E-Expect quotes in these 2 places [2]"
                            : "E-Expect quotes in these 2 places [1]",
                   "VMPCML");
      return false;
    }
  }
  word_ = std::string(piece(line_, first_, open - 1)) +
          std::string(close - open > 1 ? piece(line_, open + 1, close - 1) : std::string_view());
  length_ = close - first_ + 1 - 2;
  rebuilt_ = true;
  if (extended) {
    start_ = close + 1;
    if constexpr (!kBuild32) {
      VMTO1("LenThisWord for word '%t' is %i [2]", word_, length_, status_);
      if (failed(status_, "VMPCML")) return false;
    }
  }
  return true;
}

// -sti, -cmf, -log, -lon (and -los): the next word is a file name.
bool CommandLineParse::keyWithName(const std::string& key) {
  int32_t found = 0, first = 0, last = 0;
  VMGNW3(line_, start_, 0, " ", 1, found, first, last, status_);
  if (failed(status_, "VMPCML")) return false;
  if (found == 0) {
    VMTO2("\\n \\%\\% Expected a file name to follow '%t' %s.", "\\x", lower_,
          "on the command line", 0, 0, status_);
    if (failed(status_, "VMPCML")) return false;
    return error("E-File name missing on command line");
  }
  start_ = last + 1;
  // The word with its quotes may be longer than the name it holds.
  std::string name = fixed(piece(line_, first, last),
                           std::max(kNameLength, static_cast<std::size_t>(last - first + 1)));
  VMOMQ(name, status_);
  if (failed(status_, "VMPCML")) return false;
  if (usedLength(name) > kNameLength) {
    // A quoted name made of several arguments.
    tooLong("\\n  Maximum number of characters accepted in a file name is %i but",
            "\\n   the name after %t has %i characters.\\n", lower_,
            static_cast<int32_t>(kNameLength), static_cast<int32_t>(usedLength(name)), status_);
    if (failed(status_, "VMPCML")) return false;
    return error("E-File name too long on command line");
  }
  name = fixed(name, kNameLength);

  auto repeated = [&]() {
    VMTO1("\\n \\%\\% \"-%t\" appears twice on the command line.", key, 0, status_);
    if (failed(status_, "VMPCML")) return false;
    return error("E-Repeated key on command line");
  };
  auto logWithLon = [&]() {
    VMTO("\\n \\%\\% Both \"-log\" and \"-lon\" appear on the command line.", status_);
    if (failed(status_, "VMPCML")) return false;
    return error("E-log and lon both on command line");
  };
  auto stiWithCmf = [&]() {
    VMTO("\\n \\%\\% Both \"-sti\" and \"-cmf\" appear on the command line.", status_);
    if (failed(status_, "VMPCML")) return false;
    return error("E-sti and cmf both on command line");
  };

  if (key == "sti") {
    if (b_.sticml) return repeated();
    if (b_.cmfcml) return stiWithCmf();
    b_.sticml = true;
    b_.stifil = name;
    return true;
  }
  if (key == "cmf") {
    if (b_.cmfcml) return repeated();
    if (b_.sticml) return stiWithCmf();
    if (blankEqual(programName_, "VELSIM") || blankEqual(programName_, "QUARN") ||
        blankEqual(programName_, "KLPROG")) {
      b_.cmfcml = true;
      b_.cmdfil = name;
      return true;
    }
    VMTO1("\\n \\%\\% \"-cmf\" cannot appear on the command line %s.", "with this program", 0,
          status_);
    if (failed(status_, "VMPCML")) return false;
    return error("E-\"-cmf\" not allowed here on command line");
  }
  if (key == "log") {
    if (b_.logcml) return repeated();
    if (b_.loncml) return logWithLon();
    b_.logcml = true;
  } else {
    if (b_.logcml) return logWithLon();
    if (b_.loncml) return repeated();
    b_.loncml = true;
  }
  b_.logfil = name;
  return logNameForms();
}

// %sti and #sti<text> (and the same with cmf) derive the log name from the
// Stored-input (or command) file given earlier on the line.
bool CommandLineParse::logNameForms() {
  const std::string_view head = std::string_view(b_.logfil).substr(0, 4);
  const bool percentSti = caseBlindEqual(head, "%sti");
  const bool hashSti = caseBlindEqual(head, "#sti");
  const bool percentCmf = caseBlindEqual(head, "%cmf");
  const bool hashCmf = caseBlindEqual(head, "#cmf");
  if (!percentSti && !hashSti && !percentCmf && !hashCmf) return true;
  const bool fromSti = percentSti || hashSti;
  if (fromSti ? !b_.sticml : !b_.cmfcml) {
    VMTO2(fromSti ? "\\n \\%\\% \"-log %t\" can only appear after \"-sti\" part of "
                  : "\\n \\%\\% \"-log %t\" can only appear after \"-cmf\" part of ",
          "the command line.", trimRight(b_.logfil), " ", 0, 0, status_);
    if (failed(status_, "VMPCML")) return false;
    return error(fromSti ? "E-Need \"-sti\" first" : "E-Need \"-cmf\" first");
  }
  const std::string base = fromSti ? b_.stifil : b_.cmdfil;
  std::string suffix = ".log";
  if (hashSti || hashCmf) suffix = std::string(usedPart(std::string_view(b_.logfil).substr(4)));
  std::string name(kNameLength, ' ');
  VMCFE(base, suffix, name, status_);
  if (failed(status_, "VMPCML")) return false;
  b_.logfil = name;
  return true;
}

// -in=name and -out=name, within the program's limits.
bool CommandLineParse::inOrOutFile(bool in) {
  const std::string& compared = rebuilt_ ? word_ : lower_;
  const std::size_t keyLength = in ? 4 : 5;  // "-in=" or "-out="
  std::string name =
      fixed(compared.size() > keyLength ? std::string_view(compared).substr(keyLength) : "",
            kNameLength);
  VMOMQ(name, status_);
  if (failed(status_, "VMPCML")) return false;
  int32_t& count = in ? b_.pgnuminfiles : b_.pgnumoutfiles;
  const int32_t limit = in ? b_.pgmaxallowedinfiles : b_.pgmaxallowedoutfiles;
  ++count;
  if (count > limit) {
    VMTO1(" \\%\\% Found %t on the Command line", found_, 0, status_);
    if (failed(status_, "VMPCML")) return false;
    if (in) {
      return error(limit == 0 ? "E-No -in=<filename> allowed on the Command line here"
                              : "E-Too many -in=<filename> on the Command line");
    }
    return error(limit == 0 ? "E-No -out=<filename> allowed on the Command line here"
                            : "E-Too many -out=<filename> on the Command line");
  }
  if (in) {
    b_.pginfiles[static_cast<std::size_t>(count - 1)] = name;
  } else {
    b_.pgoutfiles[static_cast<std::size_t>(count - 1)] = name;
  }
  return true;
}

// Any other word, without its enclosing quotes.
bool CommandLineParse::furtherWord() {
  if (found_.size() >= 2 && found_.front() == '"' && found_.back() == '"') {
    length_ -= 2;
    if constexpr (!kBuild32) {
      VMTO1("VMPCML. OrigWord='%t', LenThisWord=%i", found_, length_, status_);
      if (failed(status_, "VMPCML")) return false;
    }
  }
  std::string word = fixed(word_, kNameLength);
  VMOMQ(word, status_);
  if (failed(status_, "VMPCML")) return false;
  int32_t& count = b_.pgnumotherwordscommandline;
  const int32_t limit = b_.pgmaxotherwordscommandline;
  ++count;
  if (count > limit) {
    VMTO1(limit == 0 ? " \\%\\% Found unexpected word %t on the Command line."
                     : " \\%\\% Found %t on the Command line",
          trimRight(word), 0, status_);
    if (failed(status_, "VMPCML")) return false;
    return error(limit == 0 ? "E-No extra words allowed on the Command line"
                            : "E-Too many extra words on the Command line");
  }
  b_.pgotherwordscommandline[static_cast<std::size_t>(count - 1)] = word;
  b_.lenpgotherwordscmdline[static_cast<std::size_t>(count - 1)] = length_;
  return true;
}

}  // namespace

void VMPCML(std::string_view programName, Text status) {
  Vmbas1& b = runState().vmbas1;
  b.sticml = false;
  b.logcml = false;
  b.loncml = false;
  b.cmfcml = false;
  b.stifil = blanks(kNameLength);
  b.logfil = blanks(kNameLength);
  b.cmdfil = blanks(kNameLength);

  std::string line(kLineLength, ' ');
  VMCML(line, status);
  if (failed(status, "VMPCML")) return;
  b.vmcommandline = line + blanks(kLineLength);
  if (b.donovmparsecommandline) return;
  if (isBlank(line)) {
    VMSSIL(0, status);
    return;
  }
  CommandLineParse(line, programName, status).run();
}

void VMCML(Text line, Text status) {
  // Position 1 stays blank: every argument is appended after a blank.
  std::string rebuilt = " ";
  int32_t number = 0;
  for (const std::string& argument : platform::programArguments()) {
    ++number;
    // Blanks after the last character are not part of an argument; an empty
    // argument counts as one blank.
    const std::string padded = fixed(argument, std::max(argument.size(), kArgumentLength));
    const std::string text(usedPart(padded));
    if (text.size() > kArgumentLength) {
      tooLong("\\n  Maximum number of characters accepted in one argument is %i but",
              "\\n   argument %t has %i characters.\\n", std::to_string(number),
              static_cast<int32_t>(kArgumentLength), static_cast<int32_t>(text.size()), status);
      if (failed(status, "VMCML ")) return;
      fail(status, "E-Argument too long on command line", "VMCML ");
      return;
    }
    if (text.find(' ') != std::string::npos) {
      rebuilt += " \"" + text + "\"";
    } else {
      rebuilt += " " + text;
    }
  }
  if (rebuilt.size() > line.size()) {
    tooLong("\\n  Maximum number of characters accepted in the command line is %i but",
            "\\n   the arguments joined into one line have %i characters.\\n", " ",
            static_cast<int32_t>(line.size()), static_cast<int32_t>(rebuilt.size()), status);
    if (failed(status, "VMCML ")) return;
    fail(status, "E-Command line too long", "VMCML ");
    return;
  }
  fill(line, rebuilt);
}

void VMGNW3(std::string_view line, int32_t start, int32_t useSeparators,
            std::string_view separators, int32_t quotes, int32_t& found, int32_t& first,
            int32_t& last, Text status) {
  found = 0;
  int32_t tab = 9;
  VMBNF1("tab", tab, status);
  if (failed(status, "VMGNW3")) return;
  const char tabChar = static_cast<char>(tab);
  const int32_t n = static_cast<int32_t>(line.size());
  auto at = [&](int32_t p) { return line[static_cast<std::size_t>(p - 1)]; };
  auto isSeparator = [&](char c) {
    return useSeparators != 0 && separators.find(c) != std::string_view::npos;
  };
  if (start < 1) start = 1;
  int32_t p = start;
  while (p <= n && isSpaceOrTab(at(p), tabChar)) ++p;
  if (p > n) return;

  const char c = at(p);
  if (isSeparator(c)) {
    found = 1;
    first = last = p;
    return;
  }
  if (quotes != 0 && c == '"') {
    int32_t close = 0;
    for (int32_t q = p + 1; q <= n; ++q) {
      if (at(q) == '"') {
        close = q;
        break;
      }
    }
    if (close == 0) {
      // Show where the unmatched quote is: a '?' right after it.
      std::string marker(std::max<std::size_t>(line.size(), static_cast<std::size_t>(p) + 1), ' ');
      marker[static_cast<std::size_t>(p)] = '?';
      VMTO2("\\n%t", "\\n%t", line, marker, 0, 0, status);
      if (failed(status, "VMGNW3")) return;
      VMTO1("\\n \\%\\% No matching quote for quote in position %i.", " ", p, status);
      if (failed(status, "VMGNW3")) return;
      return;
    }
    found = 1;
    first = p;
    last = close;
    return;
  }
  int32_t q = p;
  while (q < n) {
    const char next = at(q + 1);
    if (isSpaceOrTab(next, tabChar) || isSeparator(next)) break;
    ++q;
  }
  found = 1;
  first = p;
  last = q;
}

void VMGNW2(std::string_view line, int32_t start, int32_t useSeparators,
            std::string_view separators, int32_t& found, int32_t& first, int32_t& last,
            Text status) {
  VMGNW3(line, start, useSeparators, separators, 0, found, first, last, status);
  if (failed(status, "VMGNW2")) return;
}

void VMGNWL(std::string_view line, int32_t start, int32_t& found, int32_t& first, int32_t& last,
            Text status) {
  VMGNW2(line, start, 0, " ", found, first, last, status);
  if (failed(status, "VMGNWL")) return;
}

void VMOMQ(Text text, Text status) {
  const std::size_t used = usedLength(text);
  if (used > 1024) {
    failInternal(status, "E-NEWSTR not long enough", "VMOMQ ");
    return;
  }
  if (text.size() <= 2 || text[0] != '"') return;
  const std::string_view view = text.view();
  const std::size_t close = view.find('"', 2);
  if (close == std::string_view::npos || !isBlank(view.substr(close + 1))) return;
  const std::string inside(view.substr(1, close - 1));
  fill(text, inside);
}

void VMADQN(std::string_view text, Text result, Text status) {
  const std::string used(usedPart(text));
  const bool quoted = used.size() >= 2 && used.front() == '"' && used.back() == '"';
  const std::string value = quoted ? used : "\"" + used + "\"";
  if (result.size() < value.size()) {
    failInternal(status, "E-OutputString too short", "VMADQN");
    return;
  }
  fill(result, value);
}

void VMADQN1(std::string_view text, Text result, Text status) {
  const std::string used(usedPart(text));
  const std::string value = used.find(' ') != std::string::npos ? "\"" + used + "\"" : used;
  if (result.size() < value.size()) {
    failInternal(status, "E-OutputString too short", "VMADQN1");
    return;
  }
  fill(result, value);
}

}  // namespace vm
