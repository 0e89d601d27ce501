// The start-up options.
//
// VMCBOP runs the selection once, from the start of a run: it hands the
// options of the command line to VMPBOP as if they had been typed (log for
// -log, -lon and -los, then sti for -sti), or shows the menu and reads
// selections until an empty answer. VMPBOP switches one option and says in
// its result text what happened. Where an option cannot do what was asked,
// an interactive selection (batch 0, no Stored-input file) goes on with the
// result text; otherwise the run cannot recover and the option fails.
#include "subs/dialogue/options.h"

#include <string>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/dialogue/answers.h"
#include "subs/dialogue/logs.h"
#include "subs/dialogue/menu.h"
#include "subs/dialogue/report.h"
#include "subs/run/constants.h"
#include "subs/run/conversions.h"
#include "subs/run/formatter.h"
#include "subs/run/linewriters.h"
#include "subs/run/openfile.h"
#include "subs/run/runcontrol.h"
#include "subs/run/seqfiles.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"

namespace vm {

namespace {

// File names are read into a blank-padded buffer of this many characters, and the filled name is
// copied out afterwards, as `b_.stifil` and `b_.logfil` are.
constexpr std::size_t kNameLength = 512;
// Every refusal in a run that cannot recover fails with exactly this text; the tests compare the
// status against it.
constexpr std::string_view kNonRecovery = "E-Unexpected input in non-recovery mode";

// One line to a file on UNIT through the formatter.
void fileLine(int32_t unit, std::string_view piece, std::string_view s1, int32_t i1, Text status) {
  // PIECE is the format, S1 feeds a `%t` and I1 feeds a `%i`, so `fileLine(unit, "PRVer Integer =
  // %i", " ", 7, st)` writes a line reading "PRVer Integer = 7".
  VMTOG('f', unit, piece, "\\x", "\\x", s1, " ", " ", i1, 0, 0.0f, 0.0f, status);
}

// The codes of the options, in the order they are tested; the 32-bit build
// has no version-2 header options.
bool isOptionCode(std::string_view code) {
  // The match is exact and case-sensitive, so "BAT" is not an option; VMCBOP lower-cases each
  // answer before it gets here.
  for (std::string_view known : {"bat", "bpr", "sti", "asi", "sif", "log", "rpt", "klg", "whs",
                                 "rh2", "sh2", "esh", "dro", "dre"}) {
    if (kBuild32 && (known == "rh2" || known == "sh2")) continue;
    if (code == known) return true;
  }
  return false;
}

// One call of VMPBOP: the fields of the selection state and the status.
class OptionSwitch {
 public:
  // Every field is a reference to the caller's variables, so each change made by `apply` is
  // already in the caller's state when it returns; an object serves one call only.
  OptionSwitch(int32_t& batch, int32_t& brief, char& stored, int32_t& storing, int32_t& logOn,
               Text result, std::string_view banner, int32_t& temporaryLogActive,
               int32_t& reportOn, int32_t& keep, Text status)
      : batch_(batch), brief_(brief), stored_(stored), storing_(storing), logOn_(logOn),
        result_(result), banner_(banner), temporaryLogActive_(temporaryLogActive),
        reportOn_(reportOn), keep_(keep), status_(status) {}

  void apply(char onOff, std::string_view code);

 private:
  // The refusal rule: an interactive selection goes on; otherwise the run fails.
  void refuse() {
    // Interactive means batch 0 and no Stored-input file; only then does a refused option leave
    // the status untouched.
    if (batch_ == 0 && stored_ == 'n') return;
    fail(status_, kNonRecovery, "VMPBOP");
  }
  // A file that was not opened: the result text says so. An interactive
  // selection shows it with the others; a run that cannot recover shows it
  // here, before its failure, as the selection never reaches it.
  void notOpened(std::string_view text) {
    say(text);
    if (batch_ == 0 && stored_ == 'n') return;
    VMTO1("%t\\n", result_, 0, status_);
    // If showing the result failed, that failure stands and the non-recovery failure is not added.
    if (failed(status_, "VMPBOP")) return;
    refuse();
  }
  void say(std::string_view text) { fill(result_, text); }
  // A line on the terminal, then the failure of the selection.
  void failWithLine(std::string_view line) {
    // Unlike `refuse`, this fails whatever the batch and Stored-input state are.
    VMTO(line, status_);
    if (failed(status_, "VMPBOP")) return;
    fail(status_, kNonRecovery, "VMPBOP");
  }
  void invalidOption() {
    // Interactively the invalid option is only reported in the result text, and the menu loop goes
    // on to the next answer.
    if (batch_ == 0 && stored_ == 'n') {
      say("Invalid option");
      return;
    }
    failWithLine("\\n Invalid option");
  }

