// Error-return trace, internal-error report, check codes and the consistency
// checks that guard the library against faults in its callers.
#include "subs/run/errors.h"

#include <string>

#include "modules/runstate.h"
#include "subs/run/iofail.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/status.h"

namespace vm {

namespace {

// Trace lines are built in a 79-character work text; what does not fit is
// replaced by a line saying so.
constexpr std::size_t kTraceWidth = 79;

std::string traceLine(std::string_view name) {
  return "  (ERROR RETURN FROM ROUTINE: " + std::string(name) + ")";
}

// Only a check code that begins with 'E' is a valid one.
bool validCheckCode(std::string_view errval) { return !errval.empty() && errval[0] == 'E'; }

// The warning of a check called with a bad check code. The comparison is not
// made; the caller sees an error status (only its first character is changed)
// and traces it. A warning that cannot be written is traced and not counted.
void badCheckCode(std::string_view routine, std::string_view errval, Text status) {
  VMTO2(" \\%\\%WARNING in subroutine '%t'", "\\n  ERRVAL is \\b'%t'.", routine, errval, 0, 0,
        status);
  if (failed(status, routine)) return;
  if (!status.empty()) status[0] = 'E';
  int32_t one = 1;
  VMWRN("in", one);
}

// The end of a failed check: the expanded check code, the internal-error
// report and the error-origin lines.
void checkFailed(std::string_view routine, std::string_view errval, Text status) {
  DCDEV(errval, status);
  VMPGER(0, status);
  PERETM(routine, status);
}

}  // namespace

void PERET(std::string_view name) {
  const std::string line = traceLine(name);
  VMTOWE('t', 0, 'x', line.size() <= kTraceWidth ? line : " **ERROR during internal write in PERET.");
}

void PERETM(std::string_view name, std::string_view status) {
  const std::string line = traceLine(name);
  if (line.size() > kTraceWidth) {
    VMTOWE('t', 0, 'x', " **ERROR during internal write in PERETM.");
    return;
  }
  VMTOWE('t', 0, 'x', " ");
  VMTOWE('t', 0, 'x', line);
  // An all-blank status shows as one blank between the parentheses.
  const std::string message = "  (" + std::string(usedPart(status)) + ")";
  VMTOWE('t', 0, 'x', message.size() <= kTraceWidth ? message : " **ERROR during internal write in PERETM.");
}

// TEXT is accepted for the callers' sake (they pass their status) and not used.
void VMPGER(int32_t unit, std::string_view /*text*/) {
  // Read by the finish of the run: the exit code becomes 4 whatever happens later.
  runState().vmbas1.vminternalerroroccurred = 1;
  const std::string frame = "  " + std::string(56, '%');
  const std::string_view lines[] = {
      " ",
      frame,
      "  A fatal error has occurred while running this program.",
      " This is probably the result of an internal program error.",
      " Please keep a copy of all relevant files EXACTLY as they",
      "  are now in case they are needed to reproduce the error.",
      "  (Ideally ZIP them into a single ZIP file now",
      "   and attach that ZIP file to your email.)",
      frame,
      "  ",
  };
  for (std::string_view line : lines) VMTOWE('u', unit, 'x', line);
}

// "E 3 110" becomes "E--TYPE: 3  POSITION: 110", "E 3" becomes "E- TYPE: 3".
void DCDEV(std::string_view errval, Text status) {
  const std::size_t n = errval.size();
  if (n == 0) return;
  std::string expanded(1, errval[0]);
  if (n >= 4) {
    expanded += "--TYPE:";
    expanded += errval.substr(1, 2);
    expanded += "  POSITION:";
    expanded += errval.substr(3);
  } else if (n >= 2) {
    expanded += "- TYPE:";
    expanded += errval.substr(1);
  }
  fill(status, expanded);
}

void TSTEQI(int32_t a, int32_t b, std::string_view errval, Text status) {
  if (!validCheckCode(errval)) {
    badCheckCode("TSTEQI", errval, status);
    return;
  }
  if (a == b) return;
  VMTO2("\\n \\%\\% Two unequal integers should have been equal.",
        "\\n  Their values are %i and %i.\\n", " ", " ", a, b, status);
  if (failed(status, "TSTEQI")) return;
  checkFailed("TSTEQI", errval, status);
}

void TSTLEI(int32_t a, int32_t b, std::string_view errval, Text status) {
  if (!validCheckCode(errval)) {
    badCheckCode("TSTLEI", errval, status);
    return;
  }
  if (a <= b) return;
  VMTO2("\\n \\%\\% One integer with value %i", "\\b  should not have been greater than %i.\\n",
        " ", " ", a, b, status);
  if (failed(status, "TSTLEI")) return;
  checkFailed("TSTLEI", errval, status);
}

void TSTEQC(std::string_view c1, std::string_view c2, std::string_view errval, Text status) {
  // Texts of different declared lengths are still compared (blanks added), but
  // the caller most likely meant them to match in length: warn.
  if (c1.size() != c2.size()) {
    VMTO2(" \\%\\%WARNING in subroutine '%t'", "\\n  Unequal lengths %i and %i.", "TSTEQC", " ",
          static_cast<int32_t>(c1.size()), static_cast<int32_t>(c2.size()), status);
    if (failed(status, "TSTEQC")) return;
    int32_t one = 1;
    VMWRN("in", one);
    fill(status, "W-Warning in TSTEQC");
  }
  if (!validCheckCode(errval)) {
    badCheckCode("TSTEQC", errval, status);
    return;
  }
  if (blankEqual(c1, c2)) return;
  VMTO2("\\n \\%\\% Unequal character variables should have been equal.",
        "\\n  Their values are \\b'%t' and \\b'%t'.\\n", c1, c2, 0, 0, status);
  if (failed(status, "TSTEQC")) return;
  checkFailed("TSTEQC", errval, status);
}

// The check that a compiled-in or declared size suffices.
void INCPAR(int32_t need, int32_t have, std::string_view name, Text status) {
  if (have >= need) return;
  VMTO2("\\n (Parameter problem with '%t'.)",
        "\\n (Current value is %i but should be at least %i.)\\n", name, " ", have, need, status);
  if (failed(status, "INCPAR")) return;
  fill(status, "E-Parameter value problem");
  VMPGER(0, status);
  PERETM("INCPAR", status);
}

// Called after a write into a text variable failed. The explanation goes out
// under a status of its own, so that a failure to write it cannot hide this
// one; the caller traces.
void VMIWER(int32_t iostat, Text status) {
  std::string own = blanks(kStatusLength);
  VMTO2("\\n  ** ERROR during internal write.", "\\n     (IOSTAT value is %i.)", " ", " ", iostat,
        0, own);
  VMTIOS(iostat);
  fill(status, "E-Internal write error");
}

}  // namespace vm
