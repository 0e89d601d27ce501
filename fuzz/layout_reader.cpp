// Fuzz target for the readers of unformatted files: the input bytes are a file
// that may be in either record layout, or in neither.
//  - The record-layout test and the converter read it in both layouts, copying
//    it into the other layout when it has the one read; a copy that succeeds
//    must read back record by record through the unit table, and a copy into
//    layout A must convert back into the input's very bytes.
//  - The conversion into a temporary copy is made for a build of each layout.
//  - The unit table reads it as records (whole, into a small buffer, in two
//    slots, passed over) and moves back over each record read, which must lead
//    to the same record again; the same is done for lines.
// A damaged file must give an error status or I/O status, never a crash, a leak,
// a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/scratch.h"
#include "modules/runstate.h"
#include "subs/run/layout.h"
#include "subs/run/status.h"
#include "subs/run/text.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace {

// Terminal lines go nowhere; standard input is empty.
class Silent : public vm::TerminalSink {
 public:
  int write(int, std::string_view) override { return 0; }
  int readLine(std::string&) override { return -1; }
};

// The most records or lines looked at in one pass (an input of 64 KiB holds
// at most 8192 records).
constexpr int kMostRecords = 10000;

std::string status() { return std::string(70, ' '); }

// A broken promise of the library: stop with a report the fuzzer keeps.
void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "layout_reader: %s\n", what);
    std::abort();
  }
}

const std::filesystem::path& scratch() { return fuzz::scratch("layout-reader"); }

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void setCompiler(const char* code) {
  vm::runState().vmrun.pos(27) = code[0];
  vm::runState().vmrun.pos(28) = code[1];
}

// Every record of an unformatted file written by the converter must read back.
void readCopyBack(const std::string& path) {
  using namespace vm;
  int32_t unit = 0;
  std::string st = status();
  VMUNIT("new", unit, st);
  std::string message;
  check(units().open(unit, path, UnitOpen::Old, UnitForm::Unformatted, message) == 0,
        "the converted copy cannot be opened");
  std::string record;
  int iostat = 0;
  for (int i = 0; i < kMostRecords && (iostat = units().readRecord(unit, record)) == 0; ++i) {
  }
  check(iostat == kIostatEndOfFile, "the converted copy does not read back to its end");
  units().close(unit, false);
  VMUNIT("end", unit, st);
}

// The record-layout test and the copies in both directions.
void convert(const std::string& in) {
  using namespace vm;
  const std::string out = (scratch() / "copy").string();
  const std::string back = (scratch() / "back").string();
  for (const bool quiet : {true, false}) {
    for (const std::string_view test : {"laq", "fuq"}) {
      int32_t done = 0;
      int32_t yes = 0;
      std::string st = status();
      VMTCLF(test, in, " ", " ", quiet ? 1 : 0, done, yes, st);
    }
  }
  for (const auto& [readCode, writeCode] :
       {std::pair<std::string_view, std::string_view>{"lah", "fuj"}, {"fuj", "lah"}}) {
    std::filesystem::remove(out);
    int32_t done = 0;
    int32_t yes = 0;
    std::string st = status();
    VMTCLF(readCode, in, writeCode, out, 0, done, yes, st);
    if (!isError(st) && yes == 1 && writeCode == "fuj") readCopyBack(out);
    if (yes == 1 && writeCode == "lah") {
      // A copy in layout A converts back into the very bytes it was made from
      // (the framing of this build's layout has one form only).
      std::filesystem::remove(back);
      int32_t again = 0;
      int32_t same = 0;
      st = status();
      VMTCLF("lah", out, "fuj", back, 1, again, same, st);
      check(!isError(st) && same == 1, "the layout-A copy does not convert back");
      check(contents(back) == contents(in), "the copy converted back differs from the input");
    }
  }
  std::filesystem::remove(out);
  std::filesystem::remove(back);

  // The conversion made when an old file is opened, for a build of each layout.
  for (const char* compiler : {"G6", "L9"}) {
    setCompiler(compiler);
    int32_t converted = 0;
    std::string nameToOpen(512, ' ');
    std::string st = status();
    VMLAHCVB(in, 1, converted, nameToOpen, st);
    if (converted == 1) {
      const std::string copy(trimRight(nameToOpen));
      if (compiler[0] == 'G') readCopyBack(copy);
      std::filesystem::remove(copy);
    }
  }
}

