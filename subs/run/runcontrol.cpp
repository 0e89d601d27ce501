// Setters and getters of the run-control string VMRCON (one letter per
// setting) and the run integers VMRUNI, the warnings count and the files to
// delete at the finish of a run.
//
// A getter that finds a letter no setter writes has met a fault in the
// program (or a getter called before the start of the run): it reports an
// internal error. Most getters also repair the letter to n, so that a second
// call finds a valid one.
#include "subs/run/runcontrol.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "modules/runstate.h"
#include "subs/run/conversions.h"
#include "subs/run/status.h"

namespace vm {

namespace {

char& position(int p) { return runState().vmrun.pos(p); }
int32_t& word(int i) { return runState().vmruni.word(i); }

// A one-character text holding the letter.
std::string_view letterText(const char& c) { return std::string_view(&c, 1); }

// The first character of a text, blank for a text of length 0.
char firstLetter(std::string_view text) { return text.empty() ? ' ' : text[0]; }

// Positions 30 to 37 hold the program name.
constexpr int kProgramNameFirst = 30;
constexpr std::size_t kProgramNameLength = 8;

// A two-letter flag: `yes` gives 1 and n gives 0. False, with the flag
// untouched, for any other letter.
bool readFlag(int p, char yes, int32_t& flag) {
  const char c = position(p);
  if (c != yes && c != 'n') return false;
  flag = c == yes ? 1 : 0;
  return true;
}

// Repair of a letter no setter writes, for the getters that repair: the
// position becomes n; the report is made only when the status does not
// already hold an error.
bool repairBadLetter(int p, Text status) {
  position(p) = 'n';
  return !isError(status);
}

// Saved names of the files to delete at the finish ("o": without error,
// "e": with an error).
struct DeletionSlot {
  int position;
  int word;
  std::string* name;
};

}  // namespace

// ---- Setters ----

void VMSREC(int32_t flag, Text /*status*/) { position(1) = flag != 0 ? 'r' : 'n'; }

void VMSAPN(std::string_view kind) { position(2) = firstLetter(kind); }

void VMSSCC(int32_t flag, Text /*status*/) { position(3) = flag != 0 ? 'c' : 'n'; }

void VMSFPR(int32_t flag, Text /*status*/) { position(5) = flag != 0 ? 'f' : 'b'; }

void VMSCMF(int32_t flag, Text /*status*/) { position(7) = flag != 0 ? 'y' : 'n'; }

void VMSSIL(int32_t flag, Text /*status*/) { position(8) = flag != 0 ? 's' : 'n'; }

// The bad letter is stored before it is reported, as the caller gave it.
void VMSSTI(std::string_view letter, int32_t unit, Text status) {
  const char c = firstLetter(letter);
  position(9) = c;
  if (c == 'a' || c == 'u') {
    word(1) = unit;
  } else if (c != 'n') {
    failInternal(status, "E-Unexpected ISSTI", "VMSSTI");
  }
}

void VMSTLF(int32_t flag, Text /*status*/) { position(10) = flag != 0 ? 'y' : 'n'; }

void VMSSIF(int32_t flag, int32_t unit) {
  if (flag != 0) {
    word(2) = unit;
    position(11) = 'y';
  } else {
    position(11) = 'n';
  }
}

void VMSCLF(int32_t flag, int32_t report) {
  position(12) = flag == 0 ? 'n' : (report != 0 ? 'Y' : 'y');
}

// WORD is "on", "off" or "local", case counting. The getter hands the word
// back in 5 characters, so a longer variable is refused whatever it holds.
void VMSEHA(std::string_view word, Text status) {
  if (word.size() >= 6) {
    failInternal(status, "E-LEN(EHA) problem", "VMSEHA");
    return;
  }
  if (blankEqual(word, "on")) {
    position(13) = 'y';
  } else if (blankEqual(word, "off")) {
    position(13) = 'n';
  } else if (blankEqual(word, "local")) {
    position(13) = 'l';
  } else {
    failInternal(status, "E-Unexpected EHA", "VMSEHA");
  }
}

void VMSEFO(int32_t flag) { position(15) = flag != 0 ? 'y' : 'n'; }

void VMSECI(int32_t flag, Text /*status*/) { position(17) = flag != 0 ? 'y' : 'n'; }

// Log routing: off (terminal only), or on with the log's unit and l (log only)
// or b (terminal and log). The unit is stored before the letter is checked.
void VMSLOG(int32_t on, int32_t unit, std::string_view letter, Text status) {
  if (on == 0) {
    position(19) = 'n';
    return;
  }
  word(3) = unit;
  if (blankEqual(letter, "l")) {
    position(19) = 'l';
  } else if (blankEqual(letter, "b")) {
    position(19) = 'b';
  } else {
    failInternal(status, "E-Unexpected OUTCH", "VMSLOG");
  }
}

void VMSSTP(int32_t flag) { position(21) = flag != 0 ? 'y' : 'n'; }

void VMSRPT(int32_t flag, int32_t unit) {
  if (flag != 0) {
    word(5) = unit;
    position(23) = 'y';
  } else {
    position(23) = 'n';
  }
}

void VMSWER(int32_t flag, Text /*status*/) { position(25) = flag != 0 ? 'y' : 'n'; }

// The program name: its first 8 characters in upper case.
void VMSPRN(std::string_view name, Text status) {
  std::string upper = fixed(name, kProgramNameLength);
  TBTRCS(upper, "UPPER", status);
  if (failed(status, "VMSPRN")) return;
  for (std::size_t i = 0; i < kProgramNameLength; ++i) {
    position(kProgramNameFirst + static_cast<int>(i)) = upper[i];
  }
}

void VMSPVI(int32_t n) { word(15) = n; }

// ---- Getters ----

void VMREC(int32_t& flag, Text status) {
  if (readFlag(1, 'r', flag)) return;
  flag = 0;
  if (!repairBadLetter(1, status)) return;
  // The only getter whose bad letter is not reported as an internal error.
  fail(status, "E-UNEXPECTED VALUE OF VMRCON(1:1)", "VMREC ");
}

void VMAPN(Text kind) { fill(kind, letterText(position(2))); }

void VMSIL(int32_t& flag, Text status) {
  if (readFlag(8, 's', flag)) return;
  if (!repairBadLetter(8, status)) return;
  failInternal(status, "E-Unexpected Report info in VMRCON(8:8) ", "VMSIL ");
}

void VMSTI(Text letter, int32_t& unit, Text status) {
  const char c = position(9);
  if (c == 'a' || c == 'u' || c == 'n') {
    fill(letter, letterText(c));
    if (c != 'n') unit = word(1);
    return;
  }
  fill(letter, "n");
  if (!repairBadLetter(9, status)) return;
  failInternal(status, "E-Unexpected STI info in VMRCON(9:9) ", "VMSTI ");
}

void VMTLF(int32_t& flag, Text status) {
  if (readFlag(10, 'y', flag)) return;
  if (!repairBadLetter(10, status)) return;
  failInternal(status, "E-Unexpected Report info in VMRCON(10:10) ", "VMTLF ");
}

void VMSIF(int32_t& flag, int32_t& unit, Text status) {
  const char c = position(11);
  if (c == 'y') {
    flag = 1;
    unit = word(2);
    return;
  }
  flag = 0;
  if (c == 'n') return;
  if (!repairBadLetter(11, status)) return;
  failInternal(status, "E-Unexpected SIF info in VMRCON(11:11) ", "VMSIF ");
}

void VMCLF(int32_t& convert, int32_t& report, Text status) {
  const char c = position(12);
  if (c == 'y' || c == 'Y' || c == 'n') {
    convert = c == 'n' ? 0 : 1;
    report = c == 'Y' ? 1 : 0;
    return;
  }
  report = 0;
  if (!repairBadLetter(12, status)) return;
  failInternal(status, "E-Unexpected Report info in VMRCON(12:12) ", "VMCLF ");
}

// WORD must be declared 5 characters long, room for "local".
void VMEHA(Text word, Text status) {
  if (word.size() != 5) {
    failInternal(status, "E-LLEHA problem", "VMEHA ");
    return;
  }
  switch (position(13)) {
    case 'y':
      fill(word, "on");
      return;
    case 'n':
      fill(word, "off");
      return;
    case 'l':
      fill(word, "local");
      return;
    default:
      failInternal(status, "E-UNEXPECTED VALUE OF VMRCON(13:13)", "VMEHA ");
  }
}

void VMEFO(int32_t& flag, Text status) {
  if (readFlag(15, 'y', flag)) return;
  failInternal(status, "E-UNEXPECTED VALUE OF VMRCON(15:15)", "VMEFO ");
}

void VMECI(int32_t& flag, Text status) {
  if (readFlag(17, 'y', flag)) return;
  failInternal(status, "E-UNEXPECTED VALUE OF VMRCON(17:17)", "VMECI ");
}

void VMLOG(Text letter, int32_t& unit, Text status) {
  const char c = position(19);
  if (c == 'n' || c == 'l' || c == 'b') {
    fill(letter, letterText(c));
    if (c != 'n') unit = word(3);
    return;
  }
  fill(letter, "n");
  if (!repairBadLetter(19, status)) return;
  failInternal(status, "E-Unexpected LOG info in VMRCON(19:19) ", "VMLOG ");
}

void VMISTP(int32_t& flag) { flag = position(21) == 'y' ? 1 : 0; }

void VMRPT(int32_t& flag, int32_t& unit, Text status) {
  const char c = position(23);
  if (c == 'y') {
    flag = 1;
    unit = word(5);
    return;
  }
  if (c == 'n') {
    flag = 0;
    return;
  }
  if (!repairBadLetter(23, status)) return;
  failInternal(status, "E-Unexpected Report info in VMRCON(23:23) ", "VMRPT ");
}

void VMPRN(Text name) {
  fill(name, std::string_view(&position(kProgramNameFirst), kProgramNameLength));
}

// Word 15 is -1 until the start of the run sets the version.
void VMPVI(int32_t& n, Text /*status*/) { n = word(15) < 0 ? 1 : word(15); }

// ---- Warnings count and files to delete at the finish ----

void VMWRN(std::string_view action, int32_t& n) {
  if (blankEqual(action, "st")) {
    word(4) = n;
  } else if (blankEqual(action, "in")) {
    // The 4-byte count stops at its limits rather than wrapping round.
    const int64_t sum = int64_t{word(4)} + n;
    word(4) = static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max()));
  } else if (blankEqual(action, "hm")) {
    n = word(4);
  }
}

void VMDFRO(std::string_view action, int32_t& flag, int32_t& unit, Text name, Text status) {
  Vmbas1& b = runState().vmbas1;
  const DeletionSlot afterSuccess{20, 6, &b.drofl};
  const DeletionSlot afterError{22, 7, &b.drefl};
  const bool set = blankEqual(action, "so") || blankEqual(action, "se");
  const bool ask = blankEqual(action, "?o") || blankEqual(action, "?e");
  if (!set && !ask) {
    if (isError(status)) return;
    failInternal(status, "E-Unexpected ACTION " + std::string(action), "VMDFRO");
    return;
  }
  const DeletionSlot& slot = action[1] == 'o' ? afterSuccess : afterError;
  if (set) {
    if (flag != 0) {
      position(slot.position) = 'y';
      word(slot.word) = unit;
      *slot.name = fixed(name, slot.name->size());
    } else {
      position(slot.position) = 'n';
      word(slot.word) = -1000;
      *slot.name = blanks(slot.name->size());
    }
    return;
  }
  if (position(slot.position) == 'y') {
    flag = 1;
    fill(name, *slot.name);
  } else {
    flag = 0;
    fill(name, "");
  }
  unit = word(slot.word);
}

}  // namespace vm
