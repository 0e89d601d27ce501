// The main routine of the program: the start of a run, the three files and the
// header list of OLD, the command loop and the one error exit.
#pragma once

#include "program/state.h"
#include "subs/run/text.h"

namespace vosk {

// Conducts the whole run: two start-up lines, the library's start, the units
// and files OLD, NEW and SUP (OLD's headers are listed before NEW is asked
// for), then one command line at a time from standard input until a command
// ends the run. Never returns: every run ends in the library's finish, or at
// once after a failed read of standard input or a consistency stop.
[[noreturn]] void MAIN();

// Lists the headers of OLD into the header list with LSTHDS: sorted, "XX"
// headers kept, duplicates refused; each header then upper-cased and unclaimed.
void listOldHeaders(ProgramState& run, vm::Text status);

// Closes the open files in the order SUP, OLD, NEW, keeping them, as the error
// exit does: NEW is not finished. A failure to close is reported by the close
// and leaves the run's error as it is.
void closeAfterError(ProgramState& run);

// The error exit: closes the open files in the order SUP, OLD, NEW, keeping
// them (NEW is not finished, so it keeps what was written), writes the trace of
// the program with the status and ends the run through the finish.
[[noreturn]] void errorExit(ProgramState& run);

}  // namespace vosk