// Records through the unit table: each record read is backspaced over and read
// again, and must be the same record.
void records(const std::string& in) {
  using namespace vm;
  int32_t unit = 0;
  std::string st = status();
  VMUNIT("new", unit, st);
  std::string message;
  if (units().open(unit, in, UnitOpen::Old, UnitForm::Unformatted, message) != 0) return;
  std::string record;
  std::string again;
  int read = 0;
  for (; read < kMostRecords; ++read) {
    const int64_t before = units().position(unit);
    const int iostat = units().readRecord(unit, record);
    if (iostat != 0) {
      check(units().position(unit) == before, "a failed record read moved the file");
      break;
    }
    check(units().backspace(unit) == 0, "cannot move back over a record just read");
    check(units().position(unit) == before, "moving back did not reach the record's start");
    check(units().readRecord(unit, again) == 0 && again == record, "a record read twice differs");
  }
  // Back to the start, one record at a time.
  for (int i = 0; i <= read && units().position(unit) > 0; ++i) {
    if (units().backspace(unit) != 0) break;
  }
  units().rewind(unit);
  char small[16];
  std::size_t length = 0;
  for (int i = 0; i < kMostRecords && units().readRecordInto(unit, small, sizeof small, length) == 0; ++i) {
  }
  units().rewind(unit);
  int32_t head = 0;
  char rest[8];
  const RecordSlot slots[] = {{&head, sizeof head}, {rest, sizeof rest}};
  for (int i = 0; i < kMostRecords; ++i) {
    const int iostat = units().readRecordParts(unit, slots, length);
    if (iostat != 0 && iostat != kIostatRecordTooShort) break;
  }
  units().rewind(unit);
  for (int i = 0; i < kMostRecords && units().skipRecord(unit) == 0; ++i) {
  }
  units().close(unit, false);
  VMUNIT("end", unit, st);
}

// Lines through the unit table, with the same rule for moving back.
void lines(const std::string& in) {
  using namespace vm;
  int32_t unit = 0;
  std::string st = status();
  VMUNIT("new", unit, st);
  std::string message;
  if (units().open(unit, in, UnitOpen::Old, UnitForm::Formatted, message) != 0) return;
  std::string line;
  std::string again;
  for (int i = 0; i < kMostRecords; ++i) {
    const int64_t before = units().position(unit);
    if (units().readLine(unit, line) != 0) break;
    check(units().backspace(unit) == 0, "cannot move back over a line just read");
    check(units().position(unit) == before, "moving back did not reach the line's start");
    check(units().readLine(unit, again) == 0 && again == line, "a line read twice differs");
  }
  units().close(unit, false);
  VMUNIT("end", unit, st);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vm;
  static const std::string path = (scratch() / "input").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  resetRunState();
  runState().vmrun.pos(13) = 'y';  // echo on: the echo lines are built too
  runState().vmrun.pos(19) = 'n';  // terminal only, no log
  runState().vmruni.word(49) = 100;  // day of the year, part of temporary names
  Vmbas1& b = runState().vmbas1;
  b.envvaluetempknown = 1;
  b.envvaluetempasstring = fixed(scratch().string(), b.envvaluetempasstring.size());
  setCompiler("G6");
  units().reset();
  units().setTerminalSink(std::make_shared<Silent>());
  std::string st = status();
  int32_t unused = 0;
  VMUNIT("begin", unused, st);

  convert(path);
  records(path);
  lines(path);
  units().reset();
  return 0;
}
