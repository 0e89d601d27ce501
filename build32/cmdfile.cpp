// The command-file setting, position 7 of the run-control string. Its setter
// VMSCMF belongs to the run-control services of both builds.
#include "build32/cmdfile.h"

#include "modules/runstate.h"
#include "subs/run/status.h"

namespace vm {

void VMCMDF(int32_t& FLAG, Text STATUS) {
  switch (runState().vmrun.pos(7)) {
    case 'y':
      FLAG = 1;
      return;
    case 'n':
      FLAG = 0;
      return;
    default:
      // Unlike some getters, an unexpected letter is not reset to 'n'.
      failInternal(STATUS, "E-UNEXPECTED VALUE OF VMRCON(7:7)", "VMCMDF");
      return;
  }
}

}  // namespace vm
