#include "program/state.h"

#include "subs/run/text.h"

namespace vosk {

namespace {

// Zero-initialised static storage: the loader maps it without touching it.
Vosk1 gWorkArrays;

}  // namespace

Vosk1& workArrays() { return gWorkArrays; }

HeaderList::HeaderList() {
  HEDLST.fill(vm::blanks(kHeaderLength));
  TYPLST.fill(vm::blanks(kDataTypeLength));
  LNMLST.fill(vm::blanks(kLongNameLength));
}

CommandWords::CommandWords() : TYPES(kCommandLineLength, ' ') {
  WORDS.fill(vm::blanks(kCommandLineLength));
}

ProgramState::ProgramState()
    : status(kProgramStatusLength, ' '),
      CMDLIN(kCommandLineLength, ' '),
      CMDWRD(kCommandLineLength, ' ') {}

ProgramState& programState() {
  static ProgramState state;
  return state;
}

void resetProgramState() { programState() = ProgramState(); }

}  // namespace vosk
