// Writes the binary seed corpora of the fuzz targets with our own writers:
// make_fuzz_seeds DIR (usually fuzz/corpus) fills DIR/harray_reader (Header
// Array files), DIR/layout_reader (unformatted files in both record layouts)
// and DIR/copy_through (OLD files of a COPY; the example pair is copied there
// by hand). Each file is small enough for the fuzzer's input limit.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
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

// ---- Arrays with no elements, built from bytes ----
// Their sizes multiply far past 32 (or 64) bits before the size 0 is met, so
// our writers cannot make them; the records are those of FORMAT.md.

using Sizes = std::array<int32_t, 7>;

std::string i32(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

std::string frame(const std::string& payload) {
  const std::string n = i32(static_cast<int32_t>(payload.size()));
  return n + payload + n;
}

std::string sizeItems(const Sizes& sizes) {
  std::string items;
  for (const int32_t d : sizes) items += i32(d);
  return items;
}

// How the data records of an empty array are laid out.
enum class Empty {
  bare,    // none: the header records alone
  full,    // full storage as our writer lays it out: one range (1, size) per dimension
  sparse,  // sparse storage with no non-zero values
};

// The header, information and (for "RE") set records, then the data records.
std::string emptyArray(std::string_view header, std::string_view type, Empty layout,
                       const Sizes& sizes) {
  const std::string blanks4(4, ' ');
  const std::string storage = layout == Empty::sparse ? "SPSE" : "FULL";
  std::string longName = "no elements";
  longName.resize(70, ' ');
  std::string bytes = frame(std::string(header)) +
                      frame(blanks4 + std::string(type) + storage + longName + i32(7) + sizeItems(sizes));
  if (type == "RE") {
    // No known sets, no arguments, no single elements.
    const std::string coefficient(12, ' ');
    bytes += frame(blanks4 + i32(0) + i32(0) + i32(0) + coefficient + i32(0) + i32(0));
  }
  switch (layout) {
    case Empty::bare:
      break;
    case Empty::full: {
      std::string ranges;
      for (const int32_t d : sizes) ranges += i32(1) + i32(d);
      bytes += frame(blanks4 + i32(3) + i32(7) + sizeItems(sizes));
      bytes += frame(blanks4 + i32(2) + ranges);
      bytes += frame(blanks4 + i32(1));
      break;
    }
    case Empty::sparse:
      bytes += frame(blanks4 + i32(0) + i32(4) + i32(4) + std::string(80, ' '));
      bytes += frame(blanks4 + i32(1) + i32(0) + i32(0));
      break;
  }
  return bytes;
}

bool writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// OLD files of one array with no elements: the sizes that overflow a product
// of 32 or 64 bits, each in full and sparse storage (and, for the largest,
// as bare header records and as an "RE" array).
bool writeEmptyArrays(const std::string& dir) {
  constexpr int32_t kMax = 2147483647;
  constexpr int32_t kWide = 46341;  // its square passes 2^31
  struct Case {
    const char* name;
    Sizes sizes;
  };
  const Case cases[] = {
      {"max", {kMax, kMax, kMax, 1, 1, 1, 0}},
      {"e8", {99999999, 99999999, 99999999, 0, 1, 1, 1}},
      {"e5", {65536, 65536, 65536, 65536, 0, 1, 1}},
      {"wide-zero4", {kWide, kWide, kWide, 0, kWide, kWide, kWide}},
      {"wide-zero5", {kWide, kWide, kWide, kWide, 0, kWide, kWide}},
      {"wide-zero6", {kWide, kWide, kWide, kWide, kWide, 0, kWide}},
      {"wide-zero7", {kWide, kWide, kWide, kWide, kWide, kWide, 0}},
  };
  bool ok = true;
  for (const Case& c : cases) {
    const std::string base = dir + "/empty-" + c.name;
    ok = ok && writeBytes(base + "-full.har", emptyArray("ZERO", "RL", Empty::full, c.sizes));
    ok = ok && writeBytes(base + "-sparse.har", emptyArray("ZERO", "RL", Empty::sparse, c.sizes));
  }
  const Sizes largest = cases[0].sizes;
  ok = ok && writeBytes(dir + "/empty-max-bare.har", emptyArray("ZERO", "RL", Empty::bare, largest));
  ok = ok && writeBytes(dir + "/empty-max-re.har", emptyArray("ZERO", "RE", Empty::full, largest));
  return ok;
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
  const std::string copies = root + "/copy_through";
  std::filesystem::create_directories(dir);
  std::filesystem::create_directories(layouts);
  std::filesystem::create_directories(copies);
  std::string status(70, ' ');
  tools::beginQuietRun(status);

  const auto mixed = [](int32_t unit, std::string& st) {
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
  };
  bool ok = makeFile(dir + "/mixed.har", mixed) && makeFile(copies + "/mixed.har", mixed);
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
  // Headers longer than four characters, which the program's header list
  // refuses.
  ok = ok && makeFile(copies + "/version2-long-headers.har", [](int32_t unit, std::string& st) {
    const Dims7 s{2, 1, 1, 1, 1, 1, 1};
    vm::PUT7R(unit, "SAMEFIRST", counting(2), s, kOnes, s, "first", 8000, 0, st);
    vm::PUT7R(unit, "SAMESECOND", counting(2), s, kOnes, s, "second", 8000, 0, st);
  });
  // Every type under a version-2 header, and an "RE" array whose set and
  // element names need it.
  vm::runState().vmbas1.writehav2char = 'a';
  ok = ok && makeFile(copies + "/version2.har", [](int32_t unit, std::string& st) {
    const Dims7 s{4, 3, 1, 1, 1, 1, 1};
    vm::PUT7R(unit, "REAL", counting(12), s, kOnes, s, "version-2 header", 8000, 0, st);
    const std::vector<float> m = counting(6);
    vm::PUTRV(unit, "MATR", m.data(), 6, 1, 2, 3,
              "a long name of a real matrix that passes seventy characters by a few more", st);
    const std::vector<int32_t> im{1, 2, 3, 4};
    vm::PUTIV(unit, "INTS", im.data(), 4, 1, 2, 2, "integer matrix", st);
    const std::vector<std::string> strs{"alpha", "beta "};
    vm::PUTCV(unit, "STRS", strs, 2, 1, 2, 5, "strings", st);
    const Dims7 sets2{2, 3, 1, 1, 1, 1, 1};
    const std::vector<std::string> stname{"COMMODITIES_ALL", "REGIONS_OF_THE_WORLD"};
    const std::vector<std::string> stelst{"k", "k"};
    const std::vector<int32_t> elnum{0, 0};
    const std::vector<int32_t> elad{1, 3};
    const std::vector<std::string> ellist{"food_and_drink", "manufactures", "north_america",
                                          "south_america", "europe_and_asia"};
    const vm::SetEltArgs sets{.ACDIMALL = 1, .ACDIM = 2, .coefficientName = "trade_by_commodity",
                              .DOSETS = 1, .STNAME = stname, .STELST = stelst, .ELNUM = elnum,
                              .ELAD = elad, .MMEL = 5, .ELLIST = ellist};
    vm::PUT7RE(unit, "TRAD", counting(6), sets2, kOnes, sets2, 1, sets, "trade", 8000, 0, st);
  });
  vm::runState().vmbas1.writehav2char = 'n';
  ok = ok && writeEmptyArrays(copies);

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
