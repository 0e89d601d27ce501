// Starting and ending the process.
#pragma once

namespace platform {

// A standard stream (input, output, error) the process was started without
// is held by the null device, opened against its direction (write only for
// input, read only for output and error): no file the program opens later
// takes the stream's number and is read or written as the stream, while
// reading or writing the stream still fails as on a closed one. Called first
// thing at the process start.
void holdClosedStandardStreams();

[[noreturn]] void exitProcess(int code);

}  // namespace platform
