#include "program/copystop.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "program/arrays.h"
#include "program/lines.h"
#include "subs/harray/headers.h"
#include "subs/harray/matrices.h"
#include "subs/harray/strings.h"
#include "subs/run/finish.h"
#include "subs/run/seqfiles.h"
#include "subs/run/status.h"

namespace vosk {

namespace {

// A "1C" array passes through texts of the string work array's length, so the
// records written to NEW hold as many strings as the work array's texts allow.
// Only as many texts as the array has strings (at most the work array's count)
// are made; the capacity given to the reader and the writer is the count made,
// so no string lands outside them whatever the file's records say.
void copyStrings(int32_t oldUnit, int32_t newUnit, std::string_view header, vm::Text longName,
                 vm::Text status) {
  std::string dataType = vm::blanks(2);
  int32_t nstr = 0;
  int32_t length = 0;
  int32_t found = 0;
  vm::FNDARR(oldUnit, header, dataType, nstr, length, longName, found, status);
  if (vm::isError(status)) return;
  const auto texts = static_cast<std::size_t>(std::clamp<int64_t>(nstr, 1, kMaxvec));
  std::vector<std::string> chrarr(texts, std::string(kChrarrTextLength, ' '));
  const auto capacity = static_cast<int64_t>(chrarr.size());
  vm::GETCVN(oldUnit, header, chrarr, capacity, 1, nstr, length, longName, status);
  if (vm::isError(status)) return;
  vm::PUTCV(newUnit, header, chrarr, capacity, 1, nstr, length, longName, status);
}

}  // namespace

int32_t copyUnclaimedArrays(ProgramState& run, vm::Text status) {
  HeaderList& list = run.headers;
  Vosk1& work = workArrays();
  const int32_t oldUnit = run.oldFile.unit;
  const int32_t newUnit = run.newFile.unit;
  int32_t count = 0;
  const int32_t entries = std::clamp<int32_t>(list.NHEAD, 0, kMmhead);
  for (int32_t i = 0; i < entries; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (list.DONE[at] != 0) continue;
    const std::string& header = list.HEDLST[at];
    const std::string& type = list.TYPLST[at];
    std::string& longName = list.LNMLST[at];
    writeFree({" Copying Header ", header, " type ", type});
    int32_t rows = 0;
    int32_t columns = 0;
    if (type == "2I") {
      vm::GETIVN(oldUnit, header, work.INTARR, kMmint, 1, rows, columns, longName, status);
      if (vm::isError(status)) return count;
      vm::PUTIV(newUnit, header, work.INTARR, kMmint, 1, rows, columns, longName, status);
    } else if (type == "2R") {
      vm::GETRVN(oldUnit, header, work.NEWARR, kMmreal, 1, rows, columns, longName, status);
      if (vm::isError(status)) return count;
      vm::PUTRV(newUnit, header, work.NEWARR, kMmreal, 1, rows, columns, longName, status);
    } else if (type == "RE" || type == "RL") {
      DimensionList dims{};
      std::string name = vm::blanks(kLongNameLength);
      GETMAT(oldUnit, header, dims, work.NEWARR, kMmreal, name, status);
      if (vm::isError(status)) return count;
      PUTMAT(newUnit, header, dims, work.NEWARR, name, status);
    } else if (type == "1C") {
      copyStrings(oldUnit, newUnit, header, longName, status);
    } else {
      // The lister refuses every other type when it reads OLD.
      vm::failInternal(status, "E-UNEXPECTED DATA TYPE", "COPY  ");
    }
    if (vm::isError(status)) return count;
    ++count;
  }
  return count;
}

void copyCommand(ProgramState& run, vm::Text status) {
  const int32_t count = copyUnclaimedArrays(run, status);
  if (vm::isError(status)) return;
  writeFree({count, " items copied"});
  if (count == 0) writeFree({"Nothing left to copy !"});
  stopCommand(run, status);
}

void stopCommand(ProgramState& run, vm::Text status) {
  writeFree({"PROGRAM STOPPED"});
  if (!closeAtStop(run, status)) return;
  vm::VMSTOP(status);
}

bool closeAtStop(ProgramState& run, vm::Text status) {
  for (ProgramFile* file : {&run.supFile, &run.oldFile}) {
    if (file->opened == 0) continue;
    vm::CLSEQ(file->unit, "keep", status);
    if (vm::isError(status)) return false;
    file->opened = 0;
  }
  // A NEW file with duplicate headers is deleted here, and the run ends with
  // the finish's error.
  vm::CLNWHF(run.newFile.unit, "keep", status);
  run.newFile.opened = 0;
  return true;
}

}  // namespace vosk
