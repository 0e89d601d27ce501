// The whole program, timed from outside: for each case it writes the OLD and
// SUP files with our own writers, then runs vosk64 on them, each run beside a
// plain copy of the same input files (read and written again in blocks of
// 1 MB), alternating the two. Start-up, page faults of the work arrays, the
// header list and the file walks all show here, which an in-process benchmark
// does not see. It prints, per case, the median time of vosk64 and of the
// copy, their ratio, the spread of both and the peak resident memory of
// vosk64 (the largest of its runs).
//
//   vosk_bench [--size=F] [--runs=N] [--dir=PATH] [--vosk=PATH] [--only=a,b] [--keep] [--help]
//
// --size (or VOSK_BENCH_SIZE) multiplies every array size: 1 (the default) is
// the full size (about 50 million values an array, COPY of about 1 GB), 0.001
// a run of a few seconds. --runs (VOSK_BENCH_RUNS) is the number of pairs of
// each case (default 5). --dir (VOSK_BENCH_DIR) is where the files go, made
// when missing, one folder per case, removed after the case (default: the
// system's temporary folder, which must exist: TMPDIR, else TMP, TEMP or
// TEMPDIR, else /tmp, a variable set to nothing counting as not set; the
// output of the last run of the program stays there as vosk_bench_CASE.out).
// The levels of --dir it makes are removed at the end when they hold nothing,
// so that a benchmark that stops early (or leaves every case out) leaves no
// empty folder behind; one that was there before is never removed. --vosk
// names the program (default: vosk64 beside this one); its columns carry the
// program's file name. --only runs the cases named, and a name that is no
// case's (an empty one too) stops the benchmark before anything is written,
// with the list of cases; --keep leaves each case's folder, with its input
// files and script.txt (the program's standard input), in place, also after a
// failed run. --help lists the options on standard output.
//
// Before anything is written the program is started once with no input, in a
// folder of its own inside the folder of --dir, removed after: a program that
// cannot be started stops the benchmark there, and the program states on its
// first lines how many values its work arrays hold. A case whose arrays do not
// fit them (most cases at full size in vosk, the 32-bit build) is left out on
// a line of its own that gives the largest --size of three significant digits
// at which it fits (it fits at every smaller one too); the others are run.
//
// RASBLK and RASPART also write their data as .npy files and, when a python3
// that imports numpy is found (VOSK_BENCH_PYTHON, looked up on PATH when it
// holds no '/', else /usr/bin/python3; a relative path is taken from the
// folder the benchmark starts in), are timed beside bench/numpy_balance.py
// doing the same arithmetic with numpy as a whole process too; a "numpy" line
// under the case gives the program's ratio to it. When none is found a line
// says so and why.
//
// Stopped by SIGINT (Ctrl-C), SIGTERM or SIGHUP, it ends the run of the
// program in progress at once, removes the case's folder (unless --keep) and
// the output of the run it cut short (a run that did not finish is no
// result; --keep keeps that too), then every level of --dir it made that is
// left empty, as at any end, and ends by the signal itself, so that the shell
// sees it stopped so (exit status 130, 143 or 129). A case's files being
// written, or a block of the plain copy, are finished first. A signal the
// benchmark was started ignoring (nohup) stays ignored.
//
// It measures and never judges: the exit code is 1 only when a run of the
// program failed (its output is then shown) or a file could not be written,
// and 2 when the options are wrong, the program cannot be started or the
// folder of --dir (or of the trial start in it) cannot be made. A case left
// out for its size is no failure.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modules/build.h"
#include "platform/file.h"
#include "platform/measure.h"
#include "platform/os.h"
#include "subs/harray/matrices.h"
#include "subs/harray/realwrite.h"
#include "subs/run/text.h"
#include "subs/run/units.h"
#include "tools/harfile.h"

namespace {

using vm::Dims7;

// The most values one array may have in the program's work arrays: reals (in
// each of OLDARR, NEWARR and SUPARR) and integers (INTARR).
struct Room {
  int64_t reals = 0;
  int64_t integers = 0;
};

// Only the real room is stated by the program; its integer work array is a
// hundredth of it in both builds (modules/build.h), as this checks for the one
// linked here.
static_assert(vm::kMmint * 100 == vm::kMmreal, "the integer room is no longer a hundredth of the real room");

struct Options {
  double size = 1.0;
  int runs = 5;
  std::string dir;
  std::string vosk;
  std::vector<std::string> only;
  bool keep = false;
  std::optional<Room> room;  // the program's, as its trial start stated it; none: not stated, every case is run
  std::string python;  // a python3 that imports numpy, for the balancing yardstick; empty: none
  std::string numpyScript;
};

// The inputs and commands of one case.
struct Case {
  std::string name;
  std::string commands;                                  // the script after the three file names
  Room room;                                             // its largest arrays, real and integer
  std::function<bool(const std::string& dir)> write;     // writes old.har and sup.har in dir
  std::string numpy = {};                                // numpy_balance.py's case, or none
};

struct Spread {
  double min = 0, median = 0, max = 0;
};

Spread spreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  Spread s;
  if (v.empty()) return s;
  s.min = v.front();
  s.max = v.back();
  const std::size_t n = v.size();
  s.median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return s;
}

int64_t scaled(double base, double factor, int64_t least) {
  return std::max<int64_t>(least, std::llround(base * factor));
}

std::string dims(std::initializer_list<int64_t> sizes) {
  std::string text;
  for (const int64_t s : sizes) text += (text.empty() ? "" : "x") + std::to_string(s);
  return text;
}

