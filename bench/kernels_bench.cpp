// The array operations of the commands, in memory, beside a plain pass over the
// same memory (one read and one write of every value), so that each kernel's
// time reads as a multiple of what the memory itself costs.
//
// Arrays hold about VOSK_BENCH_VALUES values (16 million when unset; for
// example VOSK_BENCH_VALUES=1000000 for a quick run). The balancing kernels
// run at their largest legal sizes whatever that number: RASBLK on 900,000
// rows, 10 columns and 20 blocks, RASSIT on 400 x 400 to its iteration limit.
// Their report lines go to a terminal that drops them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/os.h"
#include "program/matmap.h"
#include "program/ras.h"
#include "program/rasblk.h"
#include "program/remap.h"
#include "program/reshape.h"
#include "program/scaleplus.h"
#include "subs/run/units.h"

namespace {

using namespace vosk;

int64_t wantedValues() {
  const auto text = platform::getEnv("VOSK_BENCH_VALUES");
  if (!text || text->empty()) return int64_t{16} << 20;
  return std::max<int64_t>(std::stoll(*text), 4096);
}

int32_t values() {
  static const auto n = static_cast<int32_t>(wantedValues());
  return n;
}

// Values from 0.5 to about 1000 in a fixed pseudo-random order.
std::vector<float> filled(int64_t n, uint32_t seed) {
  std::vector<float> v(static_cast<std::size_t>(n));
  uint32_t x = seed * 2654435761u + 1u;
  for (float& f : v) {
    x = x * 1664525u + 1013904223u;
    f = static_cast<float>(x >> 22) + 0.5f;
  }
  return v;
}

struct Arrays {
  std::vector<float> a = filled(values(), 1);
  std::vector<float> b = filled(values(), 2);
  std::vector<float> c = filled(values(), 3);
};

Arrays& arrays() {
  static Arrays made;
  return made;
}

void countValues(benchmark::State& state, int64_t n) {
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * n * 4);
}

class QuietTerminal : public vm::TerminalSink {
 public:
  int write(int, std::string_view) override { return 0; }
  int readLine(std::string&) override { return -1; }
};

// The yardstick: every value read once and written once.
void BM_PlainPass(benchmark::State& state) {
  Arrays& x = arrays();
  for (auto _ : state) {
    std::copy(x.a.begin(), x.a.end(), x.c.begin());
    benchmark::ClobberMemory();
  }
  countValues(state, values());
}

void BM_Scale7(benchmark::State& state) {
  Arrays& x = arrays();
  const std::array<int32_t, 7> dims{values(), 1, 1, 1, 1, 1, 1};
  for (auto _ : state) {
    // 7/7 keeps the values where they are from one iteration to the next.
    SCALE7(x.c, dims, 7, 7);
    benchmark::ClobberMemory();
  }
  countValues(state, values());
}

void BM_Add3(benchmark::State& state) {
  Arrays& x = arrays();
  const int32_t n = values();
  for (auto _ : state) {
    ADD3(x.a, 1, n, 1, x.b, 1, n, 1, x.c, 1, n, 1);
    benchmark::ClobberMemory();
  }
  countValues(state, n);
}

// A three-part shape (N1, N2, N3) of about the benchmark's size around a
// middle dimension of size n2, with n1 given (0: n1 takes the rest).
struct Three {
  int32_t n1, n2, n3;
};
Three around(int32_t n1, int32_t n2) {
  if (n1 == 0) return {values() / n2, n2, 1};
  return {n1, n2, std::max(values() / (n1 * n2), 1)};
}
int64_t count(Three s) { return int64_t{s.n1} * s.n2 * s.n3; }

void BM_Claps3(benchmark::State& state) {
  Arrays& x = arrays();
  const Three s = around(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    CLAPS3(x.a, x.c, s.n1, s.n2, s.n3);
    benchmark::ClobberMemory();
  }
  countValues(state, count(s));
}

void BM_Swpdm5(benchmark::State& state) {
  Arrays& x = arrays();
  const auto m1 = static_cast<int32_t>(state.range(0));
  const auto m2 = static_cast<int32_t>(state.range(1));
  const int32_t m4 = std::max(values() / (m1 * m2), 1);
  for (auto _ : state) {
    SWPDM5(x.a, m1, m2, 1, m4, 1, x.c);
    benchmark::ClobberMemory();
  }
  countValues(state, int64_t{m1} * m2 * m4);
}

// A map of n2 old elements onto newSiz new ones, each new one reached.
std::vector<int32_t> mapOnto(int32_t n2, int32_t newSiz) {
  std::vector<int32_t> map(static_cast<std::size_t>(n2));
  for (int32_t l = 0; l < n2; ++l) map[static_cast<std::size_t>(l)] = l % newSiz + 1;
  return map;
}

