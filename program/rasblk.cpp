#include "program/rasblk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/fpflags.h"
#include "program/arrays.h"
#include "program/badmap.h"
#include "program/checks.h"
#include "program/dims.h"
#include "program/language.h"
#include "program/lines.h"
#include "program/ras.h"
#include "subs/harray/matrices.h"
#include "subs/run/status.h"

namespace vosk {

namespace {

// 0.1 in single precision, for comparisons with double sums.
constexpr double kTinyDouble = static_cast<double>(0.1f);
constexpr std::string_view kColLine = "(1X,'Col ',I5,F16.6)";

void errorInRasblk(std::string_view message, vm::Text status) {
  vm::fill(status, message);
  writeFree({"  Error in subroutine RASBLK"});
}

// A value per pair of block and column, at cell(b, c) with b and c from 0.
using BlockColumnTable = std::array<double, kMxrblk * kMxcsdm>;
constexpr std::size_t cell(int32_t b, int32_t c) {
  return static_cast<std::size_t>(b * kMxcsdm + c);
}

// Rows taken together in a sweep: the chunk's columns stay in the first-level
// cache between the steps.
constexpr int32_t kRowChunk = 256;

float scaled(float value, double factor) {
  return static_cast<float>(static_cast<double>(value) * factor);
}

// Adds rows first to last - 1 of the matrix (nrow rows, column-major) to the
// totals of their block and column, in row order.
void addBlockColumns(const float* m, int32_t nrow, int32_t ncol, const int32_t* rowblk,
                     int32_t first, int32_t last, BlockColumnTable& totals) {
  for (int32_t i = first; i < last; ++i) {
    double* row = &totals[cell(rowblk[i] - 1, 0)];
    const float* value = m + i;
    for (int32_t c = 0; c < ncol; ++c) row[c] += static_cast<double>(value[int64_t{c} * nrow]);
  }
}

// Adds rows first to last - 1 to the totals as addBlockColumns does, for
// totals taken ahead of the step that uses them: the problem flags that this
// newly raises are lowered and kept in `held`, to be raised again once the
// step has taken every total (a step that fails takes only some of them).
void addBlockColumnsHeld(const float* m, int32_t nrow, int32_t ncol, const int32_t* rowblk,
                         int32_t first, int32_t last, BlockColumnTable& totals,
                         platform::ProblemFlags& held) {
  const platform::ProblemFlags before = platform::ProblemFlags::raisedNow();
  addBlockColumns(m, nrow, ncol, rowblk, first, last, totals);
  const platform::ProblemFlags raised = platform::ProblemFlags::raisedNow().without(before);
  if (raised.empty()) return;
  raised.lower();
  held |= raised;
}

// The block-and-column step of a failing sweep in its own order, pair by pair
// (blocks outer, columns inner): the pair's total over its rows in row order,
// then the scaling of its elements, up to the pair (block fb, column fc)
// where the step fails. Returns that pair's total.
double blockStepUntil(float* m, int32_t nrow, int32_t ncol, const int32_t* rowblk,
                      std::span<const float> coltgt, int32_t nrblk, int32_t fb, int32_t fc) {
  for (int32_t b = 0;; ++b) {
    for (int32_t c = 0; c < ncol; ++c) {
      float* column = m + int64_t{c} * nrow;
      double total = 0.0;
      for (int32_t i = 0; i < nrow; ++i) {
        if (rowblk[i] == b + 1) total += static_cast<double>(column[i]);
      }
      if (b == fb && c == fc) return total;
      const float target = coltgt[static_cast<std::size_t>(b + int64_t{c} * nrblk)];
      const double factor = total > 0.0 ? static_cast<double>(target) / total : 1.0;
      for (int32_t i = 0; i < nrow; ++i) {
        if (rowblk[i] == b + 1) column[i] = scaled(column[i], factor);
      }
    }
  }
}

// One balancing sweep after its factors are known: every element is scaled by
// the factor of its block and column, then every row by its target over its
// sum. When nextTotals is set, totals is refilled with the block-and-column
// totals of the result, their new problem flags held apart in `held`.
// Returns the first row whose sum is exactly 0, with the rows before it
// scaled by their row factors and the rest not (every row has its
// block-and-column scaling), or -1; the problem flags raised are then those
// that the row step meets up to that row, and `held` is not to be raised.
int32_t sweepRows(float* m, int32_t nrow, int32_t ncol, const int32_t* rowblk, const float* rowtgt,
                  const BlockColumnTable& factor, BlockColumnTable& totals, bool nextTotals,
                  platform::ProblemFlags& held) {
  // Factors by column, then block, so that one column's factors lie together.
  std::array<double, kMxrblk * kMxcsdm> byColumn{};
  for (int32_t b = 0; b < kMxrblk; ++b) {
    for (int32_t c = 0; c < kMxcsdm; ++c) {
      byColumn[static_cast<std::size_t>(c * kMxrblk + b)] = factor[cell(b, c)];
    }
  }
  if (nextTotals) totals.fill(0.0);
  alignas(64) std::array<float, kMxcsdm * kRowChunk> scaledByBlock;
  alignas(64) std::array<double, kRowChunk> rowSum;
  alignas(64) std::array<double, kRowChunk> rowFactor;
  for (int32_t first = 0; first < nrow; first += kRowChunk) {
    const int32_t n = std::min(kRowChunk, nrow - first);
    const int32_t* blk = rowblk + first;
    // The chunk's rows scaled by their block-and-column factors into
    // scaledByBlock, and the sums of the first `summed` of them.
    auto scaleChunk = [&](int32_t summed) {
      std::fill_n(rowSum.begin(), summed, 0.0);
      for (int32_t c = 0; c < ncol; ++c) {
        const float* from = m + first + int64_t{c} * nrow;
        const double* columnFactor = byColumn.data() + c * kMxrblk;
        float* to = scaledByBlock.data() + c * kRowChunk;
#pragma omp simd
        for (int32_t i = 0; i < summed; ++i) {
          const float x = scaled(from[i], columnFactor[blk[i] - 1]);
          to[i] = x;
          rowSum[static_cast<std::size_t>(i)] += static_cast<double>(x);
        }
        for (int32_t i = summed; i < n; ++i) to[i] = scaled(from[i], columnFactor[blk[i] - 1]);
      }
    };
    const platform::ProblemFlags atChunkStart = platform::ProblemFlags::raisedNow();
    scaleChunk(n);
    int32_t zero = -1;
    for (int32_t i = 0; i < n && zero < 0; ++i) {
      if (rowSum[static_cast<std::size_t>(i)] == 0.0) zero = i;
    }
    if (zero >= 0) {
      // The row step stops at this row, but the chunk's rows were summed
      // side by side past it: back to the problem flags of the chunk's
      // start, then the chunk's block-and-column scaling again with the sums
      // of the rows up to the failing one only.
      platform::ProblemFlags::restore(atChunkStart);
      scaleChunk(zero + 1);
    }
    const int32_t done = zero < 0 ? n : zero;
#pragma omp simd
    for (int32_t i = 0; i < done; ++i) {
      rowFactor[static_cast<std::size_t>(i)] =
          static_cast<double>(rowtgt[first + i]) / rowSum[static_cast<std::size_t>(i)];
    }
    for (int32_t c = 0; c < ncol; ++c) {
      const float* from = scaledByBlock.data() + c * kRowChunk;
      float* to = m + first + int64_t{c} * nrow;
#pragma omp simd
      for (int32_t i = 0; i < done; ++i) to[i] = scaled(from[i], rowFactor[static_cast<std::size_t>(i)]);
      std::copy(from + done, from + n, to + done);
    }
    if (zero >= 0) {
      // The rows after the failing chunk still take their block-and-column
      // scaling, as the step before the row step scaled them all.
      for (int32_t c = 0; c < ncol; ++c) {
        float* col = m + int64_t{c} * nrow;
        const double* columnFactor = byColumn.data() + c * kMxrblk;
        for (int32_t i = first + n; i < nrow; ++i) col[i] = scaled(col[i], columnFactor[rowblk[i] - 1]);
      }
      return first + zero;
    }
    if (nextTotals) addBlockColumnsHeld(m, nrow, ncol, rowblk, first, first + n, totals, held);
  }
  return -1;
}

}  // namespace

void RASBLK(std::span<float> matrix, int32_t nrow, int32_t ncol, std::span<const float> rowtgt,
            std::span<float> coltgt, int32_t nrblk, std::span<const int32_t> rowblk, int32_t twoWay,
            vm::Text status) {
  if (nrblk > kMxrblk) {
    writeFree({" nrblk = ", nrblk});
    writeFree({" MXRBLK = ", kMxrblk});
    writeFree({" Change Parameter MXRBLK in subroutine RASBLK"});
    errorInRasblk("E-parameter too small", status);
    return;
  }
  if (ncol > kMxcsdm) {
    writeFree({" ncol = ", ncol});
    writeFree({" MXCSDM = ", kMxcsdm});
    writeFree({" Change Parameter MXCSDM in subroutine RASBLK"});
    errorInRasblk("E-parameter too small", status);
    return;
  }
  auto tgt = [&](int32_t b, int32_t c) -> float& {
    return coltgt[static_cast<std::size_t>(b + static_cast<int64_t>(c) * nrblk)];
  };

  for (int32_t i = 0; i < nrow; ++i) {
    const float t = rowtgt[static_cast<std::size_t>(i)];
    if (std::fabs(t) < 0.1f) {
      writeFree({"WARNING: row target is zero or tiny:"});
      writeFormatted("(1X,'Row ',I5,F16.6)", {i + 1, t});
    }
  }

  std::array<float, kMxrblk> blktot{};
  for (int32_t i = 0; i < nrow; ++i) {
    const int32_t b = rowblk[static_cast<std::size_t>(i)];
    if (b < 1 || b > nrblk) {
      writeFree({" rowblk element out of range ", i + 1, b});
      errorInRasblk("E-rowblk element out of range", status);
      return;
    }
    blktot[static_cast<std::size_t>(b - 1)] += rowtgt[static_cast<std::size_t>(i)];
  }

  // Consistency scaling to the grand total of the row targets. A grand total
  // of 0 is not tested: the run's finish reports the arithmetic problem.
  double total = 0.0;
  for (int32_t i = 0; i < nrow; ++i) total += static_cast<double>(rowtgt[static_cast<std::size_t>(i)]);
  double grand = 0.0;
  for (int32_t b = 0; b < nrblk; ++b) {
    for (int32_t c = 0; c < ncol; ++c) grand += static_cast<double>(tgt(b, c));
  }
  const double consistency = total / grand;
  for (int32_t b = 0; b < nrblk; ++b) {
    for (int32_t c = 0; c < ncol; ++c) tgt(b, c) = scaled(tgt(b, c), consistency);
  }

  std::array<float, kMxcsdm> coltot{};
  for (int32_t c = 0; c < ncol; ++c) {
    double sum = 0.0;
    for (int32_t b = 0; b < nrblk; ++b) sum += static_cast<double>(tgt(b, c));
    coltot[static_cast<std::size_t>(c)] = static_cast<float>(sum);
  }

  const int32_t passes = twoWay == 0 ? 1 : 20;
  for (int32_t pass = 1; pass <= passes; ++pass) {
    for (int32_t b = 0; b < nrblk; ++b) {
      double sum = 0.0;
      for (int32_t c = 0; c < ncol; ++c) sum += static_cast<double>(tgt(b, c));
      if (sum < kTinyDouble) {
        writeFree({"WARNING: coltgt rowsum was tiny for blk ", b + 1});
        writeFormatted(kColLine, {b + 1, sum});
      }
      if (sum <= 0.0) {
        writeFree({"ERROR: coltgt rowsum was <=0 for blk ", b + 1});
        writeFormatted(kColLine, {b + 1, sum});
        errorInRasblk("E-bad COLTGT", status);
        return;
      }
      const double factor = static_cast<double>(blktot[static_cast<std::size_t>(b)]) / sum;
      for (int32_t c = 0; c < ncol; ++c) tgt(b, c) = scaled(tgt(b, c), factor);
    }
    if (twoWay == 0) continue;
    for (int32_t c = 0; c < ncol; ++c) {
      double sum = 0.0;
      for (int32_t b = 0; b < nrblk; ++b) sum += static_cast<double>(tgt(b, c));
      if (sum < kTinyDouble) {
        writeFree({"WARNING: coltgt colsum was tiny for col ", c + 1});
        writeFormatted(kColLine, {c + 1, sum});
      }
      if (sum <= 0.0) {
        writeFree({"ERROR: coltgt colsum was <=0.0 for col ", c + 1});
        writeFormatted(kColLine, {c + 1, sum});
        errorInRasblk("E-bad COLTGT", status);
        return;
      }
      const double factor = static_cast<double>(coltot[static_cast<std::size_t>(c)]) / sum;
      for (int32_t b = 0; b < nrblk; ++b) tgt(b, c) = scaled(tgt(b, c), factor);
    }
  }

  // The balancing sweeps. The block-and-column totals of a sweep are taken in
  // one pass over the matrix before it (each total still adds its rows in row
  // order); the sweep then scales each row by its block-and-column factors and
  // by its row factor in one pass, which also gathers the totals of the next
  // sweep. The problem flags that gathering raises are held apart until the
  // sweep's block step has taken every total.
  BlockColumnTable ctot{};
  platform::ProblemFlags held;
  addBlockColumnsHeld(matrix.data(), nrow, ncol, rowblk.data(), 0, nrow, ctot, held);
  for (int32_t k = 1; k <= 20; ++k) {
    BlockColumnTable factor{};
    for (int32_t b = 0; b < nrblk; ++b) {
      for (int32_t c = 0; c < ncol; ++c) {
        const double total = ctot[cell(b, c)];
        const float target = tgt(b, c);
        if (total <= 0.0 && target > 0.0f) {
          // The step takes its totals pair by pair and stops here, so the
          // flags held for the totals taken ahead are never raised: the step
          // is taken again in its own order up to this pair, which raises
          // the problems it meets and scales the pairs before this one.
          const double failing =
              blockStepUntil(matrix.data(), nrow, ncol, rowblk.data(), coltgt, nrblk, b, c);
          writeFree({"ERROR: ctot <=0.0 for col ", c + 1});
          writeFree({"at blk ", b + 1, " iter ", k});
          writeFormatted(kColLine, {c + 1, failing});
          writeFormatted(kColLine, {c + 1, target});
          errorInRasblk("E-bad COLTGT", status);
          return;
        }
        // A block column with no positive total (and no positive target) is
        // left unchanged.
        factor[cell(b, c)] = total > 0.0 ? static_cast<double>(target) / total : 1.0;
      }
    }
    held.raise();
    held = {};
    const int32_t zeroRow = sweepRows(matrix.data(), nrow, ncol, rowblk.data(), rowtgt.data(),
                                      factor, ctot, k < 20, held);
    if (zeroRow >= 0) {
      writeFree({"Error - zero denominator in RAS row scaling"});
      writeFree({"   at row ", zeroRow + 1});
      errorInRasblk("E- zero denominator in RAS row scaling", status);
      return;
    }
  }
  vm::fill(status, "");
}

namespace {

void rasblkHandler(ProgramState& run, int32_t twoWay, vm::Text status) {
  Vosk1& work = workArrays();
  const std::span<float> matrix(work.OLDARR, static_cast<std::size_t>(kMmreal));
  const std::span<float> rowtgt(work.SUPARR, static_cast<std::size_t>(kMmreal));
  const std::span<float> coltgt(work.NEWARR, static_cast<std::size_t>(kMmreal));
  const std::span<int32_t> rowblk(work.INTARR, static_cast<std::size_t>(kMmint));
  HeaderList& h = run.headers;
  const auto& words = run.words.WORDS;

  std::string header = headerOfWord(words[1]);
  std::string longName(kLongNameLength, ' ');
  int32_t nrow = 0;
  int32_t ncol = 0;
  if (!readOldMatrix(run, header, "RASBLK", matrix, longName, nrow, ncol, status)) return;

  const std::string mapHeader = headerOfWord(words[7]);
  const int32_t nrblk = run.words.IVALS[8];
  int32_t mapRows = 0;
  int32_t mapCols = 0;
  std::string mapLongName(kLongNameLength, ' ');
  vm::GETIVN(run.supFile.unit, mapHeader, rowblk.data(), kMmint, 1, mapRows, mapCols, mapLongName,
             status);
  if (vm::isError(status)) return;
  writeFree({"Map vector is ", mapHeader, ", size ", mapRows, " x ", mapCols, " : ",
             std::string_view(mapLongName).substr(0, static_cast<std::size_t>(ACTLEN(mapLongName)))});
  writeFree({"nrblk is ", nrblk});
  const int32_t mapLength = std::max(mapRows, mapCols);
  if (BADCND(std::min(mapRows, mapCols) != 1 ? 1 : 0, "Mapping Vector must have just 1 dimension",
             status)) {
    return;
  }
  if (BADCND(mapLength != nrow ? 1 : 0, "Mapping Vector is wrong length", status)) return;
  if (BADMAP(rowblk, mapLength, nrblk, status) != 0) return;

  writeFree({"Reading RASBLK row targets"});
  std::string rowHeader = headerOfWord(words[3]);
  HEDOK2(rowHeader, h.HEDLST, h.DONE, h.NHEAD, status);
  if (vm::isError(status)) return;
  std::string rowExpression = expressionOfWord(words[4]);
  DimensionList rowDims{};
  int32_t rowNdim = 0;
  std::string rowLongName(kLongNameLength, ' ');
  GETSUP(run.supFile.unit, rowHeader, rowExpression, rowtgt, kMmreal, rowDims, rowNdim, rowLongName,
         status);
  if (vm::isError(status)) return;
  if (BADCND(rowNdim != 1 ? 1 : 0, "RASBLK row target must be vector", status)) return;
  if (rowDims[0] != nrow) {
    writeFree({" Error: RASBLK row target has length ", rowDims[0]});
    writeFree({"  Matrix has ", nrow, " rows"});
    vm::fill(status, "E-RASBLK Row totals wrong size");
    return;
  }

  writeFree({"Reading RASBLK col targets"});
  std::string colHeader = headerOfWord(words[5]);
  HEDOK2(colHeader, h.HEDLST, h.DONE, h.NHEAD, status);
  if (vm::isError(status)) return;
  std::string colExpression = expressionOfWord(words[6]);
  DimensionList colDims{};
  int32_t colNdim = 0;
  std::string colLongName(kLongNameLength, ' ');
  GETSUP(run.supFile.unit, colHeader, colExpression, coltgt, kMmreal, colDims, colNdim, colLongName,
         status);
  if (vm::isError(status)) return;
  if (BADCND(colNdim != 2 ? 1 : 0, "RASBLK col target must be matrix", status)) return;
  if (colDims[0] != nrblk) {
    writeFree({" Error: RASBLK col target has ", colDims[0], " rows"});
    writeFree({"        expected ", nrblk, " row"});
    vm::fill(status, "E-RASBLK Coltgt matrix wrong size");
    return;
  }
  if (colDims[1] != ncol) {
    writeFree({" Error: RASBLK col target has ", colDims[1], " cols "});
    writeFree({"        expected ", ncol, " cols"});
    vm::fill(status, "E-RASBLK Coltgt matrix wrong size");
    return;
  }

  RASBLK(matrix, nrow, ncol, rowtgt, coltgt, nrblk, rowblk, twoWay, status);
  if (vm::isError(status)) return;

  DimensionList matrixDims{nrow, ncol, 1, 1, 1, 1, 1};
  PUTMAT(run.newFile.unit, header, matrixDims, matrix, longName, status);
}

}  // namespace

void rasblkCommand(ProgramState& run, vm::Text status) { rasblkHandler(run, 0, status); }
void rasblk2Command(ProgramState& run, vm::Text status) { rasblkHandler(run, 1, status); }

}  // namespace vosk
