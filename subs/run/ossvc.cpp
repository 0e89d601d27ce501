// Environment and operating-system services: environment variables, the
// library directory VMDIR, the operating-system version, the program's path,
// the current directory, pauses, file existence, machine facts and running a
// command line. Every request to the system goes through platform/os.h.
#include "subs/run/ossvc.h"

#include <climits>
#include <optional>
#include <string>

#include "modules/build.h"
#include "modules/runstate.h"
#include "platform/file.h"
#include "platform/launch.h"
#include "platform/os.h"
#include "subs/run/constants.h"
#include "subs/run/conversions.h"
#include "subs/run/errors.h"
#include "subs/run/linewriters.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

namespace {

// Longest environment value VMGETENV takes.
constexpr std::size_t kEnvValueLength = 5120;
// Longest value VMGETENVWIN32 takes.
constexpr std::size_t kWin32EnvValueLength = 513;
// The system's path buffers hold 512 characters with the terminating NUL.
constexpr std::size_t kPathBuffer = 512;
// Declared length of the library directory text and its cache.
constexpr std::size_t kVmdirLength = 512;
// Work text of VMLAUNCHJOB.
constexpr std::size_t kLaunchLength = 1024;

const std::string_view kNul("\0", 1);

// The name as the system sees it: a NUL ends it.
std::string_view upToNul(std::string_view name) { return name.substr(0, name.find('\0')); }

// Every NUL within the used part of path becomes a blank; false if that failed.
bool blankNuls(Text path) {
  std::string own(kStatusLength, ' ');
  VMRCST(path, kNul, " ", own);
  return !isError(own);
}

// The 32-bit build's jobs: the longest command line and directory a launch
// takes (the system's 512-character buffers with their terminating NUL).
constexpr std::size_t kJobText = 512;
constexpr std::size_t kJobLine = kJobText - 1;

// Starts the command line as a new process, after its "FileName=" line; the
// process id, or -1 when nothing was started.
[[maybe_unused]] int32_t launchJob(std::string_view command, std::string_view directory) {
  std::string own(kStatusLength, ' ');
  // Both texts are measured whole: taking the first 512 characters before
  // trimming would drop in silence whatever follows a blank at the cut.
  std::string dir;
  bool haveDirectory = true;
  if (!isBlank(directory)) {
    dir = trimRight(directory);
  } else {
    std::string here(kJobText, ' ');
    int32_t ok = 0;
    VMGETCURRENTDIRECTORY(here, ok);
    haveDirectory = ok == 1;
    dir = trimRight(here);
  }
  const std::string_view line = usedPart(command);
  // The line is written whether or not a process is then started.
  VMTO1("FileName=%s", line, 0, own);
  if (!haveDirectory) return -1;
  // A command line or directory that would have to be cut is not started:
  // what would run is not what was asked for.
  if (line.size() > kJobLine || dir.size() > kJobLine) return -1;
  // What the process writes to the terminal comes after what we wrote.
  units().flushStandardOutput();
  int error = 0;
  return platform::launchProcess(line, dir, error);
}

// The wait failures of the jobs: the status and its error-return lines.
[[maybe_unused]] int32_t waitFailed(Text status) {
  fail(status, "E-Wait for job failed", "VMIsJobDone");
  return -1;
}

}  // namespace

// The environment variable named by the used part of NAME. An unset or blank
// variable gives a blank value and length -1. A value that does not fit comes
// back cut, one character shorter than the room left beside its quotes.
void VMGETENV(std::string_view name, Text value, int32_t& length, Text status) {
  const std::optional<std::string> raw = platform::getEnv(usedPart(name));
  const std::string got = raw ? raw->substr(0, kEnvValueLength) : std::string();
  const std::string quoted = isBlank(got) ? "\"\"" : "\"" + std::string(usedPart(got)) + "\"";
  fill(value, quoted);
  const std::size_t l2 = usedLength(value);
  if (value.view().substr(0, l2) == "\"\"" || l2 < 2) {
    // Unset or blank; or a value argument too short to hold anything at all.
    fill(value, "");
    length = -1;
    return;
  }
  if (l2 > kEnvValueLength) {
    failInternal(status, "E-ENV2 too short", "VMGETENV");
    return;
  }
  const std::string inner(value.view().substr(1, l2 - 2));
  fill(value, inner);
  length = static_cast<int32_t>(l2 - 2);
}