// A stop signal (platform::catchStopSignals) has been caught: the benchmark
// looks after each step that takes long, and then removes what it made and
// ends by the signal.
bool stopped() { return platform::stopSignal() != 0; }

// ---- Writing the inputs ----

bool writeReal(int32_t unit, const char* header, const std::vector<float>& values, const Dims7& sizes,
               const char* longName, std::string& status) {
  vm::PUT7R(unit, header, values, sizes, tools::kOnes, sizes, longName, 8000, 0, status);
  return !vm::isError(status);
}

Dims7 dims7(int32_t a, int32_t b = 1, int32_t c = 1) { return Dims7{a, b, c, 1, 1, 1, 1}; }

// A .npy file (format 1.0) of little-endian values of the given numpy type
// ("<f4", "<i4"), for the numpy yardstick; a matrix is stored column by column.
bool writeNpy(const std::string& path, const char* descr, std::initializer_list<int64_t> shape, const void* data,
              std::size_t bytes) {
  std::string dict = std::string("{'descr': '") + descr + "', 'fortran_order': " + (shape.size() > 1 ? "True" : "False") +
                     ", 'shape': (";
  for (const int64_t s : shape) dict += std::to_string(s) + ", ";
  dict += "), }";
  // Magic, version, header length, then the header padded with blanks to a
  // multiple of 64 bytes and ended by a line end.
  const std::size_t total = (10 + dict.size() + 1 + 63) / 64 * 64;
  dict.append(total - 10 - dict.size() - 1, ' ');
  dict += '\n';
  const auto headerLength = static_cast<uint16_t>(dict.size());
  std::string head = "\x93NUMPY";
  head += '\x01';
  head += '\x00';
  head += static_cast<char>(headerLength & 0xFF);
  head += static_cast<char>(headerLength >> 8);
  head += dict;
  platform::File f;
  return f.open(path, platform::OpenMode::CreateTruncate) == 0 && f.write(head.data(), head.size()) == 0 &&
         f.write(data, bytes) == 0 && f.close() == 0;
}

template <typename T>
bool writeNpy(const std::string& dir, const char* name, const char* descr, std::initializer_list<int64_t> shape,
              const std::vector<T>& values) {
  return writeNpy(dir + "/" + name + ".npy", descr, shape, values.data(), values.size() * sizeof(T));
}

// Values that are never 0 (so a full array is stored full), varied a little.
std::vector<float> fullValues(int64_t n, int seed) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>((i * 7 + seed) % 1000) + 0.5f;
  return v;
}

// The shape of the 50-million-value arrays: 1000 x 20 x K.
struct Shape {
  int32_t n1 = 1000, n2 = 20, n3 = 2500;
  int64_t count() const { return int64_t{n1} * n2 * n3; }
  std::string text() const { return dims({n1, n2, n3}); }
  Dims7 sizes() const { return dims7(n1, n2, n3); }
};

