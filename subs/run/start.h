// The start of a run.
#pragma once

#include <cstdint>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Opens a run: run-control start state, random seed (64-bit build), start
// date and time, unit-number pool, duplicate-header policy, temporary log,
// command line, start-up options (when MENU is not 0 or the command line gave
// -sti, -log, -lon or -los), the start-up lines, and last makes floating-point
// problems fatal for the run. SHOW 0 leaves out the ownership line with YEARS.
void VMSTRT(std::string_view banner, std::string_view years, int32_t show, int32_t menu,
            std::string_view programName, int32_t version, Text status);

// The banner, the line about the library's routines and the release line.
void ECHPRV(std::string_view banner, Text status);
// Finds and writes the current directory and the running program's full path.
void VMPNCD(Text status);
// Writes the number of threads of a parallel region (64-bit build): the
// number defaultTeamSize gives.
void VM_ECHO_OMP_INFO(Text status);
// The number of threads a parallel region of the default size would have, as
// the threading run time's settings give it (OMP_NUM_THREADS, the processors
// the process may run on, the limit on threads), at least 1. It opens a
// parallel region only under dynamic adjustment (OMP_DYNAMIC), where only a
// region can tell.
int32_t defaultTeamSize();
// Writes the operating system's name.
void VMEOPSYS(Text status);

// The run-control string and run integers in their start state, as the start
// of a run leaves them before it opens any file: every position '?' and every
// word -1, then the start values through their setters.
void setRunControlStartValues(std::string_view programName, int32_t version, Text status);

// The duplicate-header policy of the start (VMDPHS action "s": a new Header
// Array file with duplicate headers is deleted and the run fails). Does
// nothing until that policy is joined to the run.
void setDuplicateHeaderPolicyAtStart(Text status);

}  // namespace vm
