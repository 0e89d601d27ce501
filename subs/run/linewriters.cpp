// Line writers and output front ends.
//
// Every line the library shows or writes leaves through one of two writers:
// VMTOW, the checked writer under the message formatter, and VMTOWE, the raw
// writer of the error paths, which must never fail in turn. The front ends
// (VMTO, VMTO1, VMTO2 and their variants, VMTOAC) are the fixed argument
// patterns through which nearly all code writes its messages.
#include "subs/run/linewriters.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "modules/runstate.h"
#include "subs/run/conversions.h"
#include "subs/run/errors.h"
#include "subs/run/formatter.h"
#include "subs/run/iofail.h"
#include "subs/run/runcontrol.h"
#include "subs/run/seqfiles.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace vm {

namespace {

// The cleaned copy of a line for the terminal and the log.
constexpr std::size_t kTempStringLength = 4096;

// One record: with 'x' a leading blank and the text, with 'a' the text alone.
std::string record(char space, std::string_view text) {
  std::string r;
  r.reserve(text.size() + 1);
  if (space == 'x') r.push_back(' ');
  r.append(text);
  return r;
}

std::string iostatLine(int iostat) {
  return "     (IOSTAT value is " + rightAligned(iostat, 12) + ".)";
}

// Standard output refused a line. Explained through the raw writer, which may
// still reach the log.
void reportStdoutFailure(int iostat, Text status) {
  VMTOWE('t', 0, 'x', "  **ERROR during write to unit *");
  VMTOWE('t', 0, 'x', iostatLine(iostat));
  VMTIOS(iostat);
  fail(status, "E-WRITE ERROR in VMTOW ", "VMTOW");
}

// The log or a file unit refused a line. The numbered lines go to standard
// error, which does not depend on the file system that just failed.
void reportUnitFailure(int32_t unit, int iostat, Text status) {
  VMTOWE('f', 0, 'x', "  ** ERROR during write to unit number " + rightAligned(unit, 12));
  VMTOWE('t', 0, 'x', " ");
  VMTOWE('t', 0, 'x', " ?? Is the disk full?");
  VMTOWE('f', 0, 'x', iostatLine(iostat));
  VMTUN(unit);
  VMTIOS(iostat);
  fail(status, "E-WRITE ERROR in VMTOW ", "VMTOW");
}

// The width test of a line of used length n1 going to a unit of width w, and
// the write itself. Returns false once the status holds an error.
bool writeToUnit(int32_t unit, char space, std::string_view text, int32_t n1, Text status) {
  int32_t width = 0;
  VMWIDE(unit, width, status);
  if (failed(status, "VMTOW")) return false;
  if (width <= 1) {
    failInternal(status, "E - Output line length too short", "VMTOW");
    return false;
  }
  if ((space == 'x' && n1 > width - 1) || (space == 'a' && n1 > width)) {
    failInternal(status, "E - Character string too long", "VMTOW");
    return false;
  }
  if (const int iostat = units().writeLine(unit, record(space, text)); iostat != 0) {
    reportUnitFailure(unit, iostat, status);
    return false;
  }
  return true;
}

}  // namespace

// Raw write of one line: no checks, no status, failures ignored. Used where a
// report must not fail in turn (traces, internal-error reports).
void VMTOWE(char act, int32_t unit, char space, std::string_view text) {
  bool toTerminal = false;
  if (act == 't' || (act == 'u' && unit == 0)) {
    toTerminal = true;
  } else if (act != 'f' && act != 'u') {
    return;  // 'b' and unknown letters write nothing
  }
  if (space != 'x' && space != 'a') return;
  // Trailing blanks are never written; an all-blank text is one blank.
  const std::string line = record(space, text.empty() ? std::string_view(" ") : usedPart(text));
  if (!toTerminal) {
    units().writeLine(unit, line);
    return;
  }
  RunState& rs = runState();
  const char route = rs.vmrun.pos(19);
  if (route == 'n' || route == 'b') units().writeLine(kStdoutUnit, line);
  if (route == 'l' || route == 'b') units().writeLine(rs.vmruni.word(3), line);
}

