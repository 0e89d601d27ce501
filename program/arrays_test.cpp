#include "program/arrays.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cfenv>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/fpflags.h"
#include "program/dims.h"
#include "program/remap.h"
#include "program/reshape.h"
#include "program/state.h"
#include "subs/run/start.h"
#include "tests/support/kernel_values.h"
#include "subs/harray/realwrite.h"
#include "tests/support/capture.h"
#include "modules/runstate.h"
#include "tests/support/harray_bytes.h"

namespace vosk {
namespace {

class HeaderClaims : public vm::test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    list_.HEDLST[0] = "AB  ";
    list_.HEDLST[1] = "ABCD";
    list_.HEDLST[2] = "XXCD";
    list_.NHEAD = 3;
  }
  HeaderList list_;
};

TEST_F(HeaderClaims, FirstCheckClaimsUpperCasedHeader) {
  std::string status = warningStatus();
  std::string header = headerOfWord("abcde");
  HEDOK1(header, list_.HEDLST, list_.DONE, list_.NHEAD, status);
  EXPECT_EQ(header, "ABCD");
  EXPECT_EQ(status, warningStatus());
  EXPECT_EQ(list_.DONE[1], 1);
  EXPECT_TRUE(out().empty());

  header = headerOfWord("ab");
  HEDOK2(header, list_.HEDLST, list_.DONE, list_.NHEAD, status);
  EXPECT_EQ(header, "AB  ");
  EXPECT_EQ(list_.DONE[0], 1);
  EXPECT_EQ(status, warningStatus());
}

TEST_F(HeaderClaims, SecondClaimFailsForBothChecks) {
  list_.DONE[1] = 1;
  for (auto check : {&HEDOK1, &HEDOK2}) {
    clearOutput();
    std::string status = status70();
    std::string header = "abcd";
    check(header, list_.HEDLST, list_.DONE, list_.NHEAD, status);
    EXPECT_EQ(out(), std::vector<std::string>{"  HEADER ABCD ALREADY MODIFIED"});
    EXPECT_EQ(status, status70("E-ARRAY ALREADY PROCESSED"));
  }
}

TEST_F(HeaderClaims, MissingHeader) {
  std::string status = warningStatus();
  std::string header = "zz  ";
  HEDOK2(header, list_.HEDLST, list_.DONE, list_.NHEAD, status);
  EXPECT_EQ(status, warningStatus());
  EXPECT_TRUE(out().empty());

  // Entries beyond the header count are not looked at.
  header = "XXCD";
  HEDOK1(header, list_.HEDLST, list_.DONE, 2, status);
  EXPECT_EQ(out(), std::vector<std::string>{"  HEADER XXCD IS NOT ON OLD FILE"});
  EXPECT_EQ(status, status70("E-NO SUCH ARRAY"));
  EXPECT_EQ(list_.DONE[2], 0);

  status = status70();
  HEDOK2(header, list_.HEDLST, list_.DONE, 0, status);
  EXPECT_EQ(status, status70());
}

TEST(WorkArrays, HoldTheBuildsCapacity) {
  // The whole block of six arrays, as each build allocates it.
  EXPECT_EQ(sizeof(Vosk1), vm::kBuild32 ? 244880000u : 1164960000u);
  Vosk1& arrays = workArrays();
  arrays.OLDARR[kMmreal - 1] = 1.5f;
  arrays.CHRARR[kMaxvec - 1][kChrarrTextLength - 1] = 'z';
  EXPECT_EQ(&workArrays().OLDARR[kMmreal - 1], &arrays.OLDARR[kMmreal - 1]);
}

