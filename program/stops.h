// The two ways the program ends the process at once, outside the finish report:
// a consistency stop (an array operation or a view found inputs that the checks
// before it rule out) and a failed read or write of the standard streams.
#pragma once

#include <functional>
#include <string_view>

namespace vosk {

// Exit code of a consistency stop. It must never read as success: the NEW file
// is left unfinished.
inline constexpr int kConsistencyStopCode = 4;
// Exit code after a failed read or write of standard input or output.
inline constexpr int kStandardStreamFailureCode = 2;

// Ends the process with kConsistencyStopCode, writing nothing more. The caller
// has written its "Program Error" lines already.
[[noreturn]] void consistencyStop();

// Ends the process after a failed read or write of a standard stream: one line
// on standard error naming what failed and the I/O status, then exit code
// kStandardStreamFailureCode. No trace, no finish report.
[[noreturn]] void standardStreamFailure(std::string_view what, int iostat);

// Tests replace the end of the process: the function receives the exit code and
// must not return (a test throws). An empty function restores the real end.
void setProcessEndForTests(std::function<void(int code)> end);

}  // namespace vosk
