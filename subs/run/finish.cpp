// The finish of a run.
//
// From the first step on, run-control position 21 says the run is stopping:
// the routines called here then carry out every step they can and add no
// error of their own, so that the closing lines are always written. The
// finish's own lines go through the raw line writer, which takes no status,
// so an error status never reaches the formatter from here.
#include "subs/harray/duplicates.h"
#include "subs/run/finish.h"

#include <string>

#include "modules/runstate.h"
#include "platform/process.h"
#include "subs/run/dates.h"
#include "subs/run/fpproblems.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/seqfiles.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

namespace {

// The status of the finish in progress, if any.
Text* gFinishing = nullptr;

class FinishInProgress {
 public:
  explicit FinishInProgress(Text& status) { gFinishing = &status; }
  ~FinishInProgress() { gFinishing = nullptr; }
  FinishInProgress(const FinishInProgress&) = delete;
  FinishInProgress& operator=(const FinishInProgress&) = delete;
};

// One line to the terminal and the log, as position 19 says at that moment.
void terminalLine(std::string_view text) { VMTOWE('t', 0, 'x', text); }

std::string cut(std::string text, std::size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

void reportFloatingPointProblems(Text status) {
  int32_t found = 0;
  std::string text(128, ' ');
  const bool readable = readArithmeticProblems(1, found, text);
  if (found == 0) return;
  // Flags that cannot be read must not let the run pass as one without
  // problems, whether or not its start completed.
  const bool fatal = runState().vmbas1.arithmeticproblemfatal == 1 || !readable;
  if (fatal) {
    terminalLine("%% Have encountered the arithmetic problem:");
  } else {
    terminalLine("%%WARNING. Have encountered the arithmetic problem:");
  }
  terminalLine(text);
  if (!isError(status)) fill(status, fatal ? "E-Arithmetic problem" : "W-Arithmetic problem");
}

void closeDialogueFiles(Text status) {
  std::string letter(1, ' ');
  int32_t unit = 0;
  VMSTI(letter, unit, status);
  if (letter[0] != 'n') CLSEQ(unit, "keep", status);

  int32_t storing = 0;
  unit = 0;
  VMSIF(storing, unit, status);
  if (storing != 0) {
    VMIEFN(0, unit, "Inputs are stored on file", status);
    CLSEQ(unit, "keep", status);
  }
}

void deleteRegisteredFiles(Text status) {
  const bool error = isError(status);
  int32_t flag = 0;
  int32_t unit = 0;
  std::string name(512, ' ');
  VMDFRO("?o", flag, unit, name, status);
  if (flag != 0) {
    if (error) {
      CLSEQ(unit, "keep", status);
    } else {
      terminalLine(" ");
      terminalLine("(Ran ok so deleting specified file)");
      terminalLine("(Specified file is " + std::string(trimRight(name)));
      CLSEQ(unit, "delete", status);
    }
  }
  flag = 0;
  VMDFRO("?e", flag, unit, name, status);
  if (flag != 0) {
    if (error) {
      terminalLine(" ");
      terminalLine("(Ran with error so deleting specified file)");
      terminalLine("(Specified file is " + std::string(trimRight(name)));
      CLSEQ(unit, "delete", status);
    } else {
      CLSEQ(unit, "keep", status);
    }
  }
}

void warningsSummary(Text status) {
  int32_t count = 0;
  VMWRN("hm", count);
  if (count <= 0) return;
  const std::string digits = rightAligned(count, 9);
  if (digits.find('*') != std::string::npos) {
    terminalLine(" (There have been warnings.)");
  } else {
    terminalLine(" (There were" + digits + " warnings.)");
  }
  terminalLine(" (If you have a LOG file, search for '%%W' to see them.)");
  std::string kind(1, ' ');
  VMAPN(kind);
  if (kind[0] == 'T') terminalLine(" (Alternatively, search the Information file for '%%W'.)");
  if (isWarning(status)) {
    const std::string_view text = status.view();
    const std::size_t used = usedLength(text);
    const std::string last = used > 2 ? std::string(text.substr(2, used - 2)) : "";
    terminalLine(" (The last was:");
    terminalLine(cut("  '" + last + "')", 75));
  }
}

void endLog(char routing, int32_t logUnit, int32_t silent, Text status) {
  if (routing != 'b' && routing != 'l') return;
  VMSLOG(0, logUnit, "n", status);
  if (silent == 0) VMIEFN(0, logUnit, "Output has also been written to log file", status);
  std::string when(75, ' ');
  VMTDC(when, status);
  VMTOWE('f', logUnit, 'x', " ");
  VMTOWE('f', logUnit, 'x', cut(" This run ended " + std::string(when), 75));
  CLSEQ(logUnit, "keep", status);
}

void completeReportFile(Text status) {
  int32_t on = 0;
  int32_t unit = 0;
  VMRPT(on, unit, status);
  if (on == 0) return;
  const Vmbas1& b = runState().vmbas1;
  auto line = [unit](std::string_view text) { VMTOWE('f', unit, 'a', text); };
  if (b.programfullpathnameknown == 1) {
    line("Full path name of EXE known = yes");
    line("Full path name of EXE = " + std::string(trimRight(b.programfullpathname)));
  } else {
    line("Full path name of EXE known = no");
  }
  if (b.currentdirectoryknown == 1) {
    line("Current directory known = yes");
    line("CurrentDirectory = " + std::string(trimRight(b.currentdirectory)));
  } else {
    line("Current directory known = no");
  }
  line(b.vminternalerroroccurred == 1 ? "Internal error = yes" : "Internal error = no");
  if (isError(status)) {
    line("Status = error");
    line(cut("Error = " + status.str(), 100));
  } else {
    line("Status = ok");
  }
  CLSEQ(unit, "keep", status);
}

}  // namespace

int exitCodeFor(std::string_view status) {
  if (runState().vmbas1.vminternalerroroccurred == 1) return 4;
  if (status.size() >= 2 && status[0] == 'E' && status[1] == '2') return 2;
  if (isError(status)) return 1;
  return 0;
}

// The summary of duplicate headers met under a policy that kept the files.
void summariseDuplicateHeadersAtFinish(Text status) {
  std::string dupfat(1, ' ');
  std::string dupocc(1, ' ');
  VMDPHS("m", dupfat, dupocc, 0, status);
}

int finishRun(Text status) {
  FinishInProgress inProgress(status);
  VMSSTP(1);
  summariseDuplicateHeadersAtFinish(status);
  reportFloatingPointProblems(status);
  closeDialogueFiles(status);
  deleteRegisteredFiles(status);

  std::string routing(1, ' ');
  int32_t logUnit = 0;
  VMLOG(routing, logUnit, status);
  int32_t silent = 0;
  VMSIL(silent, status);
  if (silent == 0 && routing[0] == 'l') {
    // The closing lines reach the terminal too.
    VMSLOG(1, logUnit, "b", status);
    routing[0] = 'b';
  }

  terminalLine(" ");
  terminalLine(isError(status) ? " (The program terminated with an error.)"
                               : " (The program has completed without error.)");
  warningsSummary(status);
  const Vmbas1& b = runState().vmbas1;
  VMRELAPS(" Total elapsed time is:", " ", " ", " ", b.runstartyear, b.runstartdayno,
           b.runstartsecondsno, status);
  terminalLine(" ");
  endLog(routing[0], logUnit, silent, status);
  completeReportFile(status);
  return exitCodeFor(status);
}

[[noreturn]] void VMSTOP(Text status) {
  if (gFinishing != nullptr) {
    // A step of the finish called the formatter with an error status. End
    // with the code of the status being finished instead of starting over.
    const int code = exitCodeFor(*gFinishing);
    units().flushStandardOutput();
    platform::exitProcess(code);
  }
  const int code = finishRun(status);
  units().flushStandardOutput();
  platform::exitProcess(code);
}

}  // namespace vm
