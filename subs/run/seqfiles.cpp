// Sequential files: connecting a name to a unit of the pool with retries,
// closing with keep or delete, rewinding, backspacing and naming the file on a
// unit. A file that cannot be opened is not an error here: OPSEQ2 leaves the
// reason in OSEQ and its caller explains it to the user.
#include "subs/run/seqfiles.h"

#include <algorithm>
#include <string>

#include "modules/build.h"
#include "modules/runstate.h"
#include "platform/file.h"
#include "subs/run/constants.h"
#include "subs/run/conversions.h"
#include "subs/run/errors.h"
#include "subs/run/formatter.h"
#include "subs/run/iofail.h"
#include "subs/run/layout.h"
#include "subs/run/linewriters.h"
#include "subs/run/ossvc.h"
#include "subs/run/runcontrol.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace vm {

namespace {

constexpr int kTries = 4;
constexpr int32_t kOpenPause = 20;   // milliseconds between open tries
constexpr int32_t kClosePause = 15;  // milliseconds between close tries

enum class OpenKind { Old, Wro, New };

// How one pass of an open try ended.
enum class PassEnd {
  Done,
  TryFailed,    // no particular statement failed (OMESS may say why)
  IoFailure,    // an OPEN, REWIND or CLOSE statement reported an error
  InquiryFailed,
  Error,        // a routine called gave an error status
};

std::string& ioMessage() { return runState().vmbas1.iomsgstring; }

// INQUIRE by name: does the file exist? A name that cannot be looked at is a
// failed inquiry, whose words are kept for the failure report.
int inquireExists(std::string_view name, bool& exists) {
  const int err = platform::probePath(name, exists);
  if (err != 0) fill(ioMessage(), platform::errorText(err));
  return err;
}

// INQUIRE by name: is the file connected to this unit?
bool connectedTo(std::string_view name, int32_t unit) { return units().unitOfFile(name) == unit; }

// OPEN: a failure leaves the run time's words in iomsgstring.
int openOn(int32_t unit, std::string_view name, UnitOpen how, UnitForm form) {
  std::string message;
  const int err = units().open(unit, name, how, form, message);
  if (err != 0) fill(ioMessage(), message);
  return err;
}

// A unit taken from the pool and in use (OPSEQ2 may be handed any unit).
bool takenPoolUnit(int32_t unit) {
  const int32_t k = unit - kFirstPoolUnit;
  return k >= 0 && k < kPoolSize && runState().vmbas1.unitalloc[static_cast<std::size_t>(k)] == 1;
}

// One OPSEQ2 call: the file, its form and the passes of a try.
struct Opener {
  int32_t unit;
  std::string_view file;
  OpenKind kind;
  UnitForm form;
  UnitForm otherForm;
  bool ownedAtStart;  // the file was already connected to this very unit
  Text status;
  int iostat = 0;

  int passes() const { return kind == OpenKind::Old ? 1 : 2; }

  PassEnd failIo(int err) {
    iostat = err;
    return PassEnd::IoFailure;
  }

  PassEnd failInquiry(int err) {
    iostat = err;
    return PassEnd::InquiryFailed;
  }

  // "old" and "wro": an existing file, read only or read and write.
  PassEnd existingPass(int pass) {
    OseqBlock& oseq = runState().oseq;
    bool exists = false;
    if (const int err = inquireExists(file, exists); err != 0) return failInquiry(err);
    if (!exists) {
      oseq.OMESS = 4;
      return PassEnd::TryFailed;
    }
    if (kind == OpenKind::Old && form == UnitForm::Unformatted) {
      VMLAHTBF(file, oseq.OMESS, status);
      if (isError(status)) return PassEnd::Error;
      if (oseq.OMESS == 21 || oseq.OMESS == 22) return PassEnd::TryFailed;
    }
    const UnitOpen how = kind == OpenKind::Old ? UnitOpen::Old : UnitOpen::OldUpdate;
    if (const int err = openOn(unit, file, how, form); err != 0) return failIo(err);
    if (!connectedTo(file, unit)) {
      oseq.OMESS = 1;
      return PassEnd::TryFailed;
    }
    if (pass == passes()) {
      if (const int err = units().rewind(unit); err != 0) {
        oseq.OMESS = 1;
        return failIo(err);
      }
    }
    if (kind == OpenKind::Wro && pass == 1) {
      // Closed so that the second pass opens it again.
      if (const int err = units().close(unit, false); err != 0) {
        oseq.OMESS = 1;
        return failIo(err);
      }
    }
    return PassEnd::Done;
  }

