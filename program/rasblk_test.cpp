#include "program/rasblk.h"

#include <gtest/gtest.h>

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

// The straightforward form of RASBLK, kept to check the fast one against: in
// every sweep each pair of block and column takes one pass over all rows to
// sum and one to scale, then the rows are scaled one by one.
constexpr double kTinyDouble = static_cast<double>(0.1f);
constexpr std::string_view kColLine = "(1X,'Col ',I5,F16.6)";

void plainError(std::string_view message, vm::Text status) {
  vm::fill(status, message);
  writeFree({"  Error in subroutine RASBLK"});
}

void plainRasblk(std::span<float> matrix, int32_t nrow, int32_t ncol, std::span<const float> rowtgt,
            std::span<float> coltgt, int32_t nrblk, std::span<const int32_t> rowblk, int32_t twoWay,
            vm::Text status) {
  if (nrblk > kMxrblk) {
    writeFree({" nrblk = ", nrblk});
    writeFree({" MXRBLK = ", kMxrblk});
    writeFree({" Change Parameter MXRBLK in subroutine RASBLK"});
    plainError("E-parameter too small", status);
    return;
  }
  if (ncol > kMxcsdm) {
    writeFree({" ncol = ", ncol});
    writeFree({" MXCSDM = ", kMxcsdm});
    writeFree({" Change Parameter MXCSDM in subroutine RASBLK"});
    plainError("E-parameter too small", status);
    return;
  }
  auto m = [&](int32_t i, int32_t c) -> float& {
    return matrix[static_cast<std::size_t>(i + static_cast<int64_t>(c) * nrow)];
  };
  auto tgt = [&](int32_t b, int32_t c) -> float& {
    return coltgt[static_cast<std::size_t>(b + static_cast<int64_t>(c) * nrblk)];
  };
  auto scaled = [](float value, double factor) {
    return static_cast<float>(static_cast<double>(value) * factor);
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
      plainError("E-rowblk element out of range", status);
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
        plainError("E-bad COLTGT", status);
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
        plainError("E-bad COLTGT", status);
        return;
      }
      const double factor = static_cast<double>(coltot[static_cast<std::size_t>(c)]) / sum;
      for (int32_t b = 0; b < nrblk; ++b) tgt(b, c) = scaled(tgt(b, c), factor);
    }
  }

  for (int32_t k = 1; k <= 20; ++k) {
    for (int32_t b = 1; b <= nrblk; ++b) {
      for (int32_t c = 0; c < ncol; ++c) {
        double ctot = 0.0;
        for (int32_t i = 0; i < nrow; ++i) {
          if (rowblk[static_cast<std::size_t>(i)] == b) ctot += static_cast<double>(m(i, c));
        }
        const float target = tgt(b - 1, c);
        if (ctot <= 0.0 && target > 0.0f) {
          writeFree({"ERROR: ctot <=0.0 for col ", c + 1});
          writeFree({"at blk ", b, " iter ", k});
          writeFormatted(kColLine, {c + 1, ctot});
          writeFormatted(kColLine, {c + 1, target});
          plainError("E-bad COLTGT", status);
          return;
        }
        // A block column with no positive total (and no positive target) is
        // left unchanged.
        const double factor = ctot > 0.0 ? static_cast<double>(target) / ctot : 1.0;
        for (int32_t i = 0; i < nrow; ++i) {
          if (rowblk[static_cast<std::size_t>(i)] == b) m(i, c) = scaled(m(i, c), factor);
        }
      }
    }
    for (int32_t i = 0; i < nrow; ++i) {
      double r = 0.0;
      for (int32_t c = 0; c < ncol; ++c) r += static_cast<double>(m(i, c));
      if (r == 0.0) {
        writeFree({"Error - zero denominator in RAS row scaling"});
        writeFree({"   at row ", i + 1});
        plainError("E- zero denominator in RAS row scaling", status);
        return;
      }
      const double factor = static_cast<double>(rowtgt[static_cast<std::size_t>(i)]) / r;
      for (int32_t c = 0; c < ncol; ++c) m(i, c) = scaled(m(i, c), factor);
    }
  }
  vm::fill(status, "");
}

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

