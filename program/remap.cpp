#include "program/remap.h"

#include <algorithm>
#include <string>
#include <vector>

#include "program/arrays.h"
#include "program/badmap.h"
#include "program/checks.h"
#include "program/dims.h"
#include "program/language.h"
#include "program/lines.h"
#include "program/reshape.h"
#include "subs/harray/matrices.h"
#include "subs/run/status.h"

namespace vosk {

void REMAP3(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3,
            std::span<const int32_t> map, std::span<float> b, int32_t newsiz) {
  const int64_t oldPlane = int64_t{n1} * n2;
  const int64_t newPlane = int64_t{n1} * newsiz;
  for (int64_t k = 0; k < n3; ++k) {
    float* to = b.data() + newPlane * k;
    std::fill_n(to, newPlane, 0.0f);
    if (n1 == 1) {
      const float* from = a.data() + oldPlane * k;
      for (int64_t l = 0; l < n2; ++l) to[map[static_cast<std::size_t>(l)] - 1] += from[l];
      continue;
    }
    // Each B(i, j, k) receives its A(i, l, k) in increasing l, as a line by
    // line walk would add them.
    for (int64_t l = 0; l < n2; ++l) {
      const float* from = a.data() + oldPlane * k + int64_t{n1} * l;
      float* column = to + int64_t{n1} * (map[static_cast<std::size_t>(l)] - 1);
#pragma omp simd
      for (int64_t i = 0; i < n1; ++i) column[i] += from[i];
    }
  }
}

namespace {

// The weights of consecutive k: the place of their n1 x n2 block in W, in
// blocks, kept while k steps through the dimensions that make it up.
class WeightCursor {
 public:
  // The cursor at k = first.
  WeightCursor(const WeightSlabs& slabs, int64_t first) : slabs_(slabs) {
    if (slabs.count == 0) block_ = first;
    int64_t stride = 1;
    for (std::size_t d = 0; d < static_cast<std::size_t>(slabs.count); ++d) {
      stride_[d] = slabs.repeated[d] ? 0 : stride;
      if (!slabs.repeated[d]) stride *= slabs.sizes[d];
      index_[d] = first % slabs.sizes[d];
      first /= slabs.sizes[d];
      block_ += index_[d] * stride_[d];
    }
  }
  int64_t block() const { return block_; }
  void next() {
    if (slabs_.count == 0) {
      ++block_;
      return;
    }
    for (std::size_t d = 0; d < static_cast<std::size_t>(slabs_.count); ++d) {
      block_ += stride_[d];
      if (++index_[d] < slabs_.sizes[d]) return;
      block_ -= stride_[d] * index_[d];
      index_[d] = 0;
    }
  }

