// Status texts: blank is success, a first character 'E' an error, 'W' a warning.
// After every call that takes a status, a routine tests the first character;
// on 'E' it writes its trace line and returns at once:
//
//   VMUNIT("new", unit, status);
//   if (failed(status, "OPFILE")) return;
#pragma once

#include <string_view>

#include "subs/run/text.h"

namespace vm {

inline bool isError(std::string_view status) { return !status.empty() && status[0] == 'E'; }
inline bool isWarning(std::string_view status) { return !status.empty() && status[0] == 'W'; }

// On an error status: PERET(name) and true.
bool failed(std::string_view status, std::string_view name);
// The detecting routine's failure: status := message, then PERETM(name).
void fail(Text status, std::string_view message, std::string_view name);
// A failure only a fault in the calling code can cause: status := message,
// the internal-error report (VMPGER on unit 0), then PERETM(name).
void failInternal(Text status, std::string_view message, std::string_view name);

// A private 70-character status text for calls whose outcome is ignored.
inline constexpr std::size_t kStatusLength = 70;

}  // namespace vm