// The library directory from VMDIR, read once per run and cached. Under the
// word "windows" an unset VMDIR means "C:\VM". VALUE must hold 512 characters.
void GETVMDIR(Text value, int32_t& length, Text status) {
  if (value.size() < kVmdirLength) {
    failInternal(status, "E-ENV too short", "GETVMDIR");
    return;
  }
  Vmbas1& cache = runState().vmbas1;
  if (cache.envvaluevmdirknown == 1) {
    fill(value, cache.envvaluevmdirasstring);
    // A blank cache is an unset VMDIR: answer as the first call did.
    length = isBlank(cache.envvaluevmdirasstring)
                 ? -1
                 : static_cast<int32_t>(usedLength(cache.envvaluevmdirasstring));
    return;
  }
  VMGETENV("VMDIR", value, length, status);
  if (failed(status, "GETVMDIR")) return;
  const std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
  if (isBlank(value.view().substr(0, n))) {
    std::string word(7, ' ');
    VMWOPSYS(word, status);
    if (failed(status, "GETVMDIR")) return;
    if (blankEqual(word, "windows")) {
      fill(value, "C:\\VM");
      length = 5;
      cache.envvaluevmdirasstring = fixed("C:\\VM", kVmdirLength);
    } else {
      cache.envvaluevmdirasstring = blanks(kVmdirLength);
    }
  } else {
    cache.envvaluevmdirasstring = fixed(value.view().substr(0, n), kVmdirLength);
  }
  cache.envvaluevmdirknown = 1;
}

// The operating-system version; all -1 and ok 0 when the system gives none.
void VMOSVERSION(int32_t& platformId, int32_t& major, int32_t& minor, int32_t& build, int32_t& ok) {
  platform::OsVersion version;
  if (platform::osVersion(version)) {
    platformId = version.platformId;
    major = version.major;
    minor = version.minor;
    build = version.build;
    ok = 1;
    return;
  }
  platformId = -1;
  major = -1;
  minor = -1;
  build = -1;
  ok = 0;
}

// Full path of the running program. RELATIVE (the path must be joined to the
// current directory) is never set: the system gives the full path.
void VMGETPROGRAMPATHNAME(Text path, int32_t& found, int32_t& relative) {
  found = 0;
  relative = 0;
  std::string full;
  // A path that does not fit the system's buffer would come back cut: not found.
  if (platform::programPath(full) && !full.empty() && full.size() < kPathBuffer &&
      full.size() <= path.size()) {
    found = 1;
    fill(path, full);
  }
  if (!blankNuls(path)) {
    found = 0;
    relative = 0;
  }
  if (found != 1 && relative != 1) fill(path, "");
}

// The current working directory; ok 0 and a blank path when it cannot be read
// or does not fit PATH.
void VMGETCURRENTDIRECTORY(Text path, int32_t& ok) {
  ok = 0;
  std::string dir;
  if (platform::currentDirectory(dir) && !dir.empty()) {
    bool fits = dir.size() <= path.size();
    // The 32-bit build reads the directory into a 512-character buffer, which
    // must also hold the terminating NUL.
    if constexpr (kBuild32) fits = fits && dir.size() < kPathBuffer;
    if (fits) {
      fill(path, dir);
      ok = 1;
    }
  }
  if (!blankNuls(path)) ok = 0;
  if (ok == 0) fill(path, "");
}

// Pauses the process for the given number of milliseconds.
void VMSLEEP(int32_t milliseconds) {
  if (milliseconds <= 0) return;
  platform::sleepMilliseconds(milliseconds);
}

// EXISTS := 1 when the used part of NAME names an existing file that is not a
// directory. OK is always 1. STATUS only serves the measurement of the name.
void VMFILEEXISTS(std::string_view name, int32_t& ok, int32_t& exists, Text status) {
  ok = 1;
  int32_t n = 0;
  TBSLL(name, n, status);
  const std::string_view used = upToNul(name.substr(0, static_cast<std::size_t>(n)));
  exists = !used.empty() && platform::pathExists(used) && !platform::isDirectory(used) ? 1 : 0;
}

void VMDIREXISTS(std::string_view name, int32_t& ok, int32_t& exists) {
  ok = 1;
  const std::string_view used = upToNul(trimRight(name));
  exists = !used.empty() && platform::isDirectory(used) ? 1 : 0;
}

// Runs the command line, trailing blanks removed, through the system's command
// processor and waits for it. Its exit code is not looked at and STATUS is
// left as it was.
void VMSYST(std::string_view command, Text /*status*/) {
  const std::string_view line = trimRight(command);
  if (line.empty()) return;
  // What the command writes to the terminal comes after what we wrote.
  units().flushStandardOutput();
  platform::runCommand(line);
}