// Reading real arrays of OLD and SUP against dimension expressions, and writing
// results to NEW.
class ArrayAccess : public vm::test::HeaderArrayTest {
 protected:
  // An "RL" array ABCD of 10 x 1 x 5 with values 1, 2, ... 50, and a "2I" matrix INTS.
  int32_t openOld() {
    const vm::Dims7 sizes{10, 1, 5, 1, 1, 1, 1};
    const vm::Dims7 first{1, 1, 1, 1, 1, 1, 1};
    const int32_t unit = openNew("old.har");
    vm::PUT7R(unit, "ABCD", values(50), sizes, first, sizes, "ten by five", 8000, 0, status);
    EXPECT_TRUE(vm::isBlank(status)) << status;
    closeAndRead(unit, "old.har");
    clearOutput();
    return openBytes(readFile(tempPath("old.har")) +
                     vm::test::v1Header("INTS", "2I", "FULL", "ints", {1, 1}) +
                     vm::test::frame(vm::test::filler() + vm::test::i32(1) + vm::test::i32(1) +
                                     vm::test::i32(1) + vm::test::i32(1) + vm::test::i32(1) +
                                     vm::test::i32(1) + vm::test::i32(1) + vm::test::i32(7)));
  }
  static std::vector<float> values(int n) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    return v;
  }
  void SetUp() override {
    HeaderArrayTest::SetUp();
    vm::runState().vmrun.pos(13) = 'y';  // echo arrays read and written
    list_.HEDLST[0] = "ABCD";
    list_.HEDLST[1] = "INTS";
    list_.NHEAD = 2;
  }
  HeaderList list_;
  std::vector<float> array_ = std::vector<float>(64, -1.0f);
  DimensionList dims_{};
  int32_t ndim_ = -1;
  std::string longName_ = std::string(70, ' ');
};

