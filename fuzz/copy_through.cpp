// Fuzz target for COPY from end to end: the input bytes are the OLD file of a
// run. OLD, NEW and SUP (a small file of our own) are opened as the program
// opens them; the headers of OLD are listed as at the start of a run; every
// array is copied to NEW through the program's work arrays with the readers
// and writers of COPY; then the files are closed as STOP closes them (NEW
// finished with its duplicate-header walk), or as the error exit closes them
// after a failure. Only the end of the run (VMSTOP, which ends the process) is
// left out. So whatever a reader accepts must also be written again: a file
// refused with an error status is fine, a crash, a sanitizer report or a leak
// is not. A NEW that COPY finished must copy again, to the same bytes.
//
// An input may describe arrays up to the work arrays' 90 million values, which
// the copy reads, scans and writes whole: such an input takes seconds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "modules/runstate.h"
#include "program/copystop.h"
#include "program/run.h"
#include "program/state.h"
#include "subs/harray/realwrite.h"
#include "subs/run/constants.h"
#include "subs/run/openfile.h"
#include "subs/run/start.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tools/harfile.h"

namespace {

// Terminal lines go nowhere; standard input is empty.
class Silent : public vm::TerminalSink {
 public:
  int write(int, std::string_view) override { return 0; }
  int readLine(std::string&) override { return -1; }
};

struct Paths {
  std::string old;
  std::string sup;
  std::string newFile;
  std::string again;  // NEW copied again
};

// The files of this process; SUP is written once, with our own writer.
const Paths& paths() {
  static const Paths made = [] {
    const std::filesystem::path& dir = fuzz::scratch("copy-through");
    Paths p{(dir / "old.har").string(), (dir / "sup.har").string(), (dir / "new.har").string(),
            (dir / "again.har").string()};
    std::string status(70, ' ');
    tools::beginQuietRun(status);
    const bool written = tools::makeFile(p.sup, [](int32_t unit, std::string& st) {
      const vm::Dims7 sizes{2, 3, 1, 1, 1, 1, 1};
      const std::vector<float> values{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
      vm::PUT7R(unit, "SUPA", values, sizes, tools::kOnes, sizes, "supplementary", 8000, 0, st);
    });
    if (!written) {
      std::fprintf(stderr, "copy_through: cannot write %s\n", p.sup.c_str());
      std::abort();
    }
    return p;
  }();
  return made;
}

// The library as a run starts it, without the start's lines, log, command
// line or clock: the run-control start values, the unit pool, the compiler
// code (which names the record layout) and the duplicate-header policy that
// deletes a NEW with duplicate headers.
void startLibrary(std::string& status) {
  vm::resetRunState();
  vm::units().reset();
  vm::units().setTerminalSink(std::make_shared<Silent>());
  vm::setRunControlStartValues("VOSK  ", 80, status);
  int32_t unused = 0;
  vm::VMUNIT("begin", unused, status);
  vm::VMSCMP(status);
  vm::setDuplicateHeaderPolicyAtStart(status);
}

// Opens one of the three files by name as the program opens it once it has
// the name.
void openFile(vosk::ProgramFile& file, const std::string& path, std::string_view openStatus,
              vm::Text status) {
  vm::OPFLPN(file.unit, path, openStatus, "HEADER", file.opened, status);
  if (!vm::isError(status) && file.opened == 0) vm::fill(status, "E-UNABLE TO OPEN FILE");
}

// The start of the run from the units on, the copy, and the close.
void copyThrough(vosk::ProgramState& run, const std::string& old, const std::string& newFile,
                 vm::Text status) {
  for (vosk::ProgramFile* file : {&run.oldFile, &run.newFile, &run.supFile}) {
    vm::VMUNIT("new", file->unit, status);
    if (vm::isError(status)) return;
  }
  openFile(run.oldFile, old, "OLD", status);
  if (vm::isError(status)) return;
  vosk::listOldHeaders(run, status);
  if (vm::isError(status)) return;
  openFile(run.newFile, newFile, "NEW", status);
  if (vm::isError(status)) return;
  openFile(run.supFile, paths().sup, "OLD", status);
  if (vm::isError(status)) return;
  vosk::copyUnclaimedArrays(run, status);
  if (vm::isError(status)) return;
  vosk::closeAtStop(run, status);
}

// One run of COPY from a fresh library and program state, its files closed
// whatever happened. True when it ended without an error.
bool copyRun(const std::string& old, const std::string& newFile) {
  std::string status(70, ' ');
  startLibrary(status);
  if (vm::isError(status)) {
    std::fprintf(stderr, "copy_through: the library does not start: %s\n", status.c_str());
    std::abort();
  }
  vosk::resetProgramState();
  vosk::ProgramState& run = vosk::programState();
  vm::Text runStatus(run.status);
  copyThrough(run, old, newFile, runStatus);
  const bool copied = !vm::isError(runStatus);
  if (!copied) vosk::closeAfterError(run);
  vm::units().reset();
  return copied;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const Paths& files = paths();
  {
    std::ofstream out(files.old, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  if (!copyRun(files.old, files.newFile)) return 0;
  // What COPY wrote, it must read: NEW copied again gives the same bytes (its
  // arrays are already in the list's order, "RL" and without sizes of 1).
  if (!copyRun(files.newFile, files.again) || contents(files.again) != contents(files.newFile)) {
    std::fprintf(stderr, "copy_through: NEW does not copy again to the same bytes\n");
    std::abort();
  }
  return 0;
}
