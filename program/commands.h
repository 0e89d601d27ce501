// The command table and the handling of one command line: clean it, echo it,
// split it into words, match its first word against the command names and run
// the command's handler after the argument check against its word pattern.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "program/state.h"
#include "subs/run/text.h"

namespace vosk {

// A command's handler. It starts with the words of its line (which passed the
// argument check) in the program state and a blank status text, and returns
// with the status blank or holding an error.
using CommandHandler = void (*)(ProgramState& run, vm::Text status);

struct CommandSpec {
  std::string_view name;     // the command word, upper case
  std::string_view pattern;  // one letter per word of the line, 'N' or 'S'
  int32_t flag;              // told apart by a shared handler (RAS 1, RASPART 0, ...)
  CommandHandler handler;    // null until the command is built
};

// The 19 commands, in the order their names are matched.
std::span<const CommandSpec> commandTable();
// The command whose name equals the word (blank-padded, whole), or null.
const CommandSpec* findCommand(std::string_view word);

// Runs the command that the first word (CMDWRD, upper-cased) names: an unknown
// word writes "UNRECOGNIZED COMMAND:" and the word, and gives "E-CANNOT INTERPRET
// COMMAND LINE"; a line that does not fit the pattern gives BADARG's status;
// otherwise the command's handler runs.
void dispatchCommand(ProgramState& run, vm::Text status);

// One pass of the command loop after the line was read into CMDLIN: cleans it;
// a line that is then blank returns false with nothing written. Otherwise echoes
// it (an empty line, then " Command was: " and the line), splits it into words,
// sets CMDWRD and returns true.
bool prepareCommandLine(ProgramState& run);

}  // namespace vosk
