// Not built yet.
#include "subs/run/finish.h"

#include <cstdlib>
#include "modules/runstate.h"
#include "platform/process.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

[[noreturn]] void VMSTOP(Text status) {
  int code = 0;
  if (runState().vmbas1.vminternalerroroccurred == 1) {
    code = 4;
  } else if (status.size() >= 2 && status[0] == 'E' && status[1] == '2') {
    code = 2;
  } else if (isError(status)) {
    code = 1;
  }
  units().flushStandardOutput();
  platform::exitProcess(code);
}

}  // namespace vm
