#include "subs/harray/realwrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/harray/headers.h"
#include "subs/harray/realread.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"
#include "tests/support/capture.h"
#include "tests/support/harray_bytes.h"

namespace vm::test {

namespace {

int32_t intAt(const std::string& record, std::size_t offset) {
  int32_t v = 0;
  std::memcpy(&v, record.data() + offset, 4);
  return v;
}

float realAt(const std::string& record, std::size_t offset) {
  float v = 0;
  std::memcpy(&v, record.data() + offset, 4);
  return v;
}

int64_t elements(const Dims7& d) {
  int64_t n = 1;
  for (const int32_t s : d) n *= s;
  return n;
}

// Values 1, 2, 3, ... so that every element can be told from every other.
std::vector<float> counting(int64_t n) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
  return v;
}

class RealWrite : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    runState().vmrun.pos(13) = 'y';  // echo on
    std::string status(70, ' ');
    std::string desc(6, ' ');
    int32_t none = 0;
    VMUNI2("begin", none, desc, status);
    VMUNI2("new", unit_, desc, status);
    path_ = tempPath("new.har");
    std::string message;
    ASSERT_EQ(units().open(unit_, path_, UnitOpen::Replace, UnitForm::Unformatted, message), 0);
  }
  // The file's records once everything written has reached it.
  std::vector<std::string> written() {
    EXPECT_EQ(units().flush(unit_), 0);
    return unframe(readFile(path_));
  }
  // Writes the whole of `values` seen with `sizes` under HEAD.
  std::string put(const std::vector<float>& values, const Dims7& sizes,
                  std::string_view header = "HEAD") {
    std::string status(70, ' ');
    PUT7R(unit_, header, values, sizes, Dims7{1, 1, 1, 1, 1, 1, 1}, sizes, "a long name", 8000, 1,
          status);
    return status;
  }

  int32_t unit_ = 0;
  std::string path_;
};

// Every value record holds, column-major over the ranges of its range record,
// the elements of `values` (the whole array, of sizes `sizes`) at those ranges;
// together they cover every element once. Returns the value counts in order.
std::vector<int64_t> checkFullData(const std::vector<std::string>& recs, std::size_t first,
                                   const Dims7& sizes, const std::vector<float>& values) {
  std::vector<int64_t> counts;
  std::vector<int> seen(values.size(), 0);
  const int32_t nrec = intAt(recs[first], 4);
  EXPECT_EQ(static_cast<std::size_t>(nrec), recs.size() - first);
  EXPECT_EQ(intAt(recs[first], 8), 7);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(intAt(recs[first], 12 + 4 * k), sizes[k]);
  for (std::size_t r = first + 1; r + 1 < recs.size(); r += 2) {
    const std::string& range = recs[r];
    const std::string& value = recs[r + 1];
    EXPECT_EQ(range.size(), 64u);
    EXPECT_EQ(range.substr(0, 4), "    ");
    EXPECT_EQ(intAt(range, 4), nrec - static_cast<int32_t>(r - first));
    EXPECT_EQ(intAt(value, 4), nrec - static_cast<int32_t>(r - first) - 1);
    Dims7 lo{}, hi{};
    int64_t n = 1;
    for (int k = 0; k < 7; ++k) {
      lo[k] = intAt(range, 8 + 8 * k) - 1;
      hi[k] = intAt(range, 12 + 8 * k) - 1;
      n *= hi[k] - lo[k] + 1;
    }
    EXPECT_EQ(value.size(), 8 + 4 * static_cast<std::size_t>(n));
    counts.push_back(n);
    if (n == 0) continue;
    Dims7 idx = lo;
    for (int64_t j = 0; j < n; ++j) {
      int64_t pos = 0, stride = 1;
      for (int k = 0; k < 7; ++k) {
        pos += idx[k] * stride;
        stride *= sizes[k];
      }
      EXPECT_EQ(realAt(value, 8 + 4 * static_cast<std::size_t>(j)),
                values[static_cast<std::size_t>(pos)]);
      ++seen[static_cast<std::size_t>(pos)];
      for (int k = 0; k < 7; ++k) {
        if (idx[k] < hi[k]) {
          ++idx[k];
          break;
        }
        idx[k] = lo[k];
      }
    }
  }
  for (const int s : seen) EXPECT_EQ(s, 1);
  return counts;
}

struct ChunkCase {
  const char* name;
  Dims7 sizes;
  std::vector<int64_t> chunks;  // values in each value record, in order
};

class RealWriteChunks : public RealWrite, public ::testing::WithParamInterface<ChunkCase> {};

