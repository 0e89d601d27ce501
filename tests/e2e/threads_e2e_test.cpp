// End-to-end runs of the commands that share large arrays out between helper
// threads (AGGREG, TRANSPOSE) through both programs, with the thread count
// set by OMP_NUM_THREADS: an arithmetic problem raised on any thread ends the
// run as on one thread, and a count of 1 works on the calling thread alone
// with the same results.
//
// The arrays are just large enough for four parts: AGGREG shares out the last
// dimension in parts of at least 2^18 / (n1 x n2) + 1, so 8 x 4 x 32800 and
// 2 x 4 x 131200 make four parts of 8200 and 32800 each; the first runs on the
// calling thread. A first dimension of 8 or more takes the kernel's walk by
// tiles, a shorter one its walk by lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "subs/harray/realread.h"
#include "tests/e2e/run_process.h"
#include "tests/support/harray_bytes.h"

namespace vm::e2e {
namespace {

using vm::test::v1IntMatrix;
using vm::test::v1RealArray;

using Sizes = std::array<int32_t, 7>;

// An OLD array AF of n1 x 4 x n3 aggregated in dimension 2 into 2 by the map
// AFM (1, 1, 2, 2) and the weights AFW, stored n1 x 4 x n3 or (repeated along
// dimension 3) n1 x 4 x 1.
struct Aggregation {
  int32_t n1, n3;
  bool repeated;

