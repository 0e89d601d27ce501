#include "program/matmap.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "program/arrays.h"
#include "program/checks.h"
#include "program/dims.h"
#include "program/lines.h"
#include "subs/run/status.h"

namespace vosk {

namespace {

std::size_t at(int64_t i) { return static_cast<std::size_t>(i); }

// Whether the arrays hold the shapes the operation addresses.
bool shapesFit(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3, std::span<const float> m,
               int32_t newSiz, std::span<const float> b) {
  if (n1 < 0 || n2 < 0 || n3 < 0 || newSiz < 0) return false;
  const int64_t inner = static_cast<int64_t>(n1) * n3;
  return inner * n2 <= static_cast<int64_t>(a.size()) &&
         static_cast<int64_t>(n2) * newSiz <= static_cast<int64_t>(m.size()) &&
         inner * newSiz <= static_cast<int64_t>(b.size());
}

std::span<float> whole(float* array, int64_t n) { return {array, at(n)}; }

// The mapped dimension's size of the array to be written must keep the result
// within mmreal; the count is formed without overflow.
bool resultTooLarge(std::span<const int32_t, 7> dims, int32_t mapDim, int32_t newSiz, int32_t& n1,
                    int32_t& n2, int32_t& n3, vm::Text status) {
  DM7TO3(dims, n1, n2, n3, mapDim);
  const int64_t count = static_cast<int64_t>(n1) * newSiz * n3;
  if (count <= kMmreal) return false;
  const auto shown = static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
  return BADPRM(shown, static_cast<int32_t>(kMmreal), "mmreal", status);
}

// MATMAP and MATAGG: the frame of the mapping-vector commands.
void mapCommand(ProgramState& run, bool weighted, vm::Text status) {
  const CommandWords& w = run.words;
  std::string header = headerOfWord(w.WORDS[1]);
  std::string expression = expressionOfWord(w.WORDS[2]);
  const int32_t mapDim = w.IVALS[3];
  const std::string mapHeader = headerOfWord(w.WORDS[4]);
  const int32_t newSiz = w.IVALS[5];
  HeaderList& list = run.headers;
  Vosk1& work = workArrays();
  DimensionList dims{};
  int32_t ndim = 0;
  std::string longName = vm::blanks(kLongNameLength);
  GETOLD(run.oldFile.unit, header, expression, list.HEDLST, list.DONE, list.NHEAD,
         whole(work.OLDARR, kMmreal), kMmreal, dims, ndim, longName, status);
  if (vm::isError(status)) return;
  WRDIMS("Remapping OLD array:", header, longName, dims, ndim);
  writeInformation({" in dimension ", mapDim, " above"});
  if (BADRNG(mapDim, 1, ndim, "MapDim", status)) return;
  const int32_t oldSize = dims[at(mapDim - 1)];

  DimensionList mapDims{};
  std::string mapName = vm::blanks(kLongNameLength);
  GETMAT(run.supFile.unit, mapHeader, mapDims, whole(work.SUPARR, kMmreal), kMmreal, mapName, status);
  if (vm::isError(status)) return;
  if (mapDims[0] != oldSize || mapDims[1] != newSiz) {
    writeFree({"Problem:"});
    writeInformation({"Map matrix is size ", mapDims[0], "*", mapDims[1]});
    writeInformation({"Expected size ", oldSize, "*", newSiz});
    vm::fill(status, "E- dimensions dont match");
    return;
  }
  writeInformation({"NewSiz is ", newSiz});

  if (weighted) {
    const std::string weightHeader = headerOfWord(w.WORDS[6]);
    writeFree({"Reading weight vector ", weightHeader});
    if (oldSize > kMaxvec && BADPRM(oldSize, static_cast<int32_t>(kMaxvec), "maxvec", status)) return;
    DimensionList weightDims{};
    std::string weightName = vm::blanks(kLongNameLength);
    GETMAT(run.supFile.unit, weightHeader, weightDims, whole(work.WGTVEC, kMaxvec), kMaxvec,
           weightName, status);
    if (vm::isError(status)) return;
    if (weightDims[0] != oldSize) {
      writeFree({"Problem:"});
      writeInformation({"Weight vector is length ", weightDims[0]});
      writeInformation({"Expected size ", oldSize});
      vm::fill(status, "E- dimensions dont match");
      return;
    }
  }

  int32_t n1 = 0, n2 = 0, n3 = 0;
  if (resultTooLarge(dims, mapDim, newSiz, n1, n2, n3, status)) return;
  if (weighted) {
    MATAGG3(whole(work.OLDARR, kMmreal), n1, n2, n3, whole(work.SUPARR, kMmreal), newSiz,
            whole(work.NEWARR, kMmreal), whole(work.WGTVEC, n2), status);
  } else {
    MATMAP3(whole(work.OLDARR, kMmreal), n1, n2, n3, whole(work.SUPARR, kMmreal), newSiz,
            whole(work.NEWARR, kMmreal), status);
  }
  if (vm::isError(status)) return;
  dims[at(mapDim - 1)] = newSiz;
  PUTMAT(run.newFile.unit, header, dims, whole(work.NEWARR, kMmreal), longName, status);
}

// The body shared by MATMAP3 and MATAGG3; w is empty for MATMAP3.
void mapShares(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3, std::span<float> m,
               int32_t newSiz, std::span<float> b, std::span<const float> w, std::string_view name,
               vm::Text status) {
  if (!shapesFit(a, n1, n2, n3, m, newSiz, b) || (!w.empty() && static_cast<int64_t>(w.size()) < n2)) {
    vm::failInternal(status, "E-Array sizes exceed the work arrays", name);
    return;
  }
  MAPSHR(m, n2, newSiz, status);
  if (vm::isError(status)) return;
  if (n1 == 0 || n3 == 0) return;
  std::vector<double> sums(at(n1));
  for (int64_t j = 0; j < newSiz; ++j) {
    double sw = 0.0;
    double st = 0.0;
    for (int64_t l = 0; l < n2; ++l) {
      const float share = m[at(l + n2 * j)];
      st += share;
      if (!w.empty()) {
        const float weighted = share * w[at(l)];
        sw += weighted;
      }
    }
    // The divisor of new element j: 1 for MATMAP, else SW, or ST when SW is
    // not above 0; with neither above 0 the new element is 0.
    const bool byWeight = !w.empty() && sw > 0.0;
    double divisor = 1.0;
    if (!w.empty()) divisor = byWeight ? sw : st;
    const bool zero = !w.empty() && !(sw > 0.0) && !(st > 0.0);
    for (int64_t k = 0; k < n3; ++k) {
      float* target = &b[at(n1 * (j + static_cast<int64_t>(newSiz) * k))];
      if (zero) {
        std::fill(target, target + n1, 0.0f);
        continue;
      }
      // Sums over l in increasing l for all i at once, so that A is read in
      // storage order: each product in single precision, the sum in double.
      std::fill(sums.begin(), sums.end(), 0.0);
      for (int64_t l = 0; l < n2; ++l) {
        float share = m[at(l + n2 * j)];
        if (byWeight) share = share * w[at(l)];
        const float* source = &a[at(n1 * (l + n2 * k))];
        for (int64_t i = 0; i < n1; ++i) {
          const float product = share * source[i];
          sums[at(i)] += product;
        }
      }
      for (int64_t i = 0; i < n1; ++i) {
        target[i] = static_cast<float>(w.empty() ? sums[at(i)] : sums[at(i)] / divisor);
      }
    }
  }
}

}  // namespace

void MAPSHR(std::span<float> m, int32_t nrows, int32_t ncols, vm::Text status) {
  const int64_t rows = std::max(nrows, 0);
  const int64_t cols = std::max(ncols, 0);
  bool negative = false;
  for (int64_t j = 0; j < cols; ++j) {
    double sum = 0.0;
    for (int64_t l = 0; l < rows; ++l) {
      const float v = m[at(l + rows * j)];
      if (v < 0.0f) negative = true;
      sum += v;
    }
    if (sum <= 0.0 || nrows <= 0) {
      writeFree({"Warning: col sum of map matrix <= 0 at col ", static_cast<int32_t>(j + 1)});
    }
  }
  if (negative) writeFree({"WARNING: map matrix had negative entries"});
  bool failedRow = false;
  for (int64_t l = 0; l < rows; ++l) {
    double sum = 0.0;
    for (int64_t j = 0; j < cols; ++j) sum += m[at(l + rows * j)];
    if (sum <= 0.0 || ncols <= 0) {
      writeFree({"Error: row sum of map matrix <= 0 at row ", static_cast<int32_t>(l + 1), "  ", sum});
      failedRow = true;
      continue;
    }
    for (int64_t j = 0; j < cols; ++j) {
      float& v = m[at(l + rows * j)];
      v = static_cast<float>(static_cast<double>(v) / sum);
    }
  }
  if (failedRow) vm::fill(status, "E - row sum of map matrix <= 0");
}

void MATMAP3(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3, std::span<float> m,
             int32_t newSiz, std::span<float> b, vm::Text status) {
  mapShares(a, n1, n2, n3, m, newSiz, b, {}, "MATMAP3", status);
}

void MATAGG3(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3, std::span<float> m,
             int32_t newSiz, std::span<float> b, std::span<const float> w, vm::Text status) {
  // An empty weight vector with old elements is an internal error in mapShares.
  if (w.empty() && n2 > 0) {
    vm::failInternal(status, "E-Array sizes exceed the work arrays", "MATAGG3");
    return;
  }
  mapShares(a, n1, n2, n3, m, newSiz, b, w.empty() ? std::span<const float>() : w, "MATAGG3", status);
}

void matmapCommand(ProgramState& run, vm::Text status) { mapCommand(run, false, status); }

void mataggCommand(ProgramState& run, vm::Text status) { mapCommand(run, true, status); }

}  // namespace vosk