// Full arrays are cut into value records of at most 7996 values along the
// first dimension whose running product exceeds that, the outer dimensions
// taken one index at a time; KREC counts every data record down to 1.
TEST_P(RealWriteChunks, FullLayoutCutsIntoChunks) {
  const ChunkCase& c = GetParam();
  const std::vector<float> values = counting(elements(c.sizes));
  ASSERT_EQ(put(values, c.sizes), std::string(70, ' '));
  const auto recs = written();
  ASSERT_GE(recs.size(), 5u);
  EXPECT_EQ(recs[0], "HEAD");
  EXPECT_EQ(recs[1].substr(4, 6), "RLFULL");
  EXPECT_EQ(checkFullData(recs, 2, c.sizes, values), c.chunks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealWriteChunks,
    ::testing::Values(
        ChunkCase{"OneChunk", {3, 4, 1, 1, 1, 1, 1}, {12}},
        ChunkCase{"ExactlyOneRecord", {7996, 1, 1, 1, 1, 1, 1}, {7996}},
        ChunkCase{"OneValueMore", {7997, 1, 1, 1, 1, 1, 1}, {7996, 1}},
        ChunkCase{"NineThousand", {9000, 1, 1, 1, 1, 1, 1}, {7996, 1004}},
        ChunkCase{"SplitOnDimension7", {2, 2, 2, 2, 2, 2, 200}, {124 * 64, 76 * 64}},
        ChunkCase{"OuterIndicesOneAtATime", {9000, 2, 1, 1, 1, 1, 1}, {7996, 1004, 7996, 1004}},
        ChunkCase{"WholeColumnsPerChunk", {100, 100, 1, 1, 1, 1, 1}, {7900, 2100}}),
    [](const auto& info) { return std::string(info.param.name); });

// The 2^6 x 200 array: five data records, the runs 1-124 and 125-200 of
// dimension 7, and the echo line.
TEST_F(RealWrite, SplitRangesAlongDimension7) {
  const Dims7 sizes{2, 2, 2, 2, 2, 2, 200};
  ASSERT_EQ(put(counting(elements(sizes)), sizes), std::string(70, ' '));
  const auto recs = written();
  ASSERT_EQ(recs.size(), 2u + 5u);
  EXPECT_EQ(intAt(recs[2], 4), 5);
  EXPECT_EQ(intAt(recs[3], 8 + 8 * 6), 1);
  EXPECT_EQ(intAt(recs[3], 12 + 8 * 6), 124);
  EXPECT_EQ(intAt(recs[5], 8 + 8 * 6), 125);
  EXPECT_EQ(intAt(recs[5], 12 + 8 * 6), 200);
  EXPECT_EQ(intAt(recs[5], 8), 1);
  EXPECT_EQ(intAt(recs[5], 12), 2);
  EXPECT_TRUE(wroteLine(" (Written real array, size 2x2x2x2x2x2x200, header \"HEAD\".)"));
}

// A block of a larger array: only the block's values are written, and sparse
// positions count through the block, not the array.
TEST_F(RealWrite, BlockOfALargerArray) {
  const Dims7 dim{4, 3, 2, 1, 1, 1, 1};
  std::vector<float> values(24, 0.0f);
  // Element (i1, i2, i3) of the array, for the block 2..3 x 2..3 x 2.
  auto at = [](int i1, int i2, int i3) { return (i1 - 1) + 4 * (i2 - 1) + 12 * (i3 - 1); };
  values[at(3, 3, 2)] = 7.0f;  // block position 4
  values[at(1, 1, 1)] = 9.0f;  // outside the block
  values[at(2, 2, 1)] = 3.0f;  // outside the block
  std::string status(70, ' ');
  const Dims7 st{2, 2, 2, 1, 1, 1, 1};
  const Dims7 size{2, 2, 1, 1, 1, 1, 1};
  runState().vmbas1.writesparseha = 0;
  PUT7R(unit_, "FULB", values, dim, st, size, "full", 8000, 0, status);
  runState().vmbas1.writesparseha = 1;
  PUT7R(unit_, "SPSB", values, dim, st, size, "sparse", 8000, 0, status);
  ASSERT_EQ(status, std::string(70, ' '));
  const auto recs = written();
  ASSERT_EQ(recs.size(), 2u + 3u + 2u + 2u);
  EXPECT_EQ(checkFullData({recs.begin(), recs.begin() + 5}, 2, size, {0, 0, 0, 7}),
            std::vector<int64_t>{4});
  EXPECT_EQ(recs[6].substr(4, 6), "RLSPSE");
  EXPECT_EQ(intAt(recs[7], 4), 1);
  EXPECT_EQ(intAt(recs[8], 12), 1);
  EXPECT_EQ(intAt(recs[8], 16), 4);
  EXPECT_EQ(realAt(recs[8], 20), 7.0f);
}

// 4000 non-zero values are stored as two pair records of 3996 and 4 pairs,
// KREC 2 and 1, each carrying the total; positions ascend through the block.
TEST_F(RealWrite, SparsePairsSplitAt3996) {
  const Dims7 sizes{10000, 1, 1, 1, 1, 1, 1};
  std::vector<float> values(10000, 0.0f);
  for (int i = 0; i < 4000; ++i)
    values[static_cast<std::size_t>(2 * i + 1)] = static_cast<float>(i + 1);
  ASSERT_EQ(put(values, sizes), std::string(70, ' '));
  const auto recs = written();
  ASSERT_EQ(recs.size(), 5u);
  EXPECT_EQ(recs[1].substr(4, 6), "RLSPSE");
  const std::string& head = recs[2];
  ASSERT_EQ(head.size(), 96u);
  EXPECT_EQ(intAt(head, 4), 4000);
  EXPECT_EQ(intAt(head, 8), 4);
  EXPECT_EQ(intAt(head, 12), 4);
  EXPECT_EQ(head.substr(16), std::string(80, ' '));
  const std::vector<int32_t> counts{3996, 4};
  int32_t seen = 0;
  for (int r = 0; r < 2; ++r) {
    const std::string& p = recs[static_cast<std::size_t>(3 + r)];
    const int32_t n = counts[static_cast<std::size_t>(r)];
    ASSERT_EQ(p.size(), 16 + 8 * static_cast<std::size_t>(n));
    EXPECT_EQ(p.substr(0, 4), "    ");
    EXPECT_EQ(intAt(p, 4), 2 - r);
    EXPECT_EQ(intAt(p, 8), 4000);
    EXPECT_EQ(intAt(p, 12), n);
    for (int32_t j = 0; j < n; ++j, ++seen) {
      EXPECT_EQ(intAt(p, 16 + 4 * static_cast<std::size_t>(j)), 2 * seen + 2);
      EXPECT_EQ(realAt(p, 16 + 4 * static_cast<std::size_t>(n + j)), static_cast<float>(seen + 1));
    }
  }
}

// An all-zero block is stored sparse with one empty pair record; with sparse
// writing off the same block is full.
TEST_F(RealWrite, AllZeroBlock) {
  const Dims7 sizes{3, 2, 1, 1, 1, 1, 1};
  const std::vector<float> zeros(6, 0.0f);
  ASSERT_EQ(put(zeros, sizes, "ZER1"), std::string(70, ' '));
  runState().vmbas1.writesparseha = 0;
  ASSERT_EQ(put(zeros, sizes, "ZER2"), std::string(70, ' '));
  const auto recs = written();
  ASSERT_EQ(recs.size(), 4u + 5u);
  EXPECT_EQ(recs[1].substr(4, 6), "RLSPSE");
  EXPECT_EQ(intAt(recs[2], 4), 0);
  EXPECT_EQ(recs[3], std::string("    ") + std::string("\x01\0\0\0\0\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(recs[5].substr(4, 6), "RLFULL");
}

// A size of 0: full storage, one range record with (1, 0) and an empty value record.
TEST_F(RealWrite, EmptyBlock) {
  const Dims7 sizes{2, 0, 1, 1, 1, 1, 1};
  ASSERT_EQ(put({}, sizes), std::string(70, ' '));
  const auto recs = written();
  ASSERT_EQ(recs.size(), 5u);
  EXPECT_EQ(recs[1].substr(4, 6), "RLFULL");
  EXPECT_EQ(intAt(recs[2], 4), 3);
  EXPECT_EQ(intAt(recs[3], 4), 2);
  EXPECT_EQ(intAt(recs[3], 16), 1);
  EXPECT_EQ(intAt(recs[3], 20), 0);
  EXPECT_EQ(recs[4], std::string("    \x01\0\0\0", 8));
  EXPECT_TRUE(wroteLine(" (Written real array, size 2x0, header \"HEAD\".)"));
}

// A size 0 beside sizes whose product runs past 64 bits: written as every
// array without elements, stored full whatever the sparse setting, with
// ranges (1, size) and an empty value record; in the 32-bit build by its
// second writing path too.
TEST_F(RealWrite, EmptyArrayBesideHugeSizes) {
  std::vector<std::string> expected;
  for (const Dims7& sizes : emptySizesBesideHugeOnes()) {
    for (const int32_t sparse : {1, 0}) {
      for (int32_t second = 0; second < (kBuild32 ? 2 : 1); ++second) {
        runState().vmbas1.writesparseha = sparse;
        runState().kldebg.debg[212] = second;
        ASSERT_EQ(put({}, sizes), std::string(70, ' '));
        const auto& n = sizes;
        for (const std::string& r :
             unframe(v1Header("HEAD", "RL", "FULL", "a long name", {n[0], n[1], n[2], n[3], n[4], n[5], n[6]}) +
                     fullRealData(sizes, {}))) {
          expected.push_back(r);
        }
      }
    }
  }
  runState().kldebg.debg[212] = 0;
  EXPECT_EQ(written(), expected);
}

struct ChoiceCase {
  Dims7 sizes;
  int32_t numnz;
  bool sparse;
};

// The storage choice in single precision: the limit of 0.4 is inclusive; a
// size of 0 is full without any division; 2^31 elements or more are full.
TEST(RealWriteChoice, SparseUpToFourTenths) {
  const ChoiceCase cases[] = {
      {{10, 1, 1, 1, 1, 1, 1}, 4, true},
      {{10, 1, 1, 1, 1, 1, 1}, 5, false},
      {{5, 2, 1, 1, 1, 1, 1}, 0, true},
      {{1000, 1000, 1, 1, 1, 1, 1}, 400000, true},
      {{1000, 1000, 1, 1, 1, 1, 1}, 400001, false},
      {{0, 5, 1, 1, 1, 1, 1}, 0, false},
      {{65536, 32768, 1, 1, 1, 1, 1}, 0, false},
      {{65536, 32767, 1, 1, 1, 1, 1}, 0, true},
  };
  for (const ChoiceCase& c : cases) {
    EXPECT_EQ(storeSparse(c.sizes, c.numnz, 0.4f), c.sparse) << c.sizes[0] << " " << c.numnz;
  }
}

// NaN is a non-zero value and -0.0 is not: they decide the storage and what
// is stored.
TEST_F(RealWrite, NaNCountsAndMinusZeroDoesNot) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> values{nan, -0.0f, 0.0f, 0.0f, 0.0f};
  const Dims7 sizes{5, 1, 1, 1, 1, 1, 1};
  int32_t numnz = -1;
  std::string status(70, ' ');
  WR7RBSS(unit_, "seq", sizes, values, Dims7{1, 1, 1, 1, 1, 1, 1}, sizes, CopyGroup{}, Copy7Group{},
          SubsetMaps{}, 1, 0, numnz, status);
  EXPECT_EQ(numnz, 1);
  ASSERT_EQ(put(values, sizes), std::string(70, ' '));
  const auto recs = written();
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[1].substr(4, 6), "RLSPSE");
  EXPECT_EQ(intAt(recs[3], 12), 1);
  EXPECT_EQ(intAt(recs[3], 16), 1);
  EXPECT_TRUE(std::isnan(realAt(recs[3], 20)));
  // Two NaN of five is 0.4: still sparse; three is not.
  const std::vector<float> more{nan, nan, nan, 0.0f, -0.0f};
  ASSERT_EQ(put(more, sizes, "MORE"), std::string(70, ' '));
  EXPECT_EQ(written()[5].substr(4, 6), "RLFULL");
}

// The count of non-zero values over runs long enough to be compared in
// blocks gives what comparing each value gives, wherever NaN, -0.0 and the
// smallest denormal lie (in a block or in the rest after the last block), for
// a whole array and for a block of a larger one.
TEST_F(RealWrite, NonZeroCountOfLongRunsMatchesComparingEachValue) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float tiny = std::numeric_limits<float>::denorm_min();
  for (const int32_t n : {63, 64, 65, 130, 1000}) {
    std::vector<float> values(static_cast<std::size_t>(n) * 3, 0.0f);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const float special[] = {nan, -0.0f, tiny, 0.0f, 2.5f, -tiny};
      values[i] = i % 5 == 0 ? special[(i / 5) % 6] : (i % 3 == 0 ? 1.0f : 0.0f);
    }
    values.back() = nan;
    const Dims7 dim{n, 3, 1, 1, 1, 1, 1};
    struct Block {
      Dims7 start;
      Dims7 size;
    };
    for (const Block& b : {Block{{1, 1, 1, 1, 1, 1, 1}, dim}, Block{{2, 2, 1, 1, 1, 1, 1}, {n - 1, 2, 1, 1, 1, 1, 1}}}) {
      int64_t plain = 0;
      for (int32_t j = 0; j < b.size[1]; ++j) {
        for (int32_t i = 0; i < b.size[0]; ++i) {
          const float v = values[static_cast<std::size_t>((b.start[1] - 1 + j) * n + b.start[0] - 1 + i)];
          plain += !(v == 0.0f) ? 1 : 0;
        }
      }
      int32_t numnz = -1;
      std::string status(70, ' ');
      WR7RBSS(unit_, "seq", dim, values, b.start, b.size, CopyGroup{}, Copy7Group{}, SubsetMaps{}, 1,
              0, numnz, status);
      EXPECT_EQ(numnz, plain) << n << " values from " << b.start[0];
      EXPECT_EQ(status, std::string(70, ' '));
    }
  }
}

