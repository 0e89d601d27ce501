// The unit-number pool: every file the library or the program opens is
// connected to one of the units 51 to 290 taken from here. For each unit the
// pool keeps its line width, a six-character description for failure reports,
// whether the file open on it is a converted temporary copy (closing such a unit
// deletes its file) and, in the 64-bit build, whether it is a Header Array file.
#include "subs/run/unitpool.h"

#include <algorithm>
#include <string>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/run/conversions.h"
#include "subs/run/errors.h"
#include "subs/run/linewriters.h"
#include "subs/run/status.h"

namespace vm {

namespace {

constexpr int32_t kMaxWidth = 999;
constexpr std::size_t kDescLength = 6;

Vmbas1& pool() {
  Vmbas1& m = runState().vmbas1;
  // The slot numbers are fixed: slot k holds unit 50 + k from the start.
  if (m.vmunitnumber[0] != kFirstPoolUnit) {
    for (int k = 0; k < kPoolSize; ++k) m.vmunitnumber[static_cast<std::size_t>(k)] = kFirstPoolUnit + k;
  }
  return m;
}

bool is(std::string_view action, std::string_view word) { return blankEqual(action, word); }

// The zero-based slot in use that holds `unit`, or -1.
int slotInUse(int32_t unit) {
  Vmbas1& m = pool();
  for (std::size_t k = 0; k < static_cast<std::size_t>(kPoolSize); ++k) {
    if (m.unitalloc[k] == 1 && m.vmunitnumber[k] == unit) return static_cast<int>(k);
  }
  return -1;
}

}  // namespace

void IARFD(int32_t value, int32_t size, const int32_t* array, int32_t first, int32_t count,
           int32_t& found, int32_t& position, Text status) {
  found = 0;
  position = 0;
  if (count <= 0) return;
  const int64_t last = static_cast<int64_t>(first) + count - 1;
  if (last > size) {
    failInternal(status, "E-END too large", "IARFD ");
    return;
  }
  for (int64_t i = std::max<int64_t>(first, 1); i <= last; ++i) {
    if (array[i - 1] == value) {
      found = 1;
      position = static_cast<int32_t>(i);
      return;
    }
  }
}

void VMUNI2(std::string_view action, int32_t& unit, Text desc, Text status) {
  Vmbas1& m = pool();

  if (is(action, "w?")) {
    VMTOWE('t', 0, 'x', " VMUNI2 called with invalid action = (w?)");
    failInternal(status, "E - bad VMUNIT action (w?)", "VMUNI2");
    return;
  }

  if (is(action, "begin")) {
    for (std::size_t k = 0; k < static_cast<std::size_t>(kPoolSize); ++k) {
      m.unitalloc[k] = 0;
      m.istempcopyopen[k] = '?';
    }
    return;
  }

  if (is(action, "new")) {
    for (std::size_t k = 0; k < static_cast<std::size_t>(kPoolSize); ++k) {
      if (m.unitalloc[k] != 0) continue;
      m.unitalloc[k] = 1;
      m.unitwidth[k] = 80;
      m.undsc[k] = fixed(desc, kDescLength);
      m.istempcopyopen[k] = 'n';
      m.vmishafile[k] = 0;
      unit = m.vmunitnumber[k];
      return;
    }
    fail(status, "E - No unit numbers left", "VMUNI2");
    return;
  }

  const bool known = is(action, "end") || is(action, "desc") || is(action, "tempcopy") ||
                     is(action, "nottempc") || is(action, "tempc?") ||
                     (!action.empty() && action[0] == 'w');
  if (!known) {
    fail(status, "E - Unexpected Action - " + std::string(action), "VMUNI2");
    return;
  }

  // The per-unit actions: the unit must be one of the pool's numbers, in use or not.
  // The searches and conversions below report into a status of their own, so
  // that an error already held by the caller does not read as theirs.
  std::string own = blanks(status.size());
  int32_t found = 0;
  int32_t position = 0;
  IARFD(unit, kPoolSize, m.vmunitnumber.data(), 1, kPoolSize, found, position, own);
  if (failed(own, "VMUNI2")) {
    fill(status, own);
    return;
  }
  if (found == 0) {
    fail(status, "E - LUNIT does not exist", "VMUNI2");
    return;
  }
  if (position != unit - (kFirstPoolUnit - 1)) {
    failInternal(status, kBuild32 ? "E-Unexpected UN(POS)" : "E-Unexpected VMUnitNumber(POS)", "VMUNI2");
    return;
  }
  const auto k = static_cast<std::size_t>(position - 1);

  if (is(action, "end")) {
    // Width and description stay until the slot is next taken.
    m.unitalloc[k] = 0;
    m.istempcopyopen[k] = '?';
    m.vmishafile[k] = 0;
  } else if (is(action, "width")) {
    unit = m.unitwidth[k];
  } else if (action[0] == 'w') {
    // "w612": the width is the number after the 'w'.
    const std::string_view used = usedPart(action);
    int32_t width = 0;
    VMCHTI(used.substr(1), width, own);
    if (failed(own, "VMUNI2")) {
      fill(status, own);
      return;
    }
    m.unitwidth[k] = width > kMaxWidth ? kMaxWidth : width;
  } else if (is(action, "desc")) {
    fill(desc, m.undsc[k]);
  } else if (is(action, "tempcopy")) {
    m.istempcopyopen[k] = 'y';
  } else if (is(action, "nottempc")) {
    m.istempcopyopen[k] = 'n';
  } else {  // "tempc?"
    const char flag = m.istempcopyopen[k];
    if (flag != 'y' && flag != 'n') {
      VMTOWE('t', 0, 'x', " ");
      VMTOWE('t', 0, 'x', "VMUNI2. ACTION=tempc?. UNIT=" + rightAligned(unit, 6) + ". UNDESC=" +
                              fixed(m.undsc[k], kDescLength));
      failInternal(status,
                   std::string("E-Unexpected value \"") + flag + "\" in IsTempCopyOpen array",
                   "VMUNI2");
      return;
    }
    fill(desc, std::string_view(&flag, 1));
  }
}

// The pool for callers that need no description: the actions that read or set
// the description or the temporary-copy flag are refused here.
void VMUNIT(std::string_view action, int32_t& unit, Text status) {
  if (is(action, "desc") || is(action, "tempcopy") || is(action, "nottempc") || is(action, "tempc?")) {
    failInternal(status, "E-Unexpected ACTION:" + std::string(action), "VMUNIT");
    return;
  }
  std::string desc = blanks(kDescLength);
  VMUNI2(action, unit, desc, status);
  if (failed(status, "VMUNIT")) return;
}

// The Header Array flag of a unit in use. The 32-bit build's pool keeps no
// such flag: there the routines check the unit as usual, store nothing and
// always answer 0, and the library's own callers do not use them.
void SETVMISHAFILE(int32_t unit, int32_t flag, Text status) {
  const int k = slotInUse(unit);
  if (k < 0) {
    failInternal(status, "E-Unit not allocated", "SetVMIsHAFile");
    return;
  }
  if constexpr (!kBuild32) runState().vmbas1.vmishafile[static_cast<std::size_t>(k)] = flag;
}

void GETVMISHAFILE(int32_t unit, int32_t& flag, Text status) {
  flag = 0;
  const int k = slotInUse(unit);
  if (k < 0) {
    failInternal(status, "E-Unit not allocated", "GetVMISHAFile");
    return;
  }
  if constexpr (!kBuild32) flag = runState().vmbas1.vmishafile[static_cast<std::size_t>(k)];
}

}  // namespace vm
