#include "program/ras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "program/lines.h"
#include "tests/support/capture.h"

namespace vosk {
namespace {

class Rassit : public vm::test::LibraryTest {
 protected:
  // Runs RASSIT on copies; keeps the results in the members.
  void run(std::vector<float> matrix, int32_t nrow, int32_t ncol, std::vector<float> rows,
           std::vector<float> cols, int32_t scale) {
    original_ = matrix;
    matrix_ = std::move(matrix);
    rows_ = std::move(rows);
    cols_ = std::move(cols);
    nrow_ = nrow;
    ncol_ = ncol;
    status_ = status70();
    RASSIT(matrix_, nrow, ncol, rows_, static_cast<int32_t>(rows_.size()), cols_,
           static_cast<int32_t>(cols_.size()), scale, status_);
  }
  float at(const std::vector<float>& m, int32_t i, int32_t j) const {
    return m[static_cast<std::size_t>(i + j * nrow_)];
  }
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
    auto it = std::find(out().begin(), out().end(), line);
    return it == out().end() ? -1 : static_cast<int>(it - out().begin());
  }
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
        EXPECT_EQ(at(matrix_, i, j), (at(original_, i, j) * r) * cols_[static_cast<std::size_t>(j)]);
      }
    }
    EXPECT_NE(find("  **********  RAS REPORT   ************ "), -1);
    const int converged = static_cast<int>(std::count_if(out().begin(), out().end(), [](const std::string& l) {
      return l.rfind(" RAS converged after ", 0) == 0;
    }));
    EXPECT_EQ(converged, 1);
    EXPECT_EQ(find(free({"RAS converged after ", 1, " iterations"})), -1);  // never before 2
    EXPECT_EQ(find("  Both targets will be scaled to sum to " + std::string(" ") + freeDouble(mean)) != -1,
              c.scale == 1);
  }
}

TEST_F(Rassit, ReportOfARaspartRunLineByLine) {
  // Row 2 has no target: it keeps R = 1 and shows only its index and total.
  run({1, 1, 1, 1}, 2, 2, {3}, {2, 4}, 0);
  ASSERT_EQ(status_, status70());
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
  EXPECT_EQ(out()[head.size()], formatted("(1x,'At Iteration ',I3,' row error:',F14.4,' was removed')", {1, 1.0}));
  EXPECT_EQ(out()[head.size()], " At Iteration   1 row error:        1.0000 was removed");
  EXPECT_EQ(out()[head.size() + 1].substr(0, 30), "         next...  col error:  ");
  // The AFTER report: a row with a target has five values, row 2 two.
  const int after = find("  AFTER RAS:");
  ASSERT_NE(after, -1);
  EXPECT_EQ(out()[static_cast<std::size_t>(after + 2)], "   Row......Row Totals....Row Factors..Target/Total");
  EXPECT_EQ(out()[static_cast<std::size_t>(after + 3)].size(), 1u + 5 + 14 * 4);
  EXPECT_EQ(out()[static_cast<std::size_t>(after + 4)].size(), 1u + 5 + 14);
  EXPECT_EQ(out().back().size(), 1u + 5 + 14 * 4);
  EXPECT_EQ(rows_.size(), 1u);
}

TEST_F(Rassit, WarningsAreWrittenOnceEachAndDoNotFail) {
  // Row target 0 and column target 0.05: warnings 1 and 2, a zero multiplier.
  // Element (1,2) = -5 is a large negative; (2,1) dominates its row and column.
  run({1, 50, -5, 2}, 2, 2, {0, 0.05f}, {0.05f, 0}, 0);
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
  EXPECT_EQ(out()[static_cast<std::size_t>(singleton + 2)],
            formatted("(1x,2I5,3F14.4)", {1, 2, -5.0f, -4.0f, -3.0f}));
  EXPECT_EQ(out()[static_cast<std::size_t>(singleton + 3)],
            formatted("(1x,2I5,3F14.4)", {2, 1, 50.0f, 52.0f, 51.0f}));
  EXPECT_EQ(find(" WARNING 3: Row and Col targets had different totals"), -1);
  EXPECT_EQ(rows_[0], 0.0f);
  EXPECT_EQ(cols_[1], 0.0f);

  // Under RAS, different sums give warning 3; a tiny matrix row gives warning 4.
  clearOutput();
  run({0.01f, 3, 0.02f, 4}, 2, 2, {1, 2}, {5, 6}, 1);
  EXPECT_NE(find(" WARNING 3: Row and Col targets had different totals"), -1);
  EXPECT_NE(find(" WARNING 4: these matrix rows had zero or tiny sum:"), -1);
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
  const std::vector<float> big(401 * 1, 1.0f);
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
    EXPECT_EQ(matrix_, original_);
  }
  // The size limit is checked right after the title.
  clearOutput();
  run(big, 1, 401, {1.0f}, std::vector<float>(401, 1.0f), 0);
  EXPECT_EQ(out().size(), 3u + 3u);
}

TEST_F(Rassit, ATargetSumOfZeroNeverConvergesButIsWritten) {
  // RASPART: column targets summing to 0 give a tolerance of 0.
  run({1, 2, 3, 4, 5, 6}, 3, 2, {1, 1}, {0}, 0);
  EXPECT_EQ(status_, status70());
  EXPECT_NE(find(" WARNING: RAS did not converge"), -1);
  EXPECT_NE(find(" At Iteration *** row error:        0.0000 was removed"), -1);
  EXPECT_NE(find(" At Iteration 999 row error:        0.0000 was removed"), -1);
}

}  // namespace
}  // namespace vosk
