// The temporary log. The start of a run opens it under a made-up name before
// the command line names the real log, so that the log holds every line of the
// run; the log option later copies it into the named log (VMPLOG), or VMTLG
// ends it when no named log took it over. Without a named log it simply stays
// the run's log.
//
// The name comes from VMTMN2, which reserves it by creating the file empty
// and exclusively; that file is opened as it stands. Opening it as a new file
// would delete it first (announcing the deletion on every run and freeing the
// name for a moment, when another run could take it). The name VMTMN2 gives
// when every numbered name is taken is not reserved, so it is created
// exclusively here: a name that another run has just taken is never deleted,
// the next attempt looks for another.
#include "subs/dialogue/logs.h"

#include <algorithm>
#include <string>

#include "platform/file.h"
#include "subs/dialogue/report.h"
#include "subs/run/constants.h"
#include "subs/run/conversions.h"
#include "subs/run/dates.h"
#include "subs/run/errors.h"
#include "subs/run/filenames.h"
#include "subs/run/formatter.h"
#include "subs/run/iofail.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/seqfiles.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace vm {

namespace {

constexpr int kAttempts = 200;
constexpr std::string_view kEndMarker = "$$$XYXYXY$$$";
constexpr std::size_t kCopyLine = 1024;
// What VMTMN2 gives when every numbered name is taken; it reserves no file.
constexpr std::string_view kUnreservedStem = "vmxxx";

// Opens the temporary-log candidate NAME on UNIT; false when it cannot be had.
bool openCandidate(int32_t unit, std::string_view name) {
  std::string message;
  if (name.substr(0, kUnreservedStem.size()) == kUnreservedStem) {
    return units().open(unit, name, UnitOpen::New, UnitForm::Formatted, message) == 0;
  }
  if (units().open(unit, name, UnitOpen::OldUpdate, UnitForm::Formatted, message) == 0) return true;
  // The reserved file is ours and of no use now.
  platform::removeFile(name);
  return false;
}

// The routing must be 'l' with a silent log and 'b' otherwise while the
// temporary log is the log; false (internal error) when it is not. SILENT is
// the silent-log flag.
bool temporaryRouting(int32_t& logUnit, int32_t& silent, std::string_view trace, Text status) {
  std::string routing(1, ' ');
  VMLOG(routing, logUnit, status);
  if (failed(status, trace)) return false;
  VMSIL(silent, status);
  if (failed(status, trace)) return false;
  if (routing[0] != (silent == 1 ? 'l' : 'b')) {
    failInternal(status, "E-Unexpected TLOGCH", trace);
    return false;
  }
  return true;
}

}  // namespace

void writeLogHeading(int32_t unit, std::string_view banner, Text status) {
  std::string when(40, ' ');
  VMTDC(when, status);
  if (isError(status)) return;
  std::string release(70, ' ');
  RELINF(release, status);
  if (isError(status)) return;
  VMTOG('f', unit, "\\n This VELMORA log file was created %t by the program",
        "\\n  %t\\n which accesses some of the routines in", " the VELMORA software release\\n  %t\\n",
        when, banner, release, 0, 0, 0.0f, 0.0f, status);
}

void VMTLOG(std::string_view banner, Text status) {
  int32_t unit = 0;
  VMUNIT("new", unit, status);
  if (failed(status, "VMTLOG")) return;
  std::string suffix(30, ' ');
  int32_t suffixLength = 0;
  VMSUF("log", suffix, suffixLength, status);
  if (failed(status, "VMTLOG")) return;
  const std::string_view suf = std::string_view(suffix).substr(
      0, static_cast<std::size_t>(std::clamp<int32_t>(suffixLength, 0, 30)));

  // Opening the temporary log is not announced.
  VMSEFO(0);
  std::string previous(30, ' ');
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    std::string name(30, ' ');
    VMTMN2(suf, previous, name, status);
    if (failed(status, "VMTLOG")) return;
    previous = name;
    if (!openCandidate(unit, trimRight(name))) continue;
    VMSEFO(1);
    VMSLOG(1, unit, "b", status);
    if (failed(status, "VMTLOG")) return;
    writeLogHeading(unit, banner, status);
    if (failed(status, "VMTLOG")) return;
    return;
  }
  fail(status, "E-Unable to open temporary log file", "VMTLOG");
}

void VMPLOG(int32_t unit, Text status) {
  int32_t logUnit = 0, silent = 0;
  if (!temporaryRouting(logUnit, silent, "VMPLOG", status)) return;

  if (const int iostat = units().writeLine(logUnit, kEndMarker); iostat != 0) {
    VMWERR(logUnit, iostat, status);
    PERETM("VMPLOG", status);
    return;
  }
  VMREW(logUnit, status);
  if (failed(status, "VMPLOG")) return;
  for (;;) {
    std::string line;
    const int iostat = units().readLine(logUnit, line);
    if (iostat == kIostatEndOfFile) {
      VMTO2("\\n  **STOP since end of file reached during", "\\n    a read statement from unit number %i.",
            " ", " ", logUnit, 0, status);
      if (failed(status, "VMPLOG")) return;
      fail(status, "E--END OF FILE DURING READ", "VMPLOG");
      return;
    }
    if (iostat != 0) {
      VMTO2("\\n  **STOP since error during read from unit number %i.", "\\n     (IOSTAT value is %i.)",
            " ", " ", logUnit, iostat, status);
      if (failed(status, "VMPLOG")) return;
      fail(status, "E--READ ERROR", "VMPLOG");
      return;
    }
    if (line.size() > kCopyLine) line.resize(kCopyLine);
    if (blankEqual(line, kEndMarker)) {
      CLSEQ(logUnit, "delete", status);
      if (failed(status, "VMPLOG")) return;
      return;
    }
    const std::string_view copied = line.empty() || isBlank(line) ? std::string_view(" ") : trimRight(line);
    if (const int werr = units().writeLine(unit, copied); werr != 0) {
      VMWERR(unit, werr, status);
      PERETM("VMPLOG", status);
      return;
    }
  }
}

void VMTLG(int32_t& active, int32_t keep, Text status) {
  if (active != 0) {
    int32_t logUnit = 0, silent = 0;
    if (!temporaryRouting(logUnit, silent, "VMTLG ", status)) return;
    if (silent == 1) {
      // A silent log (-los) that could not be opened: why is written in the
      // temporary log only, so deleting it would leave a run that looks like
      // a success with nothing on the terminal. The temporary log stays the
      // run's log and the run is no longer silent, so that its finish names
      // the log. Kept unasked, it logs the terminal's lines as in a run
      // without a log option.
      VMSSIL(0, status);
      if (keep == 0) {
        VMSLOG(1, logUnit, "b", status);
        if (failed(status, "VMTLG ")) return;
      }
    } else if (keep == 0) {
      CLSEQ(logUnit, "delete", status);
      if (failed(status, "VMTLG ")) return;
      VMSLOG(0, logUnit, "n", status);
      if (failed(status, "VMTLG ")) return;
    }
    active = 0;
  }
  VMLFRP(status);
  if (failed(status, "VMTLG ")) return;
}

}  // namespace vm