  // "new" and "nwk": an existing file of the name is deleted first; the first
  // pass proves the new file writable with a test record and deletes it again.
  PassEnd newPass(int pass) {
    OseqBlock& oseq = runState().oseq;
    bool exists = false;
    if (const int err = inquireExists(file, exists); err != 0) return failInquiry(err);
    if (exists) {
      // A file this run has open is never deleted to make room for a new one.
      const int owner = units().unitOfFile(file);
      if (owner >= 0 && (owner != unit || ownedAtStart)) {
        fill(ioMessage(), fileInUseText(owner));
        oseq.OMESS = 2;
        return PassEnd::TryFailed;
      }
      openOn(unit, file, UnitOpen::Old, form);  // its failure is not looked at
      if (!connectedTo(file, unit)) {
        const int err = openOn(unit, file, UnitOpen::Old, otherForm);
        if (err != 0 || !connectedTo(file, unit)) {
          oseq.OMESS = 2;
          return PassEnd::TryFailed;
        }
      }
      if (units().close(unit, true) != 0) {
        oseq.OMESS = 2;
        return PassEnd::TryFailed;
      }
      if (const int err = inquireExists(file, exists); err != 0) return failInquiry(err);
      if (exists) {
        oseq.OMESS = 2;
        return PassEnd::TryFailed;
      }
      VMTO1("\\n  (Existing file \\b'%s'\\b has been deleted.)", file, 0, status);
      if (isError(status)) return PassEnd::Error;
    }
    if (const int err = openOn(unit, file, UnitOpen::New, form); err != 0) return failIo(err);
    if (const int err = inquireExists(file, exists); err != 0) return failInquiry(err);
    if (!exists || !connectedTo(file, unit)) return PassEnd::TryFailed;
    if (pass == 1) {
      // The test record must reach the file to prove anything: a buffered record
      // is pushed out before the close, which would drop it unwritten.
      int werr = form == UnitForm::Formatted ? units().writeLine(unit, "OPSEQ2")
                                             : units().writeRecord(unit, "OPSEQ2", 6);
      if (werr == 0) werr = units().flush(unit);
      // Closed and deleted even after a failed write, so that no half-made file
      // stays behind connected to the unit with a record it can never write.
      const int cerr = units().close(unit, true);
      if (werr != 0 || cerr != 0) {
        oseq.OMESS = 3;
        return PassEnd::TryFailed;
      }
      if (const int err = inquireExists(file, exists); err != 0) return failInquiry(err);
      if (exists) {
        oseq.OMESS = 3;
        return PassEnd::TryFailed;
      }
    }
    return PassEnd::Done;
  }

  PassEnd runTry() {
    PassEnd end = PassEnd::Done;
    for (int pass = 1; pass <= passes() && end == PassEnd::Done; ++pass) {
      end = kind == OpenKind::New ? newPass(pass) : existingPass(pass);
    }
    return end;
  }
};

// Pushes out the records buffered for a unit's file. When they cannot be
// written that is a write failure, reported as one (unless the status already
// holds an error) and traced with `routine`; false then.
bool pushedOut(int32_t unit, Text status, std::string_view routine) {
  if (!units().isConnected(unit)) return true;
  const int iostat = units().flush(unit);
  if (iostat == 0) return true;
  if (!isError(status)) {
    VMWERR(unit, iostat, status);
    PERETM(routine, status);
  }
  return false;
}

// A raw line to the terminal and the log.
void rawLine(std::string_view text) { VMTOWE('t', 0, 'x', text); }

// The raw line that gives an I/O status in six columns.
void iostatLine(int iostat) { rawLine("      (IOSTAT value is" + rightAligned(iostat, 6) + ".)"); }

}  // namespace