std::vector<Case> makeCases(const Options& o) {
  Shape base;
  base.n3 = static_cast<int32_t>(scaled(2500, o.size, 1));
  Shape sparse = base;
  sparse.n3 = static_cast<int32_t>(scaled(4000, o.size, 1));
  const int32_t blockRows = static_cast<int32_t>(std::min<int64_t>(900000, scaled(900000, o.size, 40)));
  const int32_t rasSize = o.size >= 0.05 ? 400 : 40;
  const std::string b = base.text();

  // OLD holds ARRA of the base shape; SUP holds what `sup` writes.
  auto withBase = [base](std::function<void(int32_t, std::string&)> sup) {
    return [base, sup](const std::string& dir) {
      bool ok = tools::makeFile(dir + "/old.har", [&](int32_t unit, std::string& st) {
        writeReal(unit, "ARRA", fullValues(base.count(), 1), base.sizes(), "benchmark array", st);
      });
      return ok && tools::makeFile(dir + "/sup.har", sup);
    };
  };
  auto noSup = [](int32_t unit, std::string& st) {
    writeReal(unit, "NONE", {1.0f}, dims7(1), "nothing", st);
  };
  // The mapping vector of the second dimension: 20 old elements onto 10.
  auto mapVector = [](int32_t unit, std::string& st) {
    std::vector<int32_t> map(20);
    for (int32_t l = 0; l < 20; ++l) map[static_cast<std::size_t>(l)] = l / 2 + 1;
    vm::PUTIV(unit, "MAPV", map.data(), 20, 1, 20, 1, "twenty onto ten", st);
  };

  // Each case gives the largest real and integer arrays that the program reads
  // into one of its work arrays, for the test of room before the case is run.
  std::vector<Case> cases;
  cases.push_back({"copy", "copy\n", {base.count(), 0}, [base](const std::string& dir) {
                     bool ok = tools::makeFile(dir + "/old.har", [&](int32_t unit, std::string& st) {
                       for (int a = 1; a <= 5 && !vm::isError(st) && !stopped(); ++a) {
                         const std::string header = "A00" + std::to_string(a);
                         writeReal(unit, header.c_str(), fullValues(base.count(), a), base.sizes(),
                                   "full array", st);
                       }
                     });
                     return ok && tools::makeFile(dir + "/sup.har", [](int32_t unit, std::string& st) {
                              writeReal(unit, "NONE", {1.0f}, dims7(1), "nothing", st);
                            });
                   }});
  cases.push_back({"copy-sparse", "copy\n", {sparse.count(), 0}, [sparse, noSup](const std::string& dir) {
                     bool ok = tools::makeFile(dir + "/old.har", [&](int32_t unit, std::string& st) {
                       std::vector<float> v(static_cast<std::size_t>(sparse.count()), 0.0f);
                       for (std::size_t i = 0; i < v.size(); i += 3) v[i] = static_cast<float>(i % 997) + 1.0f;
                       writeReal(unit, "SPAR", v, sparse.sizes(), "a third non-zero", st);
                     });
                     return ok && tools::makeFile(dir + "/sup.har", noSup);
                   }});
  // One small array followed by 10 million records of four blanks (120 MB of
  // tiny records): they are no headers, so the header list and every search
  // of OLD pass over them one by one. Written by the unit table's own record
  // writer.
  const int64_t tinyRecords = scaled(10'000'000, o.size, 1000);
  cases.push_back({"copy-tiny", "copy\n", {20000, 0}, [tinyRecords, noSup](const std::string& dir) {
                     bool ok = tools::makeFile(dir + "/old.har", [&](int32_t unit, std::string& st) {
                       writeReal(unit, "ARRA", fullValues(20000, 1), dims7(1000, 20), "before the records", st);
                       vm::RecordBatch batch;
                       for (int64_t k = 0; k < tinyRecords && !vm::isError(st) && !stopped(); ++k) {
                         batch.beginRecord();
                         batch.copy("    ", 4);
                         batch.endRecord();
                         if (batch.records() == 100000 || k + 1 == tinyRecords) {
                           if (vm::units().writeRecords(unit, batch) != 0) vm::fill(st, "E-writing the records failed");
                         }
                       }
                     });
                     return ok && tools::makeFile(dir + "/sup.har", noSup);
                   }});
  cases.push_back({"scale", "scale arra 3 2\nstop\n", {base.count(), 0}, withBase(noSup)});
  cases.push_back({"plus", "plus arra " + b + " arrb " + b + "\nstop\n", {base.count(), 0},
                   withBase([base](int32_t unit, std::string& st) {
                     writeReal(unit, "ARRB", fullValues(base.count(), 2), base.sizes(), "second", st);
                   })});
  cases.push_back({"collapse", "collapse arra " + b + " 2\nstop\n", {base.count(), 0}, withBase(noSup)});
  cases.push_back({"transpose", "transpose arra " + b + " 1 3\nstop\n", {base.count(), 0}, withBase(noSup)});
  cases.push_back({"remap", "remap arra " + b + " 2 mapv 10\nstop\n", {base.count(), 20}, withBase(mapVector)});
  cases.push_back({"aggreg", "aggreg arra " + b + " 2 mapv 10 wgts 1000x20x1\nstop\n", {base.count(), 20},
                   withBase([mapVector](int32_t unit, std::string& st) {
                     mapVector(unit, st);
                     writeReal(unit, "WGTS", fullValues(20000, 3), dims7(1000, 20), "weights", st);
                   })});
  cases.push_back({"matmap", "matmap arra " + b + " 2 mapm 10\nstop\n", {base.count(), 0},
                   withBase([](int32_t unit, std::string& st) {
                     // Each old element goes mostly to its own new element, a
                     // little to the next one.
                     std::vector<float> m(200, 0.0f);
                     for (int32_t l = 0; l < 20; ++l) {
                       m[static_cast<std::size_t>(l + 20 * (l / 2))] = 0.75f;
                       m[static_cast<std::size_t>(l + 20 * ((l / 2 + 1) % 10))] = 0.25f;
                     }
                     writeReal(unit, "MAPM", m, dims7(20, 10), "map matrix", st);
                   })});
  cases.push_back(
      {"rasblk",
       "rasblk bmat " + dims({blockRows, 10}) + " rtgt " + std::to_string(blockRows) + " ctgt 20x10 blks 20\nstop\n",
       {int64_t{blockRows} * 10, blockRows}, [blockRows](const std::string& dir) {
         const auto rows = static_cast<std::size_t>(blockRows);
         std::vector<float> m(rows * 10);
         std::vector<float> rowTargets(rows, 0.0f);
         std::vector<float> colTargets(200, 0.0f);
         std::vector<int32_t> blocks(rows);
         for (std::size_t i = 0; i < rows; ++i) {
           blocks[i] = static_cast<int32_t>(i % 20) + 1;
           double sum = 0;
           for (std::size_t c = 0; c < 10; ++c) {
             const float v = 1.0f + static_cast<float>((i * 7 + c * 13) % 17);
             m[i + c * rows] = v;
             sum += v;
             colTargets[i % 20 + 20 * c] += v * (c % 3 == 0 ? 1.05f : 0.98f);
           }
           rowTargets[i] = static_cast<float>(sum * (0.9 + 0.05 * static_cast<double>(i % 5)));
         }
         bool ok = tools::makeFile(dir + "/old.har", [&](int32_t unit, std::string& st) {
           writeReal(unit, "BMAT", m, dims7(blockRows, 10), "matrix to balance", st);
         });
         ok = ok && tools::makeFile(dir + "/sup.har", [&](int32_t unit, std::string& st) {
                writeReal(unit, "RTGT", rowTargets, dims7(blockRows), "row targets", st);
                writeReal(unit, "CTGT", colTargets, dims7(20, 10), "block and column targets", st);
                vm::PUTIV(unit, "BLKS", blocks.data(), blockRows, 1, blockRows, 1, "block of each row", st);
              });
         return ok && writeNpy(dir, "mat", "<f4", {blockRows, 10}, m) &&
                writeNpy(dir, "rtgt", "<f4", {blockRows}, rowTargets) &&
                writeNpy(dir, "ctgt", "<f4", {20, 10}, colTargets) && writeNpy(dir, "blks", "<i4", {blockRows}, blocks);
       },
       "rasblk"});
  // Column targets that no balancing can meet: the leading columns are asked
  // for 1% more than all the row targets together, so RASPART runs to its
  // iteration limit. The multipliers then drift by about 1% an iteration,
  // which stays far inside the range of single precision over the run.
  cases.push_back(
      {"raspart",
       "raspart rmat " + dims({rasSize, rasSize}) + " rtgt " + std::to_string(rasSize) + " ctgt " +
           std::to_string(rasSize - 1) + "\nstop\n",
       {int64_t{rasSize} * rasSize, 0}, [rasSize](const std::string& dir) {
         const auto n = static_cast<std::size_t>(rasSize);
         std::vector<float> m(n * n);
         std::vector<float> rowTargets(n, 0.0f);
         std::vector<float> colTargets(n - 1, 0.0f);
         const float excess = static_cast<float>(1.01 * static_cast<double>(n) / static_cast<double>(n - 1));
         for (std::size_t j = 0; j < n; ++j) {
           for (std::size_t i = 0; i < n; ++i) {
             const float v = 1.0f + static_cast<float>((i * 3 + j * 5) % 11);
             m[i + j * n] = v;
             rowTargets[i] += v;
             if (j + 1 < n) colTargets[j] += v * excess;
           }
         }
         bool ok = tools::makeFile(dir + "/old.har", [&](int32_t unit, std::string& st) {
           writeReal(unit, "RMAT", m, dims7(rasSize, rasSize), "matrix to balance", st);
         });
         ok = ok && tools::makeFile(dir + "/sup.har", [&](int32_t unit, std::string& st) {
                writeReal(unit, "RTGT", rowTargets, dims7(rasSize), "row targets", st);
                writeReal(unit, "CTGT", colTargets, dims7(rasSize - 1), "column targets", st);
              });
         return ok && writeNpy(dir, "mat", "<f4", {rasSize, rasSize}, m) &&
                writeNpy(dir, "rtgt", "<f4", {rasSize}, rowTargets) &&
                writeNpy(dir, "ctgt", "<f4", {rasSize - 1}, colTargets);
       },
       "raspart"});
  return cases;
}

