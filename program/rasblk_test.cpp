#include "program/rasblk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/lines.h"
#include "tests/support/capture.h"

namespace vosk {
namespace {

class Rasblk : public vm::test::LibraryTest {
 protected:
  void run(std::vector<float> matrix, int32_t nrow, int32_t ncol, std::vector<float> rowtgt,
           std::vector<float> coltgt, int32_t nrblk, std::vector<int32_t> rowblk, int32_t twoWay) {
    matrix_ = std::move(matrix);
    rowtgt_ = std::move(rowtgt);
    coltgt_ = std::move(coltgt);
    rowblk_ = std::move(rowblk);
    nrow_ = nrow;
    ncol_ = ncol;
    nrblk_ = nrblk;
    status_ = warningStatus();
    RASBLK(matrix_, nrow, ncol, rowtgt_, coltgt_, nrblk, rowblk_, twoWay, status_);
  }
  float at(int32_t i, int32_t c) const { return matrix_[static_cast<std::size_t>(i + c * nrow_)]; }
  double rowSum(int32_t i) const {
    double s = 0;
    for (int32_t c = 0; c < ncol_; ++c) s += at(i, c);
    return s;
  }
  double blockColumn(int32_t b, int32_t c) const {
    double s = 0;
    for (int32_t i = 0; i < nrow_; ++i) {
      if (rowblk_[static_cast<std::size_t>(i)] == b) s += at(i, c);
    }
    return s;
  }
  std::vector<std::string> tail(std::size_t n) const {
    return std::vector<std::string>(out().end() - static_cast<long>(std::min(n, out().size())), out().end());
  }
  static std::string free(std::initializer_list<LineItem> items) {
    return freeFormatLine(std::vector<LineItem>(items));
  }
  static std::string formatted(std::string_view format, std::initializer_list<LineItem> values) {
    return formattedLines(format, std::vector<LineItem>(values)).front();
  }

