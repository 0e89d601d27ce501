// The getter of the command-file setting (32-bit build only).
#pragma once

#include <cstdint>

#include "subs/run/text.h"

namespace vm {

// FLAG := 1 when run-control position 7 (CMF) is 'y', 0 when it is 'n'. Any
// other letter leaves FLAG alone and is an internal error:
// "E-UNEXPECTED VALUE OF VMRCON(7:7)", written over STATUS whatever it held.
void VMCMDF(int32_t& FLAG, Text STATUS);

}  // namespace vm
