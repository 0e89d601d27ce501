// The whole program, timed from outside: for each case it writes the OLD and
// SUP files with our own writers, then runs vosk64 on them, each run beside a
// plain copy of the same input files (read and written again in blocks of
// 1 MB), alternating the two. Start-up, page faults of the work arrays, the
// header list and the file walks all show here, which an in-process benchmark
// does not see. It prints, per case, the median time of vosk64 and of the
// copy, their ratio, the spread of both and the peak resident memory of
// vosk64 (the largest of its runs).
//
//   vosk_bench [--size=F] [--runs=N] [--dir=PATH] [--vosk=PATH] [--only=a,b] [--keep]
//
// --size (or VOSK_BENCH_SIZE) multiplies every array size: 1 (the default) is
// the full size (about 50 million values an array, COPY of about 1 GB), 0.001
// a run of a few seconds. --runs (VOSK_BENCH_RUNS) is the number of pairs of
// each case (default 5). --dir (VOSK_BENCH_DIR) is where the files go, one
// folder per case, removed after the case (default: the system's temporary
// folder, made when missing; the output of the last run of the program stays
// there as vosk_bench_CASE.out). --vosk names the program (default: vosk64
// beside this one); its columns carry the program's file name. --only runs the
// cases named, and a name that is no case's stops the benchmark before anything
// is written, with the list of cases; --keep leaves each case's folder, with
// its input files and script.txt (the program's standard input), in place.
//
// RASBLK and RASPART also write their data as .npy files and, when a python3
// that imports numpy is found (VOSK_BENCH_PYTHON, else /usr/bin/python3), are
// timed beside bench/numpy_balance.py doing the same arithmetic with numpy as
// a whole process too; a "numpy" line under the case gives the program's ratio
// to it.
//
// It measures and never judges: the exit code is 1 only when a run of the
// program failed (its output is then shown) or a file could not be written,
// and 2 when the options are wrong or the folder of --dir cannot be made.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

struct Options {
  double size = 1.0;
  int runs = 5;
  std::string dir;
  std::string vosk;
  std::vector<std::string> only;
  bool keep = false;
  std::string python;  // a python3 that imports numpy, for the balancing yardstick; empty: none
  std::string numpyScript;
};

// The inputs and commands of one case.
struct Case {
  std::string name;
  std::string commands;                                  // the script after the three file names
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

