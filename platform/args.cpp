/*
 * Keeps the program arguments in one function-local static list that either setter replaces whole.
 */
#include "platform/args.h"

#include <utility>

namespace platform {

namespace {
std::vector<std::string>& storage() {
  static std::vector<std::string> arguments;
  return arguments;
}
}  // namespace

void setProgramArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  // Starts at 1 to leave out the program name.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  // Built apart first, then moved in over any earlier arguments.
  storage() = std::move(arguments);
}

void setProgramArguments(std::vector<std::string> arguments) { storage() = std::move(arguments); }

const std::vector<std::string>& programArguments() { return storage(); }

}  // namespace platform