// The names of the cases, in their order, with `between` between two.
std::string caseNames(const std::vector<Case>& cases, const char* between) {
  std::string names;
  for (const Case& c : cases) names += (names.empty() ? "" : between) + c.name;
  return names;
}

// The cases that --only names, in the order of the list; all of them when it
// names none. A name that is no case's, an empty one included, is an error
// that lists the cases' names.
bool chooseCases(std::vector<Case> cases, const std::vector<std::string>& only, std::vector<Case>& chosen) {
  std::string unknown;
  int unknownCount = 0;
  for (const std::string& name : only) {
    if (std::none_of(cases.begin(), cases.end(), [&name](const Case& c) { return c.name == name; })) {
      unknown += (unknown.empty() ? "\"" : ", \"") + name + "\"";
      ++unknownCount;
    }
  }
  if (unknownCount > 0) {
    std::fprintf(stderr, "vosk_bench: unknown %s %s in --only; the cases are %s\n",
                 unknownCount == 1 ? "case" : "cases", unknown.c_str(), caseNames(cases, ", ").c_str());
    return false;
  }
  for (Case& c : cases) {
    if (only.empty() || std::find(only.begin(), only.end(), c.name) != only.end()) chosen.push_back(std::move(c));
  }
  return true;
}

// ---- Running ----

// The baseline: every input file of the case read and written again in blocks
// of 1 MB. False also when a stop signal comes between two blocks.
bool plainCopy(const std::string& dir, double& seconds) {
  static std::vector<char> buffer(1 << 20);
  const double start = platform::monotonicSeconds();
  for (const char* name : {"old.har", "sup.har"}) {
    platform::File in;
    platform::File out;
    if (in.open(dir + "/" + name, platform::OpenMode::Read) != 0 ||
        out.open(dir + "/copy-" + name, platform::OpenMode::CreateTruncate) != 0) {
      return false;
    }
    for (;;) {
      if (stopped()) return false;
      std::size_t got = 0;
      if (in.read(buffer.data(), buffer.size(), got) != 0) return false;
      if (got == 0) break;
      if (out.write(buffer.data(), got) != 0) return false;
    }
    if (out.close() != 0) return false;
  }
  seconds = platform::monotonicSeconds() - start;
  return true;
}

// At most `most` bytes of a file, its last ones or its first; empty when it
// cannot be read.
std::string filePart(const std::string& path, int64_t most, bool last) {
  platform::File f;
  if (f.open(path, platform::OpenMode::Read) != 0) return "";
  int64_t size = 0;
  if (f.size(size) != 0) return "";
  const int64_t from = last ? std::max<int64_t>(0, size - most) : 0;
  size = std::min(size, from + most);
  std::string text(static_cast<std::size_t>(size - from), '\0');
  std::size_t got = 0;
  f.readAt(from, text.data(), text.size(), got);
  text.resize(got);
  return text;
}

