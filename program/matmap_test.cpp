/*
 * Tests the map-matrix code in three layers. MAPSHR is tested on its normalising and its warning
 * and error lines. MATMAP3 and MATAGG3 are tested on small worked cases, and also bit for bit
 * against plainMapShares across shapes that reach both loop layouts and several tiles. MATMAP and
 * MATAGG are tested as whole commands: header-array files are written to temporary paths, opened
 * as OLD, SUP and NEW, and the commands are dispatched through the command loop.
 */
#include "program/matmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "modules/runstate.h"
#include "program/commands.h"
#include "program/state.h"
#include "tests/support/kernel_values.h"
#include "tests/support/harray_bytes.h"
#include "subs/run/status.h"
#include "tests/support/real_files.h"

namespace vosk {
namespace {

using vm::test::someValues;

using vm::test::RealArray;

// The straightforward form of MATMAP3 (w empty) and MATAGG3, kept to check
// the fast one against: for each new element it walks the whole OLD array.
void plainMapShares(std::span<const float> a, int32_t n1, int32_t n2, int32_t n3, std::span<float> m,
                    int32_t newSiz, std::span<float> b, std::span<const float> w, vm::Text status) {
  auto at = [](int64_t i) { return static_cast<std::size_t>(i); };
  // The shares are normalised in place first, and a failed row returns before b is written, as in
  // the fast form.
  MAPSHR(m, n2, newSiz, status);
  if (vm::isError(status)) return;
  // With no first or third elements there is nothing to write; newSiz 0 simply skips the loop.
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
    // For MATMAP the divisor stays 1 and the double sum is stored as is.
    double divisor = 1.0;
    if (!w.empty()) divisor = byWeight ? sw : st;
    const bool zero = !w.empty() && !(sw > 0.0) && !(st > 0.0);
    for (int64_t k = 0; k < n3; ++k) {
      // B is n1 x newSiz x n3 column-major, so B(0, j, k) sits at n1 x (j + newSiz x k). With n1 2
      // and newSiz 3, j 1 and k 1 give 2 x 4 = 8.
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
        // A(0, l, k) sits at n1 x (l + n2 x k), so i then walks contiguous storage.
        const float* source = &a[at(n1 * (l + n2 * k))];
        for (int64_t i = 0; i < n1; ++i) {
          // The product is rounded to float before it joins the double sum, the same rounding the
          // fast form applies, which the bit-for-bit test depends on.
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


class MapShares : public vm::test::LibraryTest {
 protected:
  // Every test starts from the warning status and compares against it to show that the status was
  // left unchanged.
  std::string status_ = warningStatus();
};

TEST_F(MapShares, RowsDividedByTheirSums) {
  // Rows (1, 1, 0) and (0, 1, 1), column-major.
  std::vector<float> m{1, 0, 1, 1, 0, 1};
  MAPSHR(m, 2, 3, status_);
  EXPECT_EQ(m, (std::vector<float>{0.5f, 0, 0.5f, 0.5f, 0, 0.5f}));
  EXPECT_EQ(status_, warningStatus());
  EXPECT_TRUE(out().empty());
  // Thirds: each share the double quotient stored in single precision.
  std::vector<float> t{1, 1, 1};
  MAPSHR(t, 1, 3, status_);
  EXPECT_EQ(t, std::vector<float>(3, static_cast<float>(1.0 / 3.0)));
}

TEST_F(MapShares, WarningsGoOnAndZeroRowsFailAfterAllRows) {
  // Rows (2, 0, -1), (0, 0, 0), (1, 0, 1), (0, 0, 0): column 2 all zero,
  // column 3 with sum 0 through a negative entry, rows 2 and 4 with sum 0.
  std::vector<float> m{2, 0, 1, 0, 0, 0, 0, 0, -1, 0, 1, 0};
  MAPSHR(m, 4, 3, status_);
  EXPECT_EQ(out(), (std::vector<std::string>{
                       " Warning: col sum of map matrix <= 0 at col            2",
                       " Warning: col sum of map matrix <= 0 at col            3",
                       " WARNING: map matrix had negative entries",
                       " Error: row sum of map matrix <= 0 at row            2      0.0000000000000000     ",
                       " Error: row sum of map matrix <= 0 at row            4      0.0000000000000000     "}));
  EXPECT_EQ(status_, status70("E - row sum of map matrix <= 0"));
  // Rows 1 and 3 were still divided; the failed rows stay as they were.
  EXPECT_EQ(m, (std::vector<float>{2, 0, 0.5f, 0, 0, 0, 0, 0, -1, 0, 0.5f, 0}));
}

// A(i, l, k) = base(l) x (i + 1) x (1 or 10 for k): every new element is its
// one-dimensional result scaled the same way, which shows the addressing.
std::vector<float> cube(const std::vector<float>& base) {
  // Pushed with k outermost and i innermost, so the vector is column-major for 2 x base size x 2.
  // Base (10, 20) gives 10, 20, 20, 40, 100, 200, 200, 400.
  std::vector<float> a;
  for (float k : {1.0f, 10.0f}) {
    for (float b : base) {
      for (float i : {1.0f, 2.0f}) a.push_back(b * i * k);
    }
  }
  return a;
}

TEST_F(MapShares, MapAndAggregateOverThreeParts) {
  struct Case {
    std::vector<float> weights;  // empty: MATMAP
    std::vector<float> expected;  // the one-dimensional result
  };
  // Normalised shares are columns (0.5, 0), (0.5, 0.5) and (0, 0.5). MATMAP: 5, 5 + 10, 10.
  // Weights (1, 3): SW of new element 2 is 0.5 + 1.5 = 2, and (5 + 30) / 2 = 17.5. Zero weights
  // give SW 0, so ST divides: 15 / 1 and 10 / 0.5.
  const Case cases[] = {
      {{}, {5, 15, 10}},
      {{1, 3}, {10, 17.5f, 20}},
      // Weights all 0: the share-weighted mean.
      {{0, 0}, {10, 15, 20}},
  };
  for (const Case& c : cases) {
    std::vector<float> m{1, 0, 1, 1, 0, 1};
    // Twelve results plus one sentinel, which must stay -7 to show nothing is written past the
    // end.
    std::vector<float> b(13, -7.0f);
    if (c.weights.empty()) {
      MATMAP3(cube({10, 20}), 2, 2, 2, m, 3, b, status_);
    } else {
      MATAGG3(cube({10, 20}), 2, 2, 2, m, 3, b, c.weights, status_);
    }
    std::vector<float> want = cube(c.expected);
    want.push_back(-7.0f);
    EXPECT_EQ(b, want) << c.weights.size();
    EXPECT_EQ(status_, warningStatus());
  }
}

TEST_F(MapShares, NewElementWithoutSharesGetsZero) {
  for (bool weighted : {false, true}) {
    // Column 2 all zero: its warning line, and 0 under both commands.
    std::vector<float> m{1, 2, 0, 0};
    std::vector<float> b(2, -7.0f);
    const std::vector<float> w{0, 0};
    if (weighted) {
      MATAGG3(std::vector<float>{3, 5}, 1, 2, 1, m, 2, b, w, status_);
    } else {
      MATMAP3(std::vector<float>{3, 5}, 1, 2, 1, m, 2, b, status_);
    }
    EXPECT_EQ(b, (std::vector<float>{weighted ? 4.0f : 8.0f, 0.0f}));
    EXPECT_EQ(out().back(), " Warning: col sum of map matrix <= 0 at col            2");
  }
}

TEST_F(MapShares, FailedRowsLeaveTheResultUnwritten) {
  // The second row (0, 0) fails, so MAPSHR sets the error and b keeps its sentinels.
  std::vector<float> m{1, 0, 1, 0};
  std::vector<float> b(2, -7.0f);
  MATMAP3(std::vector<float>{3, 5}, 1, 2, 1, m, 2, b, status_);
  EXPECT_EQ(status_, status70("E - row sum of map matrix <= 0"));
  EXPECT_EQ(b, std::vector<float>(2, -7.0f));
}

TEST_F(MapShares, ShapesBeyondTheArraysAreRefused) {
  std::vector<float> m{1, 1};
  std::vector<float> b(4, -7.0f);
  // A of 2 x 2 x 1 needs four values but two are given, so the call is refused before MAPSHR and m
  // is not normalised either.
  MATMAP3(std::vector<float>{3, 5}, 2, 2, 1, m, 1, b, status_);
  EXPECT_TRUE(vm::isError(status_));
  EXPECT_EQ(m, (std::vector<float>{1, 1}));
  EXPECT_EQ(b, std::vector<float>(4, -7.0f));
}

TEST_F(MapShares, SameBitsAsThePlainLoops) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int32_t n1, n2, n3, newSiz;
  };
  // n1 of 8 or more takes the tiled path, and so does MATAGG with a new element that is 0. 600
  // exceeds the 512 first-dimension tile. 5000, and 2100 with n1 2, span more than one tile of new
  // elements.
  const Case cases[] = {
      {1, 1, 1, 1},   {1, 5, 3, 2},   {3, 4, 5, 7},   {8, 3, 2, 3},     {13, 7, 3, 5},
      {600, 3, 2, 9}, {9, 5, 2, 500}, {1, 4, 2, 5000}, {2, 3, 2, 2100}, {17, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n1 << " x " << c.n2 << " x " << c.n3 << " to " << c.newSiz);
    const int64_t oldCount = int64_t{c.n1} * c.n2 * c.n3;
    const int64_t newCount = int64_t{c.n1} * c.newSiz * c.n3;
    std::vector<float> a = someValues(static_cast<std::size_t>(oldCount), 1);
    // A negative zero and a NaN in A check that both forms carry them through identically.
    a[0] = -0.0f;
    if (oldCount > 2) a[2] = nan;
    std::vector<float> shares = someValues(static_cast<std::size_t>(c.n2 * c.newSiz), 2);
    for (float& x : shares) x = std::fabs(x);
    // New element 2 has no shares; old element 1 has a share of -0.0 and a
    // negative one besides its positive ones.
    if (c.newSiz > 1) std::fill_n(shares.begin() + c.n2, c.n2, 0.0f);
    if (c.newSiz > 3) {
      shares[0] = -0.0f;
      shares[static_cast<std::size_t>(c.n2 * 3)] = -0.25f;
      shares[static_cast<std::size_t>(c.n2 * 2)] = 50.0f;
    }
    std::vector<float> weights = someValues(static_cast<std::size_t>(c.n2), 3);
    // With n2 1, every SW is then 0, so the share mean over ST is what gets compared.
    weights[0] = 0.0f;  // with a single old element, SW is 0: the share mean
    for (bool weighted : {false, true}) {
      SCOPED_TRACE(weighted);
      std::vector<float> plainM = shares, m = shares;
      std::vector<float> plainB(static_cast<std::size_t>(newCount) + 1, -7.0f), b = plainB;
      std::string plainStatus = warningStatus();
      const std::span<const float> w = weighted ? std::span<const float>(weights) : std::span<const float>();
      // Output is cleared before each run so the two runs' lines can be compared separately.
      clearOutput();
      plainMapShares(a, c.n1, c.n2, c.n3, plainM, c.newSiz, plainB, w, plainStatus);
      const std::vector<std::string> plainLines = out();
      clearOutput();
      status_ = warningStatus();
      if (weighted) {
        MATAGG3(a, c.n1, c.n2, c.n3, m, c.newSiz, b, weights, status_);
      } else {
        MATMAP3(a, c.n1, c.n2, c.n3, m, c.newSiz, b, status_);
      }
      EXPECT_EQ(status_, plainStatus);
      EXPECT_FALSE(vm::isError(status_));
      EXPECT_EQ(out(), plainLines);
      // The results are compared with memcmp so that NaN and the sign of zero count; float
      // equality would reject NaN and ignore the sign.
      EXPECT_EQ(std::memcmp(m.data(), plainM.data(), m.size() * sizeof(float)), 0);
      EXPECT_EQ(std::memcmp(b.data(), plainB.data(), b.size() * sizeof(float)), 0);
    }
  }
}

// The two commands run as the command loop runs them.
class MapCommands : public vm::test::HeaderArrayTest {
 protected:
  void SetUp() override {
    HeaderArrayTest::SetUp();
    resetProgramState();
    vm::runState().vmrun.pos(13) = 'y';  // echo arrays read and written
  }
  void TearDown() override {
    resetProgramState();
    HeaderArrayTest::TearDown();
  }
  // Writes OLD and SUP arrays to temporary files, opens them, opens NEW, and fills the header list
  // with the OLD headers.
  void files(const std::vector<RealArray>& old, const std::vector<RealArray>& sup) {
    ProgramState& run = programState();
    vm::test::writeRealArrays(tempPath("old0.har"), old);
    vm::test::writeRealArrays(tempPath("sup0.har"), sup);
    run.oldFile.unit = openBytes(readFile(tempPath("old0.har")), true, "old.har");
    run.supFile.unit = openBytes(readFile(tempPath("sup0.har")), true, "sup.har");
    run.newFile.unit = openNew("new.har");
    for (std::size_t i = 0; i < old.size(); ++i) run.headers.HEDLST[i] = old[i].header;
    run.headers.NHEAD = static_cast<int32_t>(old.size());
  }
  std::string command(std::string_view line) {
    ProgramState& run = programState();
    // The command line is padded to the fixed length, prepared and dispatched as in the loop; the
    // status comes back starting from blank.
    run.CMDLIN = vm::fixed(line, kCommandLineLength);
    std::string s = status70();
    clearOutput();
    EXPECT_TRUE(prepareCommandLine(run));
    dispatchCommand(run, s);
    return s;
  }
  std::vector<std::string> shown() const { return {out().begin() + 2, out().end()}; }
  RealArray written(std::string_view header) {
    // NEW is closed and read back before its arrays are inspected.
    closeAndRead(programState().newFile.unit);
    std::string s;
    RealArray a = vm::test::readRealArray(tempPath("new.har"), header, s);
    EXPECT_TRUE(vm::isBlank(s)) << s;
    return a;
  }
  std::vector<std::string> headersOnNew() {
    closeAndRead(programState().newFile.unit);
    return vm::test::headersOf(tempPath("new.har"));
  }
};

// Column-major 2 x 2: A(1, 1) is 1, A(2, 1) is 2, A(1, 2) is 10, A(2, 2) is 20.
const std::vector<RealArray> kOld{{"ABCD", {2, 2, 1, 1, 1, 1, 1}, {1, 2, 10, 20}, "two by two"}};
const std::vector<RealArray> kSup{
    {"MAP", {2, 3, 1, 1, 1, 1, 1}, {1, 0, 1, 1, 0, 1}, "map"},
    {"MAP3", {2, 3, 2, 1, 1, 1, 1}, {1, 0, 1, 1, 0, 1, 9, 9, 9, 9, 9, 9}, "map, third size"},
    {"ZROW", {2, 3, 1, 1, 1, 1, 1}, {1, 0, 1, 0, 1, 0}, "zero row"},
    {"WGT", {2, 1, 1, 1, 1, 1, 1}, {1, 3}, "weights"},
    {"WGT3", {3, 1, 1, 1, 1, 1, 1}, {1, 3, 5}, "three weights"},
};

TEST_F(MapCommands, MatmapMapsTheChosenDimension) {
  files(kOld, kSup);
  // MAP3 is 2 x 3 x 2. Only its first two sizes are compared with the OLD size and NewSiz, so its
  // third size and the trailing nines do not stop the map.
  EXPECT_EQ(command("matmap abcd 2x2 2 map3 3"), status70());
  const std::vector<std::string> lines = shown();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 6),
            (std::vector<std::string>{" Remapping OLD array:", " ABCD: two by two   with dimensions    2   2",
                                      "  in dimension   2 above",
                                      lines[4],  // the echo of the map read
                                      " NewSiz is   3"}));
  EXPECT_EQ(programState().headers.DONE[0], 1);
  const RealArray a = written("ABCD");
  EXPECT_EQ(a.sizes, (vm::Dims7{2, 3, 1, 1, 1, 1, 1}));
  // (1, 10) and (2, 20) mapped by the shares (0.5, 0.5, 0), (0, 0.5, 0.5).
  EXPECT_EQ(a.values, (std::vector<float>{0.5f, 1, 5.5f, 11, 5, 10}));
  EXPECT_EQ(a.longName, "two by two");
}

TEST_F(MapCommands, MataggAveragesWithWeights) {
  files(kOld, kSup);
  EXPECT_EQ(command("MATAGG abcd 2x2 1 map 3 wgt"), status70());
  EXPECT_TRUE(wroteLine(" Reading weight vector wgt ")) << ::testing::PrintToString(out());
  const RealArray a = written("ABCD");
  EXPECT_EQ(a.sizes, (vm::Dims7{3, 2, 1, 1, 1, 1, 1}));
  // Dimension 1 is mapped, column (1, 2) with weights (1, 3): SW 2 and (0.5 + 3) / 2 = 1.75; the
  // second column scales by 10.
  EXPECT_EQ(a.values, (std::vector<float>{1, 1.75f, 2, 10, 17.5f, 20}));
}

TEST_F(MapCommands, Refusals) {
  struct Case {
    const char* line;
    std::vector<std::string> lines;  // the last lines shown
    const char* status;
  };
  // Cases in order: MapDim beyond two dimensions, NewSiz that differs from the map's 3, a weight
  // vector of three against two old elements, a map whose second row is zero, and an expression
  // that does not fit ABCD's dimensions.
  const Case cases[] = {
      {"matmap abcd 2x2 3 map 3",
       {" Error: MapDim has value    3; value should be from    1 to    2"},
       "E- integer out of permitted range"},
      {"matmap abcd 2x2 2 map 4",
       {" Problem:", " Map matrix is size   2*  3", " Expected size   2*  4"},
       "E- dimensions dont match"},
      {"matagg abcd 2x2 2 map 3 wgt3",
       {" Problem:", " Weight vector is length   3", " Expected size   2"},
       "E- dimensions dont match"},
      {"matagg abcd 2x2 2 zrow 3 wgt",
       {" Error: row sum of map matrix <= 0 at row            2      0.0000000000000000     "},
       "E - row sum of map matrix <= 0"},
      {"matmap abcd 4 1 map 3", {}, "E-ARRAY DIMENSIONS DO NOT MATCH"},
  };
  files(kOld, kSup);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each command marks the OLD header in DONE, so the marks are cleared before each case.
    programState().headers.DONE.fill(0);
    EXPECT_EQ(command(c.line), status70(c.status));
    const std::vector<std::string> lines = shown();
    ASSERT_GE(lines.size(), c.lines.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(c.lines.size()), lines.end()),
              c.lines);
  }
  // No refused command writes anything to NEW.
  EXPECT_TRUE(headersOnNew().empty());
}

