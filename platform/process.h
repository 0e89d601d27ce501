// Starting and ending the process.
#pragma once

namespace platform {

// A standard stream (input, output, error) the process was started without
// is held by a descriptor that can be neither read nor written: no file the
// program opens later takes the stream's number and is read or written as
// the stream, while reading or writing the stream still fails as on a
// closed one. Where no such descriptor can be had, the process ends at once
// with exit code 2, saying so on standard error. Called first thing at the
// process start.
void holdClosedStandardStreams();

// A write to a pipe or socket whose reader has gone fails (EPIPE) as any
// failed write does, instead of ending the process by SIGPIPE. Processes the
// program starts get the signal's default back.
void ignoreBrokenPipes();

[[noreturn]] void exitProcess(int code);

}  // namespace platform