// Gathering the non-zero values in blocks gives what the plain loop over each
// value gives (the same pairs, the same values looked at, the same count held),
// whether the room runs out inside a block, at its end or not at all, and
// wherever NaN, -0.0 and the smallest denormals lie.
TEST(GatherNonZero, MatchesTheValueByValueLoop) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float tiny = std::numeric_limits<float>::denorm_min();
  std::vector<float> values(1000, 0.0f);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const float special[] = {nan, -0.0f, tiny, 0.0f, 2.5f, -tiny};
    values[i] = i % 7 == 0 ? special[(i / 7) % 6] : (i % 3 == 0 ? static_cast<float>(i) : 0.0f);
  }
  values[999] = nan;
  struct Case {
    int64_t n;
    int32_t held;  // pairs already held
    int32_t room;
  };
  const Case cases[] = {{0, 0, 10},   {63, 0, 100},  {64, 0, 100},   {65, 5, 500},  {1000, 0, 3996},
                        {1000, 0, 70}, {1000, 10, 74}, {1000, 0, 1},  {500, 199, 200}, {130, 64, 128},
                        {1000, 7, 7}};
  for (const Case& c : cases) {
    const auto slots = static_cast<std::size_t>(c.room);
    std::vector<int32_t> pos(slots, -1), plainPos(slots, -1);
    std::vector<float> val(slots, -1.0f), plainVal(slots, -1.0f);
    int32_t plainHeld = c.held;
    int64_t plainSeen = 0;
    while (plainSeen < c.n && plainHeld < c.room) {
      const float v = values[static_cast<std::size_t>(plainSeen)];
      if (!(v == 0.0f)) {
        plainPos[static_cast<std::size_t>(plainHeld)] = static_cast<int32_t>(101 + plainSeen);
        plainVal[static_cast<std::size_t>(plainHeld)] = v;
        ++plainHeld;
      }
      ++plainSeen;
    }
    int32_t held = c.held;
    const int64_t seen = gatherNonZero(values.data(), c.n, 101, pos.data(), val.data(), held, c.room);
    EXPECT_EQ(seen, plainSeen) << c.n << " " << c.held << " " << c.room;
    ASSERT_EQ(held, plainHeld) << c.n << " " << c.held << " " << c.room;
    for (int32_t k = c.held; k < held; ++k) {
      const auto K = static_cast<std::size_t>(k);
      EXPECT_EQ(pos[K], plainPos[K]) << k;
      EXPECT_EQ(std::memcmp(&val[K], &plainVal[K], 4), 0) << k;
    }
  }
}

