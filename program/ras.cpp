#include "program/ras.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/fpflags.h"
#include "program/arrays.h"
#include "program/checks.h"
#include "program/dims.h"
#include "program/lines.h"
#include "subs/run/status.h"

namespace vosk {

namespace {

// 0.1 and 0.05 as single-precision constants widened to double.
constexpr double kTinyDouble = static_cast<double>(0.1f);
constexpr double kTolFactor = static_cast<double>(0.05f);

constexpr std::string_view kRowLine = "(1X,'Row ',I5,F16.6)";
constexpr std::string_view kColLine = "(1X,'Col ',I5,F16.6)";
constexpr std::string_view kReportLine = "(1x,     I5,2F14.4,2F14.6)";
constexpr std::string_view kTotalLine = "(1x,'Total',2F14.4,F14.6)";

void writeEmpty() { writeFree({}); }

void failInRassit(std::initializer_list<LineItem> first, std::initializer_list<LineItem> second,
                  std::string_view message, vm::Text status) {
  writeFree(first);
  writeFree(second);
  vm::fill(status, message);
  writeFree({"  Error in subroutine RASSIT"});
}

// Targets whose magnitude is below 0.1 give a warning heading (once) and one
// line each; returns the double sum of all targets.
double checkTargets(std::span<const float> targets, int32_t n, std::string_view heading,
                    std::string_view itemFormat) {
  double sum = 0.0;
  bool headed = false;
  for (int32_t k = 0; k < n; ++k) {
    const float t = targets[static_cast<std::size_t>(k)];
    if (std::fabs(t) < 0.1f) {
      if (!headed) writeFree({heading});
      headed = true;
      writeFormatted(itemFormat, {k + 1, t});
    }
    sum += static_cast<double>(t);
  }
  return sum;
}

// Row and column totals of the matrix, stored in single precision; a double
// total below 0.1 in magnitude warns when warn is set.
void sumTotals(std::span<const float> a, int32_t nrow, int32_t ncol, std::span<float> rt,
               std::span<float> ct, bool warn) {
  // Row totals side by side, each adding its columns in order.
  std::array<double, kMxrsdm> rowSums{};
  for (int32_t j = 0; j < ncol; ++j) {
    const float* column = a.data() + static_cast<int64_t>(j) * nrow;
#pragma omp simd
    for (int32_t i = 0; i < nrow; ++i) rowSums[static_cast<std::size_t>(i)] += static_cast<double>(column[i]);
  }
  bool headed = false;
  for (int32_t i = 0; i < nrow; ++i) {
    const double sum = rowSums[static_cast<std::size_t>(i)];
    if (warn && std::fabs(sum) < kTinyDouble) {
      if (!headed) writeFree({"WARNING 4: these matrix rows had zero or tiny sum:"});
      headed = true;
      writeFormatted(kRowLine, {i + 1, sum});
    }
    rt[static_cast<std::size_t>(i)] = static_cast<float>(sum);
  }
  headed = false;
  for (int32_t j = 0; j < ncol; ++j) {
    double sum = 0.0;
    for (int32_t i = 0; i < nrow; ++i) {
      sum += static_cast<double>(a[static_cast<std::size_t>(i + static_cast<int64_t>(j) * nrow)]);
    }
    if (warn && std::fabs(sum) < kTinyDouble) {
      if (!headed) writeFree({"WARNING 5: these matrix cols had zero or tiny sum:"});
      headed = true;
      writeFormatted(kColLine, {j + 1, sum});
    }
    ct[static_cast<std::size_t>(j)] = static_cast<float>(sum);
  }
}

// The lines of one side of the BEFORE report: one per row (or column), then
// the Total line.
void beforeSide(std::string_view heading, std::span<const float> totals, int32_t n,
                std::span<const float> targets, int32_t nt) {
  writeFree({heading});
  double sumTotals = 0.0;
  double sumTargets = 0.0;
  for (int32_t k = 0; k < n; ++k) {
    const float total = totals[static_cast<std::size_t>(k)];
    sumTotals += static_cast<double>(total);
    if (k >= nt) {
      writeFormatted(kReportLine, {k + 1, total});
      continue;
    }
    const float target = targets[static_cast<std::size_t>(k)];
    sumTargets += static_cast<double>(target);
    if (total == 0.0f) {
      writeFormatted(kReportLine, {k + 1, total, target});
    } else {
      writeFormatted(kReportLine, {k + 1, total, target, target / total});
    }
  }
  if (sumTotals != 0.0) {
    writeFormatted(kTotalLine, {sumTotals, sumTargets, sumTargets / sumTotals});
  } else {
    writeFormatted(kTotalLine, {sumTotals, sumTargets});
  }
}

// The lines of one side of the AFTER report.
void afterSide(std::string_view heading, std::span<const float> totals, int32_t n,
               std::span<const float> factors, std::span<const float> targets, int32_t nt) {
  writeFree({heading});
  for (int32_t k = 0; k < n; ++k) {
    const float total = totals[static_cast<std::size_t>(k)];
    const float factor = factors[static_cast<std::size_t>(k)];
    if (k >= nt) {
      writeFormatted(kReportLine, {k + 1, total});
    } else if (total == 0.0f) {
      writeFormatted(kReportLine, {k + 1, total, factor});
    } else {
      const float target = targets[static_cast<std::size_t>(k)];
      writeFormatted(kReportLine, {k + 1, total, factor, target / total, target - total});
    }
  }
}

// sums(x) = sum over k < lines of line(k)(x) x f(k) for x < length, where
// line(k) starts at base + k x stride: each product in single precision and
// each sum in double in increasing k. The sums are kept side by side and the
// lines added four at a time, so every line is read in storage order.
void sumScaledLines(const float* base, int64_t stride, int32_t lines, const float* f, int32_t length,
                    double* sums) {
  std::fill_n(sums, std::max(length, 0), 0.0);
  int32_t k = 0;
  for (; k + 4 <= lines; k += 4) {
    const float* l0 = base + static_cast<int64_t>(k) * stride;
    const float* l1 = l0 + stride;
    const float* l2 = l1 + stride;
    const float* l3 = l2 + stride;
    const float f0 = f[k], f1 = f[k + 1], f2 = f[k + 2], f3 = f[k + 3];
#pragma omp simd
    for (int32_t x = 0; x < length; ++x) {
      double sum = sums[x];
      sum += static_cast<double>(l0[x] * f0);
      sum += static_cast<double>(l1[x] * f1);
      sum += static_cast<double>(l2[x] * f2);
      sum += static_cast<double>(l3[x] * f3);
      sums[x] = sum;
    }
  }
  for (; k < lines; ++k) {
    const float* l0 = base + static_cast<int64_t>(k) * stride;
    const float f0 = f[k];
#pragma omp simd
    for (int32_t x = 0; x < length; ++x) sums[x] += static_cast<double>(l0[x] * f0);
  }
}

// The sums of a row step: sums(i) = sum over j of a(i, j) x S(j) for rows
// i < nrt, in increasing j (the columns of A are its lines).
void rowStepSums(const float* a, int32_t nrow, int32_t ncol, int32_t nrt, const float* s, double* sums) {
  sumScaledLines(a, nrow, ncol, s, nrt, sums);
}

// The sums of a column step from the matrix laid out row by row (t(i, j) at
// i x nct + j, columns j < nct): sums(j) = sum over i of t(i, j) x R(i), in
// increasing i (the rows of the copy are its lines).
void colStepSums(const float* t, int32_t nrow, int32_t nct, const float* r, double* sums) {
  sumScaledLines(t, nct, nrow, r, nct, sums);
}

// The sums of a row step for rows 0 to last, each walking its row of A in
// increasing j: the same terms in the same order as rowStepSums, formed one
// row after the other as the step takes them.
void rowStepSumsInOrder(const float* a, int32_t nrow, int32_t ncol, int32_t last, const float* s,
                        double* sums) {
  for (int32_t i = 0; i <= last; ++i) {
    double sum = 0.0;
    for (int32_t j = 0; j < ncol; ++j) {
      sum += static_cast<double>(a[i + static_cast<int64_t>(j) * nrow] * s[j]);
    }
    sums[i] = sum;
  }
}

// The sums of a column step for columns 0 to last, each walking its column of
// A in increasing i: the same terms in the same order as colStepSums.
void colStepSumsInOrder(const float* a, int32_t nrow, int32_t last, const float* r, double* sums) {
  for (int32_t j = 0; j <= last; ++j) {
    const float* column = a + static_cast<int64_t>(j) * nrow;
    double sum = 0.0;
    for (int32_t i = 0; i < nrow; ++i) sum += static_cast<double>(column[i] * r[i]);
    sums[j] = sum;
  }
}

// The first of lines 0 to n - 1 where a step fails: a target that is not 0
// over a sum of 0. -1 when there is none. It compares for equality only, so
// that no value raises a flag (but a signalling NaN target, which raised its
// flag already when the targets were checked and summed).
int32_t firstZeroDenominator(const double* sums, std::span<const float> targets, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    if (!(targets[static_cast<std::size_t>(k)] == 0.0f) && sums[k] == 0.0) return k;
  }
  return -1;
}

}  // namespace