void showOutput(const std::string& path) {
  std::fprintf(stderr, "--- last lines of its output:\n%s\n---\n", filePart(path, 4000, true).c_str());
}

struct Result {
  std::string name;
  Spread vosk, copy;
  int64_t peakBytes = 0;
  bool hasNumpy = false;
  Spread numpy;
};

// The runs of one case in its folder `dir`, which the caller makes and removes.
// False, said on a line, when a run or a file failed, and false without a word
// when a stop signal came.
bool timeCase(const Options& o, const Case& c, const std::string& dir, Result& result) {
  std::string status(70, ' ');
  tools::beginQuietRun(status);
  // The writers of the cases with many arrays or records stop early on a stop
  // signal, and what they leave is removed with the folder.
  const bool written = c.write(dir);
  if (stopped()) return false;
  if (!written) {
    std::fprintf(stderr, "%s: writing the input files failed\n", c.name.c_str());
    return false;
  }
  const std::string script = dir + "/script.txt";
  {
    platform::File f;
    const std::string text = "old.har\nnew.har\nsup.har\n" + c.commands;
    if (f.open(script, platform::OpenMode::CreateTruncate) != 0 || f.write(text.data(), text.size()) != 0 ||
        f.close() != 0) {
      std::fprintf(stderr, "%s: cannot write %s\n", c.name.c_str(), script.c_str());
      return false;
    }
  }
  // The output of the last run stays beside the case's folder for a look afterwards.
  const std::string output = o.dir + "/vosk_bench_" + c.name + ".out";
  std::vector<double> voskTimes, copyTimes, numpyTimes;
  bool numpyFailed = false;
  result.name = c.name;
  for (int run = 0; run < o.runs; ++run) {
    if (stopped()) return false;
    platform::removeFile(output);
    platform::ChildMeasure m;
    int error = 0;
    const bool started = platform::runMeasured(o.vosk, {}, dir, script, output, m, error);
    // A run cut short is no result to look at afterwards.
    if (stopped()) {
      if (!o.keep) platform::removeFile(output);
      return false;
    }
    if (!started) {
      std::fprintf(stderr, "%s: cannot start %s (error %d)\n", c.name.c_str(), o.vosk.c_str(), error);
      return false;
    }
    if (m.exitCode != 0) {
      std::fprintf(stderr, "%s: %s ended with exit code %d\n", c.name.c_str(), o.vosk.c_str(), m.exitCode);
      showOutput(output);
      return false;
    }
    voskTimes.push_back(m.wallSeconds);
    result.peakBytes = std::max(result.peakBytes, m.peakBytes);
    double seconds = 0;
    if (!plainCopy(dir, seconds)) {
      if (stopped()) return false;
      std::fprintf(stderr, "%s: the plain copy failed\n", c.name.c_str());
      return false;
    }
    copyTimes.push_back(seconds);
    if (!c.numpy.empty() && !o.python.empty() && !numpyFailed) {
      platform::ChildMeasure p;
      const std::string numpyOutput = dir + "/numpy.out";
      // The yardstick runs in the case's folder, as the program does, and loads
      // its files from there. Its failure is shown and the case goes on without it.
      const bool ran =
          platform::runMeasured(o.python, {o.numpyScript, c.numpy, "."}, dir, script, numpyOutput, p, error);
      if (stopped()) return false;
      if (!ran || p.exitCode != 0) {
        std::fprintf(stderr, "%s: the numpy yardstick failed; the case goes on without it\n", c.name.c_str());
        showOutput(numpyOutput);
        numpyFailed = true;
        numpyTimes.clear();
      } else {
        numpyTimes.push_back(p.wallSeconds);
      }
    }
  }
  result.vosk = spreadOf(voskTimes);
  result.copy = spreadOf(copyTimes);
  result.hasNumpy = !numpyTimes.empty();
  result.numpy = spreadOf(numpyTimes);
  return true;
}

// The case run in a folder of its own, which is removed after it, whether the
// runs went well or not, unless --keep.
bool runCase(const Options& o, const Case& c, Result& result) {
  const std::string dir = o.dir + "/vosk_bench_" + c.name;
  std::error_code error;
  std::filesystem::remove_all(dir, error);
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "%s: cannot make the folder %s: %s\n", c.name.c_str(), dir.c_str(), error.message().c_str());
    return false;
  }
  const bool ok = timeCase(o, c, dir, result);
  if (!o.keep) std::filesystem::remove_all(dir, error);
  return ok;
}

bool fits(const Room& need, const Room& room) { return need.reals <= room.reals && need.integers <= room.integers; }

// The largest --size of three significant digits at which the case fits the
// room, given that it does not fit at o.size; 0 when it fits at none. The
// arrays never shrink as --size grows (their counts are rounded to whole
// elements, some with a least or a most), so the sizes are searched by
// halving. Each size is tried as its printed text reads back, so the size
// given fits as typed.
double fittingSize(const Options& o, const std::string& name, const Room& room) {
  auto needAt = [&o, &name](double size) {
    Options at = o;
    at.size = size;
    for (const Case& c : makeCases(at)) {
      if (c.name == name) return c.room;
    }
    return Room{};
  };
  // Sizes of three significant digits, one index a size: index
  // 900 * E + (D - 100) is D times 10 to the power E, for D from 100 to 999.
  auto sizeAt = [](int64_t index) {
    const int64_t power = index >= 0 ? index / 900 : -((899 - index) / 900);
    char text[64];
    std::snprintf(text, sizeof text, "%llde%lld", static_cast<long long>(100 + index - 900 * power),
                  static_cast<long long>(power));
    return std::strtod(text, nullptr);
  };
  auto fitsAt = [&](int64_t index) { return fits(needAt(sizeAt(index)), room); };
  // At 1e-9 (index -9900) and below every count is at its least.
  int64_t fitting = -11 * 900;
  if (!fitsAt(fitting)) return 0;
  // A size no smaller than o.size, at which the case does not fit either.
  int64_t tooLarge = 0;
  while (sizeAt(tooLarge) < o.size) tooLarge += 900;
  while (tooLarge - fitting > 1) {
    const int64_t middle = fitting + (tooLarge - fitting) / 2;
    (fitsAt(middle) ? fitting : tooLarge) = middle;
  }
  return sizeAt(fitting);
}

