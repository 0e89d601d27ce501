// What the programs that write sample Header Array files share: a quiet run
// of the library and one file of arrays written through a callback.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "modules/runstate.h"
#include "subs/harray/realwrite.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace tools {

inline const vm::Dims7 kOnes{1, 1, 1, 1, 1, 1, 1};

// A fresh run state with no echo lines, and the unit pool begun; STATUS
// receives the status of the beginning.
inline void beginQuietRun(std::string& status) {
  vm::resetRunState();
  vm::runState().vmrun.pos(13) = 'n';  // no echo lines
  vm::runState().vmrun.pos(19) = 'n';
  int32_t unused = 0;
  vm::VMUNIT("begin", unused, status);
}

// Writes one file of arrays through `write`; false on any failure.
template <class F>
bool makeFile(const std::string& path, F&& write) {
  std::string status(70, ' ');
  int32_t unit = 0;
  vm::VMUNIT("new", unit, status);
  std::string message;
  if (vm::units().open(unit, path, vm::UnitOpen::Replace, vm::UnitForm::Unformatted, message) != 0) {
    std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), message.c_str());
    return false;
  }
  vm::SETVMISHAFILE(unit, 1, status);
  write(unit, status);
  if (vm::isError(status)) {
    std::fprintf(stderr, "writing %s failed: %s\n", path.c_str(), status.c_str());
    return false;
  }
  return vm::units().close(unit, false) == 0;
}

}  // namespace tools