// An array of 2^31 elements or more is refused before anything is written.
TEST_F(RealWrite, TwoToThe31ElementsRefused) {
  const Dims7 sizes{65536, 32768, 1, 1, 1, 1, 1};
  const std::string status = put({}, sizes);
  EXPECT_EQ(status, fixed("E-Array too large to write", 70));
  EXPECT_TRUE(written().empty());
  expectTrace("PUT7R");
}

// The echo: a header beginning "XX" in either case is never echoed, and the
// echo setting "off" silences every array.
TEST_F(RealWrite, EchoLine) {
  const Dims7 sizes{3, 4, 1, 1, 1, 1, 1};
  const std::vector<float> values = counting(12);
  ASSERT_EQ(put(values, sizes, "ABCD"), std::string(70, ' '));
  ASSERT_EQ(put(values, sizes, "xxCI"), std::string(70, ' '));
  runState().vmrun.pos(13) = 'n';
  ASSERT_EQ(put(values, sizes, "EFGH"), std::string(70, ' '));
  EXPECT_EQ(out(), std::vector<std::string>{" (Written real array, size 3x4, header \"ABCD\".)"});
}

// An echo line wider than a terminal line is wrapped as every long line is,
// and never turns a finished write (or read) into a failure.
struct LongEchoCase {
  const char* name;
  const char* header;
  Dims7 sizes;
  std::vector<std::string> written;  // the echo lines of the write
  std::vector<std::string> read;     // and of reading the array back
};

