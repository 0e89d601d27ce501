// File-name lines of the report file, and positioning a sequential file at its
// end so that records can be added (an incomplete Stored-input file that the
// answers are appended to).
//
// The report lines are written at the very end of a run too: while the run is
// stopping, or when the caller already holds an error, a failure of a called
// routine is passed over quietly so that the closing lines are still written.
#include "subs/dialogue/report.h"

#include <string>

#include "platform/file.h"
#include "subs/run/conversions.h"
#include "subs/run/errors.h"
#include "subs/run/iofail.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/seqfiles.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

namespace {

constexpr std::size_t kReportLine = 612;
constexpr std::size_t kNameLength = 512;

// The status a routine hands to what it calls: its own when an error would be
// reported, a private one when failures are passed over.
class CallStatus {
 public:
  CallStatus(Text status, std::string_view trace) : status_(status), trace_(trace) {
    int32_t stopping = 0;
    VMISTP(stopping);
    tolerant_ = stopping == 1 || isError(status);
  }
  bool tolerant() const { return tolerant_; }
  Text text() { return tolerant_ ? Text(own_) : status_; }
  // Whether the last call failed; a failure is traced unless tolerated.
  bool failedCall() {
    if (tolerant_) return isError(own_);
    return failed(status_, trace_);
  }

 private:
  Text status_;
  std::string_view trace_;
  bool tolerant_ = false;
  std::string own_ = std::string(kStatusLength, ' ');
};

void rawLine(std::string_view text) { VMTOWE('t', 0, 'x', text); }

enum class SeqType { Formatted, Unformatted, Unknown };

SeqType seqType(std::string_view type) {
  if (caseBlindEqual(type, "formatted")) return SeqType::Formatted;
  if (caseBlindEqual(type, "unformatted") || caseBlindEqual(type, "header")) return SeqType::Unformatted;
  return SeqType::Unknown;
}

int readOne(int32_t unit, SeqType type, std::string& line) {
  if (type == SeqType::Formatted) return units().readLine(unit, line);
  return units().skipRecord(unit);
}

// Whether the line read last, from START to END of the unit's file, holds its
// line end. One byte beyond the text is either the line end or a carriage
// return that the reader dropped with no line end after it: only the byte
// itself tells them apart.
bool lineEnded(int32_t unit, int64_t start, int64_t end, const std::string& line) {
  const auto consumed = static_cast<std::size_t>(end - start);
  if (consumed <= line.size()) return false;
  if (consumed > line.size() + 1) return true;
  platform::File file;
  char last = '\n';
  std::size_t got = 0;
  if (file.open(units().fileName(unit), platform::OpenMode::Read) != 0 ||
      file.readAt(end - 1, &last, 1, got) != 0 || got != 1) {
    return true;  // the byte cannot be looked at: take the usual line end
  }
  return last == '\n';
}

}  // namespace

void VMFNRP(std::string_view label, int32_t unit, Text status) {
  CallStatus call(status, "VMFNRP");
  int32_t open = 0;
  int32_t reportUnit = 0;
  VMRPT(open, reportUnit, call.text());
  if (call.failedCall()) return;
  if (open != 1) return;
  const std::string name = units().fileName(unit);
  if (name.empty()) {
    // The unit has no file: the inquiry gives no name.
    if (call.tolerant()) return;
    rawLine(" ");
    rawLine("   ** INQUIRE ERROR on unit number " + rightAligned(unit, 6) + ".");
    rawLine("      (IOSTAT value is " + rightAligned(kIostatNotConnected, 6) + ".)");
    fail(status, "E-INQUIRE ERROR", "VMFNRP");
    return;
  }
  const std::string line = fixed(std::string(label) + " = " + fixed(name, kNameLength), kReportLine);
  VMTOWE('f', reportUnit, 'a', line);
}

void VMLFRP(Text status) {
  CallStatus call(status, "VMLFRP");
  int32_t open = 0;
  int32_t reportUnit = 0;
  VMRPT(open, reportUnit, call.text());
  if (call.failedCall()) return;
  if (open != 1) return;
  std::string routing(1, ' ');
  int32_t logUnit = 0;
  VMLOG(routing, logUnit, call.text());
  if (call.failedCall()) return;
  if (routing[0] == 'n') return;
  VMFNRP("Log file", logUnit, call.text());
  if (call.failedCall()) return;
}

void ENDSEQ(int32_t unit, std::string_view type, int32_t& done, Text status) {
  done = 0;
  const SeqType kind = seqType(type);
  if (kind == SeqType::Unknown) {
    fail(status, "E-UNEXPECTED FILE TYPE", "ENDSEQ");
    return;
  }
  auto readError = [&](int iostat) {
    VMTO2("\\n  **STOP since error during read from unit number %i.", "\\n     (IOSTAT value is %i.)",
          " ", " ", unit, iostat, status);
    if (failed(status, "ENDSEQ")) return;
    fail(status, "E-Read error", "ENDSEQ");
  };

  VMREW(unit, status);
  if (failed(status, "ENDSEQ")) return;
  int64_t records = 0;
  std::string line;
  for (;;) {
    const int iostat = readOne(unit, kind, line);
    if (iostat == kIostatEndOfFile) break;
    if (iostat != 0) {
      readError(iostat);
      return;
    }
    ++records;
  }
  VMREW(unit, status);
  if (failed(status, "ENDSEQ")) return;
  int64_t lineStart = 0;  // where the last line read begins
  for (int64_t k = 0; k < records; ++k) {
    lineStart = units().position(unit);
    const int iostat = readOne(unit, kind, line);
    if (iostat == kIostatEndOfFile) {
      VMTO("\\n Premature end-of-file on second pass\\x", status);
      if (failed(status, "ENDSEQ")) return;
      VMTO2("  (Unit number is %i, IOSTAT value is %i.)", "\\x", " ", " ", unit, iostat, status);
      if (failed(status, "ENDSEQ")) return;
      fail(status, "E-Premature EOF", "ENDSEQ");
      return;
    }
    if (iostat != 0) {
      readError(iostat);
      return;
    }
  }
  // A last line without its line end (a file written by an editor that adds
  // none) gets one now, so that the next line written starts a line of its
  // own instead of being glued to it.
  if (kind == SeqType::Formatted && records > 0 &&
      !lineEnded(unit, lineStart, units().position(unit), line)) {
    if (const int iostat = units().writeLine(unit, ""); iostat != 0) {
      VMWERR(unit, iostat, status);
      PERETM("ENDSEQ", status);
      return;
    }
  }
  done = 1;
}

}  // namespace vm
