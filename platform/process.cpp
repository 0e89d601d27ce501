#include "platform/process.h"

#include <cstdlib>

namespace platform {

void exitProcess(int code) { std::exit(code); }

}  // namespace platform