// Write of one line with all checks: routing by the log state, control
// characters shown as '?' on the terminal and in the log (files get the line
// as it is), widths of the log and the unit, and write failures reported.
void VMTOW(char act, int32_t unit, char space, std::string_view text, Text status) {
  const bool toTerminal = act == 't' || (act == 'u' && unit == 0);
  const bool toUnit = act == 'f' || act == 'b' || (act == 'u' && unit != 0);
  if (!toTerminal && !toUnit) {
    failInternal(status, "E-Unexpected ACT", "VMTOW");
    return;
  }
  if (space != 'x' && space != 'a') {
    failInternal(status, "E-Unexpected SPACE", "VMTOW");
    return;
  }
  if (toUnit) {
    int32_t connected = 0;
    VMFLATUN(unit, 1, "internal", connected, status);
    if (failed(status, "VMTOW")) return;
    // Only while the run is stopping does the check come back without an
    // error; it has said that there is no file, and there is nowhere to write.
    if (connected == 0) return;
  }
  // An empty text is written as an all-blank one.
  if (text.empty()) text = " ";
  int32_t n1 = 0;
  TBSLL(text, n1, status);
  if (failed(status, "VMTOW")) return;
  const std::string_view used = text.substr(0, static_cast<std::size_t>(n1));

  if (toTerminal || act == 'b') {
    std::string letter = " ";
    int32_t logUnit = 0;
    VMLOG(letter, logUnit, status);
    if (failed(status, "VMTOW")) return;
    if (static_cast<std::size_t>(n1) > kTempStringLength) {
      VMTO1(" N1=%i", " ", n1, status);
      if (failed(status, "VMTOW")) return;
      failInternal(status, "E-TempString is too short", "VMTOW");
      return;
    }
    std::string tempString(kTempStringLength, ' ');
    int32_t found = 0;
    int32_t firstPosition = 0;
    int32_t count = 0;
    VMRMCC2(used, " ", " ", "?", 1, tempString, found, firstPosition, count, status);
    if (failed(status, "VMTOW")) return;
    runState().vmtoxx.word(1) += count;
    const std::string_view clean(tempString.data(), used.size());
    if (letter[0] == 'b' || letter[0] == 'n') {
      // No width check on the terminal.
      if (const int iostat = units().writeLine(kStdoutUnit, record(space, clean)); iostat != 0) {
        reportStdoutFailure(iostat, status);
        return;
      }
    }
    if (letter[0] == 'l' || letter[0] == 'b') {
      if (!writeToUnit(logUnit, space, clean, n1, status)) return;
    }
    if (act != 'b') return;
  }
  // The caller's text, not the cleaned copy: control characters reach files.
  writeToUnit(unit, space, used, n1, status);
}

// The line width of a pool unit. On failure the width is left as it was.
void VMWIDE(int32_t unit, int32_t& width, Text status) {
  int32_t asked = unit;  // "width" answers in the unit argument
  VMUNIT("width", asked, status);
  if (failed(status, "VMWIDE")) return;
  width = asked;
}

void VMTO(std::string_view piece, Text status) {
  VMTOG('t', 0, piece, "\\x", "\\x", " ", " ", " ", 0, 0, 0.0f, 0.0f, status);
  if (failed(status, "VMTO")) return;
}

void VMTO1(std::string_view piece, std::string_view s1, int32_t i1, Text status) {
  VMTOG('t', 0, piece, "\\x", "\\x", s1, " ", " ", i1, 0, 0.0f, 0.0f, status);
  if (failed(status, "VMTO1")) return;
}

void VMTO2(std::string_view piece1, std::string_view piece2, std::string_view s1,
           std::string_view s2, int32_t i1, int32_t i2, Text status) {
  VMTOG('t', 0, piece1, piece2, "\\x", s1, s2, " ", i1, i2, 0.0f, 0.0f, status);
  if (failed(status, "VMTO2")) return;
}

void VMTO2I(std::string_view piece1, std::string_view piece2, int32_t i1, int32_t i2, Text status) {
  VMTO2(piece1, piece2, " ", " ", i1, i2, status);
  if (failed(status, "VMTO2I")) return;
}

void VMTO2C(std::string_view piece1, std::string_view piece2, std::string_view s1,
            std::string_view s2, Text status) {
  VMTO2(piece1, piece2, s1, s2, 0, 0, status);
  if (failed(status, "VMTO2C")) return;
}

void VMTO2R(std::string_view piece1, std::string_view piece2, std::string_view s1,
            std::string_view s2, float r1, float r2, Text status) {
  VMTOG('t', 0, piece1, piece2, "\\x", s1, s2, " ", 0, 0, r1, r2, status);
  if (failed(status, "VMTO2R")) return;
}

// The third piece is one blank, so every message ends with a blank (and a
// message that fills the line exactly gets an extra blank line).
void VMTO2RB(std::string_view piece1, std::string_view piece2, float r1, float r2, Text status) {
  VMTOG('t', 0, piece1, piece2, " ", " ", " ", " ", 0, 0, r1, r2, status);
  if (failed(status, "VMTO2RB")) return;
}

void VMTOL(std::string_view name, int32_t flag, Text status) {
  VMTO1(flag != 0 ? " %t is true" : " %t is false", name, 0, status);
  if (failed(status, "VMTOL")) return;
}

// Writes lines first to first+n-1 of an array of texts, one formatter call
// per line, to any destination.
void VMTOAC(char act, int32_t unit, int32_t size, std::span<const std::string> array, int32_t first,
            int32_t n, Text status) {
  TSTLEI(0, n, "E 1 110", status);
  if (isError(status)) {
    PERETM("VMTOAC", status);
    return;
  }
  TSTLEI(1, first, "E 1 120", status);
  if (isError(status)) {
    PERETM("VMTOAC", status);
    return;
  }
  // The array handed over bounds the lines as well as the declared size, so
  // a size larger than the array cannot read past its end.
  const int64_t last = static_cast<int64_t>(first) + n - 1;
  const int64_t have = std::min<int64_t>(size, static_cast<int64_t>(array.size()));
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  TSTLEI(static_cast<int32_t>(std::min(last, kMax)), static_cast<int32_t>(have), "E 1 130", status);
  if (isError(status)) {
    PERETM("VMTOAC", status);
    return;
  }
  for (int64_t i = first; i <= last; ++i) {
    VMTOG(act, unit, "%t", "\\x", "\\x", array[static_cast<std::size_t>(i - 1)], " ", " ", 0, 0,
          0.0f, 0.0f, status);
    if (failed(status, "VMTOAC")) return;
  }
}

}  // namespace vm
