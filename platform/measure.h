// Measuring processes from outside and from inside: a program run as a child
// with its standard streams on files, timed, and its peak memory taken from
// the system's own accounting of the reaped child; the stop signals (SIGINT,
// SIGTERM, SIGHUP) that end such a child at once; and the number of threads
// of this process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ChildMeasure {
  int exitCode = -1;         // the child's exit code; 128 + the signal when a signal ended it
  double wallSeconds = 0;    // from just before the start to just after the child was reaped
  double cpuSeconds = 0;     // user + system time of the child
  int64_t peakBytes = 0;     // the child's peak resident memory
};

// Runs `program` with `args` (after the program name) in `directory`, standard
// input from the file `inputPath`, standard output and error appended to
// `outputPath` (created when missing), and waits for it. Returns false when
// no process was started; `error` then holds the system's error number.
// Once catchStopSignals has been called, a stop signal caught before or during
// the run ends the child at once with SIGKILL (exitCode 128 + 9), and the
// caller looks at stopSignal() when it returns. This is meant for one run at a
// time: runs from several threads at once are measured alike, but a stop
// signal ends at most one of them.
bool runMeasured(const std::string& program, const std::vector<std::string>& args,
                 const std::string& directory, const std::string& inputPath,
                 const std::string& outputPath, ChildMeasure& result, int& error);

// Catches SIGINT, SIGTERM and SIGHUP from now on: the first one caught is kept
// for stopSignal() and ends the child runMeasured waits for; nothing else is
// done in the handler, so the process goes on until it looks. A signal this
// process was started ignoring (nohup, a background job of a shell without job
// control) stays ignored, as its starter meant.
void catchStopSignals();

// The first stop signal caught since catchStopSignals, or 0.
int stopSignal();

// Ends the process by `sig` with the signal's default action, so that whoever
// started it sees it ended by that signal (130, 143 or 129 to a shell for the
// stop signals): output buffered in the C streams is flushed first, the
// default action restored, the signal unblocked and raised. No exit handlers
// or destructors run.
[[noreturn]] void endBySignal(int sig);

// Seconds of a monotonic clock, for timing work inside this process.
double monotonicSeconds();

// The threads of this process now, or -1 when the system does not tell.
int threadsOfThisProcess();

// The peak resident memory of this process so far, in bytes.
int64_t peakResidentBytes();

}  // namespace platform