TEST_F(RealWrite, LongEchoLineIsWrapped) {
  const std::string h40 = "A_HEADER_OF_FORTY_CHARACTERS_0123456789Z";
  const std::string big = "2000000000x0x2000000000x2000000000x2000000000x2000000000x2000000000";
  const LongEchoCase cases[] = {
      // Cut at the last blank that leaves the line at least half full.
      {"forty-character header",
       h40.c_str(),
       {1000, 2, 2, 2, 2, 2, 1},
       {" (Written real array, size 1000x2x2x2x2x2, header", " \"" + h40 + "\".)"},
       {" (Read real array, size 1000x2x2x2x2x2, header", " \"" + h40 + "\".)"}},
      // No such blank: cut after the 79th character.
      {"size text without blanks",
       "WIDE",
       {2000000000, 0, 2000000000, 2000000000, 2000000000, 2000000000, 2000000000},
       {" (Written real array, size " + big.substr(0, 53),
        " " + big.substr(53) + ", header \"WIDE\".)"},
       {" (Read real array, size " + big.substr(0, 56),
        " " + big.substr(56) + ", header \"WIDE\".)"}},
  };
  runState().vmbas1.writehav2char = 'y';
  for (const LongEchoCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Headers longer than four characters are refused by the version-1-only build.
    if (kBuild32 && std::string_view(c.header).size() > 4) continue;
    const std::vector<float> values = counting(elements(c.sizes));
    clearOutput();
    ASSERT_EQ(put(values, c.sizes, c.header), std::string(70, ' '));
    EXPECT_FALSE(internalError());
    EXPECT_EQ(out(), c.written);

    // The file reads back (from a copy: the file itself is still open for
    // writing), with the read echo wrapped alike.
    clearOutput();
    ASSERT_EQ(units().flush(unit_), 0);
    const std::string copy = tempPath("copy.har");
    writeFile(copy, readFile(path_));
    std::string status(70, ' ');
    int32_t in = 0;
    std::string desc(6, ' ');
    VMUNI2("new", in, desc, status);
    std::string message;
    ASSERT_EQ(units().open(in, copy, UnitOpen::Old, UnitForm::Unformatted, message), 0);
    SETVMISHAFILE(in, 1, status);
    std::vector<float> got(values.size() + 1, -1.0f);
    Dims7 dims{};
    std::string longName(70, ' ');
    GTRVAD(in, c.header, got, static_cast<int64_t>(got.size()), "room", 1, dims, 7, longName, 1,
           status);
    EXPECT_EQ(status, std::string(70, ' '));
    EXPECT_FALSE(internalError());
    EXPECT_EQ(dims, c.sizes);
    got.pop_back();
    EXPECT_EQ(got, values);
    EXPECT_EQ(out(), c.read);
    EXPECT_EQ(units().close(in, false), 0);
  }
}