// Total physical memory in bytes (the largest 4-byte value when there is more).
int32_t VMGETPHYSICALRAM() {
  const int64_t total = platform::physicalMemoryTotal();
  return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

void MEM_STAT(MemoryStatus& record) {
  record.totalPhysical = platform::physicalMemoryTotal();
  record.availablePhysical = platform::physicalMemoryAvailable();
}

// A second environment reader: an unset or empty variable gives a blank value
// of length 1 and ok 1; a value that does not fit gives "?" and ok 0.
void VMGETENVWIN32(std::string_view name, Text value, int32_t& length, int32_t& ok) {
  std::string own(kStatusLength, ' ');
  VMTO("Calling VMGetEnvWin32", own);
  ok = 0;
  const std::optional<std::string> raw = platform::getEnv(usedPart(name));
  if (!raw || raw->empty()) {
    fill(value, "");
    length = 1;
    ok = 1;
    return;
  }
  if (raw->size() <= value.size() && raw->size() <= kWin32EnvValueLength) {
    fill(value, *raw);
    length = static_cast<int32_t>(raw->size());
    ok = 1;
    return;
  }
  fill(value, "?");
  length = 1;
}

int32_t GETNUMLOGICALPROC() { return platform::processorCount(); }

// Starts the command. The 64-bit build hands it to the command processor in
// the background (" &" appended); its handles are 0 and the directory and the
// show code are not used. The 32-bit build writes the line "FileName=" and the
// command, then starts the command line as a new process in DIRECTORY (blank:
// the current directory), without a command processor and with standard
// input from /dev/null; both handles receive its process id, which the caller
// passes to VMISJOBDONE. The show code has no meaning here. 0 when started,
// -1 (handles 0) when not.
int32_t VMLAUNCHJOB(std::string_view command, std::string_view directory, int32_t /*show*/,
                    int32_t& threadHandle, int32_t& processHandle) {
  threadHandle = 0;
  processHandle = 0;
  if constexpr (kBuild32) {
    const int32_t pid = launchJob(command, directory);
    if (pid <= 0) return -1;
    threadHandle = pid;
    processHandle = pid;
    return 0;
  } else {
    std::string own(kStatusLength, ' ');
    int32_t n = 0;
    TBSLL(command, n, own);
    if (isError(own)) return -1;
    const std::string_view used = command.substr(0, static_cast<std::size_t>(n));
    // A blank command has nothing to launch, and a cut command line must not run.
    if (isBlank(used) || used.size() + 2 > kLaunchLength) return -1;
    const std::string work = fixed(std::string(used) + " &", kLaunchLength);
    VMSYST(work, own);
    if (isError(own)) return -1;
    return 0;
  }
}

// The 64-bit build returns 0 at once. The 32-bit build starts the command as
// VMLAUNCHJOB does and waits until the process has ended (and is reaped): 0;
// -1 when it was not started or the wait failed, after the wait's error lines.
int32_t WINEXECWAIT(std::string_view command, std::string_view directory, int32_t show) {
  if constexpr (kBuild32) {
    int32_t threadHandle = 0;
    int32_t processHandle = 0;
    const int32_t started = VMLAUNCHJOB(command, directory, show, threadHandle, processHandle);
    if (started != 0) return started;
    std::string own(kStatusLength, ' ');
    switch (platform::waitProcess(processHandle, -1)) {
      case platform::WaitOutcome::Ended:
        return 0;
      case platform::WaitOutcome::Failed:
        return waitFailed(own);
      case platform::WaitOutcome::TimedOut:
        break;
    }
    fail(own, "E-Unknown Wait error", "VMIsJobDone");
    return -3;
  } else {
    return 0;
  }
}

// Whether a launched job has ended. CODE := 0. The 64-bit build tracks no
// jobs: 0. The 32-bit build waits at most TIMEOUT milliseconds (negative:
// without limit) for the process PROCESSHANDLE: 1 when it has ended (it is
// reaped, so the handles are no longer valid), 0 when the time passed first,
// -1 with "E-Wait for job failed" when the handle names no process of ours.
int32_t VMISJOBDONE(int32_t /*threadHandle*/, int32_t processHandle, int32_t timeout,
                    int32_t& code, Text status) {
  code = 0;
  if constexpr (kBuild32) {
    switch (platform::waitProcess(processHandle, timeout)) {
      case platform::WaitOutcome::Ended:
        return 1;
      case platform::WaitOutcome::TimedOut:
        return 0;
      case platform::WaitOutcome::Failed:
        break;
    }
    return waitFailed(status);
  } else {
    static_cast<void>(processHandle);
    static_cast<void>(timeout);
    static_cast<void>(status);
    return 0;
  }
}

}  // namespace vm