void OPSEQ2(int32_t unit, std::string_view name, std::string_view openStatus,
            std::string_view form, int32_t requestedLength, int32_t& recordLength,
            int32_t& opened, int32_t /*spare*/, Text status) {
  OseqBlock& oseq = runState().oseq;
  oseq = OseqBlock{};
  opened = 0;

  OpenKind kind = OpenKind::Old;
  bool kindKnown = true;
  if (caseBlindEqual(openStatus, "old")) {
    kind = OpenKind::Old;
  } else if (caseBlindEqual(openStatus, "wro")) {
    kind = OpenKind::Wro;
  } else if (caseBlindEqual(openStatus, "new") || caseBlindEqual(openStatus, "nwk")) {
    kind = OpenKind::New;
  } else {
    kindKnown = false;
  }
  const bool formatted = caseBlindEqual(form, "formatted");
  if (!kindKnown || (!formatted && !caseBlindEqual(form, "unformatted"))) {
    failInternal(status, "E-Unexpected STATUS or FORM", "OPSEQ2");
    return;
  }

  const int32_t length = NLFNAM(name, 0, status);
  if (failed(status, "OPSEQ2")) return;
  if (length <= 0) return;
  const std::string_view file = name.substr(0, static_cast<std::size_t>(length));

  // A formatted file's record length is its line width; the unit's width
  // follows it, up to the pool's limit.
  if (formatted && requestedLength > 0) {
    int32_t longest = 0;
    VMBNF1("mxrecl", longest, status);
    if (failed(status, "OPSEQ2")) return;
    recordLength = std::max(std::min(requestedLength, longest), 80);
    int32_t widthUnit = unit;
    VMUNIT("w" + decimal(std::min(recordLength, 999)), widthUnit, status);
    if (failed(status, "OPSEQ2")) return;
  } else {
    recordLength = 0;
  }

  // A converted copy open on the unit is ours alone: opening another file
  // there deletes it, as nothing else ever would.
  if (takenPoolUnit(unit) && units().isConnected(unit) && units().unitOfFile(file) != unit) {
    std::string flag = blanks(6);
    std::string own = blanks(kStatusLength);
    int32_t poolUnit = unit;
    VMUNI2("tempc?", poolUnit, flag, own);
    if (!isError(own) && flag[0] == 'y') {
      units().close(unit, true);
      VMUNI2("nottempc", poolUnit, flag, own);
    }
  }

  Opener opener{unit,
                file,
                kind,
                formatted ? UnitForm::Formatted : UnitForm::Unformatted,
                formatted ? UnitForm::Unformatted : UnitForm::Formatted,
                units().unitOfFile(file) == unit,
                status};
  for (int thisTry = 1; thisTry <= kTries; ++thisTry) {
    oseq.OMESS = 0;
    const PassEnd end = opener.runTry();
    if (end == PassEnd::Error) {
      PERET("OPSEQ2");
      return;
    }
    if (end == PassEnd::Done) {
      if (thisTry > 1) {
        VMTO1(" [OPSEQ2. Success with ThisTry=%i. File=\"%t\"]", file, thisTry, status);
        if (failed(status, "OPSEQ2")) return;
      }
      opened = 1;
      // A later failure report must not repeat the words of an earlier one.
      fill(ioMessage(), "");
      // This is the file itself, not a converted copy: closing the unit must
      // never delete it (the opener of a converted copy marks the unit after this).
      if (takenPoolUnit(unit)) {
        int32_t poolUnit = unit;
        std::string desc = blanks(6);
        VMUNI2("nottempc", poolUnit, desc, status);
        if (failed(status, "OPSEQ2")) return;
      }
      return;
    }
    if (end == PassEnd::InquiryFailed) {
      // No retry after a failed inquiry.
      oseq.INQUIREFAILED = 1;
      oseq.IOSTAT = opener.iostat;
      oseq.IOSTATKNOWN = 1;
      OPNOFH(file, length, opener.iostat, status);
      if (failed(status, "OPSEQ2")) return;
      return;
    }
    if (thisTry < kTries) {
      VMSLEEP(kOpenPause);
      continue;
    }
    if (end == PassEnd::IoFailure) {
      oseq.IOSTAT = opener.iostat;
      oseq.IOSTATKNOWN = 1;
      OPNOFH(file, length, opener.iostat, status);
      if (failed(status, "OPSEQ2")) return;
    }
  }
}