  std::vector<Case> cases;
  cases.push_back({"copy", "copy\n", [base](const std::string& dir) {
                     bool ok = tools::makeFile(dir + "/old.har", [&](int32_t unit, std::string& st) {
                       for (int a = 1; a <= 5 && !vm::isError(st); ++a) {
                         const std::string header = "A00" + std::to_string(a);
                         writeReal(unit, header.c_str(), fullValues(base.count(), a), base.sizes(),
                                   "full array", st);
                       }
                     });
                     return ok && tools::makeFile(dir + "/sup.har", [](int32_t unit, std::string& st) {
                              writeReal(unit, "NONE", {1.0f}, dims7(1), "nothing", st);
                            });
                   }});
  cases.push_back({"copy-sparse", "copy\n", [sparse, noSup](const std::string& dir) {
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
  cases.push_back({"copy-tiny", "copy\n", [tinyRecords, noSup](const std::string& dir) {
                     bool ok = tools::makeFile(dir + "/old.har", [&](int32_t unit, std::string& st) {
                       writeReal(unit, "ARRA", fullValues(20000, 1), dims7(1000, 20), "before the records", st);
                       vm::RecordBatch batch;
                       for (int64_t k = 0; k < tinyRecords && !vm::isError(st); ++k) {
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
  cases.push_back({"scale", "scale arra 3 2\nstop\n", withBase(noSup)});
  cases.push_back({"plus", "plus arra " + b + " arrb " + b + "\nstop\n",
                   withBase([base](int32_t unit, std::string& st) {
                     writeReal(unit, "ARRB", fullValues(base.count(), 2), base.sizes(), "second", st);
                   })});
  cases.push_back({"collapse", "collapse arra " + b + " 2\nstop\n", withBase(noSup)});
  cases.push_back({"transpose", "transpose arra " + b + " 1 3\nstop\n", withBase(noSup)});
  cases.push_back({"remap", "remap arra " + b + " 2 mapv 10\nstop\n", withBase(mapVector)});
  cases.push_back({"aggreg", "aggreg arra " + b + " 2 mapv 10 wgts 1000x20x1\nstop\n",
                   withBase([mapVector](int32_t unit, std::string& st) {
                     mapVector(unit, st);
                     writeReal(unit, "WGTS", fullValues(20000, 3), dims7(1000, 20), "weights", st);
                   })});
  cases.push_back({"matmap", "matmap arra " + b + " 2 mapm 10\nstop\n",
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
       [blockRows](const std::string& dir) {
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
       [rasSize](const std::string& dir) {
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
    std::string names;
    for (const Case& c : cases) names += (names.empty() ? "" : ", ") + c.name;
    std::fprintf(stderr, "vosk_bench: unknown %s %s in --only; the cases are %s\n",
                 unknownCount == 1 ? "case" : "cases", unknown.c_str(), names.c_str());
    return false;
  }
  for (Case& c : cases) {
    if (only.empty() || std::find(only.begin(), only.end(), c.name) != only.end()) chosen.push_back(std::move(c));
  }
  return true;
}

// ---- Running ----

// The baseline: every input file of the case read and written again in blocks of 1 MB.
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

void showOutput(const std::string& path) {
  platform::File f;
  if (f.open(path, platform::OpenMode::Read) != 0) return;
  int64_t size = 0;
  f.size(size);
  const int64_t from = std::max<int64_t>(0, size - 4000);
  std::string text(static_cast<std::size_t>(size - from), '\0');
  std::size_t got = 0;
  f.readAt(from, text.data(), text.size(), got);
  std::fprintf(stderr, "--- last lines of its output:\n%s\n---\n", text.c_str());
}

struct Result {
  std::string name;
  Spread vosk, copy;
  int64_t peakBytes = 0;
  bool hasNumpy = false;
  Spread numpy;
};

bool runCase(const Options& o, const Case& c, Result& result) {
  const std::string dir = o.dir + "/vosk_bench_" + c.name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string status(70, ' ');
  tools::beginQuietRun(status);
  if (!c.write(dir)) {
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
    platform::removeFile(output);
    platform::ChildMeasure m;
    int error = 0;
    if (!platform::runMeasured(o.vosk, {}, dir, script, output, m, error)) {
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
      std::fprintf(stderr, "%s: the plain copy failed\n", c.name.c_str());
      return false;
    }
    copyTimes.push_back(seconds);
    if (!c.numpy.empty() && !o.python.empty() && !numpyFailed) {
      platform::ChildMeasure p;
      const std::string numpyOutput = dir + "/numpy.out";
      // The yardstick runs in the case's folder, as the program does, and loads
      // its files from there. Its failure is shown and the case goes on without it.
      if (!platform::runMeasured(o.python, {o.numpyScript, c.numpy, "."}, dir, script, numpyOutput, p, error) ||
          p.exitCode != 0) {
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
  if (!o.keep) std::filesystem::remove_all(dir);
  return true;
}

std::string optionValue(int argc, char** argv, const std::string& name, const char* env) {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
  }
  if (env != nullptr) {
    const auto value = platform::getEnv(env);
    if (value) return *value;
  }
  return "";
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
      std::fprintf(stderr, "usage: vosk_bench [--size=F] [--runs=N] [--dir=PATH] [--vosk=PATH] [--only=a,b] [--keep]\n");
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
  if (o.dir.empty()) o.dir = std::filesystem::temp_directory_path().string();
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
  std::string only = optionValue(argc, argv, "only", nullptr);
  for (std::size_t start = 0; !only.empty() && start <= only.size();) {
    const std::size_t comma = std::min(only.find(',', start), only.size());
    o.only.push_back(only.substr(start, comma - start));
    start = comma + 1;
  }
  return true;
}

// The numpy yardstick of the balancing cases runs when a python3 that
// imports numpy is found: VOSK_BENCH_PYTHON, else /usr/bin/python3.
void findNumpy(Options& o) {
  const auto chosen = platform::getEnv("VOSK_BENCH_PYTHON");
  const std::string python = chosen && !chosen->empty() ? *chosen : "/usr/bin/python3";
  o.numpyScript = std::string(VOSK_SOURCE_DIR) + "/bench/numpy_balance.py";
  const std::string probe = o.dir + "/vosk_bench_numpy_probe.out";
  platform::ChildMeasure m;
  int error = 0;
  if (platform::runMeasured(python, {"-c", "import numpy"}, o.dir, "/dev/null", probe, m, error) && m.exitCode == 0) {
    o.python = python;
  }
  platform::removeFile(probe);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parseOptions(argc, argv, o)) return 2;
  // The cases are chosen before anything is written, so that a wrong name
  // leaves no folder or file behind.
  std::vector<Case> cases;
  if (!chooseCases(makeCases(o), o.only, cases)) return 2;
  // The folder is made first: the probe for numpy runs in it.
  std::error_code error;
  std::filesystem::create_directories(o.dir, error);
  if (error) {
    std::fprintf(stderr, "vosk_bench: cannot make the folder %s: %s\n", o.dir.c_str(), error.message().c_str());
    return 2;
  }
  findNumpy(o);
  // The program's columns carry its file name (vosk64, vosk, ...) and widen
  // to fit a longer one.
  const std::string program = std::filesystem::path(o.vosk).filename().string();
  const std::string timeHead = program + " s";
  const std::string spreadHead = program + " min/median/max";
  const int timeWidth = std::max(10, static_cast<int>(timeHead.size()));
  const int spreadWidth = std::max(26, static_cast<int>(spreadHead.size()) + 1);
  std::printf("vosk_bench: %s, size %g, %d pairs of runs a case\n", o.vosk.c_str(), o.size, o.runs);
  std::printf("%-12s %*s %10s %7s %9s   %-*s %-26s\n", "case", timeWidth, timeHead.c_str(), "copy s", "ratio",
              "peak MB", spreadWidth, spreadHead.c_str(), "copy min/median/max");
  std::fflush(stdout);
  bool ok = true;
  for (const Case& c : cases) {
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
  return ok ? 0 : 1;
}
