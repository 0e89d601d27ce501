// Starting a command line as a separate process and waiting for it, without a
// command processor. The command line is split into arguments by the rules
// Windows programs use for their command lines, so that a line written for the
// library's Windows form starts the same program with the same arguments.
//
// The process starts in the given directory, with standard input from
// /dev/null and no descriptor of ours other than standard output and standard
// error; the program is found along PATH when its name holds no '/'. Its
// handle is its process id, which the caller must reap by waiting for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The arguments of a command line, the program first. The program name ends
// at the first blank or tab outside double quotes; its quotes are dropped and
// backslashes are ordinary. In every later argument a double quote opens or
// closes a quoted part (blanks and tabs inside belong to the argument), a pair
// of double quotes inside a quoted part is one literal double quote, and
// backslashes are literal except before a double quote: 2n backslashes and a
// quote give n backslashes and a delimiter, 2n+1 give n backslashes and a
// literal quote. An unclosed quoted part runs to the end of the line.
std::vector<std::string> splitCommandLine(std::string_view line);

// Starts the command line in `directory` (empty: the current directory).
// Returns the process id, or -1 when no process was started: an empty
// command, a NUL in the line or the directory, a directory that cannot be
// entered, or a program that cannot be found or run. `error` receives the
// system's error number of the failure (0 on success).
int32_t launchProcess(std::string_view commandLine, std::string_view directory, int& error);

enum class WaitOutcome {
  Ended,     // the process has ended and has been reaped
  TimedOut,  // still running when the time limit passed
  Failed,    // no such child process, or the wait itself failed
};

// Waits for the process started by launchProcess, at most `milliseconds`
// (negative: without limit; 0: only looks). Blocks without spinning, and
// reports TimedOut only once the whole limit has passed. A process that has
// ended is always reaped.
WaitOutcome waitProcess(int32_t pid, int32_t milliseconds);

}  // namespace platform
