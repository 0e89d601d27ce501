// The start-up options: batch, prompts, the Stored-input and store-inputs
// files, the log and report files, keeping the temporary log, files to delete
// at the finish, and the writing settings of Header Array files. The start of
// a run applies the options given on the command line and, when a program
// asks for it, offers the options menu.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// The selection state of one run of VMCBOP, handed to VMPBOP field by field.
struct OptionState {
  int32_t batch = 0;                  // BAT: no recovery from bad input
  int32_t brief = 0;                  // BPR: brief prompts
  char storedInput = 'n';             // 'n' none, 'u' taking inputs, 'a' adding to a file
  int32_t storing = 0;                // a store-inputs file is open
  int32_t logOn = 0;                  // a named log file is open
  int32_t temporaryLogActive = 1;     // the temporary log has not been taken over or ended
  int32_t reportOn = 0;               // a report file is open
  int32_t keepTemporaryLog = 0;       // KLG
  std::string result = std::string(70, ' ');  // what VMPBOP says about the last option
};

// Runs the option selection once. USECOMMANDLINE 1 applies -sti and
// -log/-lon/-los from the command line as if they had been chosen; NOMENU 1
// keeps the menu from being shown.
void VMCBOP(std::string_view banner, int32_t useCommandLine, int32_t noMenu, Text status);

// Switches option CODE (three lower-case letters) on ('+') or off ('-');
// RESULT says what happened. STORED is the Stored-input state letter.
void VMPBOP(char onOff, std::string_view code, int32_t& batch, int32_t& brief, char& stored,
            int32_t& storing, int32_t& logOn, Text result, std::string_view banner,
            int32_t& temporaryLogActive, int32_t& reportOn, int32_t& keep, Text status);

// Finishes the selection: batch and brief prompts into the run-control string,
// debug switches off, and the release and Stored-input lines of the report file.
void VMSBOP(int32_t batch, int32_t brief, Text status);

// The options menu with the current state (PART "top" and then "bot").
void showOptionsMenu(std::string_view product, std::string_view part, const OptionState& state,
                     Text status);
// The help on the options for the rest of a '?' selection.
void showOptionsHelp(std::string_view request, Text status);

}  // namespace vm