void RASSIT(std::span<float> a, int32_t nrow, int32_t ncol, std::span<float> rowTargets,
            int32_t nrt, std::span<float> colTargets, int32_t nct, int32_t scale, vm::Text status) {
  writeEmpty();
  writeFree({" **********  RAS REPORT   ************ "});
  writeEmpty();

  if (nrow > kMxrsdm || ncol > kMxrsdm) {
    failInRassit({" max dimension of matrix to RAS is (MXRSDM) ", kMxrsdm},
                 {" Change Parameter MXRSDM in subroutine RASSIT"}, "E-Matrix too big to RAS", status);
    return;
  }

  // Work vectors of a fixed size: no allocation.
  std::array<float, kMxrsdm> R;
  std::array<float, kMxrsdm> S;
  std::array<float, kMxrsdm> RT;
  std::array<float, kMxrsdm> CT;
  auto at = [&](int32_t i, int32_t j) -> float& {
    return a[static_cast<std::size_t>(i + static_cast<int64_t>(j) * nrow)];
  };
  auto rowTarget = [&](int32_t i) -> float& { return rowTargets[static_cast<std::size_t>(i)]; };
  auto colTarget = [&](int32_t j) -> float& { return colTargets[static_cast<std::size_t>(j)]; };

  const double rowSum =
      checkTargets(rowTargets, nrt, "WARNING 1: These row targets were zero or tiny:", kRowLine);
  const double colSum =
      checkTargets(colTargets, nct, "WARNING 2: These col targets were zero or tiny:", kColLine);
  writeEmpty();
  writeFree({"       Sum of original Row targets was ", rowSum});
  writeFree({"       Sum of original Col targets was ", colSum});

  if (scale != 0) {
    if (std::fabs(rowSum - colSum) > kTinyDouble) {
      writeFree({"WARNING 3: Row and Col targets had different totals"});
    }
    const double mean = (rowSum + colSum) * 0.5;
    writeFree({" Both targets will be scaled to sum to ", mean});
    // A target sum of 0 makes these factors a division by zero; the finish of
    // the run reports the arithmetic problem.
    const double rowFactor = mean / rowSum;
    const double colFactor = mean / colSum;
    for (int32_t i = 0; i < nrt; ++i) {
      rowTarget(i) = static_cast<float>(static_cast<double>(rowTarget(i)) * rowFactor);
    }
    for (int32_t j = 0; j < nct; ++j) {
      colTarget(j) = static_cast<float>(static_cast<double>(colTarget(j)) * colFactor);
    }
  }

  writeEmpty();
  sumTotals(a, nrow, ncol, RT, CT, true);

  int32_t negatives = 0;
  bool headed = false;
  for (int32_t i = 0; i < nrow; ++i) {
    for (int32_t j = 0; j < ncol; ++j) {
      const float e = at(i, j);
      if (!(e < 0.0f)) continue;
      ++negatives;
      if (std::fabs(e) >= std::fabs(0.05f * RT[static_cast<std::size_t>(i)]) &&
          std::fabs(e) >= std::fabs(0.05f * CT[static_cast<std::size_t>(j)])) {
        if (!headed) writeFree({"WARNING 6: large negative elements in original matrix:"});
        headed = true;
        writeFormatted("(1x,'Row',I5,'  Col',I5,' Value',F14.4)", {i + 1, j + 1, e});
      }
    }
  }
  if (negatives != 0) {
    writeFree({"WARNING 7: matrix to be RASsed contained ", negatives, " negative numbers "});
  }

  headed = false;
  for (int32_t i = 0; i < nrow; ++i) {
    for (int32_t j = 0; j < ncol; ++j) {
      const float e = at(i, j);
      const float rt = RT[static_cast<std::size_t>(i)];
      const float ct = CT[static_cast<std::size_t>(j)];
      if (std::fabs(e) > 0.5f * std::fabs(rt) && std::fabs(e) > 0.5f * std::fabs(ct)) {
        if (!headed) {
          writeEmpty();
          writeFree({"WARNING 8: possible singleton problems at:"});
          writeFree({"  Row  Col         Value      RowTotal      ColTotal"});
        }
        headed = true;
        writeFormatted("(1x,2I5,3F14.4)", {i + 1, j + 1, e, rt, ct});
      }
    }
  }

  writeEmpty();
  writeFree({" BEFORE RAS:"});
  writeEmpty();
  beforeSide("  Row......Row Totals....Row Targets..Target/Total", RT, nrow, rowTargets, nrt);
  writeEmpty();
  beforeSide("  Col......Col Totals....Col Targets..Target/Total", CT, ncol, colTargets, nct);

  double colTargetSum = 0.0;
  for (int32_t j = 0; j < nct; ++j) colTargetSum += static_cast<double>(colTarget(j));
  const float tol = static_cast<float>((colTargetSum / 100000.0) * kTolFactor);
  double previous = static_cast<double>(10.0f * tol);
  R.fill(1.0f);
  S.fill(1.0f);
  // The sums of a row step and of a column step, and the matrix's columns
  // with targets laid out row by row, so that both steps read memory in order.
  std::array<double, kMxrsdm> sums;
  std::vector<float> transposed(static_cast<std::size_t>(nrow) * static_cast<std::size_t>(std::max(nct, 0)));
  for (int32_t i = 0; i < nrow; ++i) {
    for (int32_t j = 0; j < nct; ++j) {
      transposed[static_cast<std::size_t>(i * nct + j)] = at(i, j);
    }
  }

  writeEmpty();
  writeFree({"****  REPORT OF RAS ITERATIONS   ****"});
  writeFree({"Row error is sum of absolute values of differences"});
  writeFree({"   between row targets and row totals."});
  writeFree({"Col error is similarly defined."});

  for (int32_t k = 1;; ++k) {
    // A step forms the sums of all its lines at once, while it stops at the
    // first line that fails. When one fails, the problem flags go back to
    // where they stood before the sums, and the sums up to that line are
    // formed again one by one, so that the run's problems are those the step
    // meets up to its failure and no more.
    double rowError = 0.0;
    platform::ProblemFlags before = platform::ProblemFlags::raisedNow();
    rowStepSums(a.data(), nrow, ncol, nrt, S.data(), sums.data());
    if (const int32_t failing = firstZeroDenominator(sums.data(), rowTargets, nrt); failing >= 0) {
      platform::ProblemFlags::restore(before);
      rowStepSumsInOrder(a.data(), nrow, ncol, failing, S.data(), sums.data());
    }
    for (int32_t i = 0; i < nrt; ++i) {
      const double s = sums[static_cast<std::size_t>(i)];
      const float target = rowTarget(i);
      float& r = R[static_cast<std::size_t>(i)];
      rowError += std::fabs(static_cast<double>(target) - static_cast<double>(r) * s);
      if (target == 0.0f) {
        r = 0.0f;
      } else if (s == 0.0) {
        failInRassit({"Error - zero denominator in RAS row scaling"}, {"   at row ", i + 1},
                     "E- zero denominator in RAS row scaling", status);
        return;
      } else {
        r = static_cast<float>(static_cast<double>(target) / s);
      }
    }
    writeFormatted("(1x,'At Iteration ',I3,' row error:',F14.4,' was removed')", {k, rowError});

    double colError = 0.0;
    before = platform::ProblemFlags::raisedNow();
    colStepSums(transposed.data(), nrow, nct, R.data(), sums.data());
    if (const int32_t failing = firstZeroDenominator(sums.data(), colTargets, nct); failing >= 0) {
      platform::ProblemFlags::restore(before);
      colStepSumsInOrder(a.data(), nrow, failing, R.data(), sums.data());
    }
    for (int32_t j = 0; j < nct; ++j) {
      const double s = sums[static_cast<std::size_t>(j)];
      const float target = colTarget(j);
      float& c = S[static_cast<std::size_t>(j)];
      colError += std::fabs(static_cast<double>(target) - static_cast<double>(c) * s);
      if (target == 0.0f) {
        c = 0.0f;
      } else if (s == 0.0) {
        failInRassit({"Error - zero denominator in RAS col scaling"}, {"   at col ", j + 1},
                     "E- zero denominator in RAS col scaling", status);
        return;
      } else {
        c = static_cast<float>(static_cast<double>(target) / s);
      }
    }
    writeFormatted("(1x,'        next...  col error:',   F14.4,' was removed')", {colError});

    const double error = rowError + colError;
    const double tolerance = static_cast<double>(tol);
    if (tolerance > previous && tolerance > error) {
      writeFree({"RAS converged after ", k, " iterations"});
      break;
    }
    if (k >= 7 && error > previous && error > 1.0) {
      writeFree({"WARNING: RAS exploding after ", k, " iterations"});
    }
    if (k == kRasIterations) {
      writeFree({"WARNING: RAS did not converge"});
      break;
    }
    previous = error;
  }

  for (int32_t j = 0; j < ncol; ++j) {
    float* column = a.data() + static_cast<int64_t>(j) * nrow;
    const float sj = S[static_cast<std::size_t>(j)];
#pragma omp simd
    for (int32_t i = 0; i < nrow; ++i) column[i] = (column[i] * R[static_cast<std::size_t>(i)]) * sj;
  }
  sumTotals(a, nrow, ncol, RT, CT, false);

  writeEmpty();
  writeFree({" AFTER RAS:"});
  writeEmpty();
  afterSide("  Row......Row Totals....Row Factors..Target/Total", RT, nrow, R, rowTargets, nrt);
  writeEmpty();
  afterSide("  Col......Col Totals....Col Factors..Target/Total", CT, ncol, S, colTargets, nct);

  for (int32_t j = 0; j < nct; ++j) colTarget(j) = S[static_cast<std::size_t>(j)];
  for (int32_t i = 0; i < nrt; ++i) rowTarget(i) = R[static_cast<std::size_t>(i)];
  vm::fill(status, "");
}

