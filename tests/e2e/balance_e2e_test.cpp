// End-to-end runs of the balancing commands through vosk64 and vosk that fail
// on the way: the arithmetic problems that the finish of such a run names are
// those the command met up to its failure, and the run ends with the error of
// the command. OLD and SUP are built from bytes here.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "tests/e2e/run_process.h"
#include "tests/support/harray_bytes.h"

namespace vm::e2e {
namespace {

using vm::test::filler;
using vm::test::frame;
using vm::test::i32;
using vm::test::r32;
using vm::test::v1Header;

// A "2R" (reals) or "2I" (integers) matrix in one data record, column-major.
template <class Value>
std::string matrix(std::string_view header, int32_t rows, int32_t columns,
                   const std::vector<Value>& values) {
  std::string data =
      filler() + i32(1) + i32(rows) + i32(columns) + i32(1) + i32(rows) + i32(1) + i32(columns);
  for (Value v : values) {
    if constexpr (std::is_same_v<Value, float>) {
      data += r32(v);
    } else {
      data += i32(v);
    }
  }
  return v1Header(header, std::is_same_v<Value, float> ? "2R" : "2I", "FULL", "", {rows, columns}) +
         frame(data);
}

const std::string kProblemHeading = " %% Have encountered the arithmetic problem:";

class BalanceRun : public ProgramRun {
 protected:
  ProcessResult runWith(const std::string& commands) {
    ProcessResult r =
        runProcess({program_, {}, "old.har\nnew.har\nsup.har\n" + commands, dir_, {}});
    r.out = normalise(r.out, dir_, program_);
    return r;
  }
  // Whether the lines appear in this order, each right after the one before.
  static bool adjacent(const std::string& text, const std::vector<std::string>& wanted) {
    const std::vector<std::string> all = lines(text);
    return std::search(all.begin(), all.end(), wanted.begin(), wanted.end()) != all.end();
  }
};

TEST_P(BalanceRun, RaspartFailingAtARowNamesNoProblemOfTheRowsAfterIt) {
  // 20 x 20: rows but 6 and 11 have 1 in columns 3 to 20. Column 1's target
  // of 0 gives row 6 (1 in column 1 only) a sum of 0 in iteration 2; column
  // 2's target of 1e30 would make row 11's product (1e10 in column 2)
  // overflow in iteration 2, after row 6.
  std::vector<float> values(400, 0.0f);
  for (int32_t i = 0; i < 20; ++i) {
    if (i == 5 || i == 10) continue;
    for (int32_t j = 2; j < 20; ++j) values[static_cast<std::size_t>(i + j * 20)] = 1.0f;
  }
  values[5] = 1.0f;
  values[10 + 20] = 1e10f;
  std::vector<float> colTargets(19, 1.0f);
  colTargets[0] = 0.0f;
  colTargets[1] = 1e30f;
  writeFile(path("old.har"), matrix("RF", 20, 20, values));
  writeFile(path("sup.har"),
            matrix("RFR", 20, 1, std::vector<float>(20, 1.0f)) + matrix("RFC", 19, 1, colTargets));
  const ProcessResult r = runWith("raspart rf 20x20 rfr 20 rfc 19\ncopy\n");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_TRUE(adjacent(r.out, {" Error - zero denominator in RAS row scaling",
                               "    at row            6", "   Error in subroutine RASSIT"}))
      << r.out;
  EXPECT_TRUE(has(r.out, "   (E- zero denominator in RAS row scaling)")) << r.out;
  EXPECT_FALSE(has(r.out, kProblemHeading)) << r.out;
}

TEST_P(BalanceRun, RasblkNamesOnlyTheProblemsMetUpToItsFailure) {
  const float inf = std::numeric_limits<float>::infinity();
  // 4 x 2 in blocks (1, 1, 2, 2): block 1's column 1 is all 0 under a
  // positive target, so the first pair fails before block 2's column 1
  // (inf and -inf) is totalled.
  const std::vector<float> small{0, 0, inf, -inf, 1, 1, 1, 1};
  // 1000 x 2 in one block, row targets 10: rows 400 and 401 hold (1e38,
  // -1e38) and (-1e38, 1e38), which the block-and-column factor 5000/599
  // overflows to infinities; row 301 is 0 and fails the row step before
  // rows 400 and 401 are summed (inf - inf, an invalid operation).
  std::vector<float> large(2000, 1.0f);
  large[300] = large[1300] = 0.0f;
  large[399] = large[1400] = 1e38f;
  large[1399] = large[400] = -1e38f;
  writeFile(path("old.har"), matrix("BM", 4, 2, small) + matrix("LM", 1000, 2, large));
  writeFile(path("sup.har"), matrix("BR", 4, 1, std::vector<float>(4, 1.0f)) +
                                 matrix("BC", 2, 2, std::vector<float>(4, 1.0f)) +
                                 matrix("BB", 4, 1, std::vector<int32_t>{1, 1, 2, 2}) +
                                 matrix("LR", 1000, 1, std::vector<float>(1000, 10.0f)) +
                                 matrix("LC", 1, 2, std::vector<float>{1, 1}) +
                                 matrix("LB", 1000, 1, std::vector<int32_t>(1000, 1)));
  struct Case {
    const char* name;
    std::string command;
    std::vector<std::string> lines;  // the failure's lines
    std::string status;
    std::string problems;  // the line after the heading; empty for no heading
  };
  const Case cases[] = {
      {"first pair", "rasblk bm 4x2 br 4 bc 2x2 bb 2",
       {" ERROR: ctot <=0.0 for col            1", " at blk            1  iter            1"},
       "E-bad COLTGT", ""},
      {"row 301", "rasblk lm 1000x2 lr 1000 lc 1x2 lb 1",
       {" Error - zero denominator in RAS row scaling", "    at row          301"},
       "E- zero denominator in RAS row scaling", "  arithmetic overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = runWith(c.command + "\ncopy\n");
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(adjacent(r.out, c.lines)) << r.out;
    EXPECT_TRUE(has(r.out, "   (" + c.status + ")")) << r.out;
    if (c.problems.empty()) {
      EXPECT_FALSE(has(r.out, kProblemHeading)) << r.out;
    } else {
      EXPECT_TRUE(adjacent(r.out, {kProblemHeading, c.problems})) << r.out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, BalanceRun, ::testing::ValuesIn(kPrograms), programName);

}  // namespace
}  // namespace vm::e2e