  void storedInputOn(bool append);
  void storeInputsOn();
  void storeInputsOff();
  void logOn();
  void logOff();
  void reportOn();
  void reportOff();
  void askVersion2Setting();
  void deleteAtFinish(bool afterSuccess);
  // 'b' or 'l' from the routing question.
  char askRouting();

  int32_t& batch_;
  int32_t& brief_;
  char& stored_;
  int32_t& storing_;
  int32_t& logOn_;
  Text result_;
  std::string_view banner_;
  int32_t& temporaryLogActive_;
  int32_t& reportOn_;
  int32_t& keep_;
  Text status_;
  // Bound to the shared run state when the object is built; writes through `b_` last beyond the
  // call.
  Vmbas1& b_ = runState().vmbas1;
  OptionUnits& units_ = runState().optionUnits;
};

void OptionSwitch::apply(char onOff, std::string_view code) {
  // Any other character is a programming error, so it is failed as an internal error rather than
  // reported as an invalid option.
  if (onOff != '+' && onOff != '-') {
    failInternal(status_, "E-Unexpcted ONOFF", "VMPBOP");
    return;
  }
  const bool on = onOff == '+';
  if (!isOptionCode(code)) {
    invalidOption();
    return;
  }
  if (code == "bat") {
    say(on ? "Running in batch" : "Not running in batch");
    batch_ = on ? 1 : 0;
  } else if (code == "bpr") {
    say(on ? "Brief prompts" : "Full prompts");
    brief_ = on ? 1 : 0;
  } else if (code == "sti" || code == "asi") {
    const bool append = code == "asi";
    if (on) {
      storedInputOn(append);
    } else if (stored_ == 'n') {
      say(append ? "Not adding to an incomplete Stored-input file"
                 : "Not taking inputs from a Stored-input file");
    } else {
      failWithLine(append ? "\\n Cannot turn off adding to Stored-input file."
                          : "\\n Cannot turn off Stored-input file input.");
    }
  } else if (code == "sif") {
    on ? storeInputsOn() : storeInputsOff();
  } else if (code == "log") {
    on ? logOn() : logOff();
  } else if (code == "rpt") {
    on ? reportOn() : reportOff();
  } else if (code == "klg") {
    say(on ? "Keeping temporary log file" : "Not keeping temporary log file");
    keep_ = on ? 1 : 0;
  } else if (code == "whs") {
    say(on ? "Writing Header Arrays in sparse format" : "Not writing Header Arrays in sparse format");
    b_.writesparseha = on ? 1 : 0;
  } else if (code == "esh") {
    say(on ? "Echoing sparse header reads and writes" : "Not echoing sparse header reads and writes");
    b_.echosparseheaderreadswrites = on ? 1 : 0;
  } else if (!on) {
    invalidOption();  // rh2, sh2, dro and dre have no '-'
  } else if (code == "rh2") {
    // Any letter other than n, a or y leaves the result text from the previous option unchanged.
    switch (b_.writehav2char) {
      case 'n': say("Never writing V2 header arrays"); break;
      case 'a': say("Always writing V2 header arrays"); break;
      case 'y': say("Only writing V2 header arrays if needed"); break;
      default: break;
    }
  } else if (code == "sh2") {
    askVersion2Setting();
  } else {
    deleteAtFinish(code == "dro");
  }
}

char OptionSwitch::askRouting() {
  // Leaves 'b' as the answer if the question or the answer check fails; the caller must test the
  // status before using it.
  VMTO2(" Do you want output to go both to the terminal%s", "  or just to the log file  [L]?  %s",
        " and the log file   [B]", "([B] is the default)", 0, 0, status_);
  if (failed(status_, "VMPBOP")) return 'b';
  std::string answer(1, ' ');
  ANSCK(answer, "bl ", status_);
  if (failed(status_, "VMPBOP")) return 'b';
  // ANSCK accepts only b, l or blank, so a blank answer takes the default [B] and every other
  // answer means 'l'.
  return answer[0] == 'b' || answer[0] == ' ' ? 'b' : 'l';
}

// Routing is decided only when taking inputs (not appending) while a log is open. A command-line
// -sti takes it from `loncml` without asking; otherwise the question is asked.
void OptionSwitch::storedInputOn(bool append) {
  if (stored_ != 'n') {
    failWithLine(" Input is already being taken from a Stored-input file.");
    return;
  }
  char routing = 'b';
  if (!append && logOn_ == 1) {
    if (b_.sticml) {
      routing = b_.loncml ? 'l' : 'b';
    } else {
      routing = askRouting();
      if (isError(status_)) return;
    }
  }
  VMUNIT("new", units_.stiun, status_);
  if (failed(status_, "VMPBOP")) return;
  if (!b_.sticml) {
    VMTO("\\n STORED-INPUT FILE TO USE", status_);
    if (failed(status_, "VMPBOP")) return;
  }
  // Opening the answers' file does not echo creation information.
  VMSECI(0, status_);
  int32_t opened = 0;
  if (append) {
    VMUNIT("w512", units_.stiun, status_);
    if (failed(status_, "VMPBOP")) return;
    std::string name(kNameLength, ' ');
    OPFILE(units_.stiun, "wro", "formatted", name, opened, status_);
  } else if (b_.sticml) {
    // A command-line name opens the existing file directly; otherwise OPFILE asks for the name.
    VMTO1("\\n (Opening Stored-input file '%t')", b_.stifil, 0, status_);
    if (failed(status_, "VMPBOP")) return;
    OPFLPN(units_.stiun, trimRight(b_.stifil), "old", "formatted", opened, status_);
  } else {
    std::string name(kNameLength, ' ');
    OPFILE(units_.stiun, "old", "formatted", name, opened, status_);
    // The typed name is kept only if the open raised no error, so a failed open leaves the earlier
    // `stifil`.
    if (!isError(status_)) b_.stifil = name;
  }
  if (failed(status_, "VMPBOP")) return;
  VMSECI(1, status_);

  if (opened == 0) {
    // Interactively the unit reserved above is released again and the menu goes on; otherwise
    // `notOpened` shows the result and fails.
    if (batch_ == 0 && stored_ == 'n') {
      say("(Not taking inputs from a Stored-input file)");
      VMUNIT("end", units_.stiun, status_);
      if (failed(status_, "VMPBOP")) return;
      return;
    }
    notOpened("(Not taking inputs from a Stored-input file)");
    return;
  }
  if (append) {
    say("Adding to incomplete Stored-input file");
    stored_ = 'a';
    int32_t storingNow = 0, unit = 0;
    VMSIF(storingNow, unit, status_);
    if (failed(status_, "VMPBOP")) return;
    // An active store-inputs file is deleted, its unit released and its registration cleared,
    // because the appended file replaces it.
    if (storingNow != 0) {
      // The appended file takes the place of the store-inputs file.
      CLSEQ(units_.sifun, "delete", status_);
      if (failed(status_, "VMPBOP")) return;
      VMUNIT("end", units_.sifun, status_);
      if (failed(status_, "VMPBOP")) return;
      VMSSIF(0, 0);
    }
  } else {
    say("Taking inputs from a Stored-input file");
    stored_ = 'u';
    // Re-registers the open log with the routing chosen before the file was opened.
    if (logOn_ == 1) {
      VMSLOG(1, units_.logun, std::string(1, routing), status_);
      if (failed(status_, "VMPBOP")) return;
    }
  }
  // Records the state letter and unit. It then forces batch and turns recovery off, so a bad
  // answer read from the file ends the run.
  VMSSTI(std::string(1, stored_), units_.stiun, status_);
  if (failed(status_, "VMPBOP")) return;
  batch_ = 1;
  VMSREC(0, status_);
}

void OptionSwitch::storeInputsOn() {
  VMUNIT("new", units_.sifun, status_);
  if (failed(status_, "VMPBOP")) return;
  VMUNIT("w512", units_.sifun, status_);
  if (failed(status_, "VMPBOP")) return;
  VMTO("\\n FILE TO STORE INPUTS ON", status_);
  if (failed(status_, "VMPBOP")) return;
  std::string name(kNameLength, ' ');
  int32_t opened = 0;
  // "nwk" opens a file to write; if it cannot be opened and the selection cannot recover,
  // `notOpened` fails it.
  OPFILE(units_.sifun, "nwk", "formatted", name, opened, status_);
  if (failed(status_, "VMPBOP")) return;
  if (opened == 0) {
    notOpened("(Not storing inputs on a file)");
    return;
  }
  say("Storing inputs on a file");
  // A stored file is replayed without recovery, so storing also sets batch and turns recovery off,
  // as taking Stored input does.
  storing_ = 1;
  VMSSIF(1, units_.sifun);
  batch_ = 1;
  VMSREC(0, status_);
  // Read back as a Stored-input file, the stored answers first select batch.
  fileLine(units_.sifun, "%t", "bat  !  This runs the program in \"batch\" mode", 0, status_);
  if (failed(status_, "VMPBOP")) return;
}

void OptionSwitch::storeInputsOff() {
  say("Not storing inputs on a file");
  // `storing_` is cleared even when no file is registered; VMSIF reports whether one actually is.
  storing_ = 0;
  int32_t storingNow = 0, unit = 0;
  VMSIF(storingNow, unit, status_);
  if (failed(status_, "VMPBOP")) return;
  if (storingNow == 0) return;
  // The partly written file is deleted before the registration is cleared and the unit released.
  CLSEQ(units_.sifun, "delete", status_);
  if (failed(status_, "VMPBOP")) return;
  VMSSIF(0, 0);
  VMUNIT("end", units_.sifun, status_);
  if (failed(status_, "VMPBOP")) return;
}

void OptionSwitch::logOn() {
  // Only one log file at a time; a second request is refused, with a failure unless interactive.
  if (logOn_ == 1) {
    VMTO(" There is already a log file in use.", status_);
    if (failed(status_, "VMPBOP")) return;
    refuse();
    return;
  }
  char routing = 'b';
  // A fresh interactive selection (no Stored input, no storing, not batch) never asks: -lon gives
  // 'l', anything else 'b'. Otherwise -log gives 'b' and -lon 'l' before any question.
  if (stored_ == 'n' && storing_ == 0 && batch_ == 0) {
    routing = b_.loncml ? 'l' : 'b';
  } else if (b_.logcml) {
    routing = 'b';
  } else if (b_.loncml) {
    routing = 'l';
  } else {
    // Asked with recovery off: a wrong letter ends the run.
    int32_t recovery = 0;
    // The current recovery setting is saved and put back after the question, before the status is
    // checked.
    VMREC(recovery, status_);
    if (failed(status_, "VMPBOP")) return;
    VMSREC(0, status_);
    routing = askRouting();
    VMSREC(recovery, status_);
    if (isError(status_)) return;
  }

  VMUNIT("new", units_.logun, status_);
  if (failed(status_, "VMPBOP")) return;
  int32_t opened = 0;
  // A command-line name is opened directly; otherwise the name is asked and kept in `logfil` on
  // success.
  if (b_.logcml || b_.loncml) {
    VMTO1("\\n (Opening log file '%t')", b_.logfil, 0, status_);
    if (failed(status_, "VMPBOP")) return;
    OPFLPN(units_.logun, trimRight(b_.logfil), "nwk", "formatted", opened, status_);
  } else {
    VMTO("\\n FILE TO WRITE OUTPUT TO", status_);
    if (failed(status_, "VMPBOP")) return;
    std::string name(kNameLength, ' ');
    OPFILE(units_.logun, "nwk", "formatted", name, opened, status_);
    if (!isError(status_)) b_.logfil = name;
  }
  if (failed(status_, "VMPBOP")) return;
  if (opened == 0) {
    notOpened("(Not sending output to a log file)");
    return;
  }
  say(routing == 'b' ? "Sending output to a log file (and the terminal)"
                     : "Sending output just to a log file");
  logOn_ = 1;
  const std::string letter(1, routing);
  // While the temporary log is still active, the new unit takes it over through VMPLOG and no
  // heading is written here; otherwise the fresh log gets the heading with the banner.
  if (temporaryLogActive_ == 1) {
    VMPLOG(units_.logun, status_);
    if (failed(status_, "VMPBOP")) return;
    temporaryLogActive_ = 0;
    VMSLOG(1, units_.logun, letter, status_);
    if (failed(status_, "VMPBOP")) return;
  } else {
    VMSLOG(1, units_.logun, letter, status_);
    if (failed(status_, "VMPBOP")) return;
    writeLogHeading(units_.logun, banner_, status_);
    if (failed(status_, "VMPBOP")) return;
  }
}

void OptionSwitch::logOff() {
  // A command-line log stays on; this is only reported and never fails, even in batch.
  if (b_.logcml || b_.loncml) {
    say("Cannot turn off since -LOG or -LON was on command line");
    return;
  }
  say("Not sending output to a log file");
  const bool wasOn = logOn_ == 1;
  // The state is cleared before the test, so '-' when no log is open just reports.
  logOn_ = 0;
  if (!wasOn) return;
  CLSEQ(units_.logun, "delete", status_);
  if (failed(status_, "VMPBOP")) return;
  VMSLOG(0, units_.logun, "n", status_);
  VMUNIT("end", units_.logun, status_);
  if (failed(status_, "VMPBOP")) return;
}

void OptionSwitch::reportOn() {
  int32_t open = 0, unit = 0;
  // VMRPT returns whether a report file is open and the unit to use; that unit is reserved below
  // for a new file.
  VMRPT(open, unit, status_);
  if (failed(status_, "VMPBOP")) return;
  if (open != 0) {
    say("Is already a report file open");
    return;
  }
  VMUNIT("new", unit, status_);
  if (failed(status_, "VMPBOP")) return;
  VMUNIT("w612", unit, status_);
  if (failed(status_, "VMPBOP")) return;
  VMTO("\\n FILE TO WRITE REPORTS TO", status_);
  if (failed(status_, "VMPBOP")) return;
  std::string name(kNameLength, ' ');
  int32_t opened = 0;
  OPFILE(unit, "nwk", "formatted", name, opened, status_);
  if (failed(status_, "VMPBOP")) return;
  // A report file that cannot be opened is only reported, even in batch, unlike the log and
  // Stored-input files.
  if (opened == 0) {
    say("(Not writing a report file)");
    return;
  }
  say("Writing a report file");
  reportOn_ = 1;
  // "[Result]" is the first line of the file, written before the unit is registered with VMSRPT.
  fileLine(unit, "[Result]", " ", 0, status_);
  if (failed(status_, "VMPBOP")) return;
  VMSRPT(1, unit);
  std::string release(70, ' ');
  RELINF(release, status_);
  if (failed(status_, "VMPBOP")) return;
  // The release number is read from the run state after RELINF; a version line is written only for
  // a positive value.
  const int32_t releaseNumber = runState().vmruni.word(14);
  if (releaseNumber > 0) fileLine(unit, "VMVer Large = %i", " ", releaseNumber, status_);
  int32_t programVersion = 0;
  VMPVI(programVersion, status_);
  if (failed(status_, "VMPBOP")) return;
  if (programVersion > 0) fileLine(unit, "PRVer Integer = %i", " ", programVersion, status_);
  std::string compiler(6, ' ');
  VMCCMP(compiler, status_);
  if (failed(status_, "VMPBOP")) return;
  fileLine(unit, "Compiler code = %t", compiler, 0, status_);
  if (failed(status_, "VMPBOP")) return;
}

void OptionSwitch::reportOff() {
  int32_t open = 0, unit = 0;
  VMRPT(open, unit, status_);
  if (failed(status_, "VMPBOP")) return;
  // An open report file is deleted; `reportOn_` is cleared in either case.
  if (open != 0) {
    CLSEQ(unit, "delete", status_);
    if (failed(status_, "VMPBOP")) return;
    VMSRPT(0, unit);
  }
  say("Not writing a Report file");
  reportOn_ = 0;
}

void OptionSwitch::askVersion2Setting() {
  VMTO2("\\n Enter N if never write V2 arrays, \\n%t \\n%t", "\\x",
        " enter A if always write V2 arrays, or",
        " enter Y (the default) if write V2 arrays if needed.", 0, 0, status_);
  if (failed(status_, "VMPBOP")) return;
  std::string answer(1, ' ');
  // Only n, a, y or blank are accepted; blank stores 'y'. An upper-case N arrives as 'n' (see the
  // test).
  ANSCK(answer, "nay ", status_);
  if (failed(status_, "VMPBOP")) return;
  b_.writehav2char = answer[0] == ' ' ? 'y' : answer[0];
  say(std::string("Set WriteHAV2Char=") + b_.writehav2char);
}

void OptionSwitch::deleteAtFinish(bool afterSuccess) {
  int32_t flag = 0, unit = 0;
  std::string name(kNameLength, ' ');
  // "?o"/"?e" only queries whether a file is already registered for this kind; each kind holds one
  // file.
  VMDFRO(afterSuccess ? "?o" : "?e", flag, unit, name, status_);
  if (failed(status_, "VMPBOP")) return;
  if (flag != 0) {
    say(afterSuccess ? "DRO already chosen" : "DRE already chosen");
    return;
  }
  VMUNIT("new", unit, status_);
  if (failed(status_, "VMPBOP")) return;
  VMTO(afterSuccess ? "\\n FILE TO DELETE IF RUN OK" : "\\n FILE TO DELETE IF RUN WITH AN ERROR",
       status_);
  if (failed(status_, "VMPBOP")) return;
  int32_t opened = 0;
  // "wro" opens an existing file; OPFILE fills NAME, which is then registered with the unit
  // through "so"/"se".
  OPFILE(unit, "wro", "formatted", name, opened, status_);
  if (failed(status_, "VMPBOP")) return;
  if (opened == 0) {
    say("(Could not open file to delete)");
    return;
  }
  say(afterSuccess ? "Deleting specified file if run ok" : "Deleting specified file if run with error");
  flag = 1;
  VMDFRO(afterSuccess ? "so" : "se", flag, unit, name, status_);
  if (failed(status_, "VMPBOP")) return;
}

}  // namespace

void showOptionsMenu(std::string_view product, std::string_view part, const OptionState& state,
                     Text status) {
  VMDBOP(product, part, state.batch, state.brief, state.storedInput, state.storing, state.logOn,
         status);
}

void showOptionsHelp(std::string_view request, Text status) {
  // VMHOP takes a writable copy of the request and a three-character code buffer.
  std::string text(request);
  std::string code(3, ' ');
  VMHOP(text, 3, code, status);
}

void VMPBOP(char onOff, std::string_view code, int32_t& batch, int32_t& brief, char& stored,
            int32_t& storing, int32_t& logOn, Text result, std::string_view banner,
            int32_t& temporaryLogActive, int32_t& reportOn, int32_t& keep, Text status) {
  // Each call builds a temporary switch; nothing lasts past the call except the referenced
  // variables and the shared run state.
  OptionSwitch(batch, brief, stored, storing, logOn, result, banner, temporaryLogActive, reportOn,
               keep, status)
      .apply(onOff, code);
}

void VMSBOP(int32_t batch, int32_t brief, Text status) {
  // Only nonzero arguments act, so VMSBOP(0, 0) never turns recovery or full prompts back on.
  if (batch != 0) VMSREC(0, status);
  if (brief != 0) VMSFPR(0, status);
  // All debug switches are zeroed on every finish.
  runState().kldebg.debg.fill(0);

  int32_t open = 0, unit = 0;
  VMRPT(open, unit, status);
  if (failed(status, "VMSBOP")) return;
  if (open != 0) {
    std::string release(70, ' ');
    RELINF(release, status);
    if (failed(status, "VMSBOP")) return;
    // When a report file is open, its release line takes RELINF's text from position 17 on.
    VMTOWE('f', unit, 'a', "Release = " + release.substr(17));
  }
  std::string letter(1, ' ');
  int32_t stiUnit = 0;
  VMSTI(letter, stiUnit, status);
  if (failed(status, "VMSBOP")) return;
  // Only 'u' (taking inputs) and 'a' (adding) have a file for VMFNRP to name; 'n' adds nothing.
  if (letter[0] == 'u' || letter[0] == 'a') {
    VMFNRP(letter[0] == 'u' ? "STI file" : "ASI file", stiUnit, status);
    if (failed(status, "VMSBOP")) return;
  }
}

void VMCBOP(std::string_view banner, int32_t useCommandLine, int32_t noMenu, Text status) {
  const Vmbas1& b = runState().vmbas1;
  OptionState state;
  const bool fromCommandLine = useCommandLine != 0 && (b.sticml || b.cmfcml || b.logcml || b.loncml);

  auto apply = [&](char onOff, std::string_view code) {
    // The letter goes through a local and is copied back, so the state stays in step after each
    // call.
    char stored = state.storedInput;
    VMPBOP(onOff, code, state.batch, state.brief, stored, state.storing, state.logOn, state.result,
           banner, state.temporaryLogActive, state.reportOn, state.keepTemporaryLog, status);
    state.storedInput = stored;
    if (failed(status, "VMCBOP")) return false;
    // Each result is shown only after a successful switch; a false return makes VMCBOP stop.
    VMTO1("%t\\n", state.result, 0, status);
    return !failed(status, "VMCBOP");
  };

  if (fromCommandLine) {
    VMTO("\\n (Processing command line options.)\\n", status);
    if (failed(status, "VMCBOP")) return;
    // Batch is set before the command-line files are opened, so a file from -sti or -cmf that
    // cannot be opened ends the run instead of returning to the menu.
    state.batch = b.sticml || b.cmfcml ? 1 : 0;
    // The log comes first, so `storedInputOn` sees it open and takes its routing from -lon without
    // asking.
    if ((b.logcml || b.loncml) && !apply('+', "log")) return;
    if (b.sticml && !apply('+', "sti")) return;
  }

  if (noMenu == 0) {
    auto showMenu = [&]() {
      showOptionsMenu("VELMORA", "top", state, status);
      if (failed(status, "VMCBOP")) return false;
      showOptionsMenu(" ", "bot", state, status);
      return !failed(status, "VMCBOP");
    };
    if (!showMenu()) return;
    for (;;) {
      VMTO("Your selection >", status);
      if (failed(status, "VMCBOP")) return;
      std::string answer(70, ' ');
      VMINCS(answer, status);
      if (failed(status, "VMCBOP")) return;
      TBTRCS(answer, "LOWER", status);
      if (failed(status, "VMCBOP")) return;
      // A blank answer ends the selection; '/' shows the menu again and '?' asks for help on the
      // rest of the answer.
      if (isBlank(answer)) break;
      if (answer[0] == '/') {
        if (!showMenu()) return;
        continue;
      }
      if (answer[0] == '?') {
        showOptionsHelp(std::string_view(answer).substr(1), status);
        if (failed(status, "VMCBOP")) return;
        continue;
      }
      const bool off = answer[0] == '-';
      // The three letters after an optional '-' are the code, so "-bat" switches bat off and
      // "batch" switches bat on.
      const std::string code = answer.substr(off ? 1 : 0, 3);
      if (!apply(off ? '-' : '+', code)) return;
    }
  }

  VMSBOP(state.batch, state.brief, status);
  if (failed(status, "VMCBOP")) return;
  // The temporary log is settled only if the menu was offered or the command line named a log.
  if (noMenu == 0 || b.logcml || b.loncml) {
    VMTLG(state.temporaryLogActive, state.keepTemporaryLog, status);
    if (failed(status, "VMCBOP")) return;
  }
}

}  // namespace vm
