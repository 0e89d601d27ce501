// Ending the process.
#pragma once

namespace platform {

[[noreturn]] void exitProcess(int code);

}  // namespace platform