TEST_F(ArrayAccess, OldArrayMatchedLooselyAgainstTheExpression) {
  struct Case {
    std::string expression;
    DimensionList dims;
    int32_t ndim;
    std::string status;
  };
  const Case cases[] = {
      {"10x5", {10, 5, 1, 1, 1, 1, 1}, 2, ""},
      {"10X1*5", {10, 1, 5, 1, 1, 1, 1}, 3, ""},
      {"1x10x5x1", {1, 10, 5, 1, 1, 1, 1}, 4, ""},
      {"5x10", {5, 10, 1, 1, 1, 1, 1}, 2, "E-ARRAY DIMENSIONS DO NOT MATCH"},
      {"50", {50, 1, 1, 1, 1, 1, 1}, 1, "E-ARRAY DIMENSIONS DO NOT MATCH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const int32_t unit = openOld();
    list_.DONE.fill(0);
    std::string header = "abcd";
    std::string expression = vm::fixed(c.expression, kExpressionLength);
    std::fill(array_.begin(), array_.end(), -1.0f);
    GETOLD(unit, header, expression, list_.HEDLST, list_.DONE, list_.NHEAD, array_, 60, dims_,
           ndim_, longName_, status);
    EXPECT_EQ(status, status70(c.status));
    EXPECT_EQ(dims_, c.dims);
    EXPECT_EQ(ndim_, c.ndim);
    EXPECT_EQ(header, "ABCD");
    EXPECT_EQ(list_.DONE[0], 1);  // claimed before it is read
    EXPECT_TRUE(vm::isBlank(expression));
    EXPECT_EQ(vm::trimRight(longName_), "ten by five");
    // Read in storage order from the first element; the rest untouched.
    EXPECT_EQ(std::vector<float>(array_.begin(), array_.begin() + 50), values(50));
    EXPECT_EQ(array_[50], -1.0f);
    // The only line is the library's echo of the array read.
    EXPECT_EQ(out().size(), 1u);
    vm::units().close(unit, false);
    clearOutput();
    status = status70();
  }
}

TEST_F(ArrayAccess, OldArrayRefusedBeforeItIsRead) {
  const int32_t unit = openOld();
  struct Case {
    const char* header;
    int32_t claimed;
    std::string line;
    std::string status;
  };
  const Case cases[] = {
      {"ABCD", 1, "  HEADER ABCD ALREADY MODIFIED", "E-ARRAY ALREADY PROCESSED"},
      {"WXYZ", 0, "  HEADER WXYZ IS NOT ON OLD FILE", "E-NO SUCH ARRAY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    list_.DONE[0] = c.claimed;
    clearOutput();
    std::string header = c.header;
    std::string expression = vm::fixed("10x5", kExpressionLength);
    status = warningStatus();  // GETOLD starts from a blank status
    GETOLD(unit, header, expression, list_.HEDLST, list_.DONE, list_.NHEAD, array_, 60, dims_,
           ndim_, longName_, status);
    EXPECT_EQ(status, status70(c.status));
    EXPECT_EQ(out(), std::vector<std::string>{c.line});
    EXPECT_EQ(array_[0], -1.0f);
  }
}

TEST_F(ArrayAccess, SupArrayReadWithoutClaimOrUpperCase) {
  const int32_t unit = openOld();
  std::string header = "abcd";
  std::string expression = vm::fixed("10x5", kExpressionLength);
  status = warningStatus();
  GETSUP(unit, header, expression, array_, 60, dims_, ndim_, longName_, status);
  EXPECT_EQ(status, status70());
  EXPECT_EQ(header, "abcd");
  EXPECT_EQ(list_.DONE[0], 0);
  EXPECT_EQ(ndim_, 2);
  EXPECT_EQ(array_[49], 50.0f);

  // An invalid expression, a missing header and an integer array fail with
  // their own statuses.
  expression = vm::fixed("10xx5", kExpressionLength);
  GETSUP(unit, "ABCD", expression, array_, 60, dims_, ndim_, longName_, status);
  EXPECT_EQ(status, status70("E-INVALID DIMENSION EXPRESSION"));
  expression = vm::fixed("1", kExpressionLength);
  GETSUP(unit, "NONE", expression, array_, 60, dims_, ndim_, longName_, status);
  EXPECT_EQ(status, status70("E-HEADER NOT FOUND"));
}

TEST_F(ArrayAccess, ReadNeverPassesTheCapacityOrTheArray) {
  const int32_t unit = openOld();
  // A capacity below the array's size is refused by the reader.
  GETMAT(unit, "ABCD", dims_, array_, 49, longName_, status);
  EXPECT_EQ(status[0], 'E') << status;
  EXPECT_EQ(array_[0], -1.0f);
  // A capacity beyond the array handed over counts as the array's size.
  status = status70();
  std::vector<float> small(40, -1.0f);
  GETMAT(unit, "ABCD", dims_, small, kMmreal, longName_, status);
  EXPECT_EQ(status[0], 'E') << status;
}

TEST_F(ArrayAccess, ResultWrittenAsRlWithoutSizesOfOne) {
  const int32_t unit = openNew();
  DimensionList dims{1, 10, 1, 5, 1, 1, 1};
  PUTMAT(unit, "RSLT", dims, values(50), "result", status);
  EXPECT_EQ(status, status70());
  EXPECT_EQ(dims, (DimensionList{10, 5, 1, 1, 1, 1, 1}));
  PUT3(unit, "CUBE", 2, 1, 3, values(6), "cube", status);
  EXPECT_EQ(status, status70());
  const std::vector<std::string> records = vm::test::unframe(closeAndRead(unit));
  ASSERT_EQ(records.size(), 10u);
  using vm::test::i32;
  EXPECT_EQ(records[0], "RSLT");
  const std::string sizes105 = i32(7) + i32(10) + i32(5) + i32(1) + i32(1) + i32(1) + i32(1) + i32(1);
  EXPECT_EQ(records[1], "    RLFULL" + vm::fixed("result", 70) + sizes105);
  EXPECT_EQ(records[2], "    " + i32(3) + sizes105);
  EXPECT_EQ(records[5], "CUBE");
  // No compaction: the size of 1 stays in the middle.
  const std::string sizes213 = i32(7) + i32(2) + i32(1) + i32(3) + i32(1) + i32(1) + i32(1) + i32(1);
  EXPECT_EQ(records[6], "    RLFULL" + vm::fixed("cube", 70) + sizes213);
}

// Arrays without elements whose other sizes run a product past 64 bits are
// read and written again with their sizes (those of 1 left out), whatever
// the array in memory holds.
TEST_F(ArrayAccess, ArraysWithoutElementsBesideHugeSizesReadAndWritten) {
  for (const vm::Dims7& n : vm::test::emptySizesBesideHugeOnes()) {
    SCOPED_TRACE(::testing::PrintToString(n));
    status = status70();
    const int32_t in = openBytes(vm::test::v1Header("ZERO", "RL", "FULL", "none", {n[0], n[1], n[2], n[3], n[4], n[5], n[6]}) +
                                 vm::test::fullRealData(n, {}), true, "zero.har");
    DimensionList dims{};
    GETMAT(in, "ZERO", dims, array_, kMmreal, longName_, status);
    closeAndRead(in, "zero.har");
    ASSERT_EQ(status, status70());
    EXPECT_EQ(dims, n);
    const int32_t out = openNew();
    PUTMAT(out, "ZERO", dims, array_, longName_, status);
    EXPECT_EQ(status, status70());
    vm::Dims7 compact{1, 1, 1, 1, 1, 1, 1};
    std::copy_if(n.begin(), n.end(), compact.begin(), [](int32_t s) { return s != 1; });
    EXPECT_EQ(dims, compact);
    EXPECT_EQ(closeAndRead(out),
              vm::test::v1Header("ZERO", "RL", "FULL", "none",
                                 {compact[0], compact[1], compact[2], compact[3], compact[4],
                                  compact[5], compact[6]}) +
                  vm::test::fullRealData(compact, {}));
  }
}

TEST_F(ArrayAccess, WriteOfMoreThanTheArrayHoldsIsRefused) {
  const int32_t unit = openNew();
  DimensionList dims{10, 5, 1, 1, 1, 1, 1};
  PUTMAT(unit, "RSLT", dims, values(49), "result", status);
  EXPECT_EQ(status[0], 'E');
  EXPECT_TRUE(internalError());
  expectTrace("putmat");
  status = status70();
  PUT3(unit, "CUBE", 2, -1, 3, values(6), "cube", status);
  EXPECT_EQ(status[0], 'E');
  expectTrace("put3");
  EXPECT_EQ(closeAndRead(unit), "");
}

// Parts cover the whole range once, on four threads at most, each at least a
// grain long unless there is a single part.
TEST(ForEachPart, CoversTheRangeOnceInLongEnoughParts) {
  struct Case {
    int64_t count, grain;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{5, 10}, Case{7, 2}, Case{8, 2}, Case{1001, 3},
                       Case{100, 100}, Case{199, 100}}) {
    SCOPED_TRACE(::testing::Message() << c.count << " by " << c.grain);
    std::vector<int> seen(static_cast<std::size_t>(c.count), 0);
    std::vector<int64_t> lengths(static_cast<std::size_t>(c.count) + 1, -1);
    forEachPart(c.count, c.grain, [&](int64_t first, int64_t end) {
      lengths[static_cast<std::size_t>(first)] = end - first;
      for (int64_t i = first; i < end; ++i) ++seen[static_cast<std::size_t>(i)];
    });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), c.count);
    const auto parts = std::count_if(lengths.begin(), lengths.end(), [](int64_t n) { return n >= 0; });
    EXPECT_LE(parts, 4);
    if (c.count == 0) {
      EXPECT_EQ(parts, 0);
    }
    for (const int64_t n : lengths) {
      if (n >= 0 && parts > 1) {
        EXPECT_GE(n, c.grain);
      }
    }
  }
}

