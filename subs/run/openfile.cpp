// Opening a file of a given kind for the user. OPSFPN opens a name it is given:
// it converts an existing file of the other record layout into a temporary
// copy, explains in words why an open failed, marks Header Array units, echoes
// the file opened and reads the creation information of an existing file.
// OPSFL obtains the name first (given, or asked for with an optional suffix
// and default) and, in recovery mode, lets the user try another name.
//
// An asked name that does not fit the caller's name text is refused, never
// cut: a cut name would open, create or replace a file the user did not name.
#include "subs/harray/creation.h"
#include "subs/run/openfile.h"

#include <initializer_list>
#include <string>

#include "modules/runstate.h"
#include "subs/dialogue/answers.h"
#include "subs/run/conversions.h"
#include "subs/run/errors.h"
#include "subs/run/iofail.h"
#include "subs/run/layout.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/seqfiles.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace vm {

namespace {

// Room for any name handled here. OPSFPN refuses longer names, the given and opened names in the
// conversion block are padded to it, and each attempt in OPSFL reads its answer into a text of
// this size.
constexpr std::size_t kNameLength = 512;

// Old and Wro open an existing file, while New and Nwk make one. Unknown stands for any other
// text, so that it can be refused as an internal error before anything is opened.
enum class OpenKind { Old, Wro, New, Nwk, Unknown };
// Header and Unformatted are opened as unformatted records, and Formatted and Print as formatted
// text. Print may never be an existing file.
enum class FileType { Header, Formatted, Unformatted, Print, Unknown };

// The match ignores case but needs the exact length, so "old " with a trailing blank gives
// Unknown, as the bad-argument test checks.
OpenKind openKind(std::string_view s) {
  if (caseBlindEqual(s, "old")) return OpenKind::Old;
  if (caseBlindEqual(s, "wro")) return OpenKind::Wro;
  if (caseBlindEqual(s, "new")) return OpenKind::New;
  if (caseBlindEqual(s, "nwk")) return OpenKind::Nwk;
  return OpenKind::Unknown;
}

// Same rule as openKind: "HEADERS" or a blank-padded word gives Unknown.
FileType fileType(std::string_view s) {
  if (caseBlindEqual(s, "header")) return FileType::Header;
  if (caseBlindEqual(s, "formatted")) return FileType::Formatted;
  if (caseBlindEqual(s, "unformatted")) return FileType::Unformatted;
  if (caseBlindEqual(s, "print")) return FileType::Print;
  return FileType::Unknown;
}

// The word for the type in the line that echoes an open.
std::string_view echoWord(FileType t) {
  // Formatted has no case of its own, so it falls to the default and echoes as "text".
  switch (t) {
    case FileType::Header: return "header";
    case FileType::Unformatted: return "binary";
    case FileType::Print: return "print";
    default: return "text";
  }
}

// Reads the creation information of the existing file just opened on UNIT,
// echoing it when ECHO is 1; an error status when it cannot be read.
void readCreationInfoOnOpen(int32_t unit, std::string_view type, int32_t echo, Text status) {
  // Forwards to RCREPW with its fourth argument fixed at 0; STATUS here is whatever text the
  // caller passes, which OPSFPN makes a local one.
  RCREPW(unit, type, echo, 0, status);
}

// Writes each piece as its own line, in order, and stops at the first write that sets an error
// status. Returns true only if all were written, so an empty list gives true.
bool lines(std::initializer_list<std::string_view> pieces, Text status) {
  for (const std::string_view p : pieces) {
    VMTO(p, status);
    if (isError(status)) return false;
  }
  return true;
}

// The hint about another application or owner, shared by the in-use causes of both branches.
// Returns false as soon as a write sets an error status.
bool inUseLines(Text status) {
  VMTO1(" [If so, you will need to close the file in \\n%s.]", "  that application before proceeding here", 0,
        status);
  if (isError(status)) return false;
  VMTO1(" Alternatively, perhaps the file is owned by another \\n%s.", "  user, or is read only", 0, status);
  return !isError(status);
}

// The general text used for OMESS 0, where no more precise cause was recorded. Both the new-file
// and existing-file branches use it.
bool notOpenedLines(Text status) {
  VMTO2(" This may be because this file does not exist, or", "\\n  because this is not a legal file name,\\n%s\\n%s",
        "  or an existing version of this file may be in use", "  in another application. [If so, you will need to",
        0, 0, status);
  if (isError(status)) return false;
  VMTO1("  close the file in that application before\\n%s]", "  proceeding here.", 0, status);
  if (isError(status)) return false;
  VMTO1(" Alternatively, perhaps the file is owned by another \\n%s.", "  user, or is read only", 0, status);
  return !isError(status);
}

// Explains to the user why NAME could not be opened, from OSEQ.
void explainFailedOpen(bool newFile, std::string_view name, Text status) {
  // Copied once, so OMESS, IOSTAT and the flags read below are those left by the failed OPSEQ.
  const OseqBlock oseq = runState().oseq;
  // newFile is true for New and Nwk. Each branch writes a heading and then a cause chosen by
  // OMESS. A code that branch does not list is an internal error, so a cause is never shown under
  // the wrong heading.
  if (newFile) {
    VMTO1("\\n \\%\\% UNABLE TO CREATE NEW FILE \\b'%t'.", name, 0, status);
    if (failed(status, "OPSFPN")) return;
    bool ok = true;
    switch (oseq.OMESS) {
      case 2:
        VMTO2(" It seems that the file already exists but cannot %s.", " Maybe the existing version of this file is\\n%s",
              "be deleted", "   in use in another application.", 0, 0, status);
        ok = !isError(status) && inUseLines(status);
        break;
      case 3:
        VMTO1(" Unable to write to new file \\n%s", name, 0, status);
        ok = !isError(status);
        if (ok) {
          VMTO1(" Is this file open in another application or\\n%s", " is writing not permitted in this directory?", 0,
                status);
          ok = !isError(status);
        }
        break;
      case 0:
        ok = notOpenedLines(status);
        break;
      default:
        failInternal(status, "E-Expect OMESS=0. new/nwk cases", "OPSFPN");
        return;
    }
    // A message write failed inside a case: PERET is called with this routine's name and the
    // IOSTAT line is not written.
    if (!ok) {
      PERET("OPSFPN");
      return;
    }
  } else {
    VMTO1("\\n \\%\\% UNABLE TO OPEN EXISTING FILE \\b'%t'.", name, 0, status);
    if (failed(status, "OPSFPN")) return;
    bool ok = true;
    switch (oseq.OMESS) {
      case 1:
        VMTO1(" It seems that the file may be in use in %s.", "another application", 0, status);
        ok = !isError(status) && inUseLines(status);
        break;
      case 4:
        ok = lines({"  It seems that the file does not exist."}, status);
        break;
      case 21:
        ok = lines({" The file has the record layout of GNU and Intel Fortran, and must be",
                    " converted to the Lahey Fortran layout before this program can read it."},
                   status);
        break;
      case 22:
        ok = lines({" The file has the record layout of Lahey Fortran, and must be converted",
                    " to the GNU and Intel Fortran layout before this program can read it."},
                   status);
        break;
      case 0:
        ok = notOpenedLines(status);
        break;
      default:
        // The unexpected code is written out before the internal error is set. Only the
        // existing-file branch does this.
        VMTO1(" [OMESS=%i]", " ", oseq.OMESS, status);
        if (failed(status, "OPSFPN")) return;
        failInternal(status, "E-Expect OMESS=0. old/wro cases", "OPSFPN");
        return;
    }
    if (!ok) {
      PERET("OPSFPN");
      return;
    }
  }
  // The IOSTAT line is added only when the open recorded a value. INQUIREFAILED chooses the
  // wording that marks it as an Inquire error; the test of a missing directory sees "[IOSTAT value
  // is 2.]".
  if (oseq.IOSTATKNOWN == 1) {
    VMTIOS(oseq.IOSTAT);
    VMTO1(oseq.INQUIREFAILED == 1 ? "     [IOSTAT value is %i, an Inquire error.]" : "     [IOSTAT value is %i.]", " ",
          oseq.IOSTAT, status);
    if (failed(status, "OPSFPN")) return;
  }
}

// The refusal of an asked name that does not fit the caller's name text.
void refuseLongName(int32_t length, std::size_t room, Text status) {
  // Example: a 40-character answer where the caller's name holds 37 gives "This file name has 40
  // characters, but at most 37 can be used here.", as the test checks.
  VMTO2("\\n \\%\\% This file name has %i characters,", " but at most %i can be used here.", " ", " ", length,
        static_cast<int32_t>(room), status);
  if (failed(status, "OPSFL ")) return;
  // Only the reason is given here; OPSFL then treats the answer as a failed attempt and asks
  // whether to try again.
  VMTO(" Please give a shorter name (or move the file to a shorter path).", status);
  if (failed(status, "OPSFL ")) return;
}

}  // namespace

