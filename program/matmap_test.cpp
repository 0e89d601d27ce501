#include "program/matmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/runstate.h"
#include "program/commands.h"
#include "program/state.h"
#include "tests/support/harray_bytes.h"
#include "subs/run/status.h"
#include "tests/support/real_files.h"

namespace vosk {
namespace {

using vm::test::RealArray;

class MapShares : public vm::test::LibraryTest {
 protected:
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
  const Case cases[] = {
      {{}, {5, 15, 10}},
      {{1, 3}, {10, 17.5f, 20}},
      // Weights all 0: the share-weighted mean.
      {{0, 0}, {10, 15, 20}},
  };
  for (const Case& c : cases) {
    std::vector<float> m{1, 0, 1, 1, 0, 1};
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
  std::vector<float> m{1, 0, 1, 0};
  std::vector<float> b(2, -7.0f);
  MATMAP3(std::vector<float>{3, 5}, 1, 2, 1, m, 2, b, status_);
  EXPECT_EQ(status_, status70("E - row sum of map matrix <= 0"));
  EXPECT_EQ(b, std::vector<float>(2, -7.0f));
}

TEST_F(MapShares, ShapesBeyondTheArraysAreRefused) {
  std::vector<float> m{1, 1};
  std::vector<float> b(4, -7.0f);
  MATMAP3(std::vector<float>{3, 5}, 2, 2, 1, m, 1, b, status_);
  EXPECT_TRUE(vm::isError(status_));
  EXPECT_EQ(m, (std::vector<float>{1, 1}));
  EXPECT_EQ(b, std::vector<float>(4, -7.0f));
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
    run.CMDLIN = vm::fixed(line, kCommandLineLength);
    std::string s = status70();
    clearOutput();
    EXPECT_TRUE(prepareCommandLine(run));
    dispatchCommand(run, s);
    return s;
  }
  std::vector<std::string> shown() const { return {out().begin() + 2, out().end()}; }
  RealArray written(std::string_view header) {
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
  EXPECT_EQ(a.values, (std::vector<float>{1, 1.75f, 2, 10, 17.5f, 20}));
}

TEST_F(MapCommands, Refusals) {
  struct Case {
    const char* line;
    std::vector<std::string> lines;  // the last lines shown
    const char* status;
  };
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
    programState().headers.DONE.fill(0);
    EXPECT_EQ(command(c.line), status70(c.status));
    const std::vector<std::string> lines = shown();
    ASSERT_GE(lines.size(), c.lines.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(c.lines.size()), lines.end()),
              c.lines);
  }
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
  EXPECT_EQ(command("matmap big 1000x2x1000 1 map 100"), status70("E- dimensions dont match"));
  EXPECT_EQ(out().back(), " Expected size ****100");
}

}  // namespace
}  // namespace vosk
