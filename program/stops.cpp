/*
 * Ends the process at once with a fixed exit code: standard output is flushed first so the stop's
 * explanation reaches the terminal, then a test-installed function runs if one is set, and
 * otherwise the platform exit ends the process.
 */
#include "program/stops.h"

#include <string>
#include <utility>

#include "platform/process.h"
#include "subs/run/text.h"
#include "subs/run/units.h"

namespace vosk {

namespace {

std::function<void(int)>& processEnd() {
  static std::function<void(int)> end;
  return end;
}

[[noreturn]] void endProcess(int code) {
  // What was written so far must reach the terminal: it explains the stop.
  vm::units().flushStandardOutput();
  // A test function receives the exit code; if it returns instead of throwing, the real exit on
  // the next line still runs.
  if (processEnd()) processEnd()(code);
  platform::exitProcess(code);
}

}  // namespace

void consistencyStop() { endProcess(kConsistencyStopCode); }

void standardStreamFailure(std::string_view what, int iostat) {
  vm::units().writeLine(vm::kStderrUnit, "VOSK: " + std::string(what) +
                                             " failed (I/O status " + vm::decimal(iostat) + ")");
  endProcess(kStandardStreamFailureCode);
}

void setProcessEndForTests(std::function<void(int)> end) { processEnd() = std::move(end); }

}  // namespace vosk