// An "RE" array written by PUT7RE and read back as the program reads a file:
// the header list takes each set-and-element record, GRVADE the record, the
// element-name blocks and the data.
class SetRoundTrip : public HeaderArrayTest {
 protected:
  static constexpr Dims7 kOnes{1, 1, 1, 1, 1, 1, 1};

  // Writes VALUES of SIZES as the "RE" array SETS with set information
  // `sets`; the file's bytes, or "" when the write failed.
  std::string writeArray(const SetEltArgs& sets, const Dims7& sizes,
                         const std::vector<float>& values) {
    const int32_t unit = openNew();
    PUT7RE(unit, "SETS", values, sizes, kOnes, sizes, 1, sets, "with sets", 8000, 0, status);
    const std::string bytes = closeAndRead(unit);
    return isBlank(status) ? bytes : std::string();
  }

  // The display text of the only array of the file, from the header list.
  std::string listed(const std::string& bytes) {
    const int32_t unit = openBytes(bytes);
    std::vector<std::string> headers(4, std::string(4, ' '));
    std::vector<std::string> types(4, std::string(2, ' '));
    std::vector<int32_t> nels(4 * 7, 0);
    std::vector<std::string> longNames(4, std::string(70, ' '));
    std::vector<std::string> displays(4, std::string(120, ' '));
    std::vector<int32_t> integers(4, 0);
    int32_t count = -1;
    LSTHDS(unit, 4, "MMHEAD", headers, 1, count, types, nels, 7, longNames, 1, 1, 1, displays,
           integers, ",", status);
    units().close(unit, false);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(types[0], "RE");
    return std::string(trimRight(displays[0]));
  }