// ---- The helper threads of forEachPart ----

// Each test takes the thread count and the thread starter it needs; both are
// undone after it, and the floating-point flags are left clear.
class HelperThreads : public ::testing::Test {
 protected:
  void SetUp() override { clearFlags(); }
  void TearDown() override {
    setThreadStarterForTests({});
    setThreadCountForTests(0);
    clearFlags();
  }
  static void clearFlags() {
    platform::FloatingPointProblems unused;
    platform::readFloatingPointFlags(true, unused);
  }
  static platform::FloatingPointProblems flags() {
    platform::FloatingPointProblems problems;
    EXPECT_TRUE(platform::readFloatingPointFlags(false, problems));
    return problems;
  }
  // A starter of real threads that counts its starts and makes the starts
  // whose numbers (from 1) are in `failing` fail as std::thread fails.
  void startThreadsFailing(std::vector<int> failing) {
    setThreadStarterForTests([this, failing](std::function<void()> work) {
      const int start = ++starts_;
      if (std::find(failing.begin(), failing.end(), start) != failing.end()) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      ++started_;
      return std::thread(std::move(work));
    });
  }
  std::atomic<int> starts_{0};   // starts tried
  std::atomic<int> started_{0};  // threads started
};

// Arithmetic of a part whose result is to be stored: the compiler may neither
// fold nor drop it.
void raiseOverflow() {
  volatile float big = 3e38f;
  volatile float product = big * 16.0f;
  (void)product;
}
void raiseInvalid() {
  volatile float zero = 0.0f;
  volatile float infinity = std::numeric_limits<float>::infinity();
  volatile float product = zero * infinity;
  (void)product;
}