void OPSEQ(int32_t unit, std::string_view name, std::string_view openStatus,
           std::string_view form, int32_t requestedLength, int32_t& recordLength,
           int32_t& opened, Text status) {
  OPSEQ2(unit, name, openStatus, form, requestedLength, recordLength, opened, 0, status);
  if (failed(status, "OPSEQ ")) return;
}

// Closes a sequential file: it is rewound, closed with the action and is no
// longer a Header Array unit. While the run is stopping, or when the status
// already holds an error, every step is carried out whatever the others gave.
// A unit without a file has nothing to rewind: while stopping that is only
// noted (by VMFLATUN), never turned into a rewind failure.
void CLSEQ(int32_t unit, std::string_view action, Text status) {
  int32_t stopping = 0;
  VMISTP(stopping);
  const bool tolerant = stopping != 0 || isError(status);

  int32_t connected = 0;
  VMFLATUN(unit, 1, "internal", connected, status);
  if (!tolerant && failed(status, "CLSEQ")) return;
  if (connected != 0) {
    VMREW(unit, status);
    if (!tolerant && failed(status, "CLSEQ")) return;
  }
  CLFILE(unit, action, status);
  if (!tolerant && failed(status, "CLSEQ")) return;
  // The 32-bit build's pool keeps no Header Array flag.
  if constexpr (!kBuild32) {
    SETVMISHAFILE(unit, 0, status);
    if (!tolerant && failed(status, "CLSEQ")) return;
  }
}

