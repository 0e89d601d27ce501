// The two commands that end a run: COPY, which copies every OLD array that no
// command has claimed to NEW and then stops, and STOP, which finishes NEW and
// ends the run.
#pragma once

#include <cstdint>

#include "program/state.h"
#include "subs/run/text.h"

namespace vosk {

// Copies each unclaimed entry of the header list, in the list's (sorted) order,
// from OLD to NEW under the same header and long name: "2I", "2R" and "1C"
// arrays keep their type and sizes, "RE" and "RL" arrays are written as "RL"
// without set information and without their sizes of 1. One line per array
// before it is copied. Returns the number copied; an error status stops the
// copy at once, leaving the arrays copied so far on NEW. Processed flags are
// not changed.
int32_t copyUnclaimedArrays(ProgramState& run, vm::Text status);

// The COPY command: the copy, the count line (and "Nothing left to copy !" when
// nothing was copied), then as STOP.
void copyCommand(ProgramState& run, vm::Text status);

// The STOP command: "PROGRAM STOPPED", closes SUP and OLD keeping them,
// finishes NEW (a NEW file with duplicate headers is deleted) and ends the run
// with the finish's status. Returns only when closing SUP or OLD failed, with
// the error in STATUS.
void stopCommand(ProgramState& run, vm::Text status);

// What STOP does to the files before the run ends: closes SUP and OLD keeping
// them and finishes NEW with CLNWHF, whose status is the run's. Returns false,
// with the error in STATUS, when closing SUP or OLD failed (NEW is then left
// open).
bool closeAtStop(ProgramState& run, vm::Text status);

}  // namespace vosk