  // Reads SETS with its set information into `read`; returns its values.
  std::vector<float> readArray(const std::string& bytes, std::size_t n, RealArraySets& read) {
    const int32_t unit = openBytes(bytes);
    std::vector<float> values(n);
    Dims7 dims{};
    std::string longName(70, ' ');
    GRVADE(unit, "SETS", values, static_cast<int64_t>(n), "MMREAL", 1, dims, 7, longName, 1, read,
           0, status);
    units().close(unit, false);
    return values;
  }
};

// The coefficient name is held as its first 40 characters; a longer one is
// announced in the header as wide as it is written, so the file reads back.
TEST_F(SetRoundTrip, LongCoefficientNames) {
  runState().vmbas1.writehav2char = 'a';
  const std::string forty = "coefficient_name_of_forty_characters_xyz";
  const std::vector<std::string> stname{"COM"};
  const std::vector<std::string> stelst{"k"};
  const std::vector<int32_t> elnum{0};
  const std::vector<int32_t> elad{1};
  const std::vector<std::string> ellist{"food", "mfg"};
  const Dims7 sizes{2, 1, 1, 1, 1, 1, 1};
  const std::vector<float> values{1.5f, 2.5f};
  for (const std::string& coef : {forty, forty + "1", forty + "12345"}) {
    SCOPED_TRACE(coef.size());
    status = status70();
    const std::string shown = std::string(kBuild32 ? forty.substr(0, 12) : forty);
    SetEltArgs sets;
    sets.ACDIMALL = 1;
    sets.ACDIM = 1;
    sets.coefficientName = coef;
    sets.DOSETS = 1;
    sets.STNAME = stname;
    sets.STELST = stelst;
    sets.ELNUM = elnum;
    sets.ELAD = elad;
    sets.MMEL = 2;
    sets.ELLIST = ellist;
    const std::string bytes = writeArray(sets, sizes, values);
    ASSERT_TRUE(isBlank(status)) << status;
    EXPECT_EQ(listed(bytes), forty.substr(0, 12) + "(COM)");
    ASSERT_TRUE(isBlank(status)) << status;
    RealArraySets read(7, 2, "MMEL");
    read.coefficientName = std::string(40, ' ');
    EXPECT_EQ(readArray(bytes, 2, read), values);
    ASSERT_TRUE(isBlank(status)) << status;
    EXPECT_EQ(trimRight(read.coefficientName), shown);
    EXPECT_EQ(trimRight(read.STNAME[0]), "COM");
    EXPECT_EQ(trimRight(read.ELLIST[1]), "mfg");
  }
}

struct SetNameCase {
  const char* name;
  char letter;         // status of the second argument
  bool dosets;
  char writehav2char;  // 'n': version 1; 'a', 'y': version 2 (64-bit build)
  const char* setName;
};