void OPSFPN(int32_t unit, std::string_view name, std::string_view openStatus,
            std::string_view type, int32_t requestedLength, int32_t& recordLength,
            int32_t& opened, Text status) {
  // OPENED and OMESS are cleared first. A refused argument or early return then leaves OPENED 0,
  // and a cause from an earlier open is not reported for this one.
  opened = 0;
  runState().oseq.OMESS = 0;
  const OpenKind kind = openKind(openStatus);
  const FileType ftype = fileType(type);
  // Both texts are checked before anything is touched, and the message quotes them as given, so
  // "old " keeps its blank.
  if (kind == OpenKind::Unknown || ftype == FileType::Unknown) {
    failInternal(status, "E-UNEXPECTED STATUS: " + std::string(openStatus) + " OR TYPE: " + std::string(type),
                 "OPSFPN");
    return;
  }
  const bool existing = kind == OpenKind::Old || kind == OpenKind::Wro;
  // Old or Wro with Print is refused, since print files are only created.
  if (ftype == FileType::Print && existing) {
    failInternal(status, "E-PRINT FILES CANNOT BE OLD FILES", "OPSFPN");
    return;
  }
  // A longer name could not be held whole in the conversion block's fixed texts below.
  if (name.size() > kNameLength) {
    failInternal(status, "E-CONVNM not long enough", "OPSFPN");
    return;
  }
  // Only these two types can need layout conversion, and OPSEQ is told "unformatted" for them and
  // "formatted" otherwise.
  const bool records = ftype == FileType::Header || ftype == FileType::Unformatted;

  // The block keeps, after the open, the name given, the name actually opened and 'y' when that is
  // a converted copy. OPSFL and the tests read the flag.
  VmcvnmBlock& cv = runState().vmcvnm;
  std::string toOpen = fixed(name, kNameLength);
  // Reset on every call, so a 'y' left by an earlier open does not carry into this one.
  cv.flag = 'n';
  cv.given = fixed(name, kNameLength);
  // Only Old record files are offered to VMCVBF: Wro writes and New and Nwk create, so there is
  // nothing to convert. VMCVBF may replace toOpen by a copy's name and sets converted to 1 when it
  // made one.
  if (kind == OpenKind::Old && records) {
    int32_t converted = 0;
    VMCVBF(name, converted, toOpen, status);
    if (failed(status, "OPSFPN")) return;
    cv.flag = converted == 1 ? 'y' : 'n';
  }
  // Set before the open, so it names the file tried even when the open then fails.
  cv.opened = toOpen;

  OPSEQ(unit, toOpen, openStatus, records ? "unformatted" : "formatted", requestedLength, recordLength, opened,
        status);
  if (failed(status, "OPSFPN")) return;
  // A failed open is not an error. The reason is written for the user, the status is left as it
  // was, and OPENED is forced to 0. The name shown is the one given, trimmed, not the copy's.
  if (opened != 1) {
    explainFailedOpen(!existing, trimRight(name), status);
    opened = 0;
    return;
  }

  // When a converted copy was opened, the unit's description is set to mark it as a temporary copy
  // and then read back; anything but 'y' is an internal error. The close in OPSFL depends on this
  // mark.
  if (cv.flag == 'y') {
    // Six blanks give VMUNI2 room for the description it writes back.
    std::string desc(6, ' ');
    // A local copy is passed, so nothing VMUNI2 does to its unit argument reaches the caller's
    // unit.
    int32_t u = unit;
    VMUNI2("tempcopy", u, desc, status);
    if (failed(status, "OPSFPN")) return;
    VMUNI2("tempc?", u, desc, status);
    if (failed(status, "OPSFPN")) return;
    if (desc[0] != 'y') {
      failInternal(status, "E-Expect UNDESC=y but found UNDESC=" + desc, "OPSFPN");
      return;
    }
  }
  // The Header Array mark is cleared and then set only for Header, so a reused unit never keeps
  // the mark of an earlier file.
  SETVMISHAFILE(unit, 0, status);
  if (failed(status, "OPSFPN")) return;
  if (ftype == FileType::Header) {
    SETVMISHAFILE(unit, 1, status);
    if (failed(status, "OPSFPN")) return;
  }

  // The creation echo applies only when both settings are 1.
  int32_t echoOpen = 0;
  int32_t echoCreation = 0;
  VMEFO(echoOpen, status);
  if (failed(status, "OPSFPN")) return;
  VMECI(echoCreation, status);
  if (failed(status, "OPSFPN")) return;
  if (echoOpen == 1) {
    const std::string word(echoWord(ftype));
    std::string text;
    // Wro takes the default. Example: Old with Header gives "Opened, as header, existing file",
    // which the test sees followed by the quoted name.
    switch (kind) {
      case OpenKind::New:
      case OpenKind::Nwk: text = "Opened new " + word + " file"; break;
      case OpenKind::Old: text = "Opened, as " + word + ", existing file"; break;
      default: text = "Opened, for writing, " + word + " file"; break;
    }
    VMIEFN(0, unit, text, status);
    if (failed(status, "OPSFPN")) return;
  }
  // New and Nwk files are empty, so they have no creation information to read and no need to be
  // rewound.
  if (!existing) return;

  // Wro opens an existing file only for writing, so its creation information is not read, but a
  // Wro header file is still rewound below.
  if (kind == OpenKind::Old) {
    // A local status, so that a failed read becomes a warning here instead of an error for the
    // caller.
    std::string own(kStatusLength, ' ');
    // The creation information is echoed only when openings are echoed and the creation echo is
    // on.
    readCreationInfoOnOpen(unit, type, echoOpen == 1 && echoCreation == 1 ? 1 : 0, own);
    if (isError(own)) {
      // The file stays connected; the caller sees a file it cannot use.
      fill(status, "W-Problem reading Creation Information");
      // One warning is counted. OPENED 0 then sends OPSFL down its not-opened path while the unit
      // is still connected.
      int32_t one = 1;
      VMWRN("in", one);
      opened = 0;
      VMTO1("\\n  \\%\\% WARNING. Problem in reading the %s.", "Creation Information from this file.", 0, status);
      if (failed(status, "OPSFPN")) return;
      if (ftype == FileType::Header) {
        VMTO("    (Is this file really a Header Array file?)", status);
        if (failed(status, "OPSFPN")) return;
      }
      VMTO(" Despite that, continue executing the program.", status);
      if (failed(status, "OPSFPN")) return;
    }
  }
  // A Header file is rewound so the caller reads from its start; this includes a Wro file and one
  // whose creation read failed. The test then reads "HEADER" as the first record.
  if (ftype == FileType::Header) {
    VMREW(unit, status);
    if (failed(status, "OPSFPN")) return;
  }
}

