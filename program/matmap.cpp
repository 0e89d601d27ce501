#include "program/matmap.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "program/arrays.h"
#include "program/checks.h"
#include "program/dims.h"
#include "program/lines.h"
#include "subs/harray/sizes.h"
#include "subs/run/status.h"

namespace vosk {

namespace {

std::size_t at(int64_t i) { return static_cast<std::size_t>(i); }

// Whether the arrays hold the shapes the operation addresses.
bool shapesFit(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3, std::span<const float> m,
               int32_t newSiz, std::span<const float> b) {
  if (n1 < 0 || n2 < 0 || n3 < 0 || newSiz < 0) return false;
  const int32_t old[] = {n1, n2, n3};
  const int32_t grown[] = {n1, newSiz, n3};
  return vm::sizeProduct(old) <= static_cast<int64_t>(a.size()) &&
         vm::sizeProduct(n2, newSiz) <= static_cast<int64_t>(m.size()) &&
         vm::sizeProduct(grown) <= static_cast<int64_t>(b.size());
}

std::span<float> whole(float* array, int64_t n) { return {array, at(n)}; }

// The mapped dimension's size of the array to be written must keep the result
// within mmreal; the count is formed without overflow.
bool resultTooLarge(std::span<const int32_t, 7> dims, int32_t mapDim, int32_t newSiz, int32_t& n1,
                    int32_t& n2, int32_t& n3, vm::Text status) {
  DM7TO3(dims, n1, n2, n3, mapDim);
  const int32_t sizes[] = {n1, newSiz, n3};
  const int64_t count = vm::sizeProduct(sizes);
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
  if (n1 == 0 || n3 == 0 || newSiz == 0) return;
  const bool weighted = !w.empty();
  // Per new element j: its divisor (1 for MATMAP, else SW, or ST when SW is
  // not above 0), whether it is 0 (MATAGG with neither above 0), and whether
  // its shares are multiplied by the weights.
  std::vector<double> divisor(at(newSiz), 1.0);
  std::vector<char> zero(at(newSiz), 0);
  std::vector<char> byWeight(at(newSiz), 0);
  for (int64_t j = 0; j < newSiz; ++j) {
    double sw = 0.0;
    double st = 0.0;
    for (int64_t l = 0; l < n2; ++l) {
      const float share = m[at(l + n2 * j)];
      st += share;
      if (weighted) {
        const float product = share * w[at(l)];
        sw += product;
      }
    }
    if (!weighted) continue;
    byWeight[at(j)] = sw > 0.0 ? 1 : 0;
    divisor[at(j)] = sw > 0.0 ? sw : st;
    zero[at(j)] = !(sw > 0.0) && !(st > 0.0) ? 1 : 0;
  }
  // The single-precision factor of A(i, l, k) in B(i, j, k), at l x newSiz + j.
  std::vector<float> factor(at(int64_t{n2} * newSiz));
  for (int64_t l = 0; l < n2; ++l) {
    for (int64_t j = 0; j < newSiz; ++j) {
      float share = m[at(l + n2 * j)];
      if (byWeight[at(j)] != 0) share = share * w[at(l)];
      factor[at(l * newSiz + j)] = share;
    }
  }
  auto result = [&](double sum, int64_t j) {
    if (zero[at(j)] != 0) return 0.0f;
    return static_cast<float>(weighted ? sum / divisor[at(j)] : sum);
  };
  // Each sum runs over l in increasing l; the sums of a tile of new elements
  // (and, when the first dimension is long, of a tile of its elements) are
  // kept side by side so that the inner loop runs over independent sums.
  constexpr int64_t kSums = 4096;
  std::vector<double> sums(at(kSums));
  double* acc = sums.data();
  const float* f = factor.data();
  // A new element that is 0 takes no sums at all, so that no arithmetic is
  // done (and no floating-point flag raised) that a plain walk would skip.
  const bool anyZero = std::find(zero.begin(), zero.end(), 1) != zero.end();
  if (n1 >= 8 || anyZero) {
    const int64_t tileI = std::min<int64_t>(n1, 512);
    const int64_t tileJ = std::max<int64_t>(1, kSums / tileI);
    for (int64_t k = 0; k < n3; ++k) {
      for (int64_t j0 = 0; j0 < newSiz; j0 += tileJ) {
        const int64_t nj = std::min<int64_t>(tileJ, newSiz - j0);
        for (int64_t i0 = 0; i0 < n1; i0 += tileI) {
          const int64_t ni = std::min<int64_t>(tileI, n1 - i0);
          std::fill_n(acc, nj * tileI, 0.0);
          for (int64_t l = 0; l < n2; ++l) {
            const float* source = &a[at(i0 + n1 * (l + n2 * k))];
            const float* fl = f + l * newSiz + j0;
            for (int64_t j = 0; j < nj; ++j) {
              if (zero[at(j0 + j)] != 0) continue;
              const float share = fl[j];
              double* line = acc + j * tileI;
#pragma omp simd
              for (int64_t i = 0; i < ni; ++i) line[i] += static_cast<double>(share * source[i]);
            }
          }
          for (int64_t j = 0; j < nj; ++j) {
            float* target = &b[at(i0 + n1 * (j0 + j + static_cast<int64_t>(newSiz) * k))];
            const double* line = acc + j * tileI;
            for (int64_t i = 0; i < ni; ++i) target[i] = result(line[i], j0 + j);
          }
        }
      }
    }
    return;
  }
  // A short first dimension and no new element that is 0: the sums of one element i over the new elements
  // lie side by side.
  const int64_t tileJ = std::max<int64_t>(1, kSums / n1);
  for (int64_t k = 0; k < n3; ++k) {
    for (int64_t j0 = 0; j0 < newSiz; j0 += tileJ) {
      const int64_t nj = std::min<int64_t>(tileJ, newSiz - j0);
      std::fill_n(acc, n1 * tileJ, 0.0);
      for (int64_t l = 0; l < n2; ++l) {
        const float* source = &a[at(n1 * (l + n2 * k))];
        const float* fl = f + l * newSiz + j0;
        for (int64_t i = 0; i < n1; ++i) {
          const float x = source[i];
          double* line = acc + i * tileJ;
#pragma omp simd
          for (int64_t j = 0; j < nj; ++j) line[j] += static_cast<double>(fl[j] * x);
        }
      }
      for (int64_t j = 0; j < nj; ++j) {
        float* target = &b[at(n1 * (j0 + j + static_cast<int64_t>(newSiz) * k))];
        for (int64_t i = 0; i < n1; ++i) target[i] = result(acc[i * tileJ + j], j0 + j);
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
