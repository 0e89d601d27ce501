#include "program/state.h"

#include "subs/run/text.h"

namespace vosk {

// One allocation for the whole run, made on first use and never freed. It is
// default-initialised (not zeroed): an allocation of this size is mapped by the
// system without being touched, so only the pages a command uses are committed.
// A plain static block would do the same in a normal build, but sanitizers map
// and poison the shadow of every global at start-up, which would slow every
// process of the test suite.
Vosk1& workArrays() {
  static Vosk1* const block = new Vosk1;
  return *block;
}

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
