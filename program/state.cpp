#include "program/state.h"

#include <new>

#include "platform/memory.h"
#include "subs/run/text.h"

namespace vosk {

// One block for the whole run, reserved on first use and never freed. The
// system commits its pages only when a command touches them, so a run uses
// memory for the arrays it works on, not for the whole block. The block is
// aligned to huge pages and asks for them: the first touch of a 200 MB array
// then takes about a hundred page faults instead of fifty thousand. The
// arrays are default-initialised (not zeroed); the fresh pages are zero anyway.
// A plain static block would not get huge pages, and under sanitizers every
// process of the test suite would map and poison its shadow at start-up.
Vosk1& workArrays() {
  static Vosk1* const block = [] {
    void* memory = platform::reserveLazyBlock(sizeof(Vosk1));
    return memory != nullptr ? new (memory) Vosk1 : new Vosk1;
  }();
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