// The close itself, with retries. A converted temporary copy is deleted even
// when "keep" is asked: the user's file is the one it was made from.
void CLFILE(int32_t unit, std::string_view action, Text status) {
  int32_t stopping = 0;
  VMISTP(stopping);
  bool tolerant = isError(status);

  int32_t connected = 0;
  VMFLATUN(unit, 1, "internal", connected, status);
  if (!tolerant && isError(status)) {
    if (stopping == 0) {
      PERET("CLFILE");
      return;
    }
    tolerant = true;
  }

  // 'y' when the pool says the unit holds a converted temporary copy.
  bool poolFailed = false;
  auto isTemporaryCopy = [&]() {
    std::string own = blanks(kStatusLength);
    std::string flag = blanks(1);
    int32_t poolUnit = unit;
    VMUNI2("tempc?", poolUnit, flag, own);
    if (isError(own)) {
      poolFailed = true;
      if (!tolerant) fill(status, own);
      return false;
    }
    return flag[0] == 'y';
  };

  bool remove = false;
  bool closeIt = true;
  if (blankEqual(action, "keep")) {
    remove = isTemporaryCopy();
    if (poolFailed && !tolerant) {
      PERET("CLFILE");
      return;
    }
  } else if (blankEqual(action, "delete")) {
    remove = true;
  } else if (!tolerant) {
    VMPGER(0, status);
    rawLine(" Status must be lowercase 'keep' or 'delete'");
    fill(status, "E-Unexpected status");
    PERETM("CLFILE", status);
    if (stopping == 0) return;
    // Stopping: the file is left open, and the unit no longer counts as
    // holding a temporary copy.
    tolerant = true;
    closeIt = false;
  } else {
    rawLine(" (In subroutine CLFILE,");
    rawLine("  status set to 'keep' for file in fatal error situation.)");
    remove = isTemporaryCopy();
  }

  int thisTry = 1;
  if (closeIt) {
    int iostat = 0;
    for (thisTry = 1; thisTry <= kTries; ++thisTry) {
      // Closing a unit that has no file is no error, as with any CLOSE.
      iostat = units().isConnected(unit) ? units().close(unit, remove) : 0;
      if (iostat == 0) break;
      // Nothing is left to retry once the unit has let go of its file.
      if (!units().isConnected(unit)) {
        thisTry = kTries;
        break;
      }
      if (thisTry < kTries) VMSLEEP(kClosePause);
    }
    // While the run is stopping the unit lets go of its file even when its
    // buffered records cannot be written: nothing later would close it.
    if (iostat != 0 && stopping != 0 && units().isConnected(unit)) units().discard(unit, remove);
    if (iostat != 0) {
      if (tolerant) return;
      rawLine(" ");
      rawLine("   ** ERROR closing file attached to unit number" + rightAligned(unit, 6) + ".");
      iostatLine(iostat);
      VMTIOS(iostat);
      fill(status, "E-Error closing unit");
      PERETM("CLFILE", status);
      return;
    }
  }

  std::string own = blanks(kStatusLength);
  std::string desc = blanks(6);
  int32_t poolUnit = unit;
  VMUNI2("nottempc", poolUnit, desc, own);
  if (isError(own) && !tolerant) {
    fill(status, own);
    PERET("CLFILE");
    return;
  }

  if (closeIt && thisTry > 1) {
    std::string lineStatus = blanks(kStatusLength);
    Text out = isError(status) ? Text(lineStatus) : status;
    VMTO2(" [CLFILE. Success with ThisTry=%i. UNIT=%i.]", "\\x", " ", " ", thisTry, unit, out);
    if (!tolerant && failed(out, "CLFILE")) return;
  }
}

// Whether a unit has a file; without one, and when asked, a report.
void VMFLATUN(int32_t unit, int32_t report, std::string_view kind, int32_t& connected,
              Text status) {
  if (units().isConnected(unit)) {
    connected = 1;
    return;
  }
  connected = 0;
  if (report == 0) return;
  int32_t stopping = 0;
  VMISTP(stopping);
  const std::string number = rightAligned(unit, 6);
  if (stopping != 0 || isError(status)) {
    rawLine(" [VMFLATUN. %% There is no file connected to unit " + number + "]");
    VMTUN(unit);
    return;
  }
  rawLine(" ");
  rawLine(" [ %% There is no file connected to unit " + number + "]");
  VMTUN(unit);
  fill(status, "E-No file connected to unit");
  if (!blankEqual(kind, "fatal")) VMPGER(0, status);
  PERETM("VMFLATUN", status);
}

void VMREW(int32_t unit, Text status) {
  if (!pushedOut(unit, status, "VMREW ")) return;
  const int iostat = units().rewind(unit);
  if (iostat == 0 || isError(status)) return;
  rawLine(" ");
  rawLine("   ** ERROR rewinding file attached to unit number" + rightAligned(unit, 6) + ".");
  VMTUN(unit);
  iostatLine(iostat);
  VMTIOS(iostat);
  fill(status, "E-ERROR REWINDING FILE");
  PERETM("VMREW ", status);
}

void VMBSP(int32_t unit, int32_t count, Text status) {
  if (count <= 0) return;
  if (!pushedOut(unit, status, "VMBSP ")) return;
  int iostat = 0;
  for (int32_t i = 0; i < count && iostat == 0; ++i) iostat = units().backspace(unit);
  if (iostat == 0) return;
  // The explanation goes under a status of its own: it must not hide the failure.
  std::string own = blanks(kStatusLength);
  VMTO2("\\n  ** ERROR backspacing file attached to unit number %i.", "\\n     (IOSTAT value is %i.)",
        " ", " ", unit, iostat, own);
  VMTUN(unit);
  VMTIOS(iostat);
  fill(status, "E-ERROR backspacing file");
  PERETM("VMBSP ", status);
}

