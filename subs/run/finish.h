// The end of a run.
#pragma once

#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Ends the run: looks for floating-point problems, closes the Stored-input and
// store-inputs files, deletes the files registered for deletion, writes the
// completion line, the warnings summary and the elapsed time, ends the log,
// completes the report file and exits with code 4 after an internal error, 2
// for a status that begins "E2", 1 for another 'E' status, else 0. Never
// returns. A call made while a finish is in progress (the formatter called
// with an error status by one of its steps) does not start another: the
// process exits at once with the code of the status being finished.
[[noreturn]] void VMSTOP(Text status);

// Every step of VMSTOP but the exit; returns the exit code. For VMSTOP and
// its tests.
int finishRun(Text status);

// The exit code of a finished run with STATUS.
int exitCodeFor(std::string_view status);

// The duplicate-header summary of the finish (VMDPHS action "m"): may warn
// and set STATUS to "W-Have been duplicate headers". Does nothing until the
// duplicate-header policy of the Header Array files is joined to the run.
void summariseDuplicateHeadersAtFinish(Text status);

}  // namespace vm