TEST_F(MapCommands, ResultBeyondTheWorkArraysIsRefused) {
  // 1000 x 2 x 1000 mapped to 1000 x 100 x 1000 elements.
  RealArray big{"BIG", {1000, 2, 1000, 1, 1, 1, 1}, std::vector<float>(2000000, 1.0f), "big"};
  RealArray map{"MAP", {2, 100, 1, 1, 1, 1, 1}, std::vector<float>(200, 1.0f), "map"};
  files({big}, {map});
  EXPECT_EQ(command("matmap big 1000x2x1000 2 map 100"), status70("E- parameter too small"));
  bool named = false;
  for (const std::string& line : out()) named = named || line.find("mmreal") != std::string::npos;
  EXPECT_TRUE(named) << ::testing::PrintToString(out());
  // Sizes of 1000 or more show as asterisks in the information lines.
  programState().headers.DONE.fill(0);
  // With MapDim 1, oldSize 1000 against the map's 2 rows: I3 cannot hold 1000, so the line shows
  // "***", then the "*" piece, then 100.
  EXPECT_EQ(command("matmap big 1000x2x1000 1 map 100"), status70("E- dimensions dont match"));
  EXPECT_EQ(out().back(), " Expected size ****100");
}

}  // namespace
}  // namespace vosk
