// The duplicate-header policy: run-control position 16 holds the policy
// (d delete the file and fail, k keep it and fail, w or i keep it and warn at
// the finish), position 18 whether a new file with duplicates was closed.
#include "subs/harray/duplicates.h"

#include <string>

#include "modules/runstate.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

namespace {

constexpr std::string_view kName = "VMDPHS";
constexpr std::size_t kFileNameLength = 512;

// The name of the first file on which duplicates occurred, blank until known.
std::string& firstDuplicateFile() {
  static std::string dupfil(kFileNameLength, ' ');
  return dupfil;
}

bool isPolicy(char c) { return c == 'd' || c == 'k' || c == 'w' || c == 'i'; }

char first(std::string_view text) { return text.empty() ? ' ' : text[0]; }

void line(std::string_view text) { VMTOWE('t', 0, 'x', text); }

}  // namespace

void VMDPHS(std::string_view action, Text dupfat, Text dupocc, int32_t unit, Text status) {
  char& policy = runState().vmrun.pos(16);
  char& occurred = runState().vmrun.pos(18);
  std::string& dupfil = firstDuplicateFile();

  if (blankEqual(action, "s")) {
    if (isPolicy(first(dupfat))) {
      policy = first(dupfat);
    } else {
      policy = 'd';
      if (!isError(status)) {
        failInternal(status, "E-Unexpected DUPFAT value to set", kName);
        return;
      }
    }
    dupfil.assign(kFileNameLength, ' ');
    if (isBlank(dupocc)) return;
    const char o = first(dupocc);
    if (o == 'y' || o == 'n') {
      occurred = o;
    } else {
      occurred = 'n';
      if (!isError(status)) failInternal(status, "E-Unexpected DUPOCC value to set", kName);
    }
    return;
  }

  if (blankEqual(action, "o")) {
    occurred = first(dupocc);
    if (isBlank(dupfil)) {
      const std::string name = units().fileName(unit);
      if (!isBlank(name)) dupfil = fixed(name, kFileNameLength);
    }
    fill(dupfat, std::string(1, policy));
    if ((policy == 'k' || policy == 'd') && !isError(status)) {
      fail(status, "E-Duplicate headers", kName);
    }
    return;
  }

  if (blankEqual(action, "?")) {
    fill(dupfat, std::string(1, policy));
    fill(dupocc, std::string(1, occurred));
    if (!isPolicy(first(dupfat))) {
      policy = 'd';
      if (!isError(status)) {
        failInternal(status, "E-Unexpected value in VMRCON(16:16)", kName);
        return;
      }
    }
    const char o = first(dupocc);
    if (o != 'y' && o != 'n') {
      occurred = 'n';
      if (!isError(status)) failInternal(status, "E-Unexpected value in VMRCON(18:18)", kName);
    }
    return;
  }

  if (blankEqual(action, "m")) {
    // Only a policy that kept a file with duplicates (and did not fail the
    // run then) leaves something to say at the finish.
    if (occurred != 'y' || policy == 'd' || policy == 'k') return;
    line(" ");
    line("%%WARNING. There have been duplicate headers on at least one file.");
    if (!isBlank(dupfil)) {
      line("First such file is");
      line(trimRight(dupfil));
    }
    line("See the LOG file (if is one) for details.");
    line(" ");
    int32_t one = 1;
    VMWRN("in", one);
    if (isBlank(status)) fill(status, "W-Have been duplicate headers");
    return;
  }

  if (!isError(status)) failInternal(status, "E-Unexpected ACTION=" + std::string(action), kName);
}

}  // namespace vm