void OPFLPN(int32_t unit, std::string_view name, std::string_view openStatus,
            std::string_view type, int32_t& opened, Text status) {
  // The record length OPSFPN returns is dropped here.
  int32_t recordLength = 0;
  OPSFPN(unit, name, openStatus, type, 0, recordLength, opened, status);
  if (failed(status, "OPFLPN")) return;
}

void OPSFL(int32_t unit, int32_t nameGiven, std::string_view givenName,
           std::string_view openStatus, std::string_view type, int32_t suffixFlag,
           std::string_view suffix, int32_t defaultFlag, std::string_view defaultName,
           int32_t requestedLength, int32_t& recordLength, Text name, int32_t& nameLength,
           int32_t essential, int32_t& opened, Text status) {
  // NAME, NAMELENGTH and OPENED are set first, so every return before an open leaves them defined.
  fill(name, "");
  nameLength = 1;
  opened = 0;
  const bool given = nameGiven != 0;
  const bool withSuffix = suffixFlag != 0;
  int32_t s = 0;
  if (withSuffix) {
    // An empty suffix with the flag set is the caller's error. NLFNAM gives its used length s, and
    // suf is the suffix cut to that length.
    if (suffix.empty()) {
      failInternal(status, "E-Invalid SUFFIX", "OPSFL ");
      return;
    }
    s = NLFNAM(suffix, 0, status);
    if (failed(status, "OPSFL ")) return;
  }
  // Without a suffix, s stays 0 and suf is empty.
  const std::string_view suf = suffix.substr(0, static_cast<std::size_t>(s));
  // The caller's NAME capacity. A name with its suffix must fit whole, because a cut name would
  // open or replace another file.
  const auto room = static_cast<int32_t>(name.size());
  // Cleared after its first use, so a retry asks without a default.
  bool offerDefault = defaultFlag != 0;

  // Each pass is one attempt. It returns after an open, an error or a refusal to try again, and
  // loops only when VMDFNM says yes.
  for (;;) {
    // A fresh text on each pass, so nothing of an earlier answer remains.
    std::string answer(kNameLength, ' ');
    bool usable = true;     // false: the attempt goes on as a failed open
    bool heldCopy = false;  // the unit holds a converted copy not opened for the caller
    // A given name is copied instead of asked for. If it fails, the tail of the loop returns after
    // this one attempt.
    if (given) {
      int32_t g = 0;
      TBSLL(givenName, g, status);
      if (failed(status, "OPSFL ")) return;
      if (g > static_cast<int32_t>(kNameLength)) {
        failInternal(status, "E-NAMEXS too short", "OPSFL ");
        return;
      }
      fill(answer, givenName);
    } else {
      if (withSuffix) {
        VMTO("\\n Input the full name (excluding suffix) of this file.", status);
        if (failed(status, "OPSFL ")) return;
        VMTO2("  (The suffix '%s' will be ", "appended automatically to your input.)", suf, " ", 0, 0, status);
        if (failed(status, "OPSFL ")) return;
      } else {
        VMTO("\\n Input the full name (INCLUDING suffix) of this file.", status);
        if (failed(status, "OPSFL ")) return;
      }
      if (offerDefault) {
        if (defaultName.empty()) {
          failInternal(status, "E-Unexpected DEFNM", "OPSFL ");
          return;
        }
        const int32_t d = NLFNAM(defaultName, 0, status);
        if (failed(status, "OPSFL ")) return;
        // Checked before asking, so the default with its suffix always fits. Without a suffix, a
        // long default is caught by the fit check below like any answer.
        if (withSuffix && d + s > room) {
          failInternal(status, "E-DEFNM plus SUFFIX too long", "OPSFL ");
          return;
        }
        const std::string_view def = defaultName.substr(0, static_cast<std::size_t>(d));
        VMTO1("   Enter a CARRIAGE-RETURN to use the name \\b   '%t'.", def, 0, status);
        if (failed(status, "OPSFL ")) return;
        VMINCS(answer, status);
        if (failed(status, "OPSFL ")) return;
        // A blank answer takes the default; any other answer is used as typed.
        if (isBlank(answer)) fill(answer, def);
        offerDefault = false;
      } else {
        VMINCS(answer, status);
        if (failed(status, "OPSFL ")) return;
        // A leading blank is checked only when no default was offered. usable false makes this a
        // failed attempt, so the user is asked whether to try again.
        if (answer[0] == ' ') {
          VMTO(" Filenames should not begin with a blank character.", status);
          if (failed(status, "OPSFL ")) return;
          usable = false;
        }
      }
    }

    if (usable) {
      int32_t l = 0;
      // TBSLL gives the length without trailing blanks, so typed holds just what was entered.
      TBSLL(answer, l, status);
      if (failed(status, "OPSFL ")) return;
      const std::string_view typed = std::string_view(answer).substr(0, static_cast<std::size_t>(l));
      std::string fileName(typed);
      if (withSuffix) {
        // l >= s keeps the substring in range. The suffix is added unless the answer already ends
        // in it, ignoring case: with ".log", "run" gives "run.log", "RUN.LOG" stays as it is, and
        // "job.sti" gives "job.sti.log".
        const bool hasSuffix = l >= s && caseBlindEqual(typed.substr(static_cast<std::size_t>(l - s)), suf);
        if (!hasSuffix) fileName += suf;
      }
      const auto needed = static_cast<int32_t>(fileName.size());
      // A given name that is too long is the caller's internal error. An asked one is refused with
      // an explanation and counted as a failed attempt, so nothing is opened under a cut name.
      if (needed > room) {
        if (given) {
          failInternal(status, withSuffix ? "E-NAME plus SUFFIX too long" : "E-NAME too long", "OPSFL ");
          return;
        }
        refuseLongName(needed, name.size(), status);
        if (isError(status)) return;
        usable = false;
      } else {
        nameLength = needed;
        // An empty name, with no characters and no suffix, is refused as an internal error instead
        // of being opened.
        if (nameLength < 1) {
          failInternal(status, "E-Invalid LUSNAM", "OPSFL ");
          return;
        }
        fill(name, fileName);
        // A recount of the stored name must agree with needed; any difference is an internal
        // error, so a name of another length is never opened.
        const int32_t check = NLFNAM(name, 0, status);
        if (failed(status, "OPSFL ")) return;
        if (check != nameLength) {
          failInternal(status, "E-Unexpected NLFNAM value", "OPSFL ");
          return;
        }
        // Only the used length is passed, so the blanks padding NAME are not part of the file
        // name.
        OPSFPN(unit, name.view().substr(0, static_cast<std::size_t>(nameLength)), openStatus, type,
               requestedLength, recordLength, opened, status);
        if (failed(status, "OPSFL ")) return;
        if (opened == 1) return;
        // A copy is still held only if OPSFPN made one and left the unit connected, which happens
        // when the copy opened but its creation information could not be read.
        heldCopy = runState().vmcvnm.flag == 'y' && units().isConnected(unit);
      }
    }

    // Not opened. A converted copy left on the unit by a failed read of its
    // creation information is closed now: whether the user gives up, input
    // ends at the question or another name is tried, nothing else would let
    // go of it before the end of the run. The pool marks the unit as holding
    // the copy, so closing it with "keep" deletes the copy, never the file it
    // was made from.
    if (heldCopy) {
      CLSEQ(unit, "keep", status);
      if (failed(status, "OPSFL ")) return;
    }
    // An essential file gets no retry. The failure is an error, though not an internal one.
    if (essential != 0) {
      fail(status, "E-Unable to open an essential file", "OPSFL ");
      return;
    }
    int32_t recovery = 0;
    VMREC(recovery, status);
    if (failed(status, "OPSFL ")) return;
    // Trying again needs the user's answers, so outside recovery mode a failed attempt becomes an
    // error and no question is asked.
    if (recovery != 1) {
      fail(status, "E-Unexpected input in non-recovery mode", "OPSFL ");
      return;
    }
    // A given name has nothing to ask again. The routine returns with OPENED 0 and the status as
    // left, for example the creation-information warning.
    if (given) return;
    int32_t again = 0;
    VMDFNM(again, status);
    if (failed(status, "OPSFL ")) return;
    // 1 loops to ask for a new name; 0 returns with OPENED 0.
    if (again == 0) return;
  }
}

