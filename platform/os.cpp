// Not built yet.
#include "platform/os.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace platform {

LocalDateTime localNow() { std::abort(); }
int64_t clockCount() { std::abort(); }
void sleepMilliseconds(int milliseconds) { std::abort(); }
std::optional<std::string> getEnv(std::string_view name) { std::abort(); }
bool currentDirectory(std::string& path) { std::abort(); }
bool programPath(std::string& path) { std::abort(); }
int64_t physicalMemoryTotal() { std::abort(); }
int64_t physicalMemoryAvailable() { std::abort(); }
int processorCount() { std::abort(); }
int runCommand(std::string_view command) { std::abort(); }
void setClockForTests(std::function<LocalDateTime()> now) { std::abort(); }
void setSleepForTests(std::function<void(int)> sleep) { std::abort(); }
void setEnvForTests(std::function<std::optional<std::string>(std::string_view)> env) { std::abort(); }

}  // namespace platform
