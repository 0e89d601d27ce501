#include "program/reshape.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "program/arrays.h"
#include "program/checks.h"
#include "program/dims.h"
#include "program/lines.h"
#include "program/stops.h"
#include "subs/harray/sizes.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vosk {

namespace {

// A "Program Error" that the weight expansion survives: the line, a prompt and
// one line of standard input read and dropped. The end of input or a failed
// read ends the process.
void pauseAfter(std::string_view message) {
  writeFree({message});
  writeFree({"Press Enter to continue"});
  std::string line;
  const int err = vm::units().readLine(vm::kStdinUnit, line);
  if (err != 0) standardStreamFailure("reading standard input after a program error", err);
}

// The element count of a three-part array whose middle size grows by
// count - 1, computed without overflow. A middle size past 32 bits is taken
// as the largest: the count is then above every limit just as well.
int64_t grownSize(int32_t n1, int32_t n2, int32_t n3, int32_t count) {
  const int64_t middle = std::clamp<int64_t>(int64_t{n2} + count - 1,
                                             std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max());
  const int32_t sizes[] = {n1, static_cast<int32_t>(middle), n3};
  return vm::sizeProduct(sizes);
}

// BADPRM for a size that may not fit in 32 bits: such a size is shown as the
// largest 32-bit number, which exceeds every limit just as well.
bool tooLarge(int64_t needed, vm::Text status) {
  const auto shown =
      static_cast<int32_t>(std::min<int64_t>(needed, std::numeric_limits<int32_t>::max()));
  return BADPRM(shown, static_cast<int32_t>(kMmreal), "mmreal", status);
}

// The OLD array of the command's words 2 and 3 in OLDARR: its header (upper
// case, claimed), dimension list, number of dimensions and long name.
struct OldArray {
  std::string header = headerOfWord("");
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

std::size_t at(int32_t dimension) { return static_cast<std::size_t>(dimension - 1); }

void printWeightDimensions(std::span<const int32_t, 7> wd, int32_t nd) {
  std::vector<LineItem> items{"  New Weight dimensions "};
  for (std::size_t d = 0; d < static_cast<std::size_t>(nd); ++d) {
    items.emplace_back(wd[d]);
    items.emplace_back(" ");
  }
  writeFormatted(kInformationFormat, items);
}

}  // namespace

void CLAPS3(std::span<const float> a, std::span<float> b, int32_t n1, int32_t n2, int32_t n3) {
  const int64_t plane = int64_t{n1} * n2;
  if (n1 == 1) {
    // Each sum runs along memory.
    for (int64_t l = 0; l < n3; ++l) {
      const float* line = a.data() + plane * l;
      double sum = 0.0;
      for (int64_t j = 0; j < n2; ++j) sum += static_cast<double>(line[j]);
      b[static_cast<std::size_t>(l)] = static_cast<float>(sum);
    }
    return;
  }
  // The sums of a tile of i lie side by side, each adding its j in increasing
  // order, so that the array is read in storage order.
  constexpr int64_t kTile = 512;
  std::array<double, kTile> sums;
  for (int64_t l = 0; l < n3; ++l) {
    for (int64_t i0 = 0; i0 < n1; i0 += kTile) {
      const int64_t ni = std::min(kTile, n1 - i0);
      std::fill_n(sums.begin(), ni, 0.0);
      for (int64_t j = 0; j < n2; ++j) {
        const float* from = a.data() + i0 + n1 * j + plane * l;
#pragma omp simd
        for (int64_t i = 0; i < ni; ++i) sums[static_cast<std::size_t>(i)] += static_cast<double>(from[i]);
      }
      float* to = b.data() + i0 + n1 * l;
      for (int64_t i = 0; i < ni; ++i) to[i] = static_cast<float>(sums[static_cast<std::size_t>(i)]);
    }
  }
}

namespace {

// Copies blocks of m1 values (m1 a compile-time count when it is above 0)
// from A(., j2, j3, j4, j5) to B(., j4, j3, j2, j5) for j2 in [first2, end2),
// in square tiles of the (j2, j4) plane so that both arrays are walked a few
// cache lines at a time.
template <int64_t kBlock>
void swapTiles(const float* a, int64_t m1, int64_t m2, int64_t m3, int64_t m4, int64_t m5,
               float* b, int64_t first2, int64_t end2) {
  constexpr int64_t kTile = 32;
  const int64_t block = kBlock > 0 ? kBlock : m1;
  const int64_t a2 = block, a3 = a2 * m2, a4 = a3 * m3, a5 = a4 * m4;
  const int64_t b4 = block, b3 = b4 * m4, b2 = b3 * m3, b5 = b2 * m2;
  for (int64_t j5 = 0; j5 < m5; ++j5) {
    for (int64_t j3 = 0; j3 < m3; ++j3) {
      const float* from3 = a + a3 * j3 + a5 * j5;
      float* to3 = b + b3 * j3 + b5 * j5;
      for (int64_t t2 = first2; t2 < end2; t2 += kTile) {
        const int64_t e2 = std::min(end2, t2 + kTile);
        for (int64_t t4 = 0; t4 < m4; t4 += kTile) {
          const int64_t e4 = std::min(m4, t4 + kTile);
          for (int64_t j2 = t2; j2 < e2; ++j2) {
            for (int64_t j4 = t4; j4 < e4; ++j4) {
              const float* from = from3 + a2 * j2 + a4 * j4;
              float* to = to3 + b4 * j4 + b2 * j2;
              for (int64_t i = 0; i < block; ++i) to[i] = from[i];
            }
          }
        }
      }
    }
  }
}

// Long blocks: one copy per block, walking A in storage order, for j2 in
// [first2, end2).
void swapBlocks(const float* a, int64_t m1, int64_t m2, int64_t m3, int64_t m4, int64_t m5,
                float* b, int64_t first2, int64_t end2) {
  const int64_t a2 = m1, a3 = a2 * m2, a4 = a3 * m3, a5 = a4 * m4;
  const int64_t b4 = m1, b3 = b4 * m4, b2 = b3 * m3, b5 = b2 * m2;
  for (int64_t j5 = 0; j5 < m5; ++j5)
    for (int64_t j4 = 0; j4 < m4; ++j4)
      for (int64_t j3 = 0; j3 < m3; ++j3)
        for (int64_t j2 = first2; j2 < end2; ++j2)
          std::copy_n(a + a2 * j2 + a3 * j3 + a4 * j4 + a5 * j5, m1, b + b4 * j4 + b3 * j3 + b2 * j2 + b5 * j5);
}

}  // namespace

void SWPDM5(std::span<const float> a, int32_t m1, int32_t m2, int32_t m3, int32_t m4, int32_t m5,
            std::span<float> b) {
  if (m1 <= 0 || m2 <= 0 || m3 <= 0 || m4 <= 0 || m5 <= 0) {
    writeFree({"Program Error swpdm5 - bad dims"});
    consistencyStop();
  }
  auto swap = [&](int64_t first2, int64_t end2) {
    switch (m1) {
      case 1:
        return swapTiles<1>(a.data(), m1, m2, m3, m4, m5, b.data(), first2, end2);
      case 2:
        return swapTiles<2>(a.data(), m1, m2, m3, m4, m5, b.data(), first2, end2);
      case 4:
        return swapTiles<4>(a.data(), m1, m2, m3, m4, m5, b.data(), first2, end2);
      default:
        break;
    }
    if (m1 < 64) return swapTiles<0>(a.data(), m1, m2, m3, m4, m5, b.data(), first2, end2);
    swapBlocks(a.data(), m1, m2, m3, m4, m5, b.data(), first2, end2);
  };
  // Each range of j2 fills its own parts of B: large arrays are shared out
  // between threads, a quarter of a million values each at least.
  const int32_t sizesPerJ2[] = {m1, m3, m4, m5};
  const int64_t perJ2 = vm::sizeProduct(sizesPerJ2);
  forEachPart(m2, (int64_t{1} << 18) / perJ2 + 1, swap);
}

namespace {

// The common walk of DUPL3 and SPLIT3: columns j < e and j >= e + n are copied
// from A, and copy(t, ...) fills column e + t - 1 for t = 1..n.
template <typename FillCopy>
void spreadElement(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3, int32_t e,
                   int32_t n, std::span<float> b, FillCopy fillCopy) {
  const int64_t n2b = int64_t{n2} + n - 1;
  for (int64_t l = 0; l < n3; ++l) {
    for (int64_t j = 1; j <= n2b; ++j) {
      float* to = b.data() + n1 * (j - 1) + n1 * n2b * l;
      if (j >= e && j < int64_t{e} + n) {
        fillCopy(j - e + 1, l, to);
        continue;
      }
      const int64_t source = j < e ? j : j - n + 1;
      std::copy_n(a.data() + n1 * (source - 1) + int64_t{n1} * n2 * l, n1, to);
    }
  }
}

}  // namespace

void DUPL3(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3, int32_t e, int32_t n,
           std::span<float> b, int32_t n1b, int32_t n2b, int32_t n3b) {
  if (n1b != n1 || int64_t{n2b} != int64_t{n2} + n - 1 || n3b != n3) {
    writeFree({"Program Error DUP3 - Array mismatch"});
    consistencyStop();
  }
  spreadElement(a, n1, n2, n3, e, n, b, [&](int64_t, int64_t l, float* to) {
    std::copy_n(a.data() + int64_t{n1} * (e - 1) + int64_t{n1} * n2 * l, n1, to);
  });
}

void SPLIT3(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3, int32_t e, int32_t n,
            std::span<const float> w, int32_t w1, int32_t w2, int32_t w3, std::span<float> b,
            int32_t n1b, int32_t n2b, int32_t n3b) {
  if (n1b != n1 || int64_t{n2b} != int64_t{n2} + n - 1 || n3b != n3 || w1 != n1b || w2 != n ||
      w3 != n3) {
    writeFree({"Program Error - Array mismatch"});
    writeFree({" oldarr ", n1, n2, n3});
    writeFree({" weight ", w1, w2, w3});
    writeFree({" newarr ", n1b, n2b, n3b});
    consistencyStop();
  }
  spreadElement(a, n1, n2, n3, e, n, b, [&](int64_t t, int64_t l, float* to) {
    const float* value = a.data() + int64_t{n1} * (e - 1) + int64_t{n1} * n2 * l;
    const float* weight = w.data() + n1 * (t - 1) + int64_t{w1} * w2 * l;
    for (int64_t i = 0; i < n1; ++i) to[i] = weight[i] * value[i];
  });
}

void NORM3(std::span<float> w, int32_t n1, int32_t n2, int32_t n3) {
  const int64_t plane = int64_t{n1} * n2;
  // The lines of a tile of i are summed side by side, each in increasing j,
  // and then scaled side by side.
  constexpr int64_t kTile = 256;
  std::array<double, kTile> sums;
  std::array<double, kTile> factors;
  std::array<bool, kTile> equal;
  // 1/N2 is formed only when a line needs it, as a line by line walk would.
  float part = 0.0f;
  bool partFormed = false;
  for (int64_t l = 0; l < n3; ++l) {
    for (int64_t i0 = 0; i0 < n1; i0 += kTile) {
      const int64_t ni = std::min(kTile, int64_t{n1} - i0);
      float* lines = w.data() + i0 + plane * l;
      std::fill_n(sums.begin(), ni, 0.0);
      for (int64_t j = 0; j < n2; ++j) {
        const float* from = lines + n1 * j;
#pragma omp simd
        for (int64_t i = 0; i < ni; ++i) sums[static_cast<std::size_t>(i)] += static_cast<double>(from[i]);
      }
      // A line whose sum is exactly 0 becomes equal parts.
      for (int64_t i = 0; i < ni; ++i) {
        const auto x = static_cast<std::size_t>(i);
        equal[x] = sums[x] == 0.0;
        if (!equal[x]) {
          factors[x] = 1.0 / sums[x];
        } else if (!partFormed) {
          part = 1.0f / static_cast<float>(n2);
          partFormed = true;
        }
      }
      for (int64_t j = 0; j < n2; ++j) {
        float* line = lines + n1 * j;
        for (int64_t i = 0; i < ni; ++i) {
          const auto x = static_cast<std::size_t>(i);
          line[i] = equal[x] ? part : static_cast<float>(line[i] * factors[x]);
        }
      }
    }
  }
}

void ARRDUP(std::span<float> w, std::span<float> s, std::span<const int32_t, 7> od,
            std::span<int32_t, 7> wd, int32_t split, int32_t nd, int32_t lastStored) {
  for (int32_t k = 1; k <= kMaxDimensions; ++k) {
    const std::size_t x = at(k);
    if (k > nd) {
      if (od[x] != 1) pauseAfter("Program Error 1 in ARRDUP");
      if (wd[x] != 1) pauseAfter("Program Error 2 in ARRDUP");
      continue;
    }
    if (k == split || wd[x] == od[x]) continue;
    if (wd[x] != 1) pauseAfter("Program Error 3 in ARRDUP");
    writeInformation({"   Duplicating SUP array on dimension ", k});
    int32_t w1 = 0, w2 = 0, w3 = 0;
    DM7TO3(wd, w1, w2, w3, k);
    if (w2 != 1) pauseAfter("Program Error 4 in ARRDUP");
    if (k > lastStored) {
      // Every later dimension is after lastStored too: the caller reads these
      // repeats in place.
      wd[x] = od[x];
      printWeightDimensions(wd, nd);
      continue;
    }
    // The expansion is made as if the weights had size 1 here. Only sizes the
    // checks rule out can make it larger than the arrays; stop rather than
    // write past them.
    const int64_t count = grownSize(w1, 1, w3, od[x]);
    if (count > static_cast<int64_t>(std::min(w.size(), s.size())) || od[x] < 1) {
      writeFree({"Program Error - weight expansion exceeds the work arrays"});
      consistencyStop();
    }
    DUPL3(w, w1, 1, w3, 1, od[x], s, w1, od[x], w3);
    wd[x] = od[x];
    std::copy_n(s.begin(), count, w.begin());
    printWeightDimensions(wd, nd);
  }
}

void collapseCommand(ProgramState& run, vm::Text status) {
  const int32_t aggDim = run.words.IVALS[3];
  OldArray old;
  if (!readOld(run, old, status)) return;
  WRDIMS("Collapsing OLD array:", old.header, old.longName, old.dims, old.ndim);
  writeInformation({" in dimension ", aggDim, " above"});
  if (BADRNG(aggDim, 1, old.ndim, "AggDim", status)) return;
  int32_t n1 = 0, n2 = 0, n3 = 0;
  DM7TO3(old.dims, n1, n2, n3, aggDim);
  Vosk1& work = workArrays();
  CLAPS3(work.OLDARR, work.NEWARR, n1, n2, n3);
  old.dims[at(aggDim)] = 1;
  PUTMAT(run.newFile.unit, old.header, old.dims, work.NEWARR, old.longName, status);
}

void transposeCommand(ProgramState& run, vm::Text status) {
  int32_t dim1 = run.words.IVALS[3];
  int32_t dim2 = run.words.IVALS[4];
  OldArray old;
  if (!readOld(run, old, status)) return;
  WRDIMS("Transposing OLD array:", old.header, old.longName, old.dims, old.ndim);
  writeInformation({" in dimensions ", dim1, " and ", dim2, " above"});
  if (dim1 > dim2) std::swap(dim1, dim2);
  if (BADRNG(dim1, 1, old.ndim, "TranDim1", status)) return;
  if (BADRNG(dim2, 1, old.ndim, "TranDim2", status)) return;
  if (BADCND(dim1 == dim2 ? 1 : 0, "TranDim1=TranDim2", status)) return;
  int32_t m1 = 0, m2 = 0, m3 = 0, m4 = 0, m5 = 0;
  DM7TO5(old.dims, m1, m2, m3, m4, m5, dim1, dim2);
  Vosk1& work = workArrays();
  SWPDM5(work.OLDARR, m1, m2, m3, m4, m5, work.NEWARR);
  std::swap(old.dims[at(dim1)], old.dims[at(dim2)]);
  PUTMAT(run.newFile.unit, old.header, old.dims, work.NEWARR, old.longName, status);
}

void duplicateCommand(ProgramState& run, vm::Text status) {
  const int32_t splitDim = run.words.IVALS[3];
  const int32_t splitElm = run.words.IVALS[4];
  const int32_t numNew = run.words.IVALS[5];
  OldArray old;
  if (!readOld(run, old, status)) return;
  WRDIMS("Duplicating OLD array:", old.header, old.longName, old.dims, old.ndim);
  writeInformation({" in dimension ", splitDim, " above, element ", splitElm,
                    " is to be replaced by ", numNew, " copies"});
  if (BADRNG(splitDim, 1, old.ndim, "SplitDim", status)) return;
  if (BADRNG(splitElm, 1, old.dims[at(splitDim)], "SplitElm", status)) return;
  if (BADCND(numNew <= 1 ? 1 : 0, "NumNew<2", status)) return;
  int32_t n1 = 0, n2 = 0, n3 = 0;
  DM7TO3(old.dims, n1, n2, n3, splitDim);
  if (tooLarge(grownSize(n1, n2, n3, numNew), status)) return;
  Vosk1& work = workArrays();
  DUPL3(work.OLDARR, n1, n2, n3, splitElm, numNew, work.NEWARR, n1, n2 + numNew - 1, n3);
  old.dims[at(splitDim)] += numNew - 1;
  PUTMAT(run.newFile.unit, old.header, old.dims, work.NEWARR, old.longName, status);
}

void splitCommand(ProgramState& run, vm::Text status) {
  const int32_t splitDim = run.words.IVALS[3];
  const int32_t spltElm = run.words.IVALS[4];
  const int32_t numNew = run.words.IVALS[5];
  OldArray old;
  if (!readOld(run, old, status)) return;
  Vosk1& work = workArrays();
  const std::string weightHeader = headerOfWord(run.words.WORDS[6]);
  std::string weightExpression = expressionOfWord(run.words.WORDS[7]);
  DimensionList wd{};
  int32_t wnd = 0;
  std::string weightName = vm::blanks(kLongNameLength);
  GETSUP(run.supFile.unit, weightHeader, weightExpression, work.SUPARR, kMmreal, wd, wnd,
         weightName, status);
  if (vm::isError(status)) return;
  WRDIMS("Splitting OLD array:", old.header, old.longName, old.dims, old.ndim);
  writeInformation({" in dimension ", splitDim, " above, element ", spltElm,
                    " is to be split into ", numNew});
  WRDIMS("Weight array is:", weightHeader, weightName, wd, wnd);
  if (DIFNDM(old.dims, old.ndim, wd, wnd, status)) return;
  if (BADRNG(splitDim, 1, old.ndim, "SplitDim", status)) return;
  if (BADRNG(spltElm, 1, old.dims[at(splitDim)], "SpltElm", status)) return;
  if (BADCND(numNew <= 1 ? 1 : 0, "NumNew<2", status)) return;
  if (BADCND(wd[at(splitDim)] != numNew ? 1 : 0, "Split dimension of SUP must be NumNew", status))
    return;
  int32_t n1 = 0, n2 = 0, n3 = 0;
  DM7TO3(old.dims, n1, n2, n3, splitDim);
  if (tooLarge(grownSize(n1, n2, n3, numNew), status)) return;
  for (int32_t k = 1; k <= kMaxDimensions; ++k) {
    if (k == splitDim || wd[at(k)] == 1 || wd[at(k)] == old.dims[at(k)]) continue;
    vm::fill(status, "E-Weight Array dimensions do not match old array");
    return;
  }
  int32_t w1 = 0, w2 = 0, w3 = 0;
  DM7TO3(wd, w1, w2, w3, splitDim);
  NORM3(work.SUPARR, w1, w2, w3);
  ARRDUP(work.SUPARR, work.NEWARR, old.dims, wd, splitDim, old.ndim);
  DM7TO3(old.dims, n1, n2, n3, splitDim);
  DM7TO3(wd, w1, w2, w3, splitDim);
  SPLIT3(work.OLDARR, n1, n2, n3, spltElm, numNew, work.SUPARR, w1, w2, w3, work.NEWARR, n1,
         n2 + numNew - 1, n3);
  old.dims[at(splitDim)] += numNew - 1;
  PUTMAT(run.newFile.unit, old.header, old.dims, work.NEWARR, old.longName, status);
}

}  // namespace vosk