// A problem raised in any part, on a helper thread or on the caller, is
// found on the calling thread after forEachPart, as on one thread.
TEST_F(HelperThreads, ArithmeticProblemsOfEveryPartReachTheCaller) {
  struct Case {
    const char* name;
    int64_t at;        // the index whose part raises it (4 parts of 1000)
    bool overflow;     // or an invalid operation
    bool onHelper;     // the part runs on a helper thread
    std::vector<int> failing;  // thread starts that fail
  };
  const Case cases[] = {
      {"first part, overflow", 0, true, false, {}},
      {"first part, invalid", 999, false, false, {}},
      {"middle part, overflow", 1500, true, true, {}},
      {"middle part, invalid", 2000, false, true, {}},
      {"last part, overflow", 3999, true, true, {}},
      {"last part, invalid", 3000, false, true, {}},
      // The thread of the middle part could not be started: it ran on the caller.
      {"middle part on the caller, overflow", 2500, true, false, {2}},
      {"last part with the first start failed, invalid", 3500, false, true, {1}},
  };
  setThreadCountForTests(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearFlags();
    startThreadsFailing(c.failing);
    starts_ = 0;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> onHelper{false};
    std::atomic<int64_t> covered{0};
    forEachPart(4000, 1000, [&](int64_t first, int64_t end) {
      covered += end - first;
      if (c.at < first || c.at >= end) return;
      onHelper = std::this_thread::get_id() != caller;
      if (c.overflow) {
        raiseOverflow();
      } else {
        raiseInvalid();
      }
    });
    EXPECT_EQ(covered, 4000);
    EXPECT_EQ(starts_, 3);
    EXPECT_EQ(onHelper, c.onHelper);
    const platform::FloatingPointProblems found = flags();
    EXPECT_EQ(found.overflow, c.overflow);
    EXPECT_EQ(found.invalid, !c.overflow);
    EXPECT_FALSE(found.divideByZero);
  }
}

// Helpers round as the caller does and start without the caller's flags:
// a flag raised before forEachPart is not raised again by the parts, and
// stays raised.
TEST_F(HelperThreads, HelpersStartWithTheCallersRoundingAndClearFlags) {
  setThreadCountForTests(4);
  const int rounding = std::fegetround();
  for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO, FE_TONEAREST}) {
    SCOPED_TRACE(mode);
    clearFlags();
    raiseOverflow();
    ASSERT_EQ(std::fesetround(mode), 0);
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex seenLock;
    std::vector<int> modes, raised;
    std::vector<float> thirds;
    forEachPart(4, 1, [&](int64_t, int64_t) {
      volatile float one = 1.0f, three = 3.0f;
      volatile float third = one / three;  // stored before anything else is done
      std::lock_guard<std::mutex> hold(seenLock);
      if (std::this_thread::get_id() == caller) return;
      modes.push_back(std::fegetround());
      raised.push_back(std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO));
      thirds.push_back(static_cast<float>(third));
    });
    volatile float one = 1.0f, three = 3.0f;
    volatile float third = one / three;
    std::fesetround(rounding);
    EXPECT_EQ(modes, std::vector<int>(3, mode));
    EXPECT_EQ(raised, std::vector<int>(3, 0));
    EXPECT_EQ(thirds, std::vector<float>(3, static_cast<float>(third)));
    const platform::FloatingPointProblems found = flags();
    EXPECT_TRUE(found.overflow);
    EXPECT_FALSE(found.invalid);
  }
}

// A thread that cannot be started leaves its part to the calling thread:
// every part runs once, and the started threads are joined.
TEST_F(HelperThreads, PartsWhoseThreadCannotStartRunOnTheCaller) {
  setThreadCountForTests(4);
  const std::vector<int> failures[] = {{1}, {2}, {3}, {1, 3}, {1, 2, 3}};
  for (const std::vector<int>& failing : failures) {
    SCOPED_TRACE(::testing::PrintToString(failing));
    starts_ = 0;
    started_ = 0;
    startThreadsFailing(failing);
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex seenLock;
    std::vector<int> seen(4000, 0);
    std::vector<int64_t> onCaller;
    forEachPart(4000, 1000, [&](int64_t first, int64_t end) {
      std::lock_guard<std::mutex> hold(seenLock);
      for (int64_t i = first; i < end; ++i) ++seen[static_cast<std::size_t>(i)];
      if (std::this_thread::get_id() == caller) onCaller.push_back(first / 1000);
    });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 4000);
    EXPECT_EQ(starts_, 3);
    EXPECT_EQ(started_, 3 - static_cast<int>(failing.size()));
    std::vector<int64_t> expected{0};
    for (const int start : failing) expected.push_back(start);  // start n is part n
    EXPECT_EQ(onCaller, expected);
  }
}