// Why a case does not fit the program's room, for its line in the table.
std::string leftOut(const Options& o, const Case& c, const Room& room, const std::string& program) {
  char text[256];
  if (c.room.reals > room.reals) {
    std::snprintf(text, sizeof text, "left out: it reads an array of %lld values and %s's work arrays hold %lld",
                  static_cast<long long>(c.room.reals), program.c_str(), static_cast<long long>(room.reals));
  } else {
    std::snprintf(text, sizeof text,
                  "left out: it reads an integer array of %lld values and %s's integer work array holds %lld",
                  static_cast<long long>(c.room.integers), program.c_str(), static_cast<long long>(room.integers));
  }
  std::string line = text;
  const double size = fittingSize(o, c.name, room);
  if (size > 0) {
    // Printed with its three digits (0.400, not 0.4), which read back as the
    // size that was tried.
    std::snprintf(text, sizeof text, " (it fits at --size=%#.3g, the largest of three significant digits)", size);
    line += text;
  }
  return line;
}

// The value of --NAME=VALUE, or none when the option is not given.
std::optional<std::string> givenOption(int argc, char** argv, const std::string& name) {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
  }
  return std::nullopt;
}

// The option's value, else the environment variable `env`'s, else empty.
std::string optionValue(int argc, char** argv, const std::string& name, const char* env) {
  if (auto value = givenOption(argc, argv, name)) return *value;
  if (env != nullptr) {
    if (auto value = platform::getEnv(env)) return *value;
  }
  return "";
}

const char* const kUsage =
    "usage: vosk_bench [--size=F] [--runs=N] [--dir=PATH] [--vosk=PATH] [--only=a,b] [--keep] [--help]";

// The list of --help: the usage, then each option on a line of its own.
void printHelp() {
  const std::string names = caseNames(makeCases(Options{}), ",");
  std::printf("%s\n", kUsage);
  std::printf("  --size=F     multiplies every array size: 1 is the full size, 0.001 a few seconds "
              "(VOSK_BENCH_SIZE)\n");
  std::printf("  --runs=N     pairs of runs a case, the program's and the plain copy's; default 5 "
              "(VOSK_BENCH_RUNS)\n");
  std::printf("  --dir=PATH   where the files go, made when missing; default the system's temporary folder "
              "(VOSK_BENCH_DIR)\n");
  std::printf("  --vosk=PATH  the program timed; default vosk64 beside this one\n");
  std::printf("  --only=a,b   runs only the cases named: %s\n", names.c_str());
  std::printf("  --keep       leaves each case's folder with its input files and script.txt\n");
  std::printf("  --help       prints this list\n");
  std::printf("VOSK_BENCH_PYTHON names the python3 with numpy for the yardstick of rasblk and raspart\n");
}

// The system's temporary folder: the first of TMPDIR, TMP, TEMP and TEMPDIR
// that is set (the variables, in the order, that the C++ library's
// temp_directory_path reads), else /tmp. A variable set to nothing counts as
// not set, as it does for mktemp and Python, where the library would take the
// empty path and fail. False, said on a line, when it is no folder.
bool systemTempFolder(std::string& folder) {
  folder = "/tmp";
  std::string from;
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    if (const auto value = platform::getEnv(name); value && !value->empty()) {
      folder = *value;
      from = std::string(" (") + name + ")";
      break;
    }
  }
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  if (!error) error = std::make_error_code(std::errc::not_a_directory);
  std::fprintf(stderr, "vosk_bench: the system's temporary folder %s%s is not usable: %s; give --dir=PATH\n",
               folder.c_str(), from.c_str(), error.message().c_str());
  return false;
}

