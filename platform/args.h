// The program's command-line arguments. The main routine hands them over once,
// before the start of a run; tests set their own. On Linux the shell has
// already expanded * and ?, so the arguments are kept exactly as given.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Keeps argv[1] to argv[argc-1].
void setProgramArguments(int argc, const char* const* argv);
void setProgramArguments(std::vector<std::string> arguments);
// The arguments after the program name, in order.
const std::vector<std::string>& programArguments();

}  // namespace platform
