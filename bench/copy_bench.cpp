// COPY of a large OLD file to NEW, beside a plain copy of the same file, so that
// the cost of COPY over the disk's own speed reads as a ratio of the two times.
//
// The OLD file holds real arrays of 16 million values each ("RL", stored full)
// up to about VOSK_BENCH_BYTES bytes (1 GB when unset; for example
// VOSK_BENCH_BYTES=100000000 for a quick run). It is written once, in
// VOSK_BENCH_DIR (made when missing; the system's temporary folder when
// unset), and removed at the end. COPY runs in-process through the program's
// own routines: the header list of OLD, then the copy loop of the COPY command.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "modules/runstate.h"
#include "platform/file.h"
#include "platform/os.h"
#include "program/copystop.h"
#include "program/state.h"
#include "subs/harray/headers.h"
#include "subs/harray/realwrite.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace {

constexpr int32_t kValuesPerArray = 16 * 1024 * 1024;
constexpr int64_t kDefaultBytes = int64_t{1} << 30;

int64_t wantedBytes() {
  const auto text = platform::getEnv("VOSK_BENCH_BYTES");
  if (!text || text->empty()) return kDefaultBytes;
  return std::max<int64_t>(std::stoll(*text), 1);
}

// The folder of the files, made when it does not exist (as vosk_bench makes its own).
std::string benchDir() {
  const auto dir = platform::getEnv("VOSK_BENCH_DIR");
  if (!dir || dir->empty()) return std::filesystem::temp_directory_path().string();
  std::error_code ignored;  // a folder that cannot be made is told by the open of the file
  std::filesystem::create_directories(*dir, ignored);
  return *dir;
}

struct Files {
  std::string old;
  std::string copy;
  std::string newFile;
  int64_t bytes = 0;
};

// The program's lines of each array copied are not what is measured.
class QuietTerminal : public vm::TerminalSink {
 public:
  int write(int, std::string_view) override { return 0; }
  int readLine(std::string&) override { return -1; }
};

// The library without a run: no echo lines, a unit pool.
void startLibrary() {
  vm::resetRunState();
  vm::runState().vmrun.pos(13) = 'n';
  vm::runState().vmrun.pos(19) = 'n';
  std::string status(70, ' ');
  int32_t unused = 0;
  vm::VMUNIT("begin", unused, status);
}

int32_t openUnit(const std::string& path, vm::UnitOpen how) {
  std::string status(70, ' ');
  int32_t unit = 0;
  vm::VMUNIT("new", unit, status);
  std::string message;
  if (vm::units().open(unit, path, how, vm::UnitForm::Unformatted, message) != 0) {
    std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), message.c_str());
    std::exit(1);
  }
  vm::SETVMISHAFILE(unit, 1, status);
  return unit;
}

// Gives the unit back to the pool after closing its file.
void closeUnit(int32_t unit) {
  vm::units().close(unit, false);
  std::string status(70, ' ');
  vm::VMUNIT("end", unit, status);
}

// Writes the OLD file once per process.
const Files& files() {
  static const Files made = [] {
    Files f;
    const std::string dir = benchDir();
    f.old = dir + "/vosk_bench_old.har";
    f.copy = dir + "/vosk_bench_copy.har";
    f.newFile = dir + "/vosk_bench_new.har";
    startLibrary();
    const int64_t arrays =
        std::max<int64_t>(1, wantedBytes() / (int64_t{kValuesPerArray} * 4));
    std::vector<float> values(kValuesPerArray);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 1000) + 0.5f;
    const int32_t unit = openUnit(f.old, vm::UnitOpen::Replace);
    std::string status(70, ' ');
    const vm::Dims7 sizes{4096, kValuesPerArray / 4096, 1, 1, 1, 1, 1};
    const vm::Dims7 first{1, 1, 1, 1, 1, 1, 1};
    for (int64_t a = 0; a < arrays; ++a) {
      char header[5];
      std::snprintf(header, sizeof header, "A%03d", static_cast<int>(a % 1000));
      vm::PUT7R(unit, header, values, sizes, first, sizes, "benchmark array", 8000, 0, status);
      if (vm::isError(status)) {
        std::fprintf(stderr, "writing %s failed: %s\n", f.old.c_str(), status.c_str());
        std::exit(1);
      }
    }
    closeUnit(unit);
    platform::File file;
    file.open(f.old, platform::OpenMode::Read);
    file.size(f.bytes);
    return f;
  }();
  return made;
}

void removeFiles() {
  const Files& f = files();
  for (const std::string& path : {f.old, f.copy, f.newFile}) platform::removeFile(path);
}

// The baseline: reads the file and writes it again in blocks of 1 MB.
void BM_PlainCopy(benchmark::State& state) {
  const Files& f = files();
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    platform::File in;
    platform::File out;
    if (in.open(f.old, platform::OpenMode::Read) != 0 ||
        out.open(f.copy, platform::OpenMode::CreateTruncate) != 0) {
      state.SkipWithError("cannot open the files");
      return;
    }
    for (;;) {
      std::size_t got = 0;
      if (in.read(buffer.data(), buffer.size(), got) != 0) {
        state.SkipWithError("read failed");
        return;
      }
      if (got == 0) break;
      if (out.write(buffer.data(), got) != 0) {
        state.SkipWithError("write failed");
        return;
      }
    }
    out.close();
    in.close();
  }
  state.SetBytesProcessed(state.iterations() * f.bytes);
}

// COPY: the header list of OLD, then every array through the work arrays to NEW.
void BM_Copy(benchmark::State& state) {
  const Files& f = files();
  vm::units().setTerminalSink(std::make_shared<QuietTerminal>());
  vosk::ProgramState& run = vosk::programState();
  for (auto _ : state) {
    vosk::resetProgramState();
    std::string status(70, ' ');
    run.oldFile.unit = openUnit(f.old, vm::UnitOpen::Old);
    run.newFile.unit = openUnit(f.newFile, vm::UnitOpen::Replace);
    vosk::HeaderList& list = run.headers;
    std::vector<int32_t> nels(static_cast<std::size_t>(vosk::kMmhead) * 7, 1);
    std::vector<std::string> display(vosk::kMmhead, std::string(120, ' '));
    std::vector<int32_t> integers(vosk::kMmhead, 0);
    vm::LSTHDS(run.oldFile.unit, vosk::kMmhead, "MMHEAD", list.HEDLST, 1, list.NHEAD, list.TYPLST,
               nels, 7, list.LNMLST, 1, 1, 1, display, integers, ",", status);
    const int32_t copied = vosk::copyUnclaimedArrays(run, status);
    if (vm::isError(status) || copied != list.NHEAD) {
      state.SkipWithError(("COPY failed: " + status).c_str());
      return;
    }
    closeUnit(run.newFile.unit);
    closeUnit(run.oldFile.unit);
  }
  state.SetBytesProcessed(state.iterations() * f.bytes);
}

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  files();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  removeFiles();
  return 0;
}
