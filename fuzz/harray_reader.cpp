// Fuzz target for the Header Array readers: the input bytes are a Header Array
// file. It is opened on a unit, its headers are listed, and every array is
// read with each reader (real arrays, real and integer matrices, strings) into
// bounded buffers. A damaged file must give an error status, never a crash, a
// leak or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "modules/runstate.h"
#include "subs/harray/headers.h"
#include "subs/harray/matrices.h"
#include "subs/harray/realread.h"
#include "subs/harray/strings.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace {

// Terminal lines go nowhere; standard input is empty.
class Silent : public vm::TerminalSink {
 public:
  int write(int, std::string_view) override { return 0; }
  int readLine(std::string&) override { return -1; }
};

constexpr std::size_t kRoom = 1 << 14;
constexpr int32_t kMostHeaders = 64;

std::string status() { return std::string(70, ' '); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vm;
  static const std::string path = (fuzz::scratch("harray-reader") / "input.har").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  resetRunState();
  runState().vmrun.pos(13) = 'y';  // echo on: the echo lines are built too
  runState().vmrun.pos(19) = 'n';  // terminal only, no log
  units().reset();
  units().setTerminalSink(std::make_shared<Silent>());

  std::string st = status();
  int32_t unit = 0;
  VMUNIT("begin", unit, st);
  VMUNIT("new", unit, st);
  std::string message;
  if (units().open(unit, path, UnitOpen::Old, UnitForm::Unformatted, message) != 0) return 0;
  SETVMISHAFILE(unit, 1, st);

  std::vector<std::string> headers(kMostHeaders, std::string(40, ' '));
  int32_t count = 0;
  st = status();
  LSTHD2(unit, 0, kMostHeaders, "MMHEAD", headers, count, st);
  if (isError(st)) count = 0;

  std::vector<float> reals(kRoom);
  std::vector<int32_t> ints(kRoom);
  std::vector<std::string> strings(64, std::string(64, ' '));
  std::string longName(70, ' ');
  for (int32_t i = 0; i < count && i < kMostHeaders; ++i) {
    // Four-character header texts as the program passes them, and the full
    // 40 characters that allow long version-2 headers.
    for (const std::string_view header :
         {std::string_view(headers[static_cast<std::size_t>(i)]).substr(0, 4),
          std::string_view(headers[static_cast<std::size_t>(i)])}) {
      if (isBlank(header)) continue;
      Dims7 dims{};
      st = status();
      GTRVAD(unit, header, reals, kRoom, "mmreal", 1, dims, 7, longName, 1, st);
      int32_t rows = 0;
      int32_t cols = 0;
      st = status();
      GETRVN(unit, header, reals.data(), kRoom, 1, rows, cols, longName, st);
      st = status();
      GETIVN(unit, header, ints.data(), kRoom, 1, rows, cols, longName, st);
      st = status();
      GETCVN(unit, header, strings, static_cast<int64_t>(strings.size()), 1, rows, cols, longName,
             st);
    }
  }
  units().reset();
  return 0;
}