// A part that throws ends forEachPart with its exception, after every thread
// was joined and every other part has run; the first part's (in range order)
// wins.
TEST_F(HelperThreads, APartThatThrowsLeavesNoThreadUnjoined) {
  setThreadCountForTests(4);
  startThreadsFailing({});
  for (const int64_t thrower : {0, 2, 3}) {
    SCOPED_TRACE(thrower);
    std::atomic<int> done{0};
    try {
      forEachPart(4000, 1000, [&](int64_t first, int64_t) {
        if (first / 1000 >= thrower) {
          throw std::runtime_error("part " + std::to_string(first / 1000));
        }
        ++done;
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), "part " + std::to_string(thrower));
    }
    EXPECT_EQ(done, thrower);
  }
}

// The thread count is the run's, as the start-up line prints it: with 1 no
// helper thread starts, with 2 one at most, and never more than three.
TEST_F(HelperThreads, ThreadCountIsTheRunTimesAndReadOnce) {
  if (omp_get_dynamic() != 0 || omp_get_thread_limit() < 16) {
    GTEST_SKIP() << "the run time chooses the size of each region, or limits the threads";
  }
  const int asked = omp_get_max_threads();
  startThreadsFailing({});
  auto startsFor = [this](int threads) {
    omp_set_num_threads(threads);
    setThreadCountForTests(0);  // read the run time's again
    EXPECT_EQ(vm::defaultTeamSize(), threads);
    starts_ = 0;
    forEachPart(4000, 1000, [](int64_t, int64_t) {});
    return starts_.load();
  };
  EXPECT_EQ(startsFor(1), 0);
  EXPECT_EQ(startsFor(2), 1);
  EXPECT_EQ(startsFor(3), 2);
  EXPECT_EQ(startsFor(16), 3);
  // Read once: a change of the run time's count after the first use is not seen.
  EXPECT_EQ(startsFor(1), 0);
  omp_set_num_threads(4);
  starts_ = 0;
  forEachPart(4000, 1000, [](int64_t, int64_t) {});
  EXPECT_EQ(starts_, 0);
  // The test seam's count is taken in place of the run's.
  setThreadCountForTests(2);
  forEachPart(4000, 1000, [](int64_t, int64_t) {});
  EXPECT_EQ(starts_, 1);
  omp_set_num_threads(asked);
}

// TRANSPOSE's kernel on arrays large enough for four parts: one thread, four,
// and four whose 1st, 2nd or 3rd start (or all three) fails write the same
// bits. With a thread count of 1 or 2, at most that many threads work.
TEST_F(HelperThreads, TransposeIsTheSameWhateverThreadsStart) {
  struct Shape {
    int32_t m1, m2, m3, m4, m5;
  };
  for (const Shape& s : {Shape{3, 530, 1, 700, 1}, Shape{65, 420, 1, 40, 1}, Shape{1, 1100, 1, 1000, 1}}) {
    SCOPED_TRACE(::testing::Message() << s.m1 << " " << s.m2 << " " << s.m3 << " " << s.m4 << " " << s.m5);
    const auto n = static_cast<std::size_t>(int64_t{s.m1} * s.m2 * s.m3 * s.m4 * s.m5);
    const std::vector<float> a = vm::test::someValuesWithSpecials(n, 5);
    auto transpose = [&](int threads, std::vector<int> failing) {
      setThreadCountForTests(threads);
      startThreadsFailing(std::move(failing));
      starts_ = 0;
      started_ = 0;
      std::vector<float> b(n, -7.0f);
      SWPDM5(a, s.m1, s.m2, s.m3, s.m4, s.m5, b);
      return b;
    };
    const std::vector<float> alone = transpose(1, {});
    EXPECT_EQ(starts_, 0);
    EXPECT_TRUE(vm::test::sameBits(transpose(2, {}), alone));
    EXPECT_EQ(starts_, 1);
    EXPECT_TRUE(vm::test::sameBits(transpose(4, {}), alone));
    EXPECT_EQ(starts_, 3);
    for (const std::vector<int>& failing : {std::vector<int>{1}, {2}, {3}, {1, 2, 3}}) {
      SCOPED_TRACE(::testing::PrintToString(failing));
      EXPECT_TRUE(vm::test::sameBits(transpose(4, failing), alone));
      EXPECT_EQ(started_, 3 - static_cast<int>(failing.size()));
    }
  }
}

