#include "subs/harray/realread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "modules/runstate.h"
#include "subs/harray/matrices.h"
#include "subs/harray/realwrite.h"
#include "subs/run/units.h"
#include "tests/support/harray_bytes.h"

namespace vm::test {

namespace {

constexpr float kGuard = -777.0f;

// Bytes of address space the process has mapped (VmSize), from /proc. Unused
// in a build with the address sanitizer, whose test is skipped.
[[maybe_unused]] rlim_t addressSpaceInUse() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
  }
  return 0;
}
const Dims7 kOnes{1, 1, 1, 1, 1, 1, 1};

int64_t elements(const Dims7& d) {
  int64_t n = 1;
  for (const int32_t s : d) n *= s;
  return n;
}

class RealRead : public HeaderArrayTest {
 protected:
  void SetUp() override {
    HeaderArrayTest::SetUp();
    runState().vmrun.pos(13) = 'y';  // echo on
  }
  // A file holding the arrays written by `write` on a new unit.
  template <class F>
  std::string fileOf(F&& write) {
    const int32_t unit = openNew();
    write(unit);
    EXPECT_TRUE(isBlank(status)) << status;
    return closeAndRead(unit);
  }
  // Reads HEADER from a file of `bytes` into `room` elements from START 3,
  // with guard values around; the guards must survive whatever happens.
  std::vector<float> read(const std::string& bytes, std::string_view header, int64_t room,
                          Dims7& dims) {
    const int32_t unit = openBytes(bytes);
    std::vector<float> buffer(static_cast<std::size_t>(room + 2 + 16), kGuard);
    std::string longName(70, ' ');
    GTRVAD(unit, header, buffer, room + 2, "mmreal", 3, dims, 7, longName, 1, status);
    EXPECT_EQ(units().close(unit, false), 0);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(buffer[i], kGuard);
    for (std::size_t i = static_cast<std::size_t>(room + 2); i < buffer.size(); ++i)
      EXPECT_EQ(buffer[i], kGuard);
    lastLongName = longName;
    return {buffer.begin() + 2, buffer.begin() + 2 + room};
  }
  std::string lastLongName;
};

struct RoundTrip {
  const char* name;
  Dims7 sizes;
  int nonZeroEvery;  // 1: every value non-zero; k: one in k; 0: none
  const char* echo;
};

class RealReadRoundTrip : public RealRead, public ::testing::WithParamInterface<RoundTrip> {};