namespace {

// Reads one target vector of SUP (after claiming any OLD array of its header)
// into `into`; its length goes to n. Returns false on failure.
bool readTargetVector(ProgramState& run, int wordIndex, std::string_view readingLine,
                      std::string_view vectorMessage, std::span<float> into, std::string& header,
                      DimensionList& dims, std::string& longName, int32_t& n, vm::Text status) {
  writeFree({readingLine});
  header = headerOfWord(run.words.WORDS[static_cast<std::size_t>(wordIndex)]);
  HeaderList& h = run.headers;
  HEDOK2(header, h.HEDLST, h.DONE, h.NHEAD, status);
  if (vm::isError(status)) return false;
  std::string expression = expressionOfWord(run.words.WORDS[static_cast<std::size_t>(wordIndex + 1)]);
  int32_t ndim = 0;
  GETSUP(run.supFile.unit, header, expression, into, kMmreal, dims, ndim, longName, status);
  if (vm::isError(status)) return false;
  if (BADCND(ndim != 1 ? 1 : 0, vectorMessage, status)) return false;
  n = dims[0];
  return true;
}

}  // namespace

bool readOldMatrix(ProgramState& run, std::string& header, std::string_view command,
                   std::span<float> matrix, std::string& longName, int32_t& nrow, int32_t& ncol,
                   vm::Text status) {
  HeaderList& h = run.headers;
  std::string expression = expressionOfWord(run.words.WORDS[2]);
  DimensionList dims{};
  int32_t ndim = 0;
  GETOLD(run.oldFile.unit, header, expression, h.HEDLST, h.DONE, h.NHEAD, matrix, kMmreal, dims,
         ndim, longName, status);
  if (vm::isError(status)) return false;
  int32_t count = 0;
  REGDM7(dims, count);
  if (count != 2) {
    std::vector<LineItem> items{LineItem(" OldDims: ")};
    for (int32_t k = 0; k < count; ++k) {
      items.emplace_back(dims[static_cast<std::size_t>(k)]);
      items.emplace_back(" ");
    }
    writeFree(items);
    writeFree({" Error: Old Matrix to " + std::string(command) + " must"});
    writeFree({" have just 2 dimensions"});
    vm::fill(status, "E-Old Matrix to " + std::string(command) + " not 2-dimensional");
    return false;
  }
  nrow = dims[0];
  ncol = dims[1];
  return true;
}