// Every set name written is stored whole, whatever its argument's status and
// whether or not the sets are examined: the widest of them sets the width.
// The first argument is a known set of a one-character name.
TEST_F(SetRoundTrip, SetNamesKeptWhole) {
  const std::string twenty = "SET_NAME_OF_20_CHARS";
  const SetNameCase cases[] = {
      {"unknown, version 1", 'u', true, 'n', "REG"},
      {"unknown, version 2", 'u', true, 'a', "REG"},
      {"one element, version 1", 'e', true, 'n', "REG"},
      {"one element, version 2", 'e', true, 'a', "REG"},
      {"known without sets, version 1", 'k', false, 'n', "REG"},
      {"known without sets, version 2", 'k', false, 'a', "REG"},
      {"long unknown needs version 2", 'u', true, 'y', twenty.c_str()},
      {"long one element needs version 2", 'e', true, 'y', twenty.c_str()},
  };
  const std::vector<int32_t> elnum{0, 0};
  const std::vector<std::string> ellist{"c1", "c2", "r1", "r2"};
  for (const SetNameCase& c : cases) {
    SCOPED_TRACE(c.name);
    status = status70();
    clearOutput();
    runState().vmbas1.writehav2char = c.writehav2char;
    const std::vector<std::string> stname{"C", c.setName};
    const std::vector<std::string> stelst{"k", std::string(1, c.letter)};
    const std::vector<int32_t> elad{1, c.letter == 'u' ? 0 : 3};
    const int32_t size2 = c.letter == 'e' ? 1 : 2;
    const Dims7 sizes{2, size2, 1, 1, 1, 1, 1};
    std::vector<float> values(static_cast<std::size_t>(2 * size2));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) + 0.5f;
    SetEltArgs sets;
    sets.ACDIMALL = 1;
    sets.ACDIM = 2;
    sets.DOSETS = c.dosets ? 1 : 0;
    sets.STNAME = stname;
    sets.STELST = stelst;
    sets.ELNUM = elnum;
    sets.ELAD = elad;
    sets.MMEL = 4;
    sets.ELLIST = ellist;
    const std::string bytes = writeArray(sets, sizes, values);
    // A name wider than 12 characters needs a version-2 header, which the
    // 32-bit build never writes: refused rather than cut.
    if (kBuild32 && std::string_view(c.setName).size() > 12) {
      EXPECT_EQ(status, status70("E-Cannot write version 2 header here"));
      continue;
    }
    ASSERT_TRUE(isBlank(status)) << status;
    listed(bytes);
    ASSERT_TRUE(isBlank(status)) << status;
    RealArraySets read(7, 4, "MMEL");
    EXPECT_EQ(readArray(bytes, values.size(), read), values);
    ASSERT_TRUE(isBlank(status)) << status;
    EXPECT_EQ(trimRight(read.STNAME[0]), "C");
    EXPECT_EQ(trimRight(read.STNAME[1]), std::string(c.setName));
    EXPECT_EQ(read.RDELST[1], std::string(1, c.letter));
    if (c.letter == 'e') {
      EXPECT_EQ(trimRight(read.ELTRD[0]), "r1");
    }
  }
  // Under 'n' a name that needs version 2 is refused, as a known set's is.
  runState().vmbas1.writehav2char = 'n';
  status = status70();
  const std::vector<std::string> stname{"C", twenty};
  const std::vector<std::string> stelst{"k", "u"};
  const std::vector<int32_t> elad{1, 0};
  SetEltArgs sets;
  sets.ACDIMALL = 1;
  sets.ACDIM = 2;
  sets.DOSETS = 1;
  sets.STNAME = stname;
  sets.STELST = stelst;
  sets.ELNUM = elnum;
  sets.ELAD = elad;
  sets.MMEL = 4;
  sets.ELLIST = ellist;
  EXPECT_EQ(writeArray(sets, {2, 2, 1, 1, 1, 1, 1}, std::vector<float>(4, 1.0f)), "");
  EXPECT_EQ(status, status70("E-Cannot write version 2 header here"));
}

struct SizeTextCase {
  Dims7 sizes;
  const char* text;
};

TEST_F(RealWrite, SizeText) {
  const SizeTextCase cases[] = {
      {{1, 1, 1, 1, 1, 1, 1}, "1"},
      {{1, 5, 1, 1, 1, 1, 1}, "1x5"},
      {{2, 0, 1, 1, 1, 1, 1}, "2x0"},
      {{3, 4, 2, 1, 1, 1, 1}, "3x4x2"},
      {{1, 1, 1, 1, 1, 1, 7}, "1x1x1x1x1x1x7"},
  };
  for (const SizeTextCase& c : cases) {
    std::string text(40, ' ');
    std::string status(70, ' ');
    int32_t acdim = -1;
    int32_t used = 0;
    VMCXSZ2(acdim, c.sizes, text, used, status);
    EXPECT_EQ(text.substr(0, static_cast<std::size_t>(used)), c.text);
    EXPECT_EQ(status, std::string(70, ' '));
  }
  // Too short for the next size or the next "x".
  std::string shortText(3, ' ');
  std::string status(70, ' ');
  int32_t used = 0;
  VMCXSZ(2, {100, 4, 1, 1, 1, 1, 1}, shortText, used, status);
  EXPECT_EQ(status, fixed("E-CHAR is not long enough (case 1)", 70));
  std::string status2(70, ' ');
  VMCXSZ(2, {1, 400, 1, 1, 1, 1, 1}, shortText, used, status2);
  EXPECT_EQ(status2, fixed("E-CHAR is not long enough (case 2)", 70));
}

// Pair records refuse counts that do not fit the vectors before writing.
TEST_F(RealWrite, PairRecordChecks) {
  const std::vector<int32_t> pos{1, 2, 3};
  const std::vector<float> val{1, 2, 3};
  std::string status(70, ' ');
  WR1IRB(unit_, 3, pos, val, 2, 3, status);
  EXPECT_EQ(status, fixed("E--TYPE: 1  POSITION: 140", 70));
  EXPECT_TRUE(internalError());
  EXPECT_TRUE(written().empty());
}

}  // namespace

}  // namespace vm::test
