/*
 * Turns a command line into a handler call. prepareCommandLine normalises the line, echoes it and
 * splits it into words. dispatchCommand then looks up the first word in a fixed table, checks the
 * word types against that command's pattern and calls the handler. A line must be prepared before
 * it is dispatched, because dispatch reads CMDWRD and the word types that preparation fills in
 * ProgramState.
 */
#include "program/commands.h"

#include <array>
#include <string>

#include "program/copystop.h"
#include "program/language.h"
#include "program/lines.h"
#include "program/matmap.h"
#include "program/ras.h"
#include "program/rasblk.h"
#include "program/remap.h"
#include "program/reshape.h"
#include "program/scaleplus.h"

namespace vosk {

namespace {

// Every command with its word pattern and handler. RASBLK and RASBLK2 share one
// handler told apart by the flag (0, 1); so do RAS and RASPART (1, 0).
constexpr std::array<CommandSpec, 19> kCommands{{
    {"STOP", "S", 0, stopCommand},
    {"COPY", "S", 0, copyCommand},
    {"SPLIT", "SSSNNNSS", 0, splitCommand},
    {"DUPLICATE", "SSSNNN", 0, duplicateCommand},
    {"ADD", "SS", 0, addCommand},
    {"COLLAPSE", "SSSN", 0, collapseCommand},
    {"SCALE", "SSNN", 0, scaleCommand},
    {"TRANSPOSE", "SSSNN", 0, transposeCommand},
    {"DELETE", "SS", 0, deleteCommand},
    {"REMAP", "SSSNSN", 0, remapCommand},
    {"REMAP2", "SSSNSNS", 0, remap2Command},
    {"MATMAP", "SSSNSN", 0, matmapCommand},
    {"MATAGG", "SSSNSNS", 0, mataggCommand},
    {"AGGREG", "SSSNSNSS", 0, aggregCommand},
    {"PLUS", "SSSSS", 0, plusCommand},
    {"RASBLK", "SSSSSSSSS", 0, rasblkCommand},
    {"RASBLK2", "SSSSSSSSS", 1, rasblk2Command},
    {"RAS", "SSSSSSS", 1, rasCommand},
    {"RASPART", "SSSSSSS", 0, raspartCommand},
}};

}  // namespace

std::span<const CommandSpec> commandTable() { return kCommands; }

// The table is searched in order, and the first entry whose name blankEqual matches is returned;
// null means no command matches.
const CommandSpec* findCommand(std::string_view word) {
  for (const CommandSpec& command : kCommands) {
    if (vm::blankEqual(word, command.name)) return &command;
  }
  return nullptr;
}

void dispatchCommand(ProgramState& run, vm::Text status) {
  const CommandSpec* command = findCommand(run.CMDWRD);
  if (command == nullptr) {
    writeFree({"UNRECOGNIZED COMMAND:", run.CMDWRD});
    vm::fill(status, "E-CANNOT INTERPRET COMMAND LINE");
    return;
  }
  // The handler runs only when the parsed word types fit the command's pattern.
  if (BADARG(status, run.words.TYPES, command->pattern)) return;
  command->handler(run, status);
}

bool prepareCommandLine(ProgramState& run) {
  SPREP(run.CMDLIN);
  // A line left blank by SPREP returns false with nothing echoed or parsed, so the caller can skip
  // it.
  if (vm::isBlank(run.CMDLIN)) return false;
  writeFree({});
  // The echo shows the line cut to ACTLEN characters.
  writeFree({" Command was: " +
             run.CMDLIN.substr(0, static_cast<std::size_t>(ACTLEN(run.CMDLIN)))});
  CommandWords& w = run.words;
  PARSLN(run.CMDLIN, w.WORDS, w.IVALS, w.TYPES, kMxword, w.nint, w.nstr, w.nwords);
  // Only the copy in CMDWRD is upper-cased, so findCommand sees the command word in upper case
  // while WORDS keeps the case as typed.
  vm::fill(run.CMDWRD, w.WORDS[0]);
  UPCASE(run.CMDWRD);
  return true;
}

}  // namespace vosk