// AGGREG's kernel, both of its walks (short and long first dimension) and
// both ways of reading the weights (stored for every k, or repeated along the
// last dimension): the same bits and the same arithmetic problems on one
// thread, on four, and on four whose 1st, 2nd or 3rd start fails.
TEST_F(HelperThreads, AggregateIsTheSameWhateverThreadsStart) {
  struct Shape {
    const char* name;
    int32_t n1, n2, n3;
    bool repeated;
  };
  // 4 parts of the third dimension: the grain is 2^18 / (n1 x n2) + 1.
  const Shape shapes[] = {{"short lines, full weights", 2, 4, 131200, false},
                          {"short lines, repeated weights", 2, 4, 131200, true},
                          {"long lines, full weights", 8, 4, 32800, false},
                          {"long lines, repeated weights", 8, 4, 32800, true}};
  const std::vector<int32_t> map{1, 1, 2, 2};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    const int64_t plane = int64_t{s.n1} * s.n2;
    const auto n = static_cast<std::size_t>(plane * s.n3);
    WeightSlabs slabs;
    if (s.repeated) {
      slabs.sizes[0] = s.n3;
      slabs.repeated[0] = true;
      slabs.count = 1;
    }
    const std::vector<float> values = vm::test::someValues(n, 6);
    const std::vector<float> weights =
        vm::test::someValues(s.repeated ? static_cast<std::size_t>(plane) : n, 7);
    // No problem, or one raised at A(1, 1, k + 1) by its value and weight:
    // 16 x 3e38 overflows, 0 x infinity is invalid. Each is run on one thread,
    // on four, and on four with the starts of `failing` failing.
    struct Problem {
      const char* name;
      int64_t k;  // -1: none
      float value;
      float weight;
      bool overflow, invalid;
      std::vector<std::vector<int>> failing;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const Problem problems[] = {
        {"none", -1, 0, 0, false, false, {{1}, {2}, {3}}},
        {"overflow in the first part", 5, 3e38f, 16, true, false, {{1}}},
        {"overflow in a middle part", s.n3 / 2, 3e38f, 16, true, false, {{2}, {3}}},
        {"invalid in the last part", s.n3 - 1, infinity, 0, false, true, {{3}}}};
    for (const Problem& p : problems) {
      SCOPED_TRACE(p.name);
      std::vector<float> a = values, w = weights;
      if (p.k >= 0) {
        a[static_cast<std::size_t>(plane * p.k)] = p.value;
        w[static_cast<std::size_t>(s.repeated ? 0 : plane * p.k)] = p.weight;
      }
      auto aggregate = [&](int threads, std::vector<int> failing, platform::FloatingPointProblems& found) {
        setThreadCountForTests(threads);
        startThreadsFailing(std::move(failing));
        starts_ = 0;
        started_ = 0;
        clearFlags();
        std::vector<float> b(static_cast<std::size_t>(int64_t{s.n1} * 2 * s.n3), -7.0f);
        const std::string blank(70, ' ');
        std::string status = blank;
        AGGREG3(a, w, s.n1, s.n2, s.n3, map, b, 2, status, slabs);
        EXPECT_EQ(status, blank);
        found = flags();
        return b;
      };
      platform::FloatingPointProblems alone, found;
      const std::vector<float> b = aggregate(1, {}, alone);
      EXPECT_EQ(starts_, 0);
      EXPECT_EQ(alone.overflow, p.overflow);
      EXPECT_EQ(alone.invalid, p.invalid);
      std::vector<std::vector<int>> runs{{}};
      runs.insert(runs.end(), p.failing.begin(), p.failing.end());
      for (const std::vector<int>& failing : runs) {
        SCOPED_TRACE(::testing::PrintToString(failing));
        EXPECT_TRUE(vm::test::sameBits(aggregate(4, failing, found), b));
        EXPECT_EQ(starts_, 3);
        EXPECT_EQ(started_, 3 - static_cast<int>(failing.size()));
        EXPECT_EQ(found.overflow, p.overflow);
        EXPECT_EQ(found.invalid, p.invalid);
        EXPECT_EQ(found.divideByZero, alone.divideByZero);
      }
    }
  }
}

}  // namespace
}  // namespace vosk
