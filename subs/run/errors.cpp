// Not built yet.
#include "subs/run/errors.h"

#include <cstdlib>
#include <string>
#include "modules/runstate.h"
#include "subs/run/linewriters.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vm {

namespace {
// Trace lines are built in a 79-character work text.
constexpr std::size_t kTraceWidth = 79;

std::string traceLine(std::string_view name) {
  return "  (ERROR RETURN FROM ROUTINE: " + std::string(name) + ")";
}
}  // namespace

void PERET(std::string_view name) {
  const std::string line = traceLine(name);
  VMTOWE('t', 0, 'x', line.size() <= kTraceWidth ? line : " **ERROR during internal write in PERET.");
}
void PERETM(std::string_view name, std::string_view status) {
  const std::string line = traceLine(name);
  if (line.size() > kTraceWidth) {
    VMTOWE('t', 0, 'x', " **ERROR during internal write in PERETM.");
    return;
  }
  VMTOWE('t', 0, 'x', " ");
  VMTOWE('t', 0, 'x', line);
  const std::string message = "  (" + std::string(status.substr(0, usedLength(status))) + ")";
  VMTOWE('t', 0, 'x', message.size() <= kTraceWidth ? message : " **ERROR during internal write in PERETM.");
}
void VMPGER(int32_t unit, std::string_view text) {
  runState().vmbas1.vminternalerroroccurred = 1;
  const std::string frame = "  " + std::string(56, '%');
  const char* lines[] = {
      " ",
      frame.c_str(),
      "  A fatal error has occurred while running this program.",
      " This is probably the result of an internal program error.",
      " Please keep a copy of all relevant files EXACTLY as they",
      "  are now in case they are needed to reproduce the error.",
      "  (Ideally ZIP them into a single ZIP file now",
      "   and attach that ZIP file to your email.)",
      frame.c_str(),
      "  ",
  };
  for (const char* line : lines) VMTOWE('u', unit, 'x', line);
}
void DCDEV(std::string_view errval, Text status) { std::abort(); }
void TSTEQI(int32_t a, int32_t b, std::string_view errval, Text status) { std::abort(); }
void TSTLEI(int32_t a, int32_t b, std::string_view errval, Text status) { std::abort(); }
void TSTEQC(std::string_view c1, std::string_view c2, std::string_view errval, Text status) { std::abort(); }
void INCPAR(int32_t need, int32_t have, std::string_view name, Text status) { std::abort(); }
void VMIWER(int32_t iostat, Text status) { std::abort(); }

}  // namespace vm
