// The process start of VOSK: hands the command line to the run and enters the
// main routine, which ends the process itself.
#include "platform/args.h"
#include "platform/process.h"
#include "program/run.h"

int main(int argc, char** argv) {
  platform::holdClosedStandardStreams();
  platform::ignoreBrokenPipes();
  platform::setProgramArguments(argc, argv);
  vosk::MAIN();
}
