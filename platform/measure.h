// Measuring processes from outside and from inside: a program run as a child
// with its standard streams on files, timed, and its peak memory taken from
// the system's own accounting of the reaped child; and the number of threads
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
bool runMeasured(const std::string& program, const std::vector<std::string>& args,
                 const std::string& directory, const std::string& inputPath,
                 const std::string& outputPath, ChildMeasure& result, int& error);

// Seconds of a monotonic clock, for timing work inside this process.
double monotonicSeconds();

// The threads of this process now, or -1 when the system does not tell.
int threadsOfThisProcess();

// The peak resident memory of this process so far, in bytes.
int64_t peakResidentBytes();

}  // namespace platform