namespace {

void rasHandler(ProgramState& run, int32_t scale, vm::Text status) {
  Vosk1& work = workArrays();
  const std::span<float> matrix(work.OLDARR, static_cast<std::size_t>(kMmreal));
  const std::span<float> rows(work.SUPARR, static_cast<std::size_t>(kMmreal));
  const std::span<float> cols(work.NEWARR, static_cast<std::size_t>(kMmreal));

  std::string header = headerOfWord(run.words.WORDS[1]);
  std::string longName(kLongNameLength, ' ');
  int32_t nrow = 0;
  int32_t ncol = 0;
  if (!readOldMatrix(run, header, "RAS", matrix, longName, nrow, ncol, status)) return;

  std::string rowHeader;
  DimensionList rowDims{};
  std::string rowLongName(kLongNameLength, ' ');
  int32_t nrt = 0;
  if (!readTargetVector(run, 3, "Reading RAS row targets", "RAS row target must be vector", rows,
                        rowHeader, rowDims, rowLongName, nrt, status)) {
    return;
  }
  if (nrt > nrow || (scale != 0 && nrt < nrow)) {
    writeFree({" Error: RAS row target has length ", nrt});
    writeFree({"  Matrix has ", nrow, " rows"});
    vm::fill(status, "E-RAS Row totals wrong size");
    return;
  }

  std::string colHeader;
  DimensionList colDims{};
  std::string colLongName(kLongNameLength, ' ');
  int32_t nct = 0;
  if (!readTargetVector(run, 5, "Reading RAS col targets", "RAS col target must be vector", cols,
                        colHeader, colDims, colLongName, nct, status)) {
    return;
  }
  if (nct > ncol || (scale != 0 && nct < ncol)) {
    writeFree({" Error: RAS col target has length ", nct});
    writeFree({"  Matrix has ", ncol, " cols"});
    vm::fill(status, "E-RAS Col totals wrong size");
    return;
  }
  if (scale == 0 && nct == ncol && nrt == nrow) {
    writeFree({"Error: RASPART selected, but:"});
    writeFree({"  targets are as long as both matrix dimensions"});
    vm::fill(status, "E-RAS Col totals wrong size");
    return;
  }

  RASSIT(matrix, nrow, ncol, rows, nrt, cols, nct, scale, status);
  if (vm::isError(status)) return;

  DimensionList matrixDims{nrow, ncol, 1, 1, 1, 1, 1};
  PUTMAT(run.newFile.unit, header, matrixDims, matrix, longName, status);
  if (vm::isError(status)) return;
  PUTMAT(run.newFile.unit, rowHeader, rowDims, rows, vm::fixed("Row Multipliers", kLongNameLength),
         status);
  if (vm::isError(status)) return;
  PUTMAT(run.newFile.unit, colHeader, colDims, cols, vm::fixed("Col Multipliers", kLongNameLength),
         status);
}

}  // namespace

void rasCommand(ProgramState& run, vm::Text status) { rasHandler(run, 1, status); }
void raspartCommand(ProgramState& run, vm::Text status) { rasHandler(run, 0, status); }

}  // namespace vosk