 private:
  const WeightSlabs& slabs_;
  std::array<int64_t, 7> index_{};
  std::array<int64_t, 7> stride_{};
  int64_t block_ = 0;
};

}  // namespace

void AGGREG3(std::span<const float> a, std::span<const float> w, int32_t n1, int32_t n2, int32_t n3,
             std::span<const int32_t> map, std::span<float> b, int32_t newsiz, vm::Text status,
             const WeightSlabs& slabs) {
  if (n1 <= 0 || n3 <= 0 || newsiz <= 0) return;
  // How many old elements each new one receives is the same for every line.
  std::vector<int64_t> count(static_cast<std::size_t>(newsiz), 0);
  for (int64_t l = 0; l < n2; ++l) {
    const int32_t j = map[static_cast<std::size_t>(l)];
    if (j >= 1 && j <= newsiz) ++count[static_cast<std::size_t>(j - 1)];
  }
  if (n2 <= 0 || std::find(count.begin(), count.end(), 0) != count.end()) {
    vm::fill(status, "E - mapping vector does not cover space");
    return;
  }
  const int64_t oldPlane = int64_t{n1} * n2;
  const int64_t newPlane = int64_t{n1} * newsiz;
  const auto news = static_cast<int64_t>(count.size());
  // The quotient of B(i, j, k) from its three sums.
  auto quotient = [&](double weight, double value, double product, int64_t x) {
    return static_cast<float>(weight != 0.0 ? product / weight
                                            : value / static_cast<double>(count[static_cast<std::size_t>(x)]));
  };
  // A short first dimension: one line of A at a time, its l in order.
  auto lines = [&](int64_t firstK, int64_t endK) {
    std::vector<double> weights(count.size()), values(count.size()), products(count.size());
    WeightCursor weightsOf(slabs, firstK);
    for (int64_t k = firstK; k < endK; ++k, weightsOf.next()) {
      const float* wk = w.data() + oldPlane * weightsOf.block();
      for (int64_t i = 0; i < n1; ++i) {
        std::fill(weights.begin(), weights.end(), 0.0);
        std::fill(values.begin(), values.end(), 0.0);
        std::fill(products.begin(), products.end(), 0.0);
        for (int64_t l = 0; l < n2; ++l) {
          const int32_t j = map[static_cast<std::size_t>(l)];
          if (j < 1 || j > newsiz) continue;
          const auto at = static_cast<std::size_t>(i + n1 * l + oldPlane * k);
          const float weight = wk[i + n1 * l];
          const auto x = static_cast<std::size_t>(j - 1);
          const float product = weight * a[at];
          weights[x] += weight;
          values[x] += a[at];
          products[x] += product;
        }
        for (int64_t x = 0; x < news; ++x) {
          const auto y = static_cast<std::size_t>(x);
          b[static_cast<std::size_t>(i + n1 * x + newPlane * k)] = quotient(weights[y], values[y], products[y], x);
        }
      }
    }
  };
  // The three sums of each B(i, j, k), over its l in increasing order. A tile
  // of i keeps its sums side by side (at j x tile + i) so that A and W are
  // read in storage order.
  const int64_t tile = std::clamp<int64_t>(4096 / news, 8, std::min<int64_t>(n1, 512));
  auto tiles = [&](int64_t firstK, int64_t endK) {
    std::vector<double> weights(static_cast<std::size_t>(news * tile));
    std::vector<double> values(weights.size()), products(weights.size());
    WeightCursor weightsOf(slabs, firstK);
    for (int64_t k = firstK; k < endK; ++k, weightsOf.next()) {
      const float* wk = w.data() + oldPlane * weightsOf.block();
      for (int64_t i0 = 0; i0 < n1; i0 += tile) {
        const int64_t ni = std::min(tile, n1 - i0);
        std::fill(weights.begin(), weights.end(), 0.0);
        std::fill(values.begin(), values.end(), 0.0);
        std::fill(products.begin(), products.end(), 0.0);
        for (int64_t l = 0; l < n2; ++l) {
          const int32_t j = map[static_cast<std::size_t>(l)];
          if (j < 1 || j > newsiz) continue;
          const auto at = static_cast<std::size_t>(i0 + n1 * l + oldPlane * k);
          const float* wl = wk + i0 + n1 * l;
          const float* al = a.data() + at;
          const auto x = static_cast<std::size_t>((j - 1) * tile);
          double* sw = weights.data() + x;
          double* sv = values.data() + x;
          double* sp = products.data() + x;
#pragma omp simd
          for (int64_t i = 0; i < ni; ++i) {
            const float product = wl[i] * al[i];
            sw[i] += static_cast<double>(wl[i]);
            sv[i] += static_cast<double>(al[i]);
            sp[i] += static_cast<double>(product);
          }
        }
        for (int64_t x = 0; x < news; ++x) {
          float* to = b.data() + i0 + n1 * x + newPlane * k;
          for (int64_t i = 0; i < ni; ++i) {
            const auto y = static_cast<std::size_t>(x * tile + i);
            to[i] = quotient(weights[y], values[y], products[y], x);
          }
        }
      }
    }
  };
  // Each range of k fills its own part of B: large arrays are shared out
  // between threads, a quarter of a million values of A each at least.
  const int64_t grain = (int64_t{1} << 18) / oldPlane + 1;
  if (n1 < 8) {
    forEachPart(n3, grain, lines);
  } else {
    forEachPart(n3, grain, tiles);
  }
}

namespace {

std::size_t at(int32_t dimension) { return static_cast<std::size_t>(dimension - 1); }

// The OLD array of words 2 and 3 in OLDARR, claimed, with its header upper-cased.
struct OldArray {
  std::string header;
  DimensionList dims{};
  int32_t ndim = 0;
  std::string longName = vm::blanks(kLongNameLength);
};

bool readOld(ProgramState& run, OldArray& old, vm::Text status) {
  old.header = headerOfWord(run.words.WORDS[1]);
  std::string expression = expressionOfWord(run.words.WORDS[2]);
  HeaderList& list = run.headers;
  GETOLD(run.oldFile.unit, old.header, expression, list.HEDLST, list.DONE, list.NHEAD,
         workArrays().OLDARR, kMmreal, old.dims, old.ndim, old.longName, status);
  return !vm::isError(status);
}

// Reads the mapping vector of word 5 into INTARR and checks it against the
// size of dimension mapDim and the new size of word 6. Returns false with the
// status set when it does not fit.
bool readMap(ProgramState& run, const OldArray& old, int32_t mapDim, vm::Text status) {
  const std::string mapHeader = headerOfWord(run.words.WORDS[4]);
  const int32_t newSiz = run.words.IVALS[5];
  int32_t rows = 0;
  int32_t columns = 0;
  std::string mapName = vm::blanks(kLongNameLength);
  Vosk1& work = workArrays();
  vm::GETIVN(run.supFile.unit, mapHeader, work.INTARR, kMmint, 1, rows, columns, mapName, status);
  if (vm::isError(status)) return false;
  writeFree({"Map vector is ", mapHeader, ", size ", rows, " x ", columns, " : ",
             vm::trimRight(mapName)});
  if (columns > rows) SWPINT(rows, columns);
  if (BADCND(columns != 1 ? 1 : 0, "Mapping Vector must have just 1 dimension", status)) return false;
  if (BADCND(rows != old.dims[at(mapDim)] ? 1 : 0, "Mapping Vector is wrong length", status))
    return false;
  writeInformation({"NewSiz is ", newSiz});
  const std::span<const int32_t> map(work.INTARR, static_cast<std::size_t>(rows));
  return BADMAP(map, rows, newSiz, status) == 0;
}

// REMAP and REMAP2 after the header of the result is settled.
void remapInto(ProgramState& run, const std::string& resultHeader, vm::Text status) {
  const int32_t mapDim = run.words.IVALS[3];
  const int32_t newSiz = run.words.IVALS[5];
  OldArray old;
  if (!readOld(run, old, status)) return;
  WRDIMS("Remapping OLD array:", old.header, old.longName, old.dims, old.ndim);
  writeInformation({" in dimension ", mapDim, " above"});
  if (BADRNG(mapDim, 1, old.ndim, "MapDim", status)) return;
  if (!readMap(run, old, mapDim, status)) return;
  int32_t n1 = 0, n2 = 0, n3 = 0;
  DM7TO3(old.dims, n1, n2, n3, mapDim);
  Vosk1& work = workArrays();
  REMAP3(work.OLDARR, n1, n2, n3, std::span<const int32_t>(work.INTARR, static_cast<std::size_t>(n2)),
         work.NEWARR, newSiz);
  old.dims[at(mapDim)] = newSiz;
  PUTMAT(run.newFile.unit, resultHeader, old.dims, work.NEWARR, old.longName, status);
}

}  // namespace

void remapCommand(ProgramState& run, vm::Text status) {
  // The result keeps the header as typed, letters not upper-cased.
  remapInto(run, headerOfWord(run.words.WORDS[1]), status);
}

void remap2Command(ProgramState& run, vm::Text status) {
  std::string resultHeader = headerOfWord(run.words.WORDS[6]);
  HeaderList& list = run.headers;
  HEDOK2(resultHeader, list.HEDLST, list.DONE, list.NHEAD, status);
  if (vm::isError(status)) return;
  remapInto(run, resultHeader, status);
}

void aggregCommand(ProgramState& run, vm::Text status) {
  const int32_t mapDim = run.words.IVALS[3];
  const int32_t newSiz = run.words.IVALS[5];
  OldArray old;
  if (!readOld(run, old, status)) return;
  WRDIMS("Aggregating OLD array:", old.header, old.longName, old.dims, old.ndim);
  writeInformation({" in dimension ", mapDim, " above"});
  if (BADRNG(mapDim, 1, old.ndim, "MapDim", status)) return;
  if (!readMap(run, old, mapDim, status)) return;
  Vosk1& work = workArrays();
  const std::string weightHeader = headerOfWord(run.words.WORDS[6]);
  std::string weightExpression = expressionOfWord(run.words.WORDS[7]);
  DimensionList wd{};
  int32_t wnd = 0;
  std::string weightName = vm::blanks(kLongNameLength);
  GETSUP(run.supFile.unit, weightHeader, weightExpression, work.SUPARR, kMmreal, wd, wnd,
         weightName, status);
  if (vm::isError(status)) return;
  if (DIFNDM(old.dims, old.ndim, wd, wnd, status)) return;
  WRDIMS("OLD array:", old.header, old.longName, old.dims, old.ndim);
  writeInformation({"To be aggregated into ", newSiz, " parts in dimension ", mapDim, " above"});
  WRDIMS("Weight array is:", weightHeader, weightName, wd, wnd);
  const char* mismatch = "OLD and SUP array dimensions mismatch";
  if (BADCND(wd[at(mapDim)] != old.dims[at(mapDim)] ? 1 : 0, mismatch, status)) return;
  for (std::size_t k = 0; k < wd.size(); ++k) {
    if (BADCND(wd[k] != 1 && wd[k] != old.dims[k] ? 1 : 0, mismatch, status)) return;
  }
  // The weights are repeated in place along the dimensions after mapDim, as
  // the kernel reads them; along the others they are stored repeated.
  WeightSlabs slabs;
  for (int32_t k = mapDim + 1; k <= kMaxDimensions; ++k) {
    slabs.sizes[at(k - mapDim)] = old.dims[at(k)];
    slabs.repeated[at(k - mapDim)] = wd[at(k)] != old.dims[at(k)];
  }
  slabs.count = kMaxDimensions - mapDim;
  ARRDUP(work.SUPARR, work.NEWARR, old.dims, wd, 0, old.ndim, mapDim);
  int32_t n1 = 0, n2 = 0, n3 = 0;
  DM7TO3(old.dims, n1, n2, n3, mapDim);
  AGGREG3(work.OLDARR, work.SUPARR, n1, n2, n3,
          std::span<const int32_t>(work.INTARR, static_cast<std::size_t>(n2)), work.NEWARR, newSiz,
          status, slabs);
  if (vm::isError(status)) return;
  old.dims[at(mapDim)] = newSiz;
  PUTMAT(run.newFile.unit, old.header, old.dims, work.NEWARR, old.longName, status);
}

}  // namespace vosk
