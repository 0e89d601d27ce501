// Reports of failed reads, writes, allocations and deallocations. Each explains
// the failure on the terminal and the log, names the file behind the unit,
// shows the file services' own message for the I/O status, and fills the
// caller's status; the caller then writes its own error-origin lines.
#include "subs/run/iofail.h"

#include <string>

#include "modules/runstate.h"
#include "subs/run/constants.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace vm {

namespace {

// The explanation for an I/O status when the file services left no message of
// their own; empty for a status that has none.
std::string_view iostatText(int32_t iostat) {
  switch (iostat) {
    case kIostatWrongForm:
      return "Tried formatted or unf read from opposite file type";
    case kIostatReadPastEnd:
      return "Tried to read past end-of-file record";
    case kIostatRecordTooShort:
      return "Attempted to read more data than exists in a record";
    // The unit table's own status for a record whose length words do not hold
    // together; without a text the report would show a bare number and lose
    // the reason the read failed.
    case kIostatCorruptRecord:
      return "Unformatted file structure has been corrupted";
    case kIostatEndOfFile:
      return "end-of-file condition occurred";
    case kIostatEndOfRecord:
      return "end-of-record condition occurred (?nonadvancing read?)";
    default:
      return {};
  }
}

// The build's compiler name, six characters, into cmpile; false (traced under
// `routine`) when it cannot be had.
bool compilerName(std::string& cmpile, std::string_view routine, Text status) {
  cmpile = blanks(6);
  VMCCMP(cmpile, status);
  return !failed(status, routine);
}

}  // namespace

// Tells the user which file a unit is: its description in the unit pool and
// the name of the file connected to it.
void VMTUN(int32_t unit) {
  // A unit outside the pool is refused by the pool, with its own trace lines;
  // that goes into this private status and the report goes on.
  std::string own = blanks(kStatusLength);
  std::string desc = blanks(6);
  int32_t asked = unit;
  VMUNI2("desc", asked, desc, own);
  if (isBlank(own) && !isBlank(desc)) VMTOWE('t', 0, 'x', "  [Unit is " + desc + "]");
  // The standard streams count as connected but have no file to name.
  if (!units().isConnected(unit)) return;
  const std::string name = units().fileName(unit);
  if (name.empty()) return;
  VMTOWE('t', 0, 'x', "  File is: " + name);
  VMTOWE('t', 0, 'x', " ");
}

// Shows the message for an I/O status: the one the file services left in
// iomsgstring when there is one (whatever the status), else a text of our own
// for the statuses that have one.
void VMTIOS(int32_t iostat) {
  const std::string& message = runState().vmbas1.iomsgstring;
  std::string_view text = message;
  if (isBlank(message)) {
    text = iostatText(iostat);
    if (text.empty()) return;
  }
  VMTOWE('t', 0, 'x', " ");
  VMTOWE('t', 0, 'x', "%% Message from the C++ library's file services:");
  VMTOWE('t', 0, 'x', text);
  VMTOWE('t', 0, 'x', " ");
}

// The three reports below write their explanation under a status of their own
// and ignore its outcome: a failure to explain must not hide the failure itself.

void VMRERR(int32_t unit, int32_t iostat, Text status) {
  std::string own = blanks(kStatusLength);
  VMTO2("\\n  **STOP since error during read from unit number %i.", "\\n     (IOSTAT value is %i.)",
        " ", " ", unit, iostat, own);
  VMTUN(unit);
  VMTIOS(iostat);
  fill(status, "E-Read error");
}

void VMEOFE(int32_t unit, Text status) {
  std::string own = blanks(kStatusLength);
  VMTO2("\\n  **STOP since end of file reached during", "\\n    a read statement from unit number %i.",
        " ", " ", unit, 0, own);
  VMTUN(unit);
  fill(status, "E--END OF FILE DURING READ");
}

void VMWERR(int32_t unit, int32_t iostat, Text status) {
  std::string own = blanks(kStatusLength);
  // Remembered for the rest of the run.
  VMSWER(1, own);
  VMTO2("\\n  ** ERROR during write to unit number %i.", "\\n     (IOSTAT value is %i.) \\n%s\\n",
        " Is the disk full?", " ", unit, iostat, own);
  VMTUN(unit);
  VMTIOS(iostat);
  fill(status, "E-WRITE ERROR");
}

// A failed allocation is lack of memory, unless the compiler's status number
// says the variable was already allocated: that only a fault in the program can
// cause, so it is an internal error.
void VMAERR(int32_t stat, Text status) {
  std::string cmpile;
  if (!compilerName(cmpile, "VMAERR", status)) return;
  const bool alreadyAllocated = ((blankEqual(cmpile, "IF32") || blankEqual(cmpile, "IF64")) && stat == 151) ||
                                (blankEqual(cmpile, "LF95") && stat == 1001) ||
                                (blankEqual(cmpile, "LF90") && stat == 165);
  VMTO(alreadyAllocated ? "\\n \\%\\% Trying to allocate something already allocated."
                        : "\\n \\%\\% Unable to allocate sufficient memory.",
       status);
  if (failed(status, "VMAERR")) return;
  VMTO1(" (IOSTAT value is %i.)", " ", stat, status);
  if (failed(status, "VMAERR")) return;
  VMTIOS(stat);
  if (alreadyAllocated) {
    failInternal(status, "E-Trying to allocate something already allocated", "VMAERR");
  } else {
    fill(status, "E-Insufficient memory");
  }
}

// As VMAERR, for a failed deallocation: freeing what was not allocated is an
// internal error, any other failure a deallocation error.
void VMDERR(int32_t stat, Text status) {
  std::string cmpile;
  if (!compilerName(cmpile, "VMDERR", status)) return;
  const bool notAllocated = ((blankEqual(cmpile, "IF32") || blankEqual(cmpile, "IF64")) && stat == 153) ||
                            (blankEqual(cmpile, "LF95") && stat == 1003) ||
                            (blankEqual(cmpile, "LF90") && stat == 166) ||
                            ((blankEqual(cmpile, "GF32") || blankEqual(cmpile, "GF64")) && stat == 1);
  VMTO(notAllocated ? "\\n \\%\\% Trying to deallocate something not allocated."
                    : "\\n \\%\\% Error deallocating memory.",
       status);
  if (failed(status, "VMDERR")) return;
  VMTO1(" (IOSTAT value is %i.)", " ", stat, status);
  if (failed(status, "VMDERR")) return;
  VMTIOS(stat);
  if (notAllocated) {
    failInternal(status, "E-Trying to deallocate something not allocated", "VMDERR");
  } else {
    fill(status, "E-Deallocation error");
  }
}

}  // namespace vm
