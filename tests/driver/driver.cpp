// A small program on the library for end-to-end tests: it starts a run, opens
// files through the dialogue as a program would, and finishes the run.
//
//   vm_driver64 [driver options] [-- program arguments]
//
// Driver options:
//   --menu=0|1         the options-menu flag of the start (0 by default)
//   --name=NAME        the short program name ("VMDRIV" by default)
//   --banner=TEXT      the banner (a fixed one by default)
//   --open=STATUS:TYPE ask for a file and open it (old, new, wro, nwk;
//                      header, formatted, unformatted, print); repeatable
//   --divide-by-zero   divide by zero after the files are open
//   --status=TEXT      the status the run finishes with (blank by default)
//   --internal-error   report an internal error before the finish
// The words after "--" are the command line that the run parses.
#include <string>
#include <string_view>
#include <vector>

#include "platform/args.h"
#include "subs/run/errors.h"
#include "subs/run/finish.h"
#include "subs/run/linewriters.h"
#include "subs/run/openfile.h"
#include "subs/run/start.h"
#include "subs/run/text.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace {

struct FileToOpen {
  std::string openStatus;
  std::string type;
};

struct DriverOptions {
  int menu = 0;
  std::string name = "VMDRIV";
  std::string banner = "<VMDRIVER    VERSION 1           Test driver>";
  std::vector<FileToOpen> files;
  bool divideByZero = false;
  bool internalError = false;
  std::string status;
  std::vector<std::string> programArguments;
};

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// False for a driver option it does not know.
bool parseOptions(int argc, char** argv, DriverOptions& options) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (startsWith(arg, "--menu=")) {
      options.menu = arg.substr(7) == "1" ? 1 : 0;
    } else if (startsWith(arg, "--name=")) {
      options.name = std::string(arg.substr(7));
    } else if (startsWith(arg, "--banner=")) {
      options.banner = std::string(arg.substr(9));
    } else if (startsWith(arg, "--open=")) {
      const std::string_view spec = arg.substr(7);
      const std::size_t colon = spec.find(':');
      if (colon == std::string_view::npos) return false;
      options.files.push_back({std::string(spec.substr(0, colon)), std::string(spec.substr(colon + 1))});
    } else if (arg == "--divide-by-zero") {
      options.divideByZero = true;
    } else if (startsWith(arg, "--status=")) {
      options.status = std::string(arg.substr(9));
    } else if (arg == "--internal-error") {
      options.internalError = true;
    } else {
      return false;
    }
  }
  for (; i < argc; ++i) options.programArguments.emplace_back(argv[i]);
  return true;
}

// Kept out of reach of constant folding: the division happens at run time.
volatile double gNumerator = 1.0;
volatile double gDenominator = 0.0;
volatile double gQuotient = 0.0;

}  // namespace

int main(int argc, char** argv) {
  DriverOptions options;
  if (!parseOptions(argc, argv, options)) {
    vm::units().writeLine(vm::kStderrUnit, "vm_driver: unknown driver option");
    return 64;
  }
  platform::setProgramArguments(options.programArguments);

  std::string status(70, ' ');
  vm::VMSTRT(options.banner, "2006-2016", 1, options.menu, vm::fixed(options.name, 6), 80, status);
  if (status[0] == 'E') vm::VMSTOP(status);

  int fileNumber = 0;
  for (const FileToOpen& file : options.files) {
    ++fileNumber;
    int32_t unit = 0;
    vm::VMUNIT("new", unit, status);
    if (status[0] == 'E') vm::VMSTOP(status);
    // The program's own prompt reaches standard output only.
    vm::VMTOWE('u', vm::kStdoutUnit, 'x',
               "Name of file " + std::to_string(fileNumber) + " (" + file.openStatus + ")?");
    std::string name(37, ' ');
    int32_t opened = 0;
    vm::OPFILE(unit, file.openStatus, file.type, name, opened, status);
    if (status[0] == 'E') vm::VMSTOP(status);
    if (opened == 0) {
      vm::fill(status, "E-File " + std::to_string(fileNumber) + " was not opened");
      vm::VMSTOP(status);
    }
  }

  if (options.divideByZero) gQuotient = gNumerator / gDenominator;
  if (options.internalError) vm::VMPGER(0, "E-Internal error asked for by the driver");
  vm::fill(status, options.status);
  vm::VMSTOP(status);
}