  std::vector<float> matrix_, rowtgt_, coltgt_;
  std::vector<int32_t> rowblk_;
  int32_t nrow_ = 0, ncol_ = 0, nrblk_ = 0;
  std::string status_;
};

TEST_F(Rasblk, BalancesRowsExactlyAndBlockColumnsApproximately) {
  // Four rows in two blocks (rows 1 and 3, rows 2 and 4), two columns; the
  // block-and-column targets sum to 2x the row targets, so the consistency
  // scaling halves them.
  const std::vector<float> matrix{1, 2, 3, 4, 2, 1, 1, 3};
  const std::vector<float> rowtgt{4, 6, 5, 5};
  const std::vector<float> coltgt{10, 16, 8, 6};  // (block, column), column-major
  for (int32_t twoWay : {0, 1}) {
    SCOPED_TRACE(twoWay);
    clearOutput();
    run(matrix, 4, 2, rowtgt, coltgt, 2, {1, 2, 1, 2}, twoWay);
    ASSERT_EQ(status_, status70());
    EXPECT_TRUE(out().empty());
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(rowSum(i), rowtgt_[static_cast<std::size_t>(i)], 1e-4);
    }
    // Fitted targets: each block's sum is its block total (9 and 11).
    EXPECT_NEAR(coltgt_[0] + coltgt_[2], 9.0, 1e-4);
    EXPECT_NEAR(coltgt_[1] + coltgt_[3], 11.0, 1e-4);
    for (int32_t b = 1; b <= 2; ++b) {
      for (int32_t c = 0; c < 2; ++c) {
        EXPECT_NEAR(blockColumn(b, c), coltgt_[static_cast<std::size_t>(b - 1 + c * 2)], 0.05);
      }
    }
  }
  // One block pass: the column proportions within each block are kept (5:4
  // and 8:3 after halving), fitted to the block totals.
  run(matrix, 4, 2, rowtgt, coltgt, 2, {1, 2, 1, 2}, 0);
  EXPECT_FLOAT_EQ(coltgt_[0], 5.0f);
  EXPECT_FLOAT_EQ(coltgt_[2], 4.0f);
  // Two-way fitting ends on a column pass: each column sums to its total (13 and 7).
  run(matrix, 4, 2, rowtgt, coltgt, 2, {1, 2, 1, 2}, 1);
  EXPECT_NEAR(coltgt_[0] + coltgt_[1], 13.0, 1e-4);
  EXPECT_NEAR(coltgt_[2] + coltgt_[3], 7.0, 1e-4);
}

TEST_F(Rasblk, FailuresWriteTheirLinesAndStatus) {
  struct Case {
    const char* name;
    std::vector<float> matrix;
    int32_t nrow, ncol;
    std::vector<float> rowtgt, coltgt;
    int32_t nrblk;
    std::vector<int32_t> rowblk;
    std::vector<std::string> lines;  // the last lines written
    std::string status;
  };
  const std::vector<float> ones22(22, 1.0f);
  const Case cases[] = {
      {"21 blocks", std::vector<float>(21, 1.0f), 21, 1, std::vector<float>(21, 1.0f),
       std::vector<float>(21, 1.0f), 21, std::vector<int32_t>(21, 1),
       {free({" nrblk = ", 21}), free({" MXRBLK = ", 20}),
        "  Change Parameter MXRBLK in subroutine RASBLK", "   Error in subroutine RASBLK"},
       "E-parameter too small"},
      {"11 columns", std::vector<float>(11, 1.0f), 1, 11, {1}, std::vector<float>(11, 1.0f), 1, {1},
       {free({" ncol = ", 11}), free({" MXCSDM = ", 10}),
        "  Change Parameter MXCSDM in subroutine RASBLK", "   Error in subroutine RASBLK"},
       "E-parameter too small"},
      {"block number out of range", {1, 1}, 2, 1, {1, 1}, {1}, 1, {1, 2},
       {free({" rowblk element out of range ", 2, 2}), "   Error in subroutine RASBLK"},
       "E-rowblk element out of range"},
      {"a block of zero targets", {1, 1, 1, 1}, 2, 2, {1, 1}, {1, 0, 1, 0}, 2, {1, 2},
       {free({"WARNING: coltgt rowsum was tiny for blk ", 2}), formatted("(1X,'Col ',I5,F16.6)", {2, 0.0}),
        free({"ERROR: coltgt rowsum was <=0 for blk ", 2}), formatted("(1X,'Col ',I5,F16.6)", {2, 0.0}),
        "   Error in subroutine RASBLK"},
       "E-bad COLTGT"},
      {"block column of zeros with a positive target", {1, 1, 0, 1}, 2, 2, {1, 1}, {1, 1, 1, 1}, 2, {1, 2},
       // The targets of 1 are halved to the grand total of the row targets.
       {free({"ERROR: ctot <=0.0 for col ", 2}), free({"at blk ", 1, " iter ", 1}),
        formatted("(1X,'Col ',I5,F16.6)", {2, 0.0}), formatted("(1X,'Col ',I5,F16.6)", {2, 0.5f}),
        "   Error in subroutine RASBLK"},
       "E-bad COLTGT"},
      {"row target 0 in a block with others", {1, 1, 1, 1}, 2, 2, {0, 2}, {1, 1}, 1, {1, 1},
       {" Error - zero denominator in RAS row scaling", free({"   at row ", 1}), "   Error in subroutine RASBLK"},
       "E- zero denominator in RAS row scaling"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearOutput();
    run(c.matrix, c.nrow, c.ncol, c.rowtgt, c.coltgt, c.nrblk, c.rowblk, 1);
    EXPECT_EQ(status_, status70(c.status));
    EXPECT_EQ(tail(c.lines.size()), c.lines);
  }
  // The zero row target warns first, two lines per row.
  EXPECT_EQ(out()[0], " WARNING: row target is zero or tiny:");
  EXPECT_EQ(out()[1], formatted("(1X,'Row ',I5,F16.6)", {1, 0.0f}));
}

TEST_F(Rasblk, ZeroBlockColumnWithZeroTargetIsLeftAlone) {
  // Block 2's column 1 is all 0 with target 0: left unchanged, no failure.
  run({1, 0, 1, 2}, 2, 2, {2, 2}, {1, 0, 1, 2}, 2, {1, 2}, 0);
  EXPECT_EQ(status_, status70());
  EXPECT_EQ(at(1, 0), 0.0f);
  EXPECT_FLOAT_EQ(at(1, 1), 2.0f);
  EXPECT_NEAR(rowSum(0), 2.0, 1e-5);
}

}  // namespace
}  // namespace vosk