// Writes TEXT and the name of the file on UNIT in parentheses: to the terminal
// and log (destination 0) or as comment lines to the destination unit. A long
// name goes on a second line, through the formatter so that it wraps.
void VMIEFN(int32_t destination, int32_t unit, std::string_view text, Text status) {
  constexpr std::size_t kNameLength = 522;
  constexpr std::size_t kOneLine = 71;
  const bool errorHeld = isError(status);
  const std::string name = fixed(units().fileName(unit), kNameLength);
  if (isBlank(name)) {
    // A unit without a file answers the inquiry with a blank name.
    if (errorHeld) return;
    const int iostat = 0;
    rawLine(" ");
    rawLine("   ** INQUIRE ERROR on unit number" + rightAligned(unit, 6) + ".");
    iostatLine(iostat);
    VMTIOS(iostat);
    fill(status, "E-INQUIRE ERROR");
    PERETM("VMIEFN", status);
    return;
  }
  const std::string_view used = trimRight(name);
  const std::size_t prefix = destination == 0 ? 0 : 2;
  const std::string comment = destination == 0 ? "" : "! ";
  if (text.size() + used.size() + prefix <= kOneLine) {
    VMTOWE('u', destination, 'x', comment + "(" + std::string(text) + " '" + std::string(used) + "'.)");
    return;
  }
  VMTOWE('u', destination, 'x', comment + "(" + std::string(text));
  const std::string second = (destination == 0 ? " '" : "! '") + std::string(used) + "'.)";
  if (errorHeld) {
    VMTOWE('u', destination, 'x', second);
    return;
  }
  if (destination == 0) {
    VMTO1(" %t", second, 0, status);
  } else {
    VMTOG('f', destination, " %t", "\\x", "\\x", second, " ", " ", 0, 0, 0.0f, 0.0f, status);
  }
  if (failed(status, "VMIEFN")) return;
}

// The used length of a file name.
int32_t NLFNAM(std::string_view name, int32_t /*length*/, Text status) {
  int32_t length = 0;
  TBSLL(name, length, status);
  if (failed(status, "NLFNAM")) return 0;
  return length;
}

// Advice for an open that ran out of file handles: only a run time of code
// "LF90" reports that, with status 141, so this build never gives it.
void OPNOFH(std::string_view name, int32_t nameLength, int32_t iostat, Text status) {
  if (iostat != 141) return;
  std::string cmpile = blanks(6);
  VMCCMP(cmpile, status);
  if (failed(status, "OPNOFH")) return;
  if (cmpile != "LF90  ") return;
  const auto n = static_cast<std::size_t>(std::clamp<int32_t>(nameLength, 0, static_cast<int32_t>(name.size())));
  VMTO1("\\%\\% Unable to open file %s", name.substr(0, n), 0, status);
  if (failed(status, "OPNOFH")) return;
  VMTO1(" Not enough file handles (IOSTAT = %i, %t)", cmpile, iostat, status);
  if (failed(status, "OPNOFH")) return;
  const std::string_view advice[] = {
      "\\n\\%\\% You need to add the statement",
      " FILES=70",
      "    (no spaces) in a CONFIG file.",
      " If running Windows NT or 2000, put this",
      "    statement in the file CONFIG.NT (usually found in",
      "    C:\\\\WINNT\\\\SYSTEM32), reboot and try running again.",
      " If running Windows 3.1, 95 or 98, put the FILES",
      "   statement in CONFIG.SYS (usually found in C:\\\\),",
      "   reboot and try running again.",
  };
  for (std::string_view line : advice) {
    VMTO(line, status);
    if (failed(status, "OPNOFH")) return;
  }
  fill(status, "E - Not enough file handles");
  PERETM("OPNOFH", status);
}

}  // namespace vm