TEST_F(Rasblk, SameBitsAsThePlainLoops) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    int32_t nrow, ncol, nrblk;
    int blocks;  // 0: runs of rows, 1: dealt round, 2: scattered
    std::vector<std::pair<int64_t, float>> special;  // matrix elements laid over the values
    int32_t zeroRow;  // a row set to 0 (-1: none)
    std::string status;  // how both end
  };
  const Case cases[] = {
      {"one row, one column", 1, 1, 1, 0, {}, -1, ""},
      {"odd sizes", 7, 3, 3, 1, {}, -1, ""},
      {"rows beyond whole chunks", 600, 10, 20, 2, {}, -1, ""},
      {"blocks as runs", 1001, 10, 20, 0, {}, -1, ""},
      {"one column", 513, 1, 5, 2, {}, -1, ""},
      {"NaN and -0.0 among the values", 300, 4, 3, 1, {{5, nan}, {17, -0.0f}, {401, -0.0f}}, -1, ""},
      {"a zero row in a later chunk", 600, 3, 4, 2, {}, 401, "E- zero denominator in RAS row scaling"},
      {"a block column of zeros", 30, 3, 3, 1, {}, -1, "E-bad COLTGT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cells = static_cast<std::size_t>(c.nrow) * static_cast<std::size_t>(c.ncol);
    std::vector<float> matrix = someValues(cells, 1);
    for (float& x : matrix) x = std::fabs(x);
    for (const auto& [at, value] : c.special) matrix[static_cast<std::size_t>(at)] = value;
    if (c.zeroRow >= 0) {
      for (int32_t j = 0; j < c.ncol; ++j) matrix[static_cast<std::size_t>(c.zeroRow + j * c.nrow)] = 0.0f;
    }
    std::vector<int32_t> rowblk(static_cast<std::size_t>(c.nrow));
    for (int32_t i = 0; i < c.nrow; ++i) {
      const int32_t b = c.blocks == 0   ? i * c.nrblk / c.nrow
                        : c.blocks == 1 ? i % c.nrblk
                                        : (i * 7 + i / 3) % c.nrblk;
      rowblk[static_cast<std::size_t>(i)] = b + 1;
    }
    for (int32_t b = 0; b < c.nrblk && b < c.nrow; ++b) rowblk[static_cast<std::size_t>(b)] = b + 1;
    if (std::string_view(c.name) == "a block column of zeros") {
      // Block 2, column 2: all 0 with a positive target, after other pairs.
      for (int32_t i = 0; i < c.nrow; ++i) {
        if (rowblk[static_cast<std::size_t>(i)] == 2) matrix[static_cast<std::size_t>(i + c.nrow)] = 0.0f;
      }
    }
    const std::vector<float> rowtgt = someValues(static_cast<std::size_t>(c.nrow), 2);
    std::vector<float> coltgt = someValues(static_cast<std::size_t>(c.nrblk * c.ncol), 3);
    for (float& x : coltgt) x = std::fabs(x) + 1.0f;
    for (int32_t twoWay : {0, 1}) {
      SCOPED_TRACE(twoWay);
      std::vector<float> plainMatrix = matrix, plainTargets = coltgt;
      std::string plainStatus = warningStatus();
      clearOutput();
      plainRasblk(plainMatrix, c.nrow, c.ncol, rowtgt, plainTargets, c.nrblk, rowblk, twoWay, plainStatus);
      const std::vector<std::string> plainLines = out();
      clearOutput();
      run(matrix, c.nrow, c.ncol, rowtgt, coltgt, c.nrblk, rowblk, twoWay);
      EXPECT_EQ(status_, plainStatus);
      EXPECT_EQ(status_, c.status.empty() ? status70() : status70(c.status));
      EXPECT_EQ(out(), plainLines);
      EXPECT_EQ(std::memcmp(matrix_.data(), plainMatrix.data(), cells * sizeof(float)), 0);
      EXPECT_EQ(std::memcmp(coltgt_.data(), plainTargets.data(), coltgt.size() * sizeof(float)), 0);
    }
  }
}

