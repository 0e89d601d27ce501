// Writes the binary seed corpora of the fuzz targets with our own writers:
// make_fuzz_seeds DIR (usually fuzz/corpus) fills DIR/harray_reader (Header
// Array files) and DIR/layout_reader (unformatted files in both record
// layouts). Each file is small enough for the fuzzer's input limit.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/runstate.h"
#include "subs/harray/matrices.h"
#include "subs/harray/realwrite.h"
#include "subs/harray/strings.h"
#include "subs/run/layout.h"
#include "subs/run/status.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tools/harfile.h"

namespace {

using tools::kOnes;
using tools::makeFile;
using vm::Dims7;

std::vector<float> counting(std::size_t n, std::size_t every = 1) {
  std::vector<float> v(n, 0.0f);
  for (std::size_t i = 0; i < n; i += every) v[i] = static_cast<float>(i) + 0.25f;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::string dir = root + "/harray_reader";
  const std::string layouts = root + "/layout_reader";
  std::filesystem::create_directories(dir);
  std::filesystem::create_directories(layouts);
  std::string status(70, ' ');
  tools::beginQuietRun(status);

  bool ok = makeFile(dir + "/mixed.har", [](int32_t unit, std::string& st) {
    const Dims7 s34{3, 4, 1, 1, 1, 1, 1};
    vm::PUT7R(unit, "FULL", counting(12), s34, kOnes, s34, "full 3x4", 8000, 0, st);
    const Dims7 s100{100, 1, 1, 1, 1, 1, 1};
    vm::PUT7R(unit, "SPSE", counting(100, 20), s100, kOnes, s100, "sparse", 8000, 0, st);
    const Dims7 s0{2, 0, 1, 1, 1, 1, 1};
    vm::PUT7R(unit, "EMPT", {}, s0, kOnes, s0, "empty", 8000, 0, st);
    const std::vector<float> m = counting(6);
    vm::PUTRV(unit, "MATR", m.data(), 6, 1, 2, 3, "real matrix", st);
    const std::vector<int32_t> im{1, 2, 3, 4, 5, 6};
    vm::PUTIV(unit, "IMAT", im.data(), 6, 1, 3, 2, "integer matrix", st);
    const std::vector<std::string> strs{"alpha", "beta ", "gamma"};
    vm::PUTCV(unit, "STRS", strs, 3, 1, 3, 5, "strings", st);
    vm::PUT7R(unit, "XXCI", counting(1), kOnes, kOnes, kOnes, "creation", 8000, 0, st);
  });
  ok = ok && makeFile(dir + "/split.har", [](int32_t unit, std::string& st) {
    const Dims7 s{2, 2, 2, 2, 2, 2, 130};
    vm::PUT7R(unit, "SPLT", counting(64 * 130), s, kOnes, s, "split on dimension 7", 8000, 0, st);
  });
  ok = ok && makeFile(dir + "/pairs.har", [](int32_t unit, std::string& st) {
    const Dims7 s{10000, 1, 1, 1, 1, 1, 1};
    vm::PUT7R(unit, "PAIR", counting(10000, 3), s, kOnes, s, "two pair records", 8000, 0, st);
  });
  // Records of 80,000 bytes, past the reader's window, with an array after them.
  ok = ok && makeFile(dir + "/large.har", [](int32_t unit, std::string& st) {
    const Dims7 s{100, 400, 1, 1, 1, 1, 1};
    vm::PUT7R(unit, "LARG", counting(40000), s, kOnes, s, "records past the read window", 20000, 0, st);
    const Dims7 s3{3, 1, 1, 1, 1, 1, 1};
    vm::PUT7R(unit, "AFTR", counting(3), s3, kOnes, s3, "after the large records", 8000, 0, st);
  });
  vm::runState().vmbas1.writehav2char = 'y';
  ok = ok && makeFile(dir + "/version2.har", [](int32_t unit, std::string& st) {
    const Dims7 s{4, 3, 1, 1, 1, 1, 1};
    vm::PUT7R(unit, "LONGHEADER", counting(12), s, kOnes, s, "version-2 header", 8000, 0, st);
    vm::PUT7R(unit, "SHRT", counting(12, 6), s, kOnes, s, "short header", 8000, 0, st);
  });
  vm::runState().vmbas1.writehav2char = 'n';

  // Records of the lengths where a layout-A marker grows (64 and 16384 bytes),
  // in this build's layout, then converted into layout A.
  const std::string records = layouts + "/records.dat";
  ok = ok && makeFile(records, [](int32_t unit, std::string& st) {
    for (const std::size_t n : {0, 1, 4, 63, 64, 100, 16383, 16384}) {
      const std::string bytes(n, static_cast<char>('a' + n % 26));
      if (vm::units().writeRecord(unit, bytes.data(), bytes.size()) != 0) vm::fill(st, "E-write");
    }
  });
  if (ok) {
    int32_t done = 0;
    int32_t yes = 0;
    std::filesystem::remove(layouts + "/records.lah");
    vm::VMTCLF("fuj", records, "lah", layouts + "/records.lah", 1, done, yes, status);
    ok = !vm::isError(status) && yes == 1;
  }
  // A small Header Array file: records as the library writes them.
  ok = ok && makeFile(layouts + "/small.har", [](int32_t unit, std::string& st) {
    const Dims7 s{2, 3, 1, 1, 1, 1, 1};
    vm::PUT7R(unit, "SMAL", counting(6), s, kOnes, s, "small", 8000, 0, st);
  });
  return ok ? 0 : 1;
}
