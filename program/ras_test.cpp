/*
 * Tests RASSIT, which balances a column-major matrix to row and column targets. The Rassit fixture
 * runs RASSIT on copies of a matrix and its two target vectors and keeps both the results and the
 * untouched input. The tests then check the balanced sums, the exact report lines, the warnings,
 * the failures and a run that never converges. The plain namespace repeats the whole algorithm
 * with direct row and column loops, and SameBitsAsThePlainLoops requires the fast form to match it
 * in output lines, status and stored bytes. The last test compares the floating-point problems
 * that the two forms raise when a run fails partway through a step.
 */
#include "program/ras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "program/lines.h"
#include "subs/run/fpproblems.h"
#include "tests/support/kernel_values.h"
#include "tests/support/capture.h"

namespace vosk {
namespace {

using vm::test::problemsOf;
using vm::test::someValues;

// The straightforward form of RASSIT, kept to check the fast one against: each
// row and column sum of the iterations walks its row or column of the matrix.
namespace plain {

// 0.1 and 0.05 as single-precision constants widened to double.
constexpr double kTinyDouble = static_cast<double>(0.1f);
// Widening the float literal, as RASSIT does, keeps the tolerance product the same in every bit in
// both forms.
constexpr double kTolFactor = static_cast<double>(0.05f);

// Fortran-style formats: 1X skips one column, I5 is a 5-wide integer and F16.6 a 16-wide fixed
// number with 6 decimals.
constexpr std::string_view kRowLine = "(1X,'Row ',I5,F16.6)";
constexpr std::string_view kColLine = "(1X,'Col ',I5,F16.6)";
// An index and then up to four 14-wide values; passing fewer values gives a shorter line, which
// the AFTER report test measures.
constexpr std::string_view kReportLine = "(1x,     I5,2F14.4,2F14.6)";
constexpr std::string_view kTotalLine = "(1x,'Total',2F14.4,F14.6)";

// A free-format line with no items comes out as an empty line, which shows as "" in the expected
// report.
void writeEmpty() { writeFree({}); }

// The two detail lines come before the status and the trailer line, and the failure tests check
// exactly these last three lines in this order.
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
    // The test is made in single precision, so 0.05 counts as tiny; a NaN target fails the
    // comparison, gets no line, and still makes the sum NaN.
    if (std::fabs(t) < 0.1f) {
      if (!headed) writeFree({heading});
      headed = true;
      writeFormatted(itemFormat, {k + 1, t});
    }
    // Every target is added, tiny or not, so a zero target still leaves the printed sum intact.
    sum += static_cast<double>(t);
  }
  return sum;
}

// Row and column totals of the matrix, stored in single precision; a double
// total below 0.1 in magnitude warns when warn is set.
void sumTotals(std::span<const float> a, int32_t nrow, int32_t ncol, std::span<float> rt,
               std::span<float> ct, bool warn) {
  // Each row sum adds its columns in increasing j, which is the same order that RASSIT's
  // side-by-side row sums use, so the float totals agree bit for bit.
  bool headed = false;
  for (int32_t i = 0; i < nrow; ++i) {
    double sum = 0.0;
    for (int32_t j = 0; j < ncol; ++j) {
      sum += static_cast<double>(a[static_cast<std::size_t>(i + static_cast<int64_t>(j) * nrow)]);
    }
    // The double total is compared with 0.1f widened, so a row of 0.01f and 0.02f, about 0.03, is
    // listed.
    if (warn && std::fabs(sum) < kTinyDouble) {
      if (!headed) writeFree({"WARNING 4: these matrix rows had zero or tiny sum:"});
      headed = true;
      writeFormatted(kRowLine, {i + 1, sum});
    }
    // Totals are stored narrowed to float, while the warning line prints the double.
    rt[static_cast<std::size_t>(i)] = static_cast<float>(sum);
  }
  // Resetting the flag lets the column heading appear once on its own, whether or not rows were
  // listed.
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
    // Lines past nt have no target, so they show only the index and total; their totals still go
    // into sumTotals but not into sumTargets, e.g. totals 2 and 2 with a single target of 3 give a
    // Total ratio of 0.75.
    if (k >= nt) {
      writeFormatted(kReportLine, {k + 1, total});
      continue;
    }
    const float target = targets[static_cast<std::size_t>(k)];
    sumTargets += static_cast<double>(target);
    // A zero total gets no ratio, so no division by zero is written.
    if (total == 0.0f) {
      writeFormatted(kReportLine, {k + 1, total, target});
    } else {
      writeFormatted(kReportLine, {k + 1, total, target, target / total});
    }
  }
  // The Total ratio appears only when the totals sum to something other than zero.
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
    // Three line shapes: no target gives the total only, a zero total gives the total and factor,
    // otherwise the factor, target/total and target minus total follow.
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

// Same steps and output as RASSIT, but each iteration's sum walks the matrix directly and stops
// naturally at a failing line, which sets the results and problem flags that the fast form must
// reproduce.
void plainRassit(std::span<float> a, int32_t nrow, int32_t ncol, std::span<float> rowTargets,
            int32_t nrt, std::span<float> colTargets, int32_t nct, int32_t scale, vm::Text status) {
  writeEmpty();
  writeFree({" **********  RAS REPORT   ************ "});
  writeEmpty();

  // Checked before anything but the title, so an oversized matrix writes no warnings or report.
  if (nrow > kMxrsdm || ncol > kMxrsdm) {
    failInRassit({" max dimension of matrix to RAS is (MXRSDM) ", kMxrsdm},
                 {" Change Parameter MXRSDM in subroutine RASSIT"}, "E-Matrix too big to RAS", status);
    return;
  }

  // Work vectors of a fixed size: no allocation.
  std::array<float, kMxrsdm> R;
  // Only the first nrow (or ncol) entries are used; the size check above keeps these indexes in
  // range.
  std::array<float, kMxrsdm> S;
  std::array<float, kMxrsdm> RT;
  std::array<float, kMxrsdm> CT;
  // Column-major: (i, j) is at i + j x nrow, with j widened to 64 bits before the product.
  auto at = [&](int32_t i, int32_t j) -> float& {
    return a[static_cast<std::size_t>(i + static_cast<int64_t>(j) * nrow)];
  };
  auto rowTarget = [&](int32_t i) -> float& { return rowTargets[static_cast<std::size_t>(i)]; };
  auto colTarget = [&](int32_t j) -> float& { return colTargets[static_cast<std::size_t>(j)]; };

  // Sums of the targets as given, before any scaling.
  const double rowSum =
      checkTargets(rowTargets, nrt, "WARNING 1: These row targets were zero or tiny:", kRowLine);
  const double colSum =
      checkTargets(colTargets, nct, "WARNING 2: These col targets were zero or tiny:", kColLine);
  writeEmpty();
  writeFree({"       Sum of original Row targets was ", rowSum});
  writeFree({"       Sum of original Col targets was ", colSum});

  // Under RAS both vectors are scaled to the mean of their sums: rows {5, 5, 10} (sum 20) and
  // columns {30, 10} (sum 40) give mean 30, factors 1.5 and 0.75, so {7.5, 7.5, 15} and {22.5,
  // 7.5}.
  if (scale != 0) {
    // Warned only under RAS, and only when the sums differ by more than 0.1f widened.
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
  // The original totals feed warnings 4 and 5 here and then warnings 6 and 8 and the BEFORE
  // report.
  sumTotals(a, nrow, ncol, RT, CT, true);

  int32_t negatives = 0;
  bool headed = false;
  for (int32_t i = 0; i < nrow; ++i) {
    for (int32_t j = 0; j < ncol; ++j) {
      const float e = at(i, j);
      // NaN and -0.0 fail the less-than test and are not counted as negative.
      if (!(e < 0.0f)) continue;
      ++negatives;
      // Large means at least 5% of both its row and column totals in magnitude: -5 against row
      // total -4 and column total -3 passes, since 5 >= 0.2 and 5 >= 0.15.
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
      // Flagged when an element exceeds half of both its totals in magnitude: 50 against totals 52
      // and 51 passes (50 > 26 and 50 > 25.5); elements are scanned row by row.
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

  // Tolerance is 5% of the hundred-thousandth part of the column target sum (after any scaling):
  // column targets summing to 100000 give 0.05.
  double colTargetSum = 0.0;
  for (int32_t j = 0; j < nct; ++j) colTargetSum += static_cast<double>(colTarget(j));
  const float tol = static_cast<float>((colTargetSum / 100000.0) * kTolFactor);
  // Starting previous at 10 x tol blocks convergence in iteration 1 for a positive tol; a tol of 0
  // or below can never pass the test at the end of the loop.
  double previous = static_cast<double>(10.0f * tol);
  // Multipliers start at 1, so the first row step uses plain row sums and the lines without
  // targets keep a multiplier of 1.
  R.fill(1.0f);
  S.fill(1.0f);

  writeEmpty();
  writeFree({"****  REPORT OF RAS ITERATIONS   ****"});
  writeFree({"Row error is sum of absolute values of differences"});
  writeFree({"   between row targets and row totals."});
  writeFree({"Col error is similarly defined."});

  for (int32_t k = 1;; ++k) {
    double rowError = 0.0;
    // For each targeted row, s is the sum over all columns (untargeted ones with S = 1) of float
    // products widened to double; r x s is the row's current total, so its gap to the target adds
    // to the row error before R(i) becomes target / s.
    for (int32_t i = 0; i < nrt; ++i) {
      double s = 0.0;
      for (int32_t j = 0; j < ncol; ++j) {
        s += static_cast<double>(at(i, j) * S[static_cast<std::size_t>(j)]);
      }
      const float target = rowTarget(i);
      float& r = R[static_cast<std::size_t>(i)];
      rowError += std::fabs(static_cast<double>(target) - static_cast<double>(r) * s);
      // A zero target is checked first, so a zero target over a zero sum gives a multiplier of 0
      // and no failure.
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
    // The column step uses the row multipliers just found in this same iteration, over every row.
    for (int32_t j = 0; j < nct; ++j) {
      double s = 0.0;
      for (int32_t i = 0; i < nrow; ++i) {
        s += static_cast<double>(at(i, j) * R[static_cast<std::size_t>(i)]);
      }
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
    // Convergence needs both the previous and the current total error below tol, so it can first
    // happen in iteration 2.
    if (tolerance > previous && tolerance > error) {
      writeFree({"RAS converged after ", k, " iterations"});
      break;
    }
    // Only a warning, from iteration 7 on, when the error grew and exceeds 1; the loop goes on.
    if (k >= 7 && error > previous && error > 1.0) {
      writeFree({"WARNING: RAS exploding after ", k, " iterations"});
    }
    // The loop stops after kRasIterations passes whether or not the error is small.
    if (k == kRasIterations) {
      writeFree({"WARNING: RAS did not converge"});
      break;
    }
    previous = error;
  }

  // Scaling is applied once, as (a x R(i)) x S(j) in float, the exact product the balancing test
  // compares with.
  for (int32_t j = 0; j < ncol; ++j) {
    for (int32_t i = 0; i < nrow; ++i) {
      at(i, j) = (at(i, j) * R[static_cast<std::size_t>(i)]) * S[static_cast<std::size_t>(j)];
    }
  }
  // The totals are formed again without warnings, for the AFTER report.
  sumTotals(a, nrow, ncol, RT, CT, false);

  writeEmpty();
  writeFree({" AFTER RAS:"});
  writeEmpty();
  afterSide("  Row......Row Totals....Row Factors..Target/Total", RT, nrow, R, rowTargets, nrt);
  writeEmpty();
  afterSide("  Col......Col Totals....Col Factors..Target/Total", CT, ncol, S, colTargets, nct);

  // Only the first nct and nrt entries are overwritten, by the multipliers, after the report has
  // used the targets.
  for (int32_t j = 0; j < nct; ++j) colTarget(j) = S[static_cast<std::size_t>(j)];
  for (int32_t i = 0; i < nrt; ++i) rowTarget(i) = R[static_cast<std::size_t>(i)];
  vm::fill(status, "");
}

}  // namespace plain

// Keeps one run's inputs and results in members, so each test reads them after calling run.
class Rassit : public vm::test::LibraryTest {
 protected:
  // Runs RASSIT on copies; keeps the results in the members.
  void run(std::vector<float> matrix, int32_t nrow, int32_t ncol, std::vector<float> rows,
           std::vector<float> cols, int32_t scale) {
    // The original is kept before the move so failures can be checked as leaving it unchanged and
    // the products can be recomputed.
    original_ = matrix;
    matrix_ = std::move(matrix);
    rows_ = std::move(rows);
    cols_ = std::move(cols);
    nrow_ = nrow;
    ncol_ = ncol;
    // The status starts as status70(), which a successful run is expected to equal again.
    status_ = status70();
    // The target counts are the vector sizes, so a shorter vector makes a RASPART-style partial
    // run.
    RASSIT(matrix_, nrow, ncol, rows_, static_cast<int32_t>(rows_.size()), cols_,
           static_cast<int32_t>(cols_.size()), scale, status_);
  }
  // Same column-major index as RASSIT.
  float at(const std::vector<float>& m, int32_t i, int32_t j) const {
    return m[static_cast<std::size_t>(i + j * nrow_)];
  }
  // Sums in double over the result, in increasing j.
  double rowSum(int32_t i) const {
    double s = 0;
    for (int32_t j = 0; j < ncol_; ++j) s += at(matrix_, i, j);
    return s;
  }
  double colSum(int32_t j) const {
    double s = 0;
    for (int32_t i = 0; i < nrow_; ++i) s += at(matrix_, i, j);
    return s;
  }
  // Index of the first line equal to `line`, or -1.
  int find(std::string_view line) const {
    // First exact match among the captured output lines.
    auto it = std::find(out().begin(), out().end(), line);
    return it == out().end() ? -1 : static_cast<int>(it - out().begin());
  }
  // Expected lines are built with the same formatters as the code under test, so the spacing is
  // not written by hand.
  static std::string free(std::initializer_list<LineItem> items) { return freeFormatLine(std::vector<LineItem>(items)); }
  static std::string formatted(std::string_view format, std::initializer_list<LineItem> values) {
    return formattedLines(format, std::vector<LineItem>(values)).front();
  }

  std::vector<float> original_, matrix_, rows_, cols_;
  int32_t nrow_ = 0, ncol_ = 0;
  std::string status_;
};

TEST_F(Rassit, BalancesToTargetsAndReturnsTheMultipliersItApplied) {
  struct Case {
    const char* name;
    std::vector<float> matrix;
    int32_t nrow, ncol;
    std::vector<float> rows, cols;
    int32_t scale;
  };
  // The 2x2 matrix {1, 2, 3, 4} has rows (1, 3) and (2, 4); both target vectors sum to 30, so the
  // scale factors are 1.
  const Case cases[] = {
      {"consistent 2x2", {1, 2, 3, 4}, 2, 2, {10, 20}, {12, 18}, 1},
      {"inconsistent sums are scaled to their mean", {1, 1, 1, 1, 2, 3}, 3, 2, {5, 5, 10}, {30, 10}, 1},
      {"RASPART with the leading row only", {4, 1, 2, 3, 5, 1}, 2, 3, {9}, {7, 4, 9}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearOutput();
    run(c.matrix, c.nrow, c.ncol, c.rows, c.cols, c.scale);
    ASSERT_EQ(status_, status70());
    // The targets as balanced to (scaled to the mean of the two sums under RAS).
    double rowTotal = 0, colTotal = 0;
    for (float v : c.rows) rowTotal += v;
    for (float v : c.cols) colTotal += v;
    const double mean = (rowTotal + colTotal) * 0.5;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      // Expected totals follow RASSIT's scaling by mean / sum, within a relative error of 1e-3.
      const double target = c.scale ? c.rows[i] * (mean / rowTotal) : c.rows[i];
      EXPECT_NEAR(rowSum(static_cast<int32_t>(i)), target, 1e-3 * std::fabs(target));
    }
    for (std::size_t j = 0; j < c.cols.size(); ++j) {
      const double target = c.scale ? c.cols[j] * (mean / colTotal) : c.cols[j];
      EXPECT_NEAR(colSum(static_cast<int32_t>(j)), target, 1e-3 * std::fabs(target));
    }
    // Every element is (element x R(i)) x S(j), with the multipliers returned in
    // place of the targets (R = 1 for a row without a target).
    for (int32_t i = 0; i < c.nrow; ++i) {
      const float r = i < static_cast<int32_t>(rows_.size()) ? rows_[static_cast<std::size_t>(i)] : 1.0f;
      for (int32_t j = 0; j < c.ncol; ++j) {
        // Exact equality holds because both sides form (element x r) x s in float in the same
        // order.
        EXPECT_EQ(at(matrix_, i, j), (at(original_, i, j) * r) * cols_[static_cast<std::size_t>(j)]);
      }
    }
    // Free-format lines carry one more leading space than the text written, as the expected head
    // of the next test also shows.
    EXPECT_NE(find("  **********  RAS REPORT   ************ "), -1);
    const int converged = static_cast<int>(std::count_if(out().begin(), out().end(), [](const std::string& l) {
      return l.rfind(" RAS converged after ", 0) == 0;
    }));
    EXPECT_EQ(converged, 1);
    // Iteration 1 cannot converge, because previous starts at ten times the tolerance.
    EXPECT_EQ(find(free({"RAS converged after ", 1, " iterations"})), -1);  // never before 2
    // The scaling line is written under RAS and never under RASPART.
    EXPECT_EQ(find("  Both targets will be scaled to sum to " + std::string(" ") + freeDouble(mean)) != -1,
              c.scale == 1);
  }
}

TEST_F(Rassit, ReportOfARaspartRunLineByLine) {
  // Row 2 has no target: it keeps R = 1 and shows only its index and total.
  run({1, 1, 1, 1}, 2, 2, {3}, {2, 4}, 0);
  ASSERT_EQ(status_, status70());
  // Totals are 2 and 2 on both sides; the row target 3 gives ratio 1.5 and Total ratio 3/4 = 0.75,
  // and column targets 2 and 4 give 1, 2 and 6/4 = 1.5. Warning 3 is missing because scale is 0.
  const std::vector<std::string> head = {
      "",
      "  **********  RAS REPORT   ************ ",
      "",
      "",
      free({"       Sum of original Row targets was ", 3.0}),
      free({"       Sum of original Col targets was ", 6.0}),
      "",
      "",
      "  BEFORE RAS:",
      "",
      "   Row......Row Totals....Row Targets..Target/Total",
      formatted("(1x,     I5,2F14.4,2F14.6)", {1, 2.0f, 3.0f, 1.5f}),
      formatted("(1x,     I5,2F14.4,2F14.6)", {2, 2.0f}),
      formatted("(1x,'Total',2F14.4,F14.6)", {4.0, 3.0, 0.75}),
      "",
      "   Col......Col Totals....Col Targets..Target/Total",
      formatted("(1x,     I5,2F14.4,2F14.6)", {1, 2.0f, 2.0f, 1.0f}),
      formatted("(1x,     I5,2F14.4,2F14.6)", {2, 2.0f, 4.0f, 2.0f}),
      formatted("(1x,'Total',2F14.4,F14.6)", {4.0, 6.0, 1.5}),
      "",
      " ****  REPORT OF RAS ITERATIONS   ****",
      " Row error is sum of absolute values of differences",
      "    between row targets and row totals.",
      " Col error is similarly defined.",
  };
  ASSERT_GE(out().size(), head.size());
  EXPECT_EQ(std::vector<std::string>(out().begin(), out().begin() + static_cast<long>(head.size())), head);
  // With all multipliers 1, row 1's total is 2 against its target of 3, so the first row error is
  // 1.
  EXPECT_EQ(out()[head.size()], formatted("(1x,'At Iteration ',I3,' row error:',F14.4,' was removed')", {1, 1.0}));
  // The literal pins the exact layout: I3 gives "  1" and F14.4 right-aligns 1.0000.
  EXPECT_EQ(out()[head.size()], " At Iteration   1 row error:        1.0000 was removed");
  EXPECT_EQ(out()[head.size() + 1].substr(0, 30), "         next...  col error:  ");
  // The AFTER report: a row with a target has five values, row 2 two.
  const int after = find("  AFTER RAS:");
  ASSERT_NE(after, -1);
  EXPECT_EQ(out()[static_cast<std::size_t>(after + 2)], "   Row......Row Totals....Row Factors..Target/Total");
  // Row 1 has a target and a nonzero total: an index and four 14-wide values, 1 + 5 + 56 = 62
  // characters.
  EXPECT_EQ(out()[static_cast<std::size_t>(after + 3)].size(), 1u + 5 + 14 * 4);
  EXPECT_EQ(out()[static_cast<std::size_t>(after + 4)].size(), 1u + 5 + 14);
  // The last line is column 2's, which also has a target and a nonzero total.
  EXPECT_EQ(out().back().size(), 1u + 5 + 14 * 4);
  // Only row 1's multiplier is returned, since only it had a target.
  EXPECT_EQ(rows_.size(), 1u);
}

TEST_F(Rassit, WarningsAreWrittenOnceEachAndDoNotFail) {
  // Row target 0 and column target 0.05: warnings 1 and 2, a zero multiplier.
  // Element (1,2) = -5 is a large negative; (2,1) dominates its row and column.
  run({1, 50, -5, 2}, 2, 2, {0, 0.05f}, {0.05f, 0}, 0);
  // Both row targets are below 0.1 and listed under a single heading.
  EXPECT_NE(find(" WARNING 1: These row targets were zero or tiny:"), -1);
  EXPECT_NE(find(formatted("(1X,'Row ',I5,F16.6)", {1, 0.0f})), -1);
  EXPECT_NE(find(formatted("(1X,'Row ',I5,F16.6)", {2, 0.05f})), -1);
  EXPECT_NE(find(" WARNING 2: These col targets were zero or tiny:"), -1);
  EXPECT_NE(find(formatted("(1X,'Col ',I5,F16.6)", {2, 0.0f})), -1);
  EXPECT_NE(find(" WARNING 6: large negative elements in original matrix:"), -1);
  EXPECT_NE(find(formatted("(1x,'Row',I5,'  Col',I5,' Value',F14.4)", {1, 2, -5.0f})), -1);
  EXPECT_NE(find(free({"WARNING 7: matrix to be RASsed contained ", 1, " negative numbers "})), -1);
  const int singleton = find(" WARNING 8: possible singleton problems at:");
  ASSERT_NE(singleton, -1);
  EXPECT_EQ(out()[static_cast<std::size_t>(singleton - 1)], "");
  EXPECT_EQ(out()[static_cast<std::size_t>(singleton + 1)], "   Row  Col         Value      RowTotal      ColTotal");
  // Column-major {1, 50, -5, 2} gives row totals -4 and 52 and column totals 51 and -3; both
  // flagged elements are listed in row-by-row scan order.
  EXPECT_EQ(out()[static_cast<std::size_t>(singleton + 2)],
            formatted("(1x,2I5,3F14.4)", {1, 2, -5.0f, -4.0f, -3.0f}));
  EXPECT_EQ(out()[static_cast<std::size_t>(singleton + 3)],
            formatted("(1x,2I5,3F14.4)", {2, 1, 50.0f, 52.0f, 51.0f}));
  // Warning 3 is checked only under RAS, so this RASPART run never writes it.
  EXPECT_EQ(find(" WARNING 3: Row and Col targets had different totals"), -1);
  // Zero targets yield zero multipliers rather than a failure.
  EXPECT_EQ(rows_[0], 0.0f);
  EXPECT_EQ(cols_[1], 0.0f);

  // Under RAS, different sums give warning 3; a tiny matrix row gives warning 4.
  clearOutput();
  // Row 1 is 0.01 and 0.02, a tiny total; the columns sum to 3.01 and 4.02; the target sums 3 and
  // 11 differ.
  run({0.01f, 3, 0.02f, 4}, 2, 2, {1, 2}, {5, 6}, 1);
  EXPECT_NE(find(" WARNING 3: Row and Col targets had different totals"), -1);
  EXPECT_NE(find(" WARNING 4: these matrix rows had zero or tiny sum:"), -1);
  // The expected value is the double sum of the two widened floats, exactly as sumTotals forms it.
  EXPECT_NE(find(formatted("(1X,'Row ',I5,F16.6)", {1, static_cast<double>(0.01f) + 0.02f})), -1);
  EXPECT_EQ(find(" WARNING 5: these matrix cols had zero or tiny sum:"), -1);
  EXPECT_EQ(status_, status70());
}

TEST_F(Rassit, FailuresLeaveTheMatrixUnchanged) {
  struct Case {
    const char* name;
    std::vector<float> matrix;
    int32_t nrow, ncol;
    std::vector<float> rows, cols;
    std::vector<std::string> lines;  // the last lines written
    std::string status;
  };
  // 401 is one more than kMxrsdm.
  const std::vector<float> big(401 * 1, 1.0f);
  // Row 2 of {1, 0, 2, 0} is all zeros under target 1 and fails in the first row step; in {1, 2,
  // 0, 0} the rows sum to 1 and 2, so the run fails later at column 2.
  const Case cases[] = {
      {"too many rows", big, 401, 1, std::vector<float>(401, 1.0f), {1.0f},
       {free({" max dimension of matrix to RAS is (MXRSDM) ", 400}),
        "  Change Parameter MXRSDM in subroutine RASSIT", "   Error in subroutine RASSIT"},
       "E-Matrix too big to RAS"},
      {"row of zeros with a target", {1, 0, 2, 0}, 2, 2, {3, 1}, {1, 3},
       {" Error - zero denominator in RAS row scaling", free({"   at row ", 2}),
        "   Error in subroutine RASSIT"},
       "E- zero denominator in RAS row scaling"},
      {"column of zeros with a target", {1, 2, 0, 0}, 2, 2, {1, 2}, {2, 1},
       {" Error - zero denominator in RAS col scaling", free({"   at col ", 2}),
        "   Error in subroutine RASSIT"},
       "E- zero denominator in RAS col scaling"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearOutput();
    run(c.matrix, c.nrow, c.ncol, c.rows, c.cols, 1);
    EXPECT_EQ(status_, status70(c.status));
    ASSERT_GE(out().size(), c.lines.size());
    EXPECT_EQ(std::vector<std::string>(out().end() - static_cast<long>(c.lines.size()), out().end()), c.lines);
    // Failures return before the final scaling, so the matrix bytes match the input.
    EXPECT_EQ(matrix_, original_);
  }
  // The size limit is checked right after the title.
  clearOutput();
  // Three title lines and three failure lines: the too-wide check comes before the targets are
  // even read.
  run(big, 1, 401, {1.0f}, std::vector<float>(401, 1.0f), 0);
  EXPECT_EQ(out().size(), 3u + 3u);
}

TEST_F(Rassit, ATargetSumOfZeroNeverConvergesButIsWritten) {
  // RASPART: column targets summing to 0 give a tolerance of 0.
  run({1, 2, 3, 4, 5, 6}, 3, 2, {1, 1}, {0}, 0);
  EXPECT_EQ(status_, status70());
  EXPECT_NE(find(" WARNING: RAS did not converge"), -1);
  // Once the row error reaches 0 it stays there, yet the run still goes all 2000 iterations.
  EXPECT_NE(find(" At Iteration *** row error:        0.0000 was removed"), -1);
  // Iteration numbers past 999 do not fit I3 and print as asterisks.
  EXPECT_NE(find(" At Iteration 999 row error:        0.0000 was removed"), -1);
}

TEST_F(Rassit, SameBitsAsThePlainLoops) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    int32_t nrow, ncol, nrt, nct, scale;
    std::vector<std::pair<int64_t, float>> special;  // matrix elements laid over the values
    bool negativeColumnTargets;  // a tolerance below 0: runs to the iteration limit
  };
  const Case cases[] = {
      {"one by one", 1, 1, 1, 1, 1, {}, false},
      {"odd sizes", 7, 5, 7, 5, 1, {}, false},
      {"partial, odd", 9, 6, 5, 4, 0, {}, false},
      {"partial columns", 13, 11, 13, 3, 0, {}, false},
      {"largest, to the limit", 400, 400, 400, 399, 0, {}, true},
      {"NaN and -0.0", 6, 7, 6, 7, 1, {{3, nan}, {10, -0.0f}, {20, -0.0f}}, false},
      {"negative elements", 8, 8, 8, 8, 1, {{2, -500.0f}, {9, -3.0f}}, false},
      {"a row of zeros", 5, 3, 5, 3, 1, {{1, 0.0f}, {6, 0.0f}, {11, 0.0f}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> matrix = someValues(static_cast<std::size_t>(c.nrow * c.ncol), 1);
    // Elements are made positive so sums are not zero unless a case lays zeros over them.
    for (float& x : matrix) x = std::fabs(x) + 1.0f;
    // Positions are column-major: 1, 6 and 11 in a 5-row matrix are row 2 in all three columns,
    // which fails the row step.
    for (const auto& [at, value] : c.special) matrix[static_cast<std::size_t>(at)] = value;
    std::vector<float> rows = someValues(static_cast<std::size_t>(c.nrt), 2);
    std::vector<float> cols = someValues(static_cast<std::size_t>(c.nct), 3);
    for (float& x : rows) x = std::fabs(x) * 3.0f + 1.0f;
    for (float& x : cols) x = std::fabs(x) * 3.0f + 1.0f;
    if (c.negativeColumnTargets) {
      cols.back() = -1.0f;
      // The last target becomes -1 minus the others, so the column targets sum to -1.
      for (std::size_t j = 0; j + 1 < cols.size(); ++j) cols.back() -= cols[j];
    }
    std::vector<float> plainMatrix = matrix, plainRows = rows, plainCols = cols;
    std::string plainStatus = status70();
    clearOutput();
    // The plain run goes first on its own copies, and its captured lines are saved before the fast
    // run.
    plain::plainRassit(plainMatrix, c.nrow, c.ncol, plainRows, c.nrt, plainCols, c.nct, c.scale, plainStatus);
    const std::vector<std::string> plainLines = out();
    clearOutput();
    run(matrix, c.nrow, c.ncol, rows, cols, c.scale);
    EXPECT_EQ(status_, plainStatus);
    EXPECT_EQ(out(), plainLines);
    // Comparing bytes makes NaN and -0.0 results count too, which float equality would not.
    EXPECT_EQ(std::memcmp(matrix_.data(), plainMatrix.data(), matrix.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(rows_.data(), plainRows.data(), rows.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(cols_.data(), plainCols.data(), cols.size() * sizeof(float)), 0);
    // Only the zero row fails; every other case must end with the success status.
    EXPECT_EQ(status_, c.name == std::string("a row of zeros") ? status70("E- zero denominator in RAS row scaling")
                                                               : status70());
    if (c.negativeColumnTargets) {
      EXPECT_NE(find(" WARNING: RAS did not converge"), -1);
    }
  }
}

TEST_F(Rassit, AFailingRunRaisesOnlyTheProblemsMetUpToItsFailure) {
  // A step stops at the first row (or column) whose sum is 0 under a target
  // that is not; the sums of the lines after it are never formed, so what
  // they would raise is no problem of the run.
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    int32_t nrow, ncol;
    std::vector<std::pair<int64_t, float>> elements;  // the others are 0
    std::vector<float> rows, cols;
    int32_t scale;
    std::string lastLines;  // the failure's "   at row" or "   at col" line
    std::string status;
    std::string problems;
  };
  // RASPART of 20 x 20 with targets for every row and columns 1 to 19. Rows
  // 1 to 20 but 6 and 11 have 1 in columns 3 to 20. Row 6 has only column 1,
  // whose target of 0 makes its multiplier 0, so row 6 sums to 0 in iteration
  // 2. Row 11 has only column 2 (1e10), whose target of 1e30 makes its
  // multiplier 1e30: row 11's product overflows in iteration 2, after row 6.
  std::vector<std::pair<int64_t, float>> partial;
  for (int32_t i = 0; i < 20; ++i) {
    if (i == 5 || i == 10) continue;
    // Positions i + j x 20 fill columns 3 to 20 of every row except 6 and 11.
    for (int32_t j = 2; j < 20; ++j) partial.push_back({i + j * 20, 1.0f});
  }
  partial.push_back({5, 1.0f});
  partial.push_back({10 + 20, 1e10f});
  std::vector<float> partialCols(19, 1.0f);
  partialCols[0] = 0.0f;
  partialCols[1] = 1e30f;
  // The same with an infinity in row 2, column 20, and a target of 0 for row
  // 2: its multiplier 0 times its sum inf in the row error of iteration 2 is
  // an invalid operation met before the failure.
  std::vector<std::pair<int64_t, float>> partialInvalid = partial;
  // Row 2, column 20 has no column target (only 19 are given), so its multiplier stays 1 and the
  // infinity reaches row 2's sum.
  partialInvalid.push_back({1 + 19 * 20, inf});
  std::vector<float> partialInvalidRows(20, 1.0f);
  partialInvalidRows[1] = 0.0f;
  const Case cases[] = {
      {"row 6 fails in iteration 2 before row 11 overflows", 20, 20, partial,
       std::vector<float>(20, 1.0f), partialCols, 0, free({"   at row ", 6}),
       "E- zero denominator in RAS row scaling", ""},
      {"a problem met before the failure stays", 20, 20, partialInvalid, partialInvalidRows,
       partialCols, 0, free({"   at row ", 6}), "E- zero denominator in RAS row scaling",
       " invalid operation"},
      // RAS of 3 x 4: row 1 (target 0) alone has column 1, which sums to 0 in
      // iteration 1; row 2 sums to 1e-10 over 1e30 and -1e30, so its
      // multiplier near 1.5e10 overflows the products of columns 2 and 3.
      {"column 1 fails before columns 2 and 3 overflow", 3, 4,
       {{0, 1.0f}, {1 + 3, 1e30f}, {1 + 6, -1e30f}, {1 + 9, 1e-10f}, {2 + 3, 1.0f},
        {2 + 6, 1.0f}, {2 + 9, 1.0f}},
       {0, 1, 1}, {1, 1, 1, 1}, 1, free({"   at col ", 1}),
       "E- zero denominator in RAS col scaling", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> matrix(static_cast<std::size_t>(c.nrow * c.ncol), 0.0f);
    for (const auto& [at, value] : c.elements) matrix[static_cast<std::size_t>(at)] = value;
    std::vector<float> plainMatrix = matrix, plainRows = c.rows, plainCols = c.cols;
    std::string plainStatus = status70();
    clearOutput();
    // Both forms run under problemsOf, which gives the problems each run raised as text.
    const std::string plainProblems = problemsOf([&] {
      plain::plainRassit(plainMatrix, c.nrow, c.ncol, plainRows,
                         static_cast<int32_t>(c.rows.size()), plainCols,
                         static_cast<int32_t>(c.cols.size()), c.scale, plainStatus);
    });
    const std::vector<std::string> plainLines = out();
    clearOutput();
    const std::string problems =
        problemsOf([&] { run(matrix, c.nrow, c.ncol, c.rows, c.cols, c.scale); });
    EXPECT_EQ(status_, status70(c.status));
    ASSERT_GE(out().size(), 2u);
    EXPECT_EQ(out()[out().size() - 2], c.lastLines);
    // The fast form restores the flags and forms the sums again in order up to the failing line,
    // so it must give the same problems as the plain loops.
    EXPECT_EQ(problems, c.problems);
    EXPECT_EQ(plainProblems, c.problems);
    // The report lines must also match the plain form up to and including the failure.
    EXPECT_EQ(out(), plainLines);
  }
}

}  // namespace
}  // namespace vosk