TEST_F(Rasblk, AFailingRunRaisesOnlyTheProblemsMetUpToItsFailure) {
  // A sweep stops at the first block and column (blocks outer) with no
  // positive total under a positive target, or at the first row summing to
  // 0: the totals and sums after that point are never formed, so what they
  // would raise is no problem of the run.
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    int32_t nrow, ncol;
    std::vector<std::pair<int64_t, float>> elements;  // the others are 1
    std::vector<float> rowtgt, coltgt;
    int32_t nrblk;
    std::vector<int32_t> rowblk;
    std::vector<std::string> lastLines;  // the failure's lines before "Error in subroutine"
    std::string status;
    std::string problems;  // of RASBLK (RASBLK2 fits its targets otherwise)
  };
  auto ones = [](int32_t n) { return std::vector<float>(static_cast<std::size_t>(n), 1.0f); };
  auto tens = [](int32_t n) { return std::vector<float>(static_cast<std::size_t>(n), 10.0f); };
  const Case cases[] = {
      // 4 x 2 in blocks (1, 1, 2, 2). Block 1's column 1 is all 0 under a
      // positive target: sweep 1 fails at its first pair, before the total of
      // block 2's column 1 (inf and -inf) is taken.
      {"the first pair fails before the next pair's total", 4, 2,
       {{0, 0.0f}, {1, 0.0f}, {2, inf}, {3, -inf}}, ones(4), ones(4), 2, {1, 1, 2, 2},
       {free({"ERROR: ctot <=0.0 for col ", 1}), free({"at blk ", 1, " iter ", 1}),
        formatted(kColLine, {1, 0.0}), formatted(kColLine, {1, 1.0f})},
       "E-bad COLTGT", ""},
      // 1000 x 2 in one block, every row target 10. Rows 400 and 401 hold
      // (1e38, -1e38) and (-1e38, 1e38): each column totals 599 over the other
      // ones, and its factor 5000/599 overflows them to infinities (met in
      // the block step). Row 301 is 0 and fails the row step before rows 400
      // and 401 are summed (inf - inf).
      {"row 301 fails before the rows of infinities are summed", 1000, 2,
       {{300, 0.0f}, {1300, 0.0f}, {399, 1e38f}, {1399, -1e38f}, {400, -1e38f}, {1400, 1e38f}},
       tens(1000), ones(2), 1, std::vector<int32_t>(1000, 1),
       {" Error - zero denominator in RAS row scaling", free({"   at row ", 301})},
       "E- zero denominator in RAS row scaling", " arithmetic overflow"},
      // 600 x 3 in one block, every row target 10. Rows 10 and 11 hold
      // (3e37, -3e37, 1) and (-3e37, 3e37, 1): their row step scales them by
      // about 200 to infinities (met), so the totals of the next sweep would
      // add inf and -inf; row 401 is 0 and fails this sweep's row step first.
      {"a row fails before the next sweep's totals are taken", 600, 3,
       {{9, 3e37f}, {609, -3e37f}, {10, -3e37f}, {610, 3e37f}, {400, 0.0f}, {1000, 0.0f},
        {1600, 0.0f}},
       tens(600), {100, 100, 1}, 1, std::vector<int32_t>(600, 1),
       {" Error - zero denominator in RAS row scaling", free({"   at row ", 401})},
       "E- zero denominator in RAS row scaling", " arithmetic overflow"},
      // 5 x 3 in blocks (1, 1, 2, 2, 2). Row 2's target of -10 turns block
      // 1's column 1 (0 in row 1) negative in sweep 1, so sweep 2 fails at its
      // first pair. Rows 3 and 4 are rows 10 and 11 of the case above: sweep 1
      // makes infinities of them, whose total in block 2 is never taken.
      {"a pair of a later sweep fails before the next pair's total", 5, 3,
       {{0, 0.0f}, {2, 3e37f}, {7, -3e37f}, {3, -3e37f}, {8, 3e37f}}, {30, -10, 10, 10, 10},
       ones(6), 2, {1, 1, 2, 2, 2},
       {free({"ERROR: ctot <=0.0 for col ", 1}), free({"at blk ", 1, " iter ", 2}),
        formatted(kColLine, {1, -5.0}), formatted(kColLine, {1, 20.0f / 3.0f})},
       "E-bad COLTGT", " arithmetic overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cells = static_cast<std::size_t>(c.nrow) * static_cast<std::size_t>(c.ncol);
    std::vector<float> matrix(cells, 1.0f);
    for (const auto& [at, value] : c.elements) matrix[static_cast<std::size_t>(at)] = value;
    for (int32_t twoWay : {0, 1}) {
      SCOPED_TRACE(twoWay);
      std::vector<float> plainMatrix = matrix, plainTargets = c.coltgt;
      std::string plainStatus = warningStatus();
      clearOutput();
      const std::string plainProblems = problemsOf([&] {
        plainRasblk(plainMatrix, c.nrow, c.ncol, c.rowtgt, plainTargets, c.nrblk, c.rowblk, twoWay,
                    plainStatus);
      });
      const std::vector<std::string> plainLines = out();
      clearOutput();
      const std::string problems = problemsOf(
          [&] { run(matrix, c.nrow, c.ncol, c.rowtgt, c.coltgt, c.nrblk, c.rowblk, twoWay); });
      EXPECT_EQ(problems, plainProblems);
      EXPECT_EQ(status_, plainStatus);
      EXPECT_EQ(out(), plainLines);
      EXPECT_EQ(std::memcmp(matrix_.data(), plainMatrix.data(), cells * sizeof(float)), 0);
      if (twoWay != 0) continue;
      EXPECT_EQ(problems, c.problems);
      EXPECT_EQ(status_, status70(c.status));
      std::vector<std::string> lines = c.lastLines;
      lines.push_back("   Error in subroutine RASBLK");
      EXPECT_EQ(tail(lines.size()), lines);
    }
  }
}

}  // namespace
}  // namespace vosk