void BM_Remap3(benchmark::State& state) {
  Arrays& x = arrays();
  const Three s = around(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const auto newSiz = static_cast<int32_t>(state.range(2));
  const std::vector<int32_t> map = mapOnto(s.n2, newSiz);
  for (auto _ : state) {
    REMAP3(x.a, s.n1, s.n2, s.n3, map, x.c, newSiz);
    benchmark::ClobberMemory();
  }
  countValues(state, count(s));
}

void BM_Aggreg3(benchmark::State& state) {
  Arrays& x = arrays();
  const Three s = around(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const auto newSiz = static_cast<int32_t>(state.range(2));
  const std::vector<int32_t> map = mapOnto(s.n2, newSiz);
  std::string status(70, ' ');
  for (auto _ : state) {
    AGGREG3(x.a, x.b, s.n1, s.n2, s.n3, map, x.c, newSiz, status);
    benchmark::ClobberMemory();
  }
  countValues(state, count(s));
}

void BM_Matmap3(benchmark::State& state) {
  Arrays& x = arrays();
  const Three s = around(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const auto newSiz = static_cast<int32_t>(state.range(2));
  const std::vector<float> shares = filled(int64_t{s.n2} * newSiz, 4);
  std::vector<float> m(shares.size());
  std::string status(70, ' ');
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(shares.begin(), shares.end(), m.begin());
    state.ResumeTiming();
    MATMAP3(x.a, s.n1, s.n2, s.n3, m, newSiz, x.c, status);
    benchmark::ClobberMemory();
  }
  countValues(state, count(s));
}

void BM_Rasblk(benchmark::State& state) {
  constexpr int32_t nrow = 900000, ncol = 10, nrblk = 20;
  const bool runs = state.range(0) == 0;  // blocks as runs of rows, or rows dealt round
  const std::vector<float> original = filled(int64_t{nrow} * ncol, 5);
  const std::vector<float> rowtgt = filled(nrow, 6);
  const std::vector<float> targets = filled(nrblk * ncol, 7);
  std::vector<int32_t> rowblk(nrow);
  for (int32_t i = 0; i < nrow; ++i) {
    rowblk[static_cast<std::size_t>(i)] = runs ? i / (nrow / nrblk) + 1 : i % nrblk + 1;
  }
  std::vector<float> matrix(original.size());
  std::vector<float> coltgt(targets.size());
  std::string status(70, ' ');
  vm::units().setTerminalSink(std::make_shared<QuietTerminal>());
  for (auto _ : state) {
    state.PauseTiming();
    matrix = original;
    coltgt = targets;
    state.ResumeTiming();
    RASBLK(matrix, nrow, ncol, rowtgt, coltgt, nrblk, rowblk, static_cast<int32_t>(state.range(1)),
           status);
    benchmark::ClobberMemory();
  }
  if (status[0] != ' ') state.SkipWithError(status.c_str());
}

// RASPART on 400 x 400 whose column targets add up to less than 0: the
// tolerance is negative, so all 2000 iterations run.
void BM_Rassit(benchmark::State& state) {
  constexpr int32_t n = 400;
  const std::vector<float> original = filled(int64_t{n} * n, 8);
  std::vector<float> rowTargets = filled(n, 9);
  std::vector<float> colTargets = filled(n - 1, 10);
  colTargets.back() = -1.0f;
  for (std::size_t j = 0; j + 1 < colTargets.size(); ++j) colTargets.back() -= colTargets[j];
  std::vector<float> matrix(original.size()), rows(rowTargets.size()), cols(colTargets.size());
  std::string status(70, ' ');
  vm::units().setTerminalSink(std::make_shared<QuietTerminal>());
  for (auto _ : state) {
    state.PauseTiming();
    matrix = original;
    rows = rowTargets;
    cols = colTargets;
    state.ResumeTiming();
    RASSIT(matrix, n, n, rows, n, cols, n - 1, 0, status);
    benchmark::ClobberMemory();
  }
  if (status[0] != ' ') state.SkipWithError(status.c_str());
}

}  // namespace

BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add3)->Unit(benchmark::kMillisecond);
// Collapse of the first, a middle and the last dimension.
BENCHMARK(BM_Claps3)->Args({1, 64})->Args({256, 64})->Args({0, 64})->Unit(benchmark::kMillisecond);
// Transpose of a matrix (first size 1) and of blocks of 64 values.
BENCHMARK(BM_Swpdm5)->Args({1, 4096})->Args({64, 256})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remap3)->Args({1, 1000, 100})->Args({256, 64, 16})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aggreg3)->Args({1, 1000, 100})->Args({256, 64, 16})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Matmap3)->Args({1, 100, 50})->Args({256, 64, 32})->Unit(benchmark::kMillisecond);
// RASBLK and RASBLK2, blocks as runs of rows and dealt round.
BENCHMARK(BM_Rasblk)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rassit)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