bool parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--keep") {
      o.keep = true;
      continue;
    }
    bool known = false;
    for (const char* name : {"--size=", "--runs=", "--dir=", "--vosk=", "--only="}) {
      known = known || arg.rfind(name, 0) == 0;
    }
    if (!known) {
      std::fprintf(stderr, "%s\n", kUsage);
      return false;
    }
  }
  try {
    if (const std::string v = optionValue(argc, argv, "size", "VOSK_BENCH_SIZE"); !v.empty()) o.size = std::stod(v);
    if (const std::string v = optionValue(argc, argv, "runs", "VOSK_BENCH_RUNS"); !v.empty()) o.runs = std::stoi(v);
  } catch (const std::exception&) {
    std::fprintf(stderr, "vosk_bench: --size and --runs take numbers\n");
    return false;
  }
  if (!(o.size > 0) || o.runs < 1) {
    std::fprintf(stderr, "vosk_bench: --size must be above 0 and --runs at least 1\n");
    return false;
  }
  o.dir = optionValue(argc, argv, "dir", "VOSK_BENCH_DIR");
  if (o.dir.empty() && !systemTempFolder(o.dir)) return false;
  o.vosk = optionValue(argc, argv, "vosk", nullptr);
  if (o.vosk.empty()) {
    std::string self;
    if (!platform::programPath(self)) {
      std::fprintf(stderr, "vosk_bench: cannot find the program's own folder; give --vosk=PATH\n");
      return false;
    }
    o.vosk = (std::filesystem::path(self).parent_path() / "vosk64").string();
  }
  // Each run starts in its case's folder: a path relative to where the
  // benchmark was started is made whole first.
  o.vosk = std::filesystem::absolute(o.vosk).string();
  // A --only with nothing after it names the empty case, which is no case's.
  if (const auto given = givenOption(argc, argv, "only")) {
    const std::string& only = *given;
    for (std::size_t start = 0; start <= only.size();) {
      const std::size_t comma = std::min(only.find(',', start), only.size());
      o.only.push_back(only.substr(start, comma - start));
      start = comma + 1;
    }
  }
  return true;
}

// Makes the folder `dir` and every level of it that is missing, outermost
// first, and adds each level made here to `made`, innermost first, so that
// exactly those can be taken away again and never one that was there before.
// False, with `error` set, when a level cannot be made.
bool makeFolder(const std::string& dir, std::vector<std::filesystem::path>& made, std::error_code& error) {
  std::filesystem::path level;
  for (const std::filesystem::path& part : std::filesystem::path(dir)) {
    if (part.empty()) continue;  // the empty name after a trailing '/'
    level /= part;
    if (std::filesystem::create_directory(level, error)) {
      made.insert(made.begin(), level);
    } else if (error) {
      return false;
    }
  }
  return true;
}

// Removes the levels of `made` (innermost first) that hold nothing. The first
// that holds something (the output of a run, a case's folder kept by --keep, a
// file put there meanwhile) stays, and so does every level around it.
void removeEmptyMade(const std::vector<std::filesystem::path>& made) {
  std::error_code error;
  for (const std::filesystem::path& level : made) {
    if (!std::filesystem::remove(level, error)) return;
  }
}

// A folder of its own in `parent`, for the trial starts before anything is
// written; empty when none can be made.
std::string makeTrialFolder(const std::string& parent) {
  std::error_code error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder =
        std::filesystem::path(parent) / ("vosk_bench_trial_" +
                                         std::to_string(platform::clockCount() & 0x7FFFFFFFFFFF) + "_" +
                                         std::to_string(attempt));
    if (std::filesystem::create_directory(folder, error)) return folder.string();
    if (error) return "";
  }
  return "";
}

// The program started once with no input in `folder` (it stops at the question
// for OLD): false, said on a line, when it cannot be started. On its first
// lines it states the room of its real work arrays ("mmreal= N"), which sets
// o.room; a program that does not state it has every case run, and `note` says so.
bool tryProgram(Options& o, const std::string& folder, std::string& note) {
  const std::string output = folder + "/program.out";
  platform::ChildMeasure m;
  int error = 0;
  if (!platform::runMeasured(o.vosk, {}, folder, "/dev/null", output, m, error)) {
    std::fprintf(stderr, "vosk_bench: cannot start the program %s: %s; give --vosk=PATH of a built vosk64 or vosk\n",
                 o.vosk.c_str(), std::strerror(error));
    return false;
  }
  const std::string text = filePart(output, 4000, false);
  const std::size_t at = text.find("mmreal=");
  const long long reals = at == std::string::npos ? 0 : std::strtoll(text.c_str() + at + 7, nullptr, 10);
  if (reals > 0) {
    o.room = Room{reals, reals / 100};
  } else {
    note = "vosk_bench: " + o.vosk + " does not state the room of its work arrays; no case is left out for its size";
  }
  return true;
}

// A program name that holds no '/' is looked up on PATH, as a shell does: the
// first regular file of that name that may be run, or empty.
std::string onPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const std::string path = platform::getEnv("PATH").value_or("");
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t colon = std::min(path.find(':', start), path.size());
    const std::string folder = colon == start ? "." : path.substr(start, colon - start);
    start = colon + 1;
    std::error_code error;
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    const std::filesystem::file_status st = std::filesystem::status(candidate, error);
    const auto runnable =
        std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec | std::filesystem::perms::others_exec;
    if (!error && std::filesystem::is_regular_file(st) &&
        (st.permissions() & runnable) != std::filesystem::perms::none) {
      return candidate.string();
    }
  }
  return "";
}