  int64_t plane() const { return int64_t{n1} * 4; }
  std::string sizes() const { return std::to_string(n1) + "x4x" + std::to_string(n3); }
  std::string command() const {
    return "aggreg af " + sizes() + " 2 afm 2 afw " + (repeated ? std::to_string(n1) + "x4x1" : sizes()) +
           "\n";
  }
};

// Where the problem is raised: A(1, 1, k + 1) holds `value` and its weight is
// `weight`; 16 x 3e38 overflows, 0 x infinity is an invalid operation.
struct Problem {
  int64_t k;
  float value;
  float weight;
};

// A run in each build; NEW is read back with the library's reader.
class ThreadedRun : public vm::test::HeaderArrayTest, public ::testing::WithParamInterface<Build> {
 protected:
  void SetUp() override {
    HeaderArrayTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = freshDirectory(std::string("threads.") + info->name());
    program_ = binaryPath(GetParam().program);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  bool build32() const { return GetParam().build32; }

  ProcessResult run(const std::string& commands, const std::string& threads) {
    std::filesystem::remove(path("new.har"));
    ProcessResult r = runProcess({program_, {}, "old.har\nnew.har\nsup.har\n" + commands + "stop\n", dir_,
                                  {"OMP_NUM_THREADS=" + threads}});
    r.out = normalise(r.out, dir_, program_);
    return r;
  }

  // The real array of NEW under the header, as the library reads it.
  std::vector<float> readNew(std::string_view header, int64_t count) {
    const int32_t unit = openBytes(readFile(path("new.har")), true, "back" + std::to_string(++reads_) + ".har");
    std::vector<float> values(static_cast<std::size_t>(count), 0.0f);
    vm::Dims7 dims{};
    std::string longName(70, ' ');
    std::string readStatus = status70();
    vm::GTRVAD(unit, header, values, count, "test", 1, dims, 7, longName, 0, readStatus);
    EXPECT_EQ(readStatus, status70()) << header;
    return values;
  }

  static bool has(const std::string& text, const std::string& line) { return hasLine(text, line); }
  static bool inOrder(const std::string& text, const std::vector<std::string>& wanted) {
    return linesInOrder(text, wanted);
  }

  std::string dir_;
  std::string program_;
  int reads_ = 0;

  // OLD holds AF (values 1 + l + k mod 7 for A(i, l, k)) and, when `transposed`
  // is set, TR of the same sizes; SUP holds AFW (weights 1 + l) and AFM.
  void writeFiles(const Aggregation& g, const Problem* problem, bool transposed = false) {
    const Sizes oldSizes{g.n1, 4, g.n3, 1, 1, 1, 1};
    std::vector<float> a(static_cast<std::size_t>(g.plane() * g.n3));
    for (int64_t k = 0; k < g.n3; ++k) {
      for (int64_t l = 0; l < 4; ++l) {
        for (int64_t i = 0; i < g.n1; ++i) {
          a[static_cast<std::size_t>(i + g.n1 * l + g.plane() * k)] = static_cast<float>(1 + l + k % 7);
        }
      }
    }
    const int32_t weightK = g.repeated ? 1 : g.n3;
    std::vector<float> w(static_cast<std::size_t>(g.plane() * weightK));
    for (std::size_t x = 0; x < w.size(); ++x) {
      w[x] = static_cast<float>(1 + (x / static_cast<std::size_t>(g.n1)) % 4);
    }
    if (problem != nullptr) {
      a[static_cast<std::size_t>(g.plane() * problem->k)] = problem->value;
      w[static_cast<std::size_t>(g.repeated ? 0 : g.plane() * problem->k)] = problem->weight;
    }
    std::string old = v1RealArray("AF", "aggregated", oldSizes, a);
    if (transposed) old += v1RealArray("TR", "transposed", oldSizes, a);
    writeFile(path("old.har"), old);
    writeFile(path("sup.har"), v1RealArray("AFW", "weights", {g.n1, 4, weightK, 1, 1, 1, 1}, w) +
                                   v1IntMatrix("AFM", "map", 4, 1, {1, 1, 2, 2}));
  }
};

const std::vector<std::string> kCompleted = {" PROGRAM STOPPED", "  ",
                                             "  (The program has completed without error.)"};
std::vector<std::string> problemEnd(const std::string& problem) {
  return {" PROGRAM STOPPED", " %% Have encountered the arithmetic problem:", "  " + problem, "  ",
          "  (The program terminated with an error.)"};
}

// An overflow or an invalid operation in the first, a middle or the last of
// the four parts ends the run with the problem and exit code 1.
struct ProblemCase {
  const char* name;
  Aggregation g;
  Problem problem;
  const char* line;
};

const float kInfinity = std::numeric_limits<float>::infinity();
const char* const kOverflow = "arithmetic overflow";
const char* const kInvalid = "invalid operation";

class ThreadedProblems : public ThreadedRun {
 protected:
  void expectProblems(std::initializer_list<ProblemCase> cases) {
    for (const ProblemCase& c : cases) {
      SCOPED_TRACE(c.name);
      writeFiles(c.g, &c.problem);
      const ProcessResult r = run(c.g.command(), "4");
      EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
      EXPECT_TRUE(inOrder(r.out, problemEnd(c.line))) << r.out;
      EXPECT_FALSE(has(r.out, kCompleted[2])) << r.out;
    }
  }
};

// The kernel's walk by tiles (a first dimension of 8): parts of 8200.
TEST_P(ThreadedProblems, OfEveryThreadEndTheRunInTheWalkByTiles) {
  const Aggregation tiles{8, 32800, false}, repeated{8, 32800, true};
  expectProblems({
      {"overflow in the first part", tiles, {100, 3e38f, 16}, kOverflow},
      {"overflow in a middle part", tiles, {16400, 3e38f, 16}, kOverflow},
      {"overflow in the last part", tiles, {32799, 3e38f, 16}, kOverflow},
      {"invalid in the first part", tiles, {8199, kInfinity, 0}, kInvalid},
      {"invalid in a middle part", tiles, {8200, kInfinity, 0}, kInvalid},
      {"invalid in the last part", tiles, {24600, kInfinity, 0}, kInvalid},
      {"repeated weights, overflow in a middle part", repeated, {20000, 3e38f, 16}, kOverflow},
      {"repeated weights, invalid in the last part", repeated, {30000, kInfinity, 0}, kInvalid},
  });
}

// The kernel's walk by lines (a first dimension of 2): parts of 32800.
TEST_P(ThreadedProblems, OfEveryThreadEndTheRunInTheWalkByLines) {
  const Aggregation lines{2, 131200, false}, repeated{2, 131200, true};
  expectProblems({
      {"overflow in the first part", lines, {0, 3e38f, 16}, kOverflow},
      {"overflow in a middle part", lines, {65600, 3e38f, 16}, kOverflow},
      {"overflow in the last part", lines, {131199, 3e38f, 16}, kOverflow},
      {"invalid in the first part", lines, {32799, kInfinity, 0}, kInvalid},
      {"invalid in a middle part", lines, {32800, kInfinity, 0}, kInvalid},
      {"invalid in the last part", lines, {100000, kInfinity, 0}, kInvalid},
      {"repeated weights, overflow in the last part", repeated, {98400, 3e38f, 16}, kOverflow},
      {"repeated weights, invalid in a middle part", repeated, {70000, kInfinity, 0}, kInvalid},
  });
}

// A run with an arithmetic problem on a helper thread prints what the same
// run on one thread prints, and writes the same NEW.
TEST_P(ThreadedRun, AProblemOnAHelperEndsTheRunAsOnOneThread) {
  const Aggregation g{8, 32800, false};
  const Problem problem{24600, 3e38f, 16};
  writeFiles(g, &problem);
  const ProcessResult one = run(g.command(), "1");
  const std::string newOfOne = readFile(path("new.har"));
  const ProcessResult four = run(g.command(), "4");
  EXPECT_EQ(four.exitCode, 1) << four.out;
  EXPECT_EQ(one.exitCode, 1) << one.out;
  EXPECT_EQ(readFile(path("new.har")), newOfOne);
  // The same lines but the thread count of the start (vosk64 only) and the
  // name of the log file, which is a new one each run.
  std::string expected = one.out;
  const std::string omp1 = "  OPENMP number of threads: 1\n", omp4 = "  OPENMP number of threads: 4\n";
  if (!build32()) {
    ASSERT_NE(expected.find(omp1), std::string::npos) << expected;
    expected.replace(expected.find(omp1), omp1.size(), omp4);
  }
  const std::string log1 = "'vmxx1.log'", log2 = "'vmxx2.log'";
  ASSERT_NE(expected.find(log1), std::string::npos) << expected;
  expected.replace(expected.find(log1), log1.size(), log2);
  EXPECT_EQ(four.out, expected);
}

// With OMP_NUM_THREADS=1 the start-up line says 1 and the large AGGREG and
// TRANSPOSE write what they write on four threads.
TEST_P(ThreadedRun, OneThreadOfTheRunTimeGivesTheSameResults) {
  const Aggregation g{8, 32800, false};
  writeFiles(g, nullptr, true);
  const std::string commands = g.command() + "transpose tr 8x4x32800 2 3\n";
  const ProcessResult four = run(commands, "4");
  ASSERT_EQ(four.exitCode, 0) << four.out << four.err;
  const std::string newOfFour = readFile(path("new.har"));
  const ProcessResult one = run(commands, "1");
  ASSERT_EQ(one.exitCode, 0) << one.out << one.err;
  EXPECT_TRUE(inOrder(one.out, kCompleted)) << one.out;
  if (!build32()) {
    EXPECT_TRUE(has(one.out, "  OPENMP number of threads: 1")) << one.out;
    EXPECT_TRUE(has(four.out, "  OPENMP number of threads: 4")) << four.out;
  }
  EXPECT_EQ(readFile(path("new.har")), newOfFour);
  // A(i, l, k) = 1 + l + k mod 7 with weights 1 + l: new element 1 takes
  // l = 0, 1 ((1 x a + 2 x (a + 1)) / 3), new element 2 takes l = 2, 3.
  const std::vector<float> b = readNew("AF", 8 * 2 * 32800);
  int64_t wrong = 0;
  for (int64_t k = 0; k < 32800; ++k) {
    const double a = static_cast<double>(1 + k % 7);
    const float first = static_cast<float>((1.0 * a + 2.0 * (a + 1)) / 3.0);
    const float second = static_cast<float>((3.0 * (a + 2) + 4.0 * (a + 3)) / 7.0);
    for (int64_t i = 0; i < 8; ++i) {
      wrong += b[static_cast<std::size_t>(i + 16 * k)] != first;
      wrong += b[static_cast<std::size_t>(i + 8 + 16 * k)] != second;
    }
  }
  EXPECT_EQ(wrong, 0);
  // TR(i, k, l) = A(i, l, k).
  const std::vector<float> t = readNew("TR", 8 * 4 * 32800);
  for (const int64_t k : {0, 8199, 8200, 16400, 24600, 32799}) {
    for (int64_t l = 0; l < 4; ++l) {
      EXPECT_EQ(t[static_cast<std::size_t>(8 * k + 8 * 32800 * l + 7)], static_cast<float>(1 + l + k % 7));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, ThreadedRun, ::testing::ValuesIn(kPrograms), programName);
INSTANTIATE_TEST_SUITE_P(Builds, ThreadedProblems, ::testing::ValuesIn(kPrograms), programName);

}  // namespace
}  // namespace vm::e2e