// Arrays written by our writer come back unchanged, in full and sparse
// storage, split or not, with version-1 and version-2 headers.
TEST_P(RealReadRoundTrip, ReadsBackWhatWasWritten) {
  const RoundTrip& c = GetParam();
  for (const char v2 : {'n', 'a'}) {
    runState().vmbas1.writehav2char = v2;
    std::vector<float> values(static_cast<std::size_t>(elements(c.sizes)), 0.0f);
    for (std::size_t i = 0; i < values.size(); ++i)
      if (c.nonZeroEvery > 0 && i % static_cast<std::size_t>(c.nonZeroEvery) == 0)
        values[i] = static_cast<float>(i) + 0.5f;
    const std::string bytes = fileOf([&](int32_t unit) {
      PUT7R(unit, "OTHR", std::vector<float>{1.0f}, kOnes, kOnes, kOnes, "other", 8000, 0, status);
      PUT7R(unit, "ARR1", values, c.sizes, kOnes, c.sizes, "the long name", 8000, 0, status);
    });
    Dims7 dims{};
    clearOutput();
    const std::vector<float> got = read(bytes, "arr1", elements(c.sizes), dims);
    ASSERT_TRUE(isBlank(status)) << status;
    EXPECT_EQ(dims, c.sizes);
    EXPECT_EQ(got, values);
    EXPECT_EQ(lastLongName, fixed("the long name", 70));
    EXPECT_EQ(out(), std::vector<std::string>{std::string(" (Read real array, size ") + c.echo +
                                              ", header \"arr1\".)"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealReadRoundTrip,
    ::testing::Values(RoundTrip{"OneChunk", {3, 4, 1, 1, 1, 1, 1}, 1, "3x4"},
                      RoundTrip{"SplitOnDimension7", {2, 2, 2, 2, 2, 2, 200}, 1, "2x2x2x2x2x2x200"},
                      RoundTrip{"SplitOnDimension1", {9000, 2, 1, 1, 1, 1, 1}, 1, "9000x2"},
                      RoundTrip{"SparseInTwoPairRecords", {10000, 1, 1, 1, 1, 1, 1}, 2, "10000"},
                      RoundTrip{"SparseEmpty", {4, 5, 1, 1, 1, 1, 1}, 0, "4x5"},
                      RoundTrip{"SizeZero", {2, 0, 1, 1, 1, 1, 1}, 1, "2x0"}),
    [](const auto& info) { return std::string(info.param.name); });

// A "2R" matrix read as a real array: its two sizes then ones, two sizes echoed.
TEST_F(RealRead, MatrixAsRealArray) {
  Dims7 dims{};
  const std::vector<float> got = read(v1Matrix("MATX", 2, 3, {1, 2, 3, 4, 5, 6}), "MATX", 6, dims);
  ASSERT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(dims, (Dims7{2, 3, 1, 1, 1, 1, 1}));
  EXPECT_EQ(got, (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(wroteLine(" (Read real array, size 2x3, header \"MATX\".)"));
}

// The room check: exactly enough is read; one element less is refused before
// any data record is read, with the room lines and an internal-error report.
TEST_F(RealRead, RoomForTheWholeArray) {
  const Dims7 sizes{3, 4, 1, 1, 1, 1, 1};
  const std::string bytes = fileOf([&](int32_t unit) {
    PUT7R(unit, "ROOM", std::vector<float>(12, 1.0f), sizes, kOnes, sizes, "x", 8000, 1, status);
  });
  Dims7 dims{};
  read(bytes, "ROOM", 12, dims);
  EXPECT_TRUE(isBlank(status)) << status;
  clearOutput();
  const std::vector<float> got = read(bytes, "ROOM", 11, dims);
  EXPECT_EQ(status, fixed("E-Insufficient room allocated in memory", 70));
  EXPECT_EQ(got, std::vector<float>(11, kGuard));
  EXPECT_TRUE(wroteLine("  %% Found array of size 3x4 [ie, 12 values] at header \"ROOM\"."));
  EXPECT_TRUE(wroteLine("      of size 13 starting from position 3."));
  EXPECT_TRUE(internalError());
  expectTrace("GTRVAD");
}

// Headers beginning "XX" are read without an echo line.
TEST_F(RealRead, NoEchoForXXHeaders) {
  const std::string bytes = fileOf([&](int32_t unit) {
    PUT7R(unit, "XXCI", std::vector<float>{2.0f}, kOnes, kOnes, kOnes, "x", 8000, 1, status);
  });
  EXPECT_TRUE(out().empty());
  Dims7 dims{};
  EXPECT_EQ(read(bytes, "xxci", 1, dims), std::vector<float>{2.0f});
  EXPECT_TRUE(isBlank(status));
  EXPECT_TRUE(out().empty());
}

struct WrongKind {
  const char* name;
  std::string bytes;
  const char* header;
  const char* line;
  const char* status;
};

// Arrays that are not real, or not there.
TEST_F(RealRead, WrongKindOfArray) {
  const WrongKind cases[] = {
      {"missing", v1Matrix("MATX", 1, 1, {1}), "NONE", "  There is no header 'NONE' on the file.",
       "E-HEADER NOT FOUND"},
      {"integer", v1Header("INTS", "2I", "FULL", "i", {1, 1}), "INTS",
       "  Expected real data, found integer data", "E--UNEXPECTED DATA TYPE"},
      {"strings", v1Strings("STRS", "s", {"ab"}, 2), "STRS",
       "  Expected real data, found character data", "E--UNEXPECTED DATA TYPE"},
  };
  for (const WrongKind& c : cases) {
    status = status70();
    clearOutput();
    Dims7 dims{};
    read(c.bytes, c.header, 4, dims);
    EXPECT_EQ(status, fixed(c.status, 70)) << c.name;
    EXPECT_TRUE(wroteLine(c.line)) << c.name;
    expectTrace("GTRVAD");
  }
}

std::string ranges(std::initializer_list<std::pair<int32_t, int32_t>> r) {
  std::string s;
  for (const auto& [a, b] : r) s += i32(a) + i32(b);
  return s;
}
std::string ones7() { return i32(1) + i32(1) + i32(1) + i32(1) + i32(1); }
std::string values(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += r32(static_cast<float>(i));
  return s;
}
// A "FULL" 2 x 3 array: the dimensions record, then the given records.
std::string full23(std::initializer_list<std::string> data, int32_t nrec = 3) {
  std::string bytes = v1Header("BAD1", "RL", "FULL", "bad", {2, 3, 1, 1, 1, 1, 1});
  bytes += frame(filler() + i32(nrec) + i32(7) + i32(2) + i32(3) + ones7());
  for (const std::string& d : data) bytes += frame(d);
  return bytes;
}
std::string wholeRange(int32_t krec) {
  return filler() + i32(krec) + ranges({{1, 2}, {1, 3}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}});
}
// A "SPSE" array of 6 elements with the given sparse header and pair records.
std::string sparse6(int32_t numnz, std::initializer_list<std::string> pairs, int32_t kind = 4) {
  std::string bytes = v1Header("BAD1", "RL", "SPSE", "bad", {2, 3, 1, 1, 1, 1, 1});
  bytes += frame(filler() + i32(numnz) + i32(kind) + i32(4) + txt("", 80));
  for (const std::string& p : pairs) bytes += frame(p);
  return bytes;
}
std::string pairs(int32_t krec, int32_t numnz, std::initializer_list<int32_t> positions) {
  std::string s = filler() + i32(krec) + i32(numnz) + i32(static_cast<int32_t>(positions.size()));
  for (const int32_t p : positions) s += i32(p);
  for (std::size_t i = 0; i < positions.size(); ++i) s += r32(9.0f);
  return s;
}

struct Corrupt {
  const char* name;
  std::string bytes;
  const char* status;
};

// Damaged and hostile files: each gets its error status, nothing is stored
// outside the caller's room (the guards), and nothing crashes.
TEST_F(RealRead, CorruptedFiles) {
  const std::string good = full23({wholeRange(2), filler() + i32(1) + values(6)});
  const Corrupt cases[] = {
      {"truncated value record", good.substr(0, good.size() - 6), "E--READ ERROR"},
      {"bad trailing length", good.substr(0, good.size() - 4) + i32(25), "E--READ ERROR"},
      {"file ends before the data", full23({wholeRange(2)}), "E--END OF FILE DURING READ"},
      {"negative size in the header", v1Header("BAD1", "RL", "FULL", "bad", {2, -3, 1, 1, 1, 1, 1}),
       "E--TYPE: 3  POSITION: 360"},
      {"oversized sizes", v1Header("BAD1", "RL", "FULL", "bad", {65536, 65536, 65536, 1, 1, 1, 1}),
       "E-Insufficient room allocated in memory"},
      {"header sizes whose product passes 64 bits",
       v1Header("BAD1", "RL", "FULL", "bad",
                {2147483647, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647,
                 2147483647}),
       "E-Insufficient room allocated in memory"},
      {"dimensions record larger than the header",
       v1Header("BAD1", "RL", "FULL", "bad", {2, 3, 1, 1, 1, 1, 1}) +
           frame(filler() + i32(3) + i32(7) + i32(200) + i32(300) + ones7()),
       "E-Not enough room in array"},
      {"sizes whose product passes 64 bits",
       v1Header("BAD1", "RL", "FULL", "bad", {2, 3, 1, 1, 1, 1, 1}) +
           frame(filler() + i32(3) + i32(7) + i32(2147483647) + i32(2147483647) +
                 i32(2147483647) + i32(2147483647) + i32(2147483647) + i32(2147483647) +
                 i32(2147483647)),
       "E-Not enough room in array"},
      {"negative size in the dimensions record",
       v1Header("BAD1", "RL", "FULL", "bad", {2, 3, 1, 1, 1, 1, 1}) +
           frame(filler() + i32(3) + i32(7) + i32(-2) + i32(-3) + ones7()),
       "E-UNEXPECTED SIZE OF DATA"},
      {"fewer than seven dimensions",
       v1Header("BAD1", "RL", "FULL", "bad", {2, 3, 1, 1, 1, 1, 1}) +
           frame(filler() + i32(3) + i32(2) + i32(2) + i32(3)),
       "E-Fewer than 7 dimensions not supported"},
      {"range beyond the size",
       full23({filler() + i32(2) + ranges({{1, 3}, {1, 3}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}),
               filler() + i32(1) + values(9)}),
       "E-Range of data outside the array"},
      {"range from position 0",
       full23({filler() + i32(2) + ranges({{0, 2}, {1, 3}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}),
               filler() + i32(1) + values(9)}),
       "E-Range of data outside the array"},
      {"value record too short", full23({wholeRange(2), filler() + i32(1) + values(5)}),
       "E--READ ERROR"},
      {"value record too long", full23({wholeRange(2), filler() + i32(1) + values(7)}),
       "E-Value record does not match its ranges"},
      {"ranges leave elements uncovered",
       full23({filler() + i32(2) + ranges({{1, 2}, {1, 2}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}),
               filler() + i32(1) + values(4)}),
       "E-Data do not cover the whole array"},
      {"record count out of sequence", full23({wholeRange(5), filler() + i32(1) + values(6)}),
       "E-NREC not as expected"},
      {"filler not blank", full23({wholeRange(2), "XXXX" + i32(1) + values(6)}),
       "E-Expected blanks not found"},
      {"negative NUMNZ", sparse6(-1, {pairs(1, -1, {})}),
       "E-Number of non-zero values out of range"},
      {"NUMNZ above the size", sparse6(7, {pairs(1, 7, {1, 2, 3, 4, 5, 6, 1})}),
       "E-Number of non-zero values out of range"},
      {"wrong KIND_INT", sparse6(1, {pairs(1, 1, {1})}, 8), "E - Wrong KIND_INT on file"},
      {"sparse position 0", sparse6(2, {pairs(1, 2, {0, 2})}), "E-Sparse position out of range"},
      {"sparse position beyond the size", sparse6(2, {pairs(1, 2, {1, 7})}),
       "E-Sparse position out of range"},
      {"pair record NUMNZ differs", sparse6(2, {pairs(2, 2, {1}), pairs(1, 3, {2})}),
       "E--TYPE: 4  POSITION: 250"},
      {"pair records hold more than NUMNZ", sparse6(2, {pairs(2, 2, {1, 2}), pairs(1, 2, {3})}),
       "E--TYPE: 4  POSITION: 260"},
      {"pair records hold fewer than NUMNZ", sparse6(2, {pairs(1, 2, {1})}),
       "E--TYPE: 4  POSITION: 260"},
      {"pair records disagree with the sparse header", sparse6(3, {pairs(1, 2, {1, 2})}),
       "E-Pair records do not match the sparse header"},
      {"pair record counts out of sequence", sparse6(2, {pairs(3, 2, {1}), pairs(1, 2, {2})}),
       "E--TYPE: 2  POSITION: 230"},
      {"pair count above the record's NUMNZ", sparse6(1, {pairs(1, 1, {1, 2})}),
       "E--TYPE: 1  POSITION: 220"},
      {"pair record shorter than its count",
       sparse6(2, {filler() + i32(1) + i32(2) + i32(2) + i32(1) + i32(2) + r32(1.0f)}),
       "E-Read error"},
      {"sparse header cut short",
       v1Header("BAD1", "RL", "SPSE", "bad", {2, 3, 1, 1, 1, 1, 1}) + frame(filler() + i32(1)),
       "E-Read error"},
  };
  for (const Corrupt& c : cases) {
    status = status70();
    Dims7 dims{};
    read(c.bytes, "BAD1", 6, dims);
    EXPECT_EQ(status, fixed(c.status, 70)) << c.name;
    expectTrace("GTRVAD");
  }
}

// An array with a size 0 holds no values whatever its other sizes: it is read
// as empty, its ranges placed nowhere. Sizes up to 2147483647 beside the 0 must
// not run the reader's strides past 64 bits on the way (the sanitizer build
// stops at such an overflow), wherever the 0 stands and wherever the empty
// range starts.
TEST_F(RealRead, EmptyArrayWithHugeSizes) {
  constexpr int32_t kMax = 2147483647;
  struct Case {
    const char* name;
    Dims7 sizes;
    std::string ranges;
  };
  const Case cases[] = {
      {"zero last", {kMax, kMax, kMax, 1, 1, 1, 0},
       ranges({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 0}})},
      {"zero last, ranges at the far ends", {kMax, kMax, kMax, 1, 1, 1, 0},
       ranges({{kMax, kMax}, {kMax, kMax}, {kMax, kMax}, {1, 1}, {1, 1}, {1, 1}, {1, 0}})},
      {"zero first", {0, kMax, kMax, kMax, kMax, kMax, kMax},
       ranges({{1, 0}, {kMax, kMax}, {kMax, kMax}, {kMax, kMax}, {kMax, kMax}, {kMax, kMax},
               {kMax, kMax}})},
  };
  for (const Case& c : cases) {
    status = status70();
    const Dims7& n = c.sizes;
    std::string bytes = v1Header("BAD1", "RL", "FULL", "bad", {n[0], n[1], n[2], n[3], n[4], n[5], n[6]});
    std::string dims = filler() + i32(3) + i32(7);
    for (const int32_t d : c.sizes) dims += i32(d);
    bytes += frame(dims) + frame(filler() + i32(2) + c.ranges) + frame(filler() + i32(1));
    Dims7 got{};
    read(bytes, "BAD1", 6, got);
    EXPECT_TRUE(isBlank(status)) << c.name << ": " << status;
    EXPECT_EQ(got, c.sizes) << c.name;
  }
}

// Such arrays as our writer gives them (ranges 1 to the size in every
// dimension, the range of the 0 empty), stored full or sparse: the count of
// the range's values is 0, whatever the lengths beside the empty one.
TEST_F(RealRead, EmptyArrayWithHugeSizesAsWritten) {
  for (const Dims7& n : emptySizesBesideHugeOnes()) {
    for (const std::string_view storage : {"FULL", "SPSE"}) {
      SCOPED_TRACE(::testing::PrintToString(n) + " " + std::string(storage));
      status = status70();
      const std::string bytes =
          v1Header("ZERO", "RL", storage, "none", {n[0], n[1], n[2], n[3], n[4], n[5], n[6]}) +
          (storage == "FULL" ? fullRealData(n, {}) : emptySparseData());
      Dims7 got{};
      read(bytes, "ZERO", 6, got);
      EXPECT_TRUE(isBlank(status)) << status;
      EXPECT_EQ(got, n);
    }
  }
}

// Checking positions a block at a time gives what checking each one gives:
// the first position outside the array over a run of records, whether every
// position follows the one before it (across records too), and the last one,
// for a bad position at the start, inside or in the rest after the blocks.
TEST(CheckPositions, MatchesCheckingEachPosition) {
  struct Case {
    const char* name;
    int64_t total;
    std::vector<std::pair<int32_t, int32_t>> changes;  // (index, position) over the ordered run
  };
  const Case cases[] = {
      {"in order", 5000, {}},
      {"ends at the last element", 1000, {{299, 1000}}},
      {"zero first", 5000, {{0, 0}}},
      {"negative in a block", 5000, {{70, -3}}},
      {"beyond in the rest", 1000, {{298, 1001}}},
      {"two outside", 5000, {{5, 7000}, {200, -1}}},
      {"repeated across records", 5000, {{100, 301}}},
      {"backwards in a block", 5000, {{150, 2}}},
      {"largest position", int64_t{1} << 40, {{299, INT32_MAX}}},
      {"empty array", 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < 300; ++i) positions.push_back(3 * i + 1);
    for (const auto& [at, position] : c.changes) positions[static_cast<std::size_t>(at)] = position;
    bool plainOutside = false;
    int32_t plainFirst = 0;
    bool plainAscending = true;
    int32_t plainBefore = 0;
    for (const int32_t at : positions) {
      if (!plainOutside && (at < 1 || at > c.total)) {
        plainOutside = true;
        plainFirst = at;
      }
      plainAscending = plainAscending && at > plainBefore;
      plainBefore = at;
    }
    // Records of 100, 130 and 70 positions.
    bool outside = false;
    int32_t first = 0;
    bool ascending = true;
    int32_t before = 0;
    std::size_t from = 0;
    for (const int32_t n : {100, 130, 0, 70}) {
      checkPositions(positions.data() + from, n, c.total, outside, first, ascending, before);
      from += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(outside, plainOutside) << c.name;
    EXPECT_EQ(first, plainFirst) << c.name;
    EXPECT_EQ(ascending, plainAscending) << c.name;
    EXPECT_EQ(before, plainBefore) << c.name;
  }
}

// Placing pairs in groups gives what placing them one by one gives: the same
// elements (zeros between the positions, elements beyond the last position
// untouched), the same count placed and the same answer, for positions in
// order and for a bad position (out of order, repeated, before the part already
// placed, beyond the array) at the start, inside or at the end of a group.
TEST(PlaceAscending, MatchesPlacingEachPair) {
  struct Case {
    const char* name;
    int32_t n;
    int64_t done;
    int32_t bad;         // index of a bad pair, -1 for none
    int32_t badPosition; // its position
  };
  const Case cases[] = {
      {"none", 0, 0, -1, 0},         {"one group", 200, 0, -1, 0},
      {"groups", 1000, 0, -1, 0},    {"after placed", 600, 5, -1, 0},
      {"first", 600, 5, 0, 5},       {"repeated", 600, 0, 300, -1},
      {"backwards", 600, 0, 511, 1}, {"last of group", 600, 0, 255, 99999},
      {"beyond", 600, 0, 599, 2201}, {"zero", 300, 0, 10, 0},
  };
  const int64_t total = 2200;
  for (const Case& c : cases) {
    std::vector<int32_t> positions;
    std::vector<float> values;
    int32_t at = static_cast<int32_t>(c.done);
    for (int32_t i = 0; i < c.n; ++i) {
      at += 1 + (i * 7) % 4;  // gaps of 0 to 3 elements
      positions.push_back(at);
      values.push_back(static_cast<float>(i + 1));
    }
    if (c.bad >= 0) {
      const auto b = static_cast<std::size_t>(c.bad);
      positions[b] = c.badPosition >= 0 ? c.badPosition : positions[b - 1];
    }
    std::vector<float> plain(static_cast<std::size_t>(total), kGuard);
    int64_t plainDone = c.done;
    bool plainOk = true;
    for (int32_t i = 0; i < c.n && plainOk; ++i) {
      const int64_t to = int64_t{positions[static_cast<std::size_t>(i)]} - 1;
      if (to < plainDone || to >= total) {
        plainOk = false;
        break;
      }
      for (int64_t k = plainDone; k < to; ++k) plain[static_cast<std::size_t>(k)] = 0.0f;
      plain[static_cast<std::size_t>(to)] = values[static_cast<std::size_t>(i)];
      plainDone = to + 1;
    }
    std::vector<float> grouped(static_cast<std::size_t>(total), kGuard);
    int64_t done = c.done;
    const bool ok = placeAscending(positions.data(), values.data(), c.n, grouped.data(), total, done);
    EXPECT_EQ(ok, plainOk) << c.name;
    EXPECT_EQ(done, plainDone) << c.name;
    EXPECT_EQ(grouped, plain) << c.name;
  }
}

// Pairs in another order than ours, a position given twice included (the
// later value stays), are placed as well as pairs in order; the zeros around
// them fill the rest of the array.
TEST_F(RealRead, SparsePairsInAnyOrder) {
  const auto pairRecord = [](std::initializer_list<int32_t> positions, std::initializer_list<float> values) {
    std::string s = filler() + i32(1) + i32(static_cast<int32_t>(positions.size())) +
                    i32(static_cast<int32_t>(positions.size()));
    for (const int32_t p : positions) s += i32(p);
    for (const float v : values) s += r32(v);
    return s;
  };
  struct Case {
    std::string pairs;
    std::vector<float> want;
  };
  const Case cases[] = {
      {pairRecord({2, 6}, {1.5f, 2.5f}), {0, 1.5f, 0, 0, 0, 2.5f}},
      {pairRecord({1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}), {1, 2, 3, 4, 5, 6}},
      {pairRecord({4, 1, 4}, {1, 2, 3}), {2, 0, 0, 3, 0, 0}},
      {pairRecord({}, {}), {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    status = status70();
    const int32_t numnz = static_cast<int32_t>((c.pairs.size() - 16) / 8);
    std::string bytes = v1Header("SPRS", "RL", "SPSE", "pairs", {2, 3, 1, 1, 1, 1, 1});
    bytes += frame(filler() + i32(numnz) + i32(4) + i32(4) + txt("", 80)) + frame(c.pairs);
    Dims7 dims{};
    EXPECT_EQ(read(bytes, "SPRS", 6, dims), c.want) << numnz << " pairs";
    EXPECT_EQ(status, status70());
  }
}

// A sparse header may claim far more pairs than its file holds: the room for
// the pairs is bounded by the bytes left in the file, so the claim gives its
// read error rather than a huge allocation. The child process that reads it
// may not take more than 1 GB of address space beyond what it has.
TEST_F(RealRead, ALyingPairCountCannotCauseAHugeAllocation) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves address space of its own";
#else
  const std::string bytes = frame(filler() + i32(2000000000) + i32(4) + i32(4) + txt("", 80)) +
                            frame(filler() + i32(1) + i32(2000000000) + i32(1) + i32(5) + r32(3.0f));
  if (addressSpaceInUse() == 0) GTEST_SKIP() << "no /proc/self/status";
  const int32_t unit = openBytes(bytes);
  std::vector<float> array(8, kGuard);
  const Dims7 dims{50000, 50000, 1, 1, 1, 1, 1};
  const auto readWithLittleMemory = [&] {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = addressSpaceInUse() + (rlim_t{1} << 30);
    setrlimit(RLIMIT_AS, &limit);
    Dims7 n{};
    RD7RS1(unit, 8, array, dims, 1, n, status);
    if (status != fixed("E--TYPE: 4  POSITION: 260", 70)) std::exit(1);
    // The pair reader on its own keeps the pairs: its storage is bounded the same way.
    status = status70();
    ASSERT_EQ(units().rewind(unit), 0);
    ASSERT_EQ(units().skipRecord(unit), 0);
    SparsePairs pairs;
    int32_t count = 0;
    RD1IRB(unit, 2000000000, pairs, 1, count, status);
    std::exit(status == fixed("E--TYPE: 4  POSITION: 260", 70) && count == 2000000000 &&
                      pairs.capacity < 1000 && pairs.positions[0] == 5
                  ? 0
                  : 2);
  };
  EXPECT_EXIT(readWithLittleMemory(), ::testing::ExitedWithCode(0), "");
#endif
}

// Range records in another order than ours, still covering every element once,
// are read into place.
TEST_F(RealRead, RangesInAnyOrder) {
  const std::string bytes =
      full23({filler() + i32(4) + ranges({{2, 2}, {1, 3}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}),
              filler() + i32(3) + r32(2) + r32(4) + r32(6),
              filler() + i32(2) + ranges({{1, 1}, {1, 3}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}),
              filler() + i32(1) + r32(1) + r32(3) + r32(5)},
             5);
  Dims7 dims{};
  EXPECT_EQ(read(bytes, "BAD1", 6, dims), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(isBlank(status)) << status;
}

}  // namespace

}  // namespace vm::test

namespace vm::test {
namespace {

// An "RE" array: its set-and-element record and element-name blocks are
// passed over and the data read as for "RL".
TEST_F(RealRead, SetInformationPassedOver) {
  const Dims7 sizes{2, 3, 1, 1, 1, 1, 1};
  const std::vector<std::string> stname{"COM", "REG"};
  const std::vector<std::string> stelst{"k", "k"};
  const std::vector<int32_t> elnum{0, 0};
  const std::vector<int32_t> elad{1, 3};
  const std::vector<std::string> ellist{"food", "mfg", "north", "south", "west"};
  SetEltArgs sets;
  sets.ACDIMALL = 1;
  sets.ACDIM = 2;
  sets.coefficientName = "p_xs";
  sets.DOSETS = 1;
  sets.STNAME = stname;
  sets.STELST = stelst;
  sets.ELNUM = elnum;
  sets.ELAD = elad;
  sets.MMEL = 5;
  sets.ELLIST = ellist;
  const std::vector<float> values{1, 2, 3, 4, 5, 6};
  const std::string bytes = fileOf([&](int32_t unit) {
    PUT7RE(unit, "SETS", values, sizes, kOnes, sizes, 1, sets, "with sets", 8000, 0, status);
  });
  const auto recs = unframe(bytes);
  ASSERT_GE(recs.size(), 2u);
  EXPECT_EQ(recs[1].substr(4, 6), "REFULL");
  Dims7 dims{};
  EXPECT_EQ(read(bytes, "SETS", 6, dims), values);
  EXPECT_TRUE(isBlank(status)) << status;
  EXPECT_EQ(dims, sizes);
}

}  // namespace
}  // namespace vm::test