// The numpy yardstick of the balancing cases runs when a python3 that
// imports numpy is found: VOSK_BENCH_PYTHON, else /usr/bin/python3. When none
// is, the returned line says why.
std::string findNumpy(Options& o, const std::string& folder) {
  const auto chosen = platform::getEnv("VOSK_BENCH_PYTHON");
  const std::string named = chosen && !chosen->empty() ? *chosen : "/usr/bin/python3";
  const std::string why = "vosk_bench: the numpy yardstick is left out: ";
  const std::string found = onPath(named);
  if (found.empty()) return why + named + " (VOSK_BENCH_PYTHON) is not found on PATH";
  // Each run starts in a folder of its own: a path relative to where the
  // benchmark was started, as given or found through PATH, is made whole first.
  const std::string python = std::filesystem::absolute(found).lexically_normal().string();
  o.numpyScript = std::string(VOSK_SOURCE_DIR) + "/bench/numpy_balance.py";
  const std::string probe = folder + "/numpy_probe.out";
  platform::ChildMeasure m;
  int error = 0;
  if (!platform::runMeasured(python, {"-c", "import numpy"}, folder, "/dev/null", probe, m, error)) {
    return why + "cannot start " + python + ": " + std::strerror(error);
  }
  if (m.exitCode != 0) {
    return why + python + " cannot import numpy (install Debian's python3-numpy, or name another python3 in " +
           "VOSK_BENCH_PYTHON)";
  }
  o.python = python;
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (std::any_of(argv + 1, argv + argc, [](const char* arg) { return std::strcmp(arg, "--help") == 0; })) {
    printHelp();
    return 0;
  }
  Options o;
  if (!parseOptions(argc, argv, o)) return 2;
  // The cases are chosen before anything is written, so that a wrong name
  // leaves no folder or file behind.
  std::vector<Case> cases;
  if (!chooseCases(makeCases(o), o.only, cases)) return 2;
  // Every level of --dir made here is removed again when it is left empty,
  // whichever way the benchmark ends: a stop before any run, a case that
  // failed before the program ran, every case left out for its size, a stop
  // signal. From here on a stop signal is looked at after each step that
  // takes long, and ends the benchmark once what it made is removed.
  platform::catchStopSignals();
  std::vector<std::filesystem::path> made;
  std::error_code error;
  if (!makeFolder(o.dir, made, error)) {
    std::fprintf(stderr, "vosk_bench: cannot make the folder %s: %s\n", o.dir.c_str(), error.message().c_str());
    removeEmptyMade(made);
    return 2;
  }
  // The trial starts, of the program and of python, run in a folder of their
  // own inside it, so that a program that cannot be started leaves nothing
  // behind.
  const std::string trial = makeTrialFolder(o.dir);
  if (trial.empty()) {
    std::fprintf(stderr, "vosk_bench: cannot make a folder for a trial start in %s\n", o.dir.c_str());
    removeEmptyMade(made);
    return 2;
  }
  std::string roomNote, numpyNote;
  const bool started = tryProgram(o, trial, roomNote);
  if (started && !stopped() &&
      std::any_of(cases.begin(), cases.end(), [](const Case& c) { return !c.numpy.empty(); })) {
    numpyNote = findNumpy(o, trial);
  }
  std::filesystem::remove_all(trial, error);
  if (stopped()) {
    removeEmptyMade(made);
    platform::endBySignal(platform::stopSignal());
  }
  if (!started) {
    removeEmptyMade(made);
    return 2;
  }
  // The program's columns carry its file name (vosk64, vosk, ...) and widen
  // to fit a longer one.
  const std::string program = std::filesystem::path(o.vosk).filename().string();
  const std::string timeHead = program + " s";
  const std::string spreadHead = program + " min/median/max";
  const int timeWidth = std::max(10, static_cast<int>(timeHead.size()));
  const int spreadWidth = std::max(26, static_cast<int>(spreadHead.size()) + 1);
  std::printf("vosk_bench: %s, size %g, %d pairs of runs a case\n", o.vosk.c_str(), o.size, o.runs);
  for (const std::string& note : {roomNote, numpyNote}) {
    if (!note.empty()) std::printf("%s\n", note.c_str());
  }
  std::printf("%-12s %*s %10s %7s %9s   %-*s %-26s\n", "case", timeWidth, timeHead.c_str(), "copy s", "ratio",
              "peak MB", spreadWidth, spreadHead.c_str(), "copy min/median/max");
  std::fflush(stdout);
  bool ok = true;
  for (const Case& c : cases) {
    if (stopped()) break;
    if (o.room && !fits(c.room, *o.room)) {
      std::printf("%-12s %s\n", c.name.c_str(), leftOut(o, c, *o.room, program).c_str());
      std::fflush(stdout);
      continue;
    }
    Result r;
    if (!runCase(o, c, r)) {
      ok = false;
      continue;
    }
    const double ratio = r.copy.median > 0 ? r.vosk.median / r.copy.median : 0;
    char voskSpread[64], copySpread[64];
    std::snprintf(voskSpread, sizeof voskSpread, "%.3f/%.3f/%.3f", r.vosk.min, r.vosk.median, r.vosk.max);
    std::snprintf(copySpread, sizeof copySpread, "%.3f/%.3f/%.3f", r.copy.min, r.copy.median, r.copy.max);
    std::printf("%-12s %*.3f %10.3f %7.2f %9.1f   %-*s %-26s\n", r.name.c_str(), timeWidth, r.vosk.median,
                r.copy.median, ratio, static_cast<double>(r.peakBytes) / 1e6, spreadWidth, voskSpread, copySpread);
    if (r.hasNumpy) {
      char numpySpread[64];
      std::snprintf(numpySpread, sizeof numpySpread, "%.3f/%.3f/%.3f", r.numpy.min, r.numpy.median, r.numpy.max);
      std::printf("%-12s %*.3f %10s %7.2f %9s   %-*s (numpy: %s against python3 with numpy, same data)\n",
                  "  numpy", timeWidth, r.numpy.median, "", r.numpy.median > 0 ? r.vosk.median / r.numpy.median : 0,
                  "", spreadWidth, numpySpread, program.c_str());
    }
    std::fflush(stdout);
  }
  removeEmptyMade(made);
  if (stopped()) platform::endBySignal(platform::stopSignal());
  return ok ? 0 : 1;
}