void OPFILE(int32_t unit, std::string_view openStatus, std::string_view type, Text name,
            int32_t& opened, Text status) {
  int32_t recordLength = 0;
  int32_t nameLength = 0;
  // Blank texts stand for the unused given name, suffix and default, with every flag 0 and not
  // essential. The user is asked for a name, and retries are offered in recovery mode.
  OPSFL(unit, 0, " ", openStatus, type, 0, " ", 0, " ", 0, recordLength, name, nameLength, 0, opened, status);
  if (failed(status, "OPFILE")) return;
}

void VMDFNM(int32_t& again, Text status) {
  // Cleared first, so any early return reads as no.
  again = 0;
  int32_t recovery = 0;
  VMREC(recovery, status);
  if (failed(status, "VMDFNM")) return;
  // Checked here as well, so a direct caller outside recovery mode gets an error instead of a
  // question.
  if (recovery != 1) {
    fail(status, "E-Unexpected input in non-recovery mode", "VMDFNM");
    return;
  }
  VMTO("\\n Do you wish to enter a different file name?    [Y/n]", status);
  if (failed(status, "VMDFNM")) return;
  std::string answer(1, ' ');
  // The tests show that an empty answer and "Y" count as yes and that other answers are asked
  // again. Only 'n' declines, matching the [Y/n] default.
  ANSCK(answer, " yn", status);
  if (failed(status, "VMDFNM")) return;
  if (answer[0] == 'n') {
    VMTO("  (Not attempting again to open the file.)", status);
    if (failed(status, "VMDFNM")) return;
    return;
  }
  again = 1;
}

}  // namespace vm
