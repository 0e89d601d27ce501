#include "program/run.h"

#include <string>
#include <string_view>
#include <vector>

#include "program/commands.h"
#include "program/language.h"
#include "program/lines.h"
#include "program/stops.h"
#include "subs/harray/headers.h"
#include "subs/run/errors.h"
#include "subs/run/finish.h"
#include "subs/run/openfile.h"
#include "subs/run/seqfiles.h"
#include "subs/run/start.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace vosk {

namespace {

constexpr std::string_view kBanner = "<VOSK        VERSION 3a          Sep  2006>";
// The year of the program, for the library's ownership line.
constexpr std::string_view kYears = "2006   ";
constexpr std::string_view kProgramName = "VOSK  ";
constexpr int32_t kProgramVersion = 80;
// Display names the lister makes for each entry (kept, not used).
constexpr std::size_t kDisplayTextLength = 120;

// Writes the heading of a file question: an empty line, then the caption and
// its underline, each after one blank.
void heading(std::string_view caption, std::string_view underline) {
  writeFree({});
  writeFree({caption});
  writeFree({underline});
}

// Asks for the file's name and opens it. A file the user gave up on becomes the
// error `refused`.
void openFile(ProgramFile& file, std::string_view openStatus, std::string_view refused,
              vm::Text status) {
  vm::OPFILE(file.unit, openStatus, "HEADER", file.name, file.opened, status);
  if (vm::isError(status)) return;
  if (file.opened == 0) vm::fill(status, refused);
}

// The start of a run up to the command loop; an error status returns at once.
void startRun(ProgramState& run, vm::Text status) {
  writeFree({"VM 9 version"});
  writeFree({"mmreal=", static_cast<int32_t>(kMmreal)});
  vm::VMSTRT(vm::fixed(kBanner, 70), kYears, 1, 0, kProgramName, kProgramVersion, status);
  if (vm::isError(status)) return;

  for (ProgramFile* file : {&run.oldFile, &run.newFile, &run.supFile}) file->opened = 0;
  for (ProgramFile* file : {&run.oldFile, &run.newFile, &run.supFile}) {
    vm::VMUNIT("new", file->unit, status);
    if (vm::isError(status)) return;
  }

  heading(" SPECIFY THE OLD FILE TO BE USED", " -------------------------------");
  openFile(run.oldFile, "OLD", "E-UNABLE TO OPEN OLD FILE", status);
  if (vm::isError(status)) return;
  // OLD's headers are listed, and a fault in them found, before NEW is asked for.
  listOldHeaders(run, status);
  if (vm::isError(status)) return;

  heading(" GIVE NAME OF NEW FILE", " ---------------------");
  openFile(run.newFile, "NEW", "E-UNABLE TO OPEN NEW FILE", status);
  if (vm::isError(status)) return;

  heading(" GIVE NAME OF SUPPLEMENTARY FILE", " -------------------------------");
  openFile(run.supFile, "OLD", "E-UNABLE TO OPEN sup FILE", status);
}

// Reads the next command line into CMDLIN: its first 80 characters, blank-padded.
// The end of standard input leaves the error status set for the error exit;
// any other failure ends the process at once.
bool readCommandLine(ProgramState& run, vm::Text status) {
  vm::fill(run.CMDLIN, "");
  vm::fill(status, "E-ERROR IN READING COMMAND LINE");
  std::string line;
  const int err = vm::units().readLine(vm::kStdinUnit, line);
  if (err == vm::kIostatEndOfFile) return false;
  if (err != 0) standardStreamFailure("reading a command line from standard input", err);
  vm::fill(run.CMDLIN, line);
  vm::fill(status, "");
  return true;
}

}  // namespace

void listOldHeaders(ProgramState& run, vm::Text status) {
  HeaderList& list = run.headers;
  std::vector<int32_t> nels(static_cast<std::size_t>(kMmhead) * kMaxDimensions, 1);
  std::vector<std::string> display(kMmhead, vm::blanks(kDisplayTextLength));
  std::vector<int32_t> integers(kMmhead, 0);
  vm::LSTHDS(run.oldFile.unit, kMmhead, "MMHEAD", list.HEDLST, 1, list.NHEAD, list.TYPLST, nels,
             kMaxDimensions, list.LNMLST, 1, 1, 1, display, integers, ",", status);
  if (vm::isError(status)) return;
  for (int32_t i = 0; i < list.NHEAD && i < kMmhead; ++i) {
    const auto at = static_cast<std::size_t>(i);
    UPCASE(list.HEDLST[at]);
    list.DONE[at] = 0;
  }
}

void closeAfterError(ProgramState& run) {
  for (ProgramFile* file : {&run.supFile, &run.oldFile, &run.newFile}) {
    if (file->opened == 0) continue;
    // The run's error stands; a failure to close is reported by the close itself.
    std::string closing = vm::blanks(vm::kStatusLength);
    vm::CLSEQ(file->unit, "keep", closing);
    file->opened = 0;
  }
}

void errorExit(ProgramState& run) {
  vm::Text status(run.status);
  closeAfterError(run);
  vm::PERETM(kProgramName, status);
  vm::VMSTOP(status);
}

void MAIN() {
  ProgramState& run = programState();
  vm::Text status(run.status);
  startRun(run, status);
  for (;;) {
    if (vm::isError(status)) errorExit(run);
    writeFree({std::string(70, '*')});
    writeFree({"ENTER COMMAND "});
    if (!readCommandLine(run, status)) errorExit(run);
    // A blank line, or one that holds only a comment, is not echoed.
    if (!prepareCommandLine(run)) continue;
    dispatchCommand(run, status);
  }
}

}  // namespace vosk
