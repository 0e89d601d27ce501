// Fuzz target for the readers of answer and command-line text. The first byte
// of the input chooses the settings; the rest is
//  - the answers: a Stored-input file (read to its end, or appended to from
//    the terminal when it ends), lines typed at the terminal, or a plain text
//    file, read as answers of several lengths and as one-letter choices, with
//    or without recovery mode and a store-inputs file;
//  - the command line: its lines are the program's arguments, parsed as at
//    the start of a run, with the limits of a program that takes input and
//    output files and further words, or of one that takes none.
// Any text must give answers or an error status, never a crash, a leak or a hang.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "modules/runstate.h"
#include "platform/args.h"
#include "subs/dialogue/answers.h"
#include "subs/dialogue/cmdline.h"
#include "subs/run/runcontrol.h"
#include "subs/run/status.h"
#include "subs/run/text.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace {

// Terminal lines go nowhere; standard input serves the lines it is given.
class Terminal : public vm::TerminalSink {
 public:
  int write(int, std::string_view) override { return 0; }
  int readLine(std::string& line) override {
    if (next_ == lines.size()) return vm::kIostatEndOfFile;
    line = lines[next_++];
    return 0;
  }
  std::vector<std::string> lines;

 private:
  std::size_t next_ = 0;
};

// Bounds the answers read from one input (each read takes at least one line).
constexpr int kMostAnswers = 256;
// Arguments of one command line.
constexpr std::size_t kMostArguments = 64;

std::string status() { return std::string(70, ' '); }

const std::filesystem::path& scratch() { return fuzz::scratch("answers"); }

std::vector<std::string> splitLines(std::string_view text, std::size_t most) {
  std::vector<std::string> lines;
  while (!text.empty() && lines.size() < most) {
    const std::size_t nl = text.find('\n');
    lines.emplace_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Answers from the source chosen by the low two bits of `settings`.
void answers(uint8_t settings, std::string_view text) {
  using namespace vm;
  const int source = settings & 3;
  const bool recovery = (settings & 4) != 0;
  const bool storing = (settings & 8) != 0;
  const bool choices = (settings & 16) != 0;

  auto terminal = std::make_shared<Terminal>();
  units().setTerminalSink(terminal);
  std::string st = status();
  VMSREC(recovery ? 1 : 0, st);
  VMSSTI("n", 0, st);
  VMSSIF(0, 0);
  std::string c(1, ' ');
  int32_t n = 0;
  VMSTIL('b', 'n', c, n, n, n, st);

  static const std::string stiPath = (scratch() / "answers.sti").string();
  std::string message;
  int32_t unit = 0;
  // Typed lines: the answers themselves, or those that follow an appended
  // Stored-input file once it is used up.
  if (source == 1 || source == 2) terminal->lines = splitLines(text, kMostAnswers * 4);
  if (source != 2) {
    {
      std::ofstream out(stiPath, std::ios::binary | std::ios::trunc);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    VMUNIT("new", unit, st);
    if (units().open(unit, stiPath, source == 1 ? UnitOpen::OldUpdate : UnitOpen::Old,
                     UnitForm::Formatted, message) != 0) {
      return;
    }
    if (source != 3) VMSSTI(source == 1 ? "a" : "u", unit, st);
  }
  if (storing) {
    int32_t storeUnit = 0;
    VMUNIT("new", storeUnit, st);
    if (units().open(storeUnit, (scratch() / "store.sti").string(), UnitOpen::Replace,
                     UnitForm::Formatted, message) == 0) {
      VMSSIF(1, storeUnit);
    }
  }

  const std::size_t lengths[] = {1, 12, 80, 512, 600};
  for (int i = 0; i < kMostAnswers; ++i) {
    std::string s = status();
    if (source == 3) {
      std::string answer(lengths[i % 5], '?');
      int32_t done = 0;
      VMINC2(unit, answer, done, s);
      if (done != 1) break;
    } else if (choices && i % 2 == 0) {
      std::string answer(1, '?');
      ANSCK(answer, i % 4 == 0 ? "yn " : "abcdefghijklmnopqrstuvwxyz", s);
    } else {
      std::string answer(lengths[i % 5], '?');
      VMINCS(answer, s);
    }
    if (isError(s)) break;
  }
}

// The command line: one argument per line of the text.
void commandLine(uint8_t settings, std::string_view text) {
  using namespace vm;
  units().setTerminalSink(std::make_shared<Terminal>());
  Vmbas1& b = runState().vmbas1;
  if ((settings & 32) != 0) {
    b.pgmaxallowedinfiles = static_cast<int32_t>(b.pginfiles.size());
    b.pgmaxallowedoutfiles = static_cast<int32_t>(b.pgoutfiles.size());
    b.pgmaxotherwordscommandline = static_cast<int32_t>(b.pgotherwordscommandline.size());
  }
  platform::setProgramArguments(splitLines(text, kMostArguments));
  std::string st = status();
  VMPCML((settings & 64) != 0 ? "VELSIM" : "VOSK  ", st);
  platform::setProgramArguments(std::vector<std::string>{});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vm;
  if (size == 0) return 0;
  const uint8_t settings = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  resetRunState();
  runState().vmrun.pos(13) = 'y';  // echo on: the echo lines are built too
  runState().vmrun.pos(19) = 'n';  // terminal only, no log
  runState().vmrun.pos(21) = 'n';
  units().reset();
  std::string st = status();
  int32_t unused = 0;
  VMUNIT("begin", unused, st);

  answers(settings, text);
  units().reset();
  commandLine(settings, text);
  units().reset();
  return 0;
}
