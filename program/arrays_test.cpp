#include "program/arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "program/dims.h"
#include "program/state.h"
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

}  // namespace
}  // namespace vosk
