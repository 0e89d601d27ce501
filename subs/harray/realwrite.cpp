#include "subs/harray/realwrite.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "build32/ckhln.h"
#include "build32/wr7rsp.h"
#include "modules/build.h"
#include "modules/runstate.h"
#include "subs/harray/records.h"
#include "subs/harray/setelements.h"
#include "subs/harray/sizes.h"
#include "subs/run/constants.h"
#include "subs/run/conversions.h"
#include "subs/run/errors.h"
#include "subs/run/iofail.h"
#include "subs/run/linewriters.h"
#include "subs/run/runcontrol.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

// Reals and integers go to the file as the host holds them: the file format is
// little-endian IEEE single precision, and so is every host we build for.
static_assert(std::endian::native == std::endian::little,
              "records are written from memory as they stand");
static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4);

namespace {

constexpr char kFiller[4] = {' ', ' ', ' ', ' '};
constexpr int kRank = 7;

std::size_t uz(int64_t v) { return static_cast<std::size_t>(v); }

// The elements of sizes from..to - 1.
int64_t product(const Dims7& d, int from = 0, int to = kRank) {
  return sizeProduct(std::span(d).subspan(uz(from), uz(to - from)));
}

// A failed record write: the write-error report, then the origin lines.
bool writeFailed(int iostat, int32_t unit, Text status, std::string_view name) {
  if (iostat == 0) return false;
  VMWERR(unit, iostat, status);
  PERETM(name, status);
  return true;
}

// The block of the caller's array: where each block element lies in ARRAY,
// through the index maps where there are any.
class Block {
 public:
  Block(const Dims7& dim, std::span<const float> array, const Dims7& st, const Dims7& size)
      : dim_(dim), array_(array), st_(st), size_(size) {}

  // Checks the block against the array and builds the tables of mapped
  // dimensions. False with the status set on failure.
  bool init(const SubsetMaps& maps, Text status, std::string_view name) {
    for (int k = 0; k < kRank; ++k) {
      const auto K = static_cast<std::size_t>(k);
      if (dim_[K] < 0 || size_[K] < 0) {
        failInternal(status, "E-Unexpected array size", name);
        return false;
      }
    }
    const int64_t declared = product(dim_);
    if (declared > static_cast<int64_t>(array_.size())) {
      failInternal(status, "E-Array smaller than its declared sizes", name);
      return false;
    }
    // The strides of an array without elements are never used (its blocks
    // are empty), and its sizes beside the 0 may run them past 64 bits.
    int64_t stride = 1;
    for (int k = 0; k < kRank && declared > 0; ++k) {
      stride_[uz(k)] = stride;
      stride *= dim_[uz(k)];
    }
    std::size_t next = 0;
    int32_t total = 0;
    for (int k = 0; k < kRank; ++k) total += std::abs(maps.counts[uz(k)]);
    if (total > kDimSSMPSK) {
      VMTO2I("DimSSMPSK=%i, Number of subset maps is %i", "\\x", kDimSSMPSK, total, status);
      if (failed(status, name)) return false;
      failInternal(status, "E-DimSSMPSK in WR7RBSS is too small", name);
      return false;
    }
    for (int k = 0; k < kRank; ++k) {
      const auto K = static_cast<std::size_t>(k);
      const int32_t n = maps.counts[K];
      if (n == 0) {
        if (size_[K] > 0 && (st_[K] < 1 || int64_t{st_[K]} + size_[K] - 1 > dim_[K])) {
          failInternal(status, "E-Block outside the array", name);
          return false;
        }
        continue;
      }
      if (st_[K] != 1) {
        failInternal(status, "E-Unexpected STx value", name);
        return false;
      }
      // The mapped index of every loop index of this dimension, as an offset.
      mapped_[K].resize(uz(size_[K]));
      for (int32_t i = 1; i <= size_[K]; ++i) {
        int64_t m = i;
        for (int32_t r = 0; r < std::abs(n); ++r) {
          if (next + uz(r) >= maps.ids.size()) return badMap(status, name);
          const int32_t id = maps.ids[next + uz(r)];
          if (n > 0) {
            if (id < 1 || uz(id) > maps.starts.size()) return badMap(status, name);
            const int64_t at = int64_t{maps.starts[uz(id - 1)]} - 1 + m;
            if (at < 1 || at > static_cast<int64_t>(maps.data.size())) return badMap(status, name);
            m = maps.data[uz(at - 1)];
          } else {
            if (id < 1 || uz(id) > maps.offsets.size()) return badMap(status, name);
            m += maps.offsets[uz(id - 1)];
          }
        }
        if (m < 1 || m > dim_[K]) return badMap(status, name);
        mapped_[K][uz(i - 1)] = (m - 1) * stride_[K];
      }
      next += uz(std::abs(n));
    }
    return true;
  }

  // Offset in ARRAY of block index j (from 0) of dimension k.
  int64_t offset(int k, int64_t j) const {
    const auto K = static_cast<std::size_t>(k);
    if (!mapped_[K].empty()) return mapped_[K][uz(j)];
    return (st_[K] - 1 + j) * stride_[K];
  }
  bool unmapped() const {
    return std::all_of(mapped_.begin(), mapped_.end(), [](const auto& m) { return m.empty(); });
  }

  // Calls f(values, n, index) for every run of values of the block range
  // lo..hi (block indices from 0, inclusive), column-major; a run is
  // contiguous along dimension 1 (single values where dimension 1 is mapped).
  // index holds the block indices of the run's first value.
  template <class F>
  void forEachRun(const Dims7& lo, const Dims7& hi, F&& f) const {
    for (int k = 0; k < kRank; ++k)
      if (hi[uz(k)] < lo[uz(k)]) return;
    Dims7 idx = lo;
    const bool runs = mapped_[0].empty();
    for (;;) {
      int64_t base = 0;
      for (int k = 1; k < kRank; ++k) base += offset(k, idx[uz(k)]);
      if (runs) {
        f(array_.data() + base + offset(0, lo[0]), int64_t{hi[0]} - lo[0] + 1, idx);
      } else {
        for (int32_t j = lo[0]; j <= hi[0]; ++j) {
          idx[0] = j;
          f(array_.data() + base + offset(0, j), int64_t{1}, idx);
        }
        idx[0] = lo[0];
      }
      if (!nextOuterIndex(idx, lo, hi)) return;
    }
  }

  // The values of range lo..hi when they lie one after the other in ARRAY.
  const float* contiguous(const Dims7& lo, const Dims7& hi) const {
    if (!unmapped()) return nullptr;
    int k = 0;
    while (k < kRank && int64_t{hi[uz(k)]} - lo[uz(k)] + 1 == dim_[uz(k)]) ++k;
    for (int j = k + 1; j < kRank; ++j)
      if (hi[uz(j)] != lo[uz(j)]) return nullptr;
    int64_t base = 0;
    for (int j = 0; j < kRank; ++j) base += offset(j, lo[uz(j)]);
    return array_.data() + base;
  }

 private:
  bool badMap(Text status, std::string_view name) {
    failInternal(status, "E-Subset map outside the array", name);
    return false;
  }

  Dims7 dim_;
  std::span<const float> array_;
  Dims7 st_;
  Dims7 size_;
  std::array<int64_t, kRank> stride_{};
  std::array<std::vector<int64_t>, kRank> mapped_{};
};

Dims7 fullLow() { return Dims7{}; }
Dims7 fullHigh(const Dims7& size) {
  Dims7 hi{};
  for (int k = 0; k < kRank; ++k) hi[uz(k)] = size[uz(k)] - 1;
  return hi;
}

// How a full array is cut into chunks of at most chunkMax values.
struct FullPlan {
  int64_t total = 0;
  int64_t chunkMax = 1;
  int split = -1;     // the split dimension from 0, -1 when nothing is split
  int64_t slice = 1;  // B: values of one slice below the split dimension
  int64_t per = 1;    // L: slices of one chunk
  int64_t runs = 1;   // C: runs along the split dimension
  int64_t outer = 1;  // P: index combinations above the split dimension
  int64_t nrec = 3;
};

FullPlan planFull(const Dims7& size, int64_t mmrecl) {
  FullPlan p;
  p.total = product(size);
  p.chunkMax = p.total == 0 ? 1 : std::min(p.total, mmrecl - 4);
  if (p.total == 0) return p;
  int64_t below = 1;
  for (int k = 0; k < kRank; ++k) {
    if (below * size[uz(k)] > p.chunkMax) {
      p.split = k;
      p.slice = below;
      break;
    }
    below *= size[uz(k)];
  }
  if (p.split < 0) return p;
  p.per = p.chunkMax / p.slice;
  p.runs = (size[uz(p.split)] - 1) / p.per + 1;
  p.outer = product(size, p.split + 1);
  p.nrec = 2 * p.outer * p.runs + 1;
  return p;
}

// Records of the full layout go to the file in batches of about this many
// bytes, each with one gathered write.
constexpr std::size_t kBatchBytes = std::size_t{4} << 20;
// Values gathered from a block that does not lie together are copied into the
// batch; it goes out once this many bytes were copied.
constexpr std::size_t kBatchCopied = std::size_t{1} << 20;

// Writes the batch's records; false with the failure reported.
bool writeBatch(int32_t unit, RecordBatch& batch, Text status, std::string_view name) {
  return !writeFailed(units().writeRecords(unit, batch), unit, status, name);
}

// Adds a range record and the value record of the chunk lo..hi to the batch,
// and writes the batch once it has grown large.
bool writeChunk(int32_t unit, const Block& block, const Dims7& lo, const Dims7& hi, int32_t& krec,
                int64_t chunkMax, RecordBatch& batch, std::string_view filler, Text status,
                std::string_view name) {
  std::array<int32_t, 2 * kRank> ranges{};
  Dims7 lengths{};
  for (int k = 0; k < kRank; ++k) {
    ranges[uz(2 * k)] = lo[uz(k)] + 1;
    ranges[uz(2 * k + 1)] = hi[uz(k)] + 1;
    lengths[uz(k)] = hi[uz(k)] - lo[uz(k)] + 1;
  }
  const int64_t n = sizeProduct(lengths);
  batch.beginRecord();
  batch.add(filler.data(), filler.size());
  batch.add(&krec, 4);
  batch.add(ranges.data(), sizeof ranges);
  batch.endRecord();
  --krec;
  const float* values = n == 0 ? nullptr : block.contiguous(lo, hi);
  if (n > 0 && values == nullptr && n > chunkMax) {
    if (!writeBatch(unit, batch, status, name)) return false;
    failInternal(status, "E-TempAPos too large", name);
    return false;
  }
  batch.beginRecord();
  batch.add(filler.data(), filler.size());
  batch.add(&krec, 4);
  if (values != nullptr) {
    batch.add(values, uz(n) * sizeof(float));
  } else if (n > 0) {
    block.forEachRun(lo, hi, [&](const float* p, int64_t m, const Dims7&) {
      batch.copy(p, uz(m) * sizeof(float));
    });
  }
  batch.endRecord();
  --krec;
  if (batch.bytes() >= kBatchBytes || batch.copiedBytes() >= kBatchCopied) {
    return writeBatch(unit, batch, status, name);
  }
  return true;
}

// The dimensions record and every chunk of the full layout, written in
// batches of records.
bool writeFull(int32_t unit, const Block& block, const Dims7& size, int64_t mmrecl,
               std::string_view filler, Text status, std::string_view name) {
  const FullPlan plan = planFull(size, mmrecl);
  if (plan.chunkMax <= 0) {
    VMTO2I("SizeToWrite=%i, MMRECL=%i", "\\x", static_cast<int32_t>(plan.total),
           static_cast<int32_t>(mmrecl), status);
    if (failed(status, name)) return false;
    failInternal(status, "E-MMRECL too small", name);
    return false;
  }
  RecordBatch batch;
  auto krec = static_cast<int32_t>(plan.nrec);
  const int32_t ndim = kRank;
  batch.beginRecord();
  batch.add(filler.data(), filler.size());
  batch.add(&krec, 4);
  batch.add(&ndim, 4);
  batch.add(size.data(), sizeof size);
  batch.endRecord();
  --krec;
  if (plan.split < 0) {
    return writeChunk(unit, block, fullLow(), fullHigh(size), krec, plan.chunkMax, batch, filler,
                      status, name) &&
           writeBatch(unit, batch, status, name);
  }

  const int s = plan.split;
  Dims7 lo{};
  Dims7 hi = fullHigh(size);
  for (int k = s + 1; k < kRank; ++k) hi[uz(k)] = 0;  // one index combination at a time
  for (;;) {
    for (int64_t r = 0; r < plan.runs; ++r) {
      lo[uz(s)] = static_cast<int32_t>(r * plan.per);
      hi[uz(s)] = static_cast<int32_t>(std::min<int64_t>(size[uz(s)], (r + 1) * plan.per) - 1);
      if (!writeChunk(unit, block, lo, hi, krec, plan.chunkMax, batch, filler, status, name))
        return false;
    }
    int k = s + 1;
    for (; k < kRank; ++k) {
      if (lo[uz(k)] + 1 < size[uz(k)]) {
        hi[uz(k)] = ++lo[uz(k)];
        break;
      }
      lo[uz(k)] = hi[uz(k)] = 0;
    }
    if (k == kRank) break;
  }
  if (!writeBatch(unit, batch, status, name)) return false;
  if (krec != 0) {
    VMTO1("Expect KREC=0 but KREC=%i.", " ", krec, status);
    if (failed(status, name)) return false;
    failInternal(status, "E-Unexpected KREC", name);
    return false;
  }
  return true;
}

// Pair records are the routine WR1IRB's: their failures are reported under its name.
constexpr std::string_view kPairWriter = "WR1IRB";

// The pairs one pair record holds, from the record lengths "mmrlr" and "mmrli".
bool pairsPerRecord(int32_t& per, Text status) {
  int32_t mmrlr = 0;
  int32_t mmrli = 0;
  VMBNF1("mmrlr", mmrlr, status);
  if (failed(status, kPairWriter)) return false;
  VMBNF1("mmrli", mmrli, status);
  if (failed(status, kPairWriter)) return false;
  per = std::min(mmrlr, mmrli) / 2 - 4;
  TSTLEI(1, per, "E 1 150", status);
  return !failed(status, kPairWriter);
}

// The pair records of `count` pairs, given a record's pairs at a time (at most
// `per`; every record but the last full), written in batches.
class PairRecords {
 public:
  PairRecords(int32_t unit, int32_t count, int32_t per)
      : unit_(unit), count_(count), per_(per), krec_(count == 0 ? 1 : (count - 1) / per + 1) {}

  // The next record, of n pairs. Pairs in memory that stays unchanged until
  // finish are written from there; others (copy) are copied.
  bool add(const int32_t* positions, const float* values, int32_t n, bool copy, Text status) {
    batch_.beginRecord();
    batch_.add(kFiller, 4);
    batch_.add(&krec_, 4);
    batch_.add(&count_, 4);
    batch_.add(&n, 4);
    if (n > 0) {
      if (copy) {
        batch_.copy(positions, uz(n) * 4);
        batch_.copy(values, uz(n) * 4);
      } else {
        batch_.add(positions, uz(n) * 4);
        batch_.add(values, uz(n) * 4);
      }
    }
    batch_.endRecord();
    --krec_;
    if (batch_.bytes() >= kBatchBytes || batch_.copiedBytes() >= kBatchCopied) {
      return write(status);
    }
    return true;
  }

  // Room for the pairs of the next record, which the caller fills and gives
  // with addNext: the records of a batch lie one after the other in an area
  // of this object, written from there without being copied.
  int32_t* nextPositions() { return positions_.data() + uz(next_); }
  float* nextValues() { return values_.data() + uz(next_); }
  // Makes room for the next record. False with the failure reported when the
  // batch written to make room could not be written.
  bool prepare(Text status) {
    if (positions_.empty()) {
      const int64_t pairs = int64_t{per_} * kAreaRecords;
      positions_.resize(uz(pairs));
      values_.resize(uz(pairs));
    }
    if (next_ + int64_t{per_} <= static_cast<int64_t>(positions_.size())) return true;
    return write(status);
  }
  // The next record, of the n pairs put at nextPositions and nextValues.
  bool addNext(int32_t n, Text status) {
    const std::size_t at = uz(next_);
    next_ += n;
    return add(positions_.data() + at, values_.data() + at, n, false, status);
  }

  // Writes what is left and checks that every record was given.
  bool finish(Text status) {
    if (!write(status)) return false;
    TSTEQI(krec_, 0, "E 4 210", status);
    return !failed(status, kPairWriter);
  }

 private:
  // Records gathered by the caller in one area before a batch is written.
  static constexpr int64_t kAreaRecords = 32;

  bool write(Text status) {
    next_ = 0;
    return writeBatch(unit_, batch_, status, kPairWriter);
  }

  int32_t unit_;
  int32_t count_;
  int32_t per_;
  int32_t krec_;
  RecordBatch batch_;
  std::vector<int32_t> positions_;
  std::vector<float> values_;
  int64_t next_ = 0;  // pairs of the area given to records of the open batch
};

bool isNonZero(float v) { return !(v == 0.0f); }

// The non-zero values among n values. The values are compared in blocks of a
// fixed count, which the compiler turns into vector compares: the same
// comparison of every value (NaN counts, -0.0 does not; a signalling NaN
// raises the same flag), without a branch per value.
int64_t countNonZero(const float* p, int64_t n) {
  constexpr int64_t kBlock = 64;
  int64_t total = 0;
  int64_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    int32_t c = 0;
    for (int64_t j = 0; j < kBlock; ++j) c += isNonZero(p[i + j]) ? 1 : 0;
    total += c;
  }
  for (; i < n; ++i) total += isNonZero(p[i]) ? 1 : 0;
  return total;
}

}  // namespace

int64_t gatherNonZero(const float* p, int64_t n, int64_t first, int32_t* positions, float* values,
                      int32_t& held, int32_t room) {
  constexpr int64_t kBlock = 64;
  int32_t h = held;
  int64_t i = 0;
  while (i < n && h < room) {
    if (n - i >= kBlock && room - h >= kBlock) {
      // A block that cannot fill the room: no test of the room per value.
      const float* q = p + i;
      const auto at = static_cast<int32_t>(first + i);
#if defined(__SSE2__)
      // One bit per value, set for a non-zero one (an unordered compare: NaN
      // is not equal to 0, -0.0 is), then a pair for each bit set.
      const __m128 zero = _mm_setzero_ps();
      uint64_t bits = 0;
      for (int j = 0; j < kBlock / 4; ++j) {
        const auto four = _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(q + 4 * j), zero));
        bits |= static_cast<uint64_t>(four) << (4 * j);
      }
      while (bits != 0) {
        const int j = std::countr_zero(bits);
        positions[uz(h)] = at + j;
        values[uz(h)] = q[j];
        ++h;
        bits &= bits - 1;
      }
#else
      for (int32_t j = 0; j < kBlock; ++j) {
        positions[uz(h)] = at + j;
        values[uz(h)] = q[j];
        h += isNonZero(q[j]) ? 1 : 0;
      }
#endif
      i += kBlock;
      continue;
    }
    positions[uz(h)] = static_cast<int32_t>(first + i);
    values[uz(h)] = p[i];
    h += isNonZero(p[i]) ? 1 : 0;
    ++i;
  }
  held = h;
  return i;
}

namespace {

bool startsWithXX(std::string_view header) {
  return header.size() >= 2 && caseBlindEqual(header.substr(0, 2), "XX");
}

}  // namespace

bool storeSparse(const Dims7& sizes, int32_t numnz, float maxFraction) {
  // No elements: never sparse. Tested before the single-precision product,
  // which would raise flags: large sizes before the 0 overflow it, and 0/0.
  if (sizeProduct(sizes) == 0) return false;
  float x = 1.0f;
  for (const int32_t s : sizes) x = x * static_cast<float>(s);
  if (!(x < 2147483648.0f)) return false;
  return static_cast<float>(numnz) / x <= maxFraction;
}

void WR1IRB(int32_t UNIT, int32_t extent, std::span<const int32_t> POSITIONS,
            std::span<const float> VALUES, int32_t first, int32_t count, Text STATUS) {
  constexpr std::string_view name = "WR1IRB";
  TSTLEI(0, count, "E 1 130", STATUS);
  if (failed(STATUS, name)) return;
  if (count > 0) {
    TSTLEI(1, first, "E 1 110", STATUS);
    if (failed(STATUS, name)) return;
    TSTLEI(first, extent, "E 1 120", STATUS);
    if (failed(STATUS, name)) return;
    const int64_t last = int64_t{first} + count - 1;
    if (last > extent) {
      TSTLEI(static_cast<int32_t>(std::min<int64_t>(last, INT32_MAX)), extent, "E 1 140", STATUS);
      if (failed(STATUS, name)) return;
    }
    // The vectors themselves must hold what is asked for.
    if (last > static_cast<int64_t>(std::min(POSITIONS.size(), VALUES.size()))) {
      failInternal(STATUS, "E-Pair vectors too short", name);
      return;
    }
  }
  int32_t per = 0;
  if (!pairsPerRecord(per, STATUS)) return;
  PairRecords records(UNIT, count, per);
  int32_t done = 0;
  do {
    const int32_t n = std::min(per, count - done);
    const std::size_t at = uz(int64_t{first} - 1 + done);
    if (!records.add(POSITIONS.data() + at, VALUES.data() + at, n, false, STATUS)) return;
    done += n;
  } while (done < count);
  records.finish(STATUS);
}

namespace {

// WR7RBSS, told whether NUMNZ is the count of the block's non-zero values
// just made by WR7RBSS itself (the block unchanged since): the sparse records
// then go out without counting the values a second time.
void writeBlock(int32_t UNIT, std::string_view access, const Dims7& DIM,
                std::span<const float> ARRAY, const Dims7& ST, const Dims7& SIZE,
                const CopyGroup& copy, const Copy7Group& copy7, const SubsetMaps& maps,
                int32_t countFlag, int32_t sparseFlag, int32_t& NUMNZ, bool counted, Text STATUS) {
  constexpr std::string_view name = "WR7RBSS";
  if (!blankEqual(access, "seq")) {
    failInternal(STATUS, "E-Unexpected access type. Expect sequential here", name);
    return;
  }
  const int flags =
      (countFlag != 0) + (sparseFlag != 0) + (copy.flag != 0) + (copy7.CopyTo7DimArray != 0);
  if (flags > 1) {
    failInternal(STATUS, "E-Conflicting options selected", name);
    return;
  }
  Block block(DIM, ARRAY, ST, SIZE);
  if (!block.init(maps, STATUS, name)) return;
  const Dims7 lo = fullLow();
  const Dims7 hi = fullHigh(SIZE);
  const int64_t total = product(SIZE);

  if (countFlag != 0) {
    int64_t n = 0;
    block.forEachRun(lo, hi, [&](const float* p, int64_t m, const Dims7&) {
      n += countNonZero(p, m);
    });
    NUMNZ = static_cast<int32_t>(n);
    return;
  }

  if (copy.flag != 0) {
    const bool gaps = blankEqual(copy.CopyStyle, "gaps");
    if (!gaps && !blankEqual(copy.CopyStyle, "nogaps")) {
      failInternal(STATUS, "E-Unexpected CopyStyle: " + std::string(copy.CopyStyle), name);
      return;
    }
    int64_t room = total;
    if (gaps) {
      for (int k = 0; k < kRank; ++k) {
        const auto K = uz(k);
        // Each element goes to its own indices, so they must lie within OD.
        if (SIZE[K] > copy.OD[K] || copy.OD[K] > DIM[K] ||
            (SIZE[K] > 0 && int64_t{ST[K]} + SIZE[K] - 1 > copy.OD[K])) {
          failInternal(STATUS, "E-OutAD size problem", name);
          return;
        }
      }
      room = product(copy.OD);
    }
    const int64_t limit =
        std::min<int64_t>(copy.DimOutArray, static_cast<int64_t>(copy.OUTARRAY.size()));
    if (room >= 1 && (copy.OutArrayStartPos < 1 || copy.OutArrayStartPos + room - 1 > limit)) {
      VMTO2I("DimOutArray=%i and OutArrayStartPos=%i", "\\x", copy.DimOutArray,
             copy.OutArrayStartPos, STATUS);
      if (failed(STATUS, name)) return;
      VMTO1(" So not enough room for array of size %i.", " ", static_cast<int32_t>(room), STATUS);
      if (failed(STATUS, name)) return;
      failInternal(STATUS, "E-DimOutArray is too small", name);
      return;
    }
    int64_t at = copy.OutArrayStartPos - 1;
    block.forEachRun(lo, hi, [&](const float* p, int64_t m, const Dims7& idx) {
      if (!gaps) {
        std::memcpy(copy.OUTARRAY.data() + at, p, uz(m) * sizeof(float));
        at += m;
        return;
      }
      int64_t pos = copy.OutArrayStartPos - 1;
      int64_t stride = 1;
      for (int k = 0; k < kRank; ++k) {
        pos += (ST[uz(k)] - 1 + idx[uz(k)]) * stride;
        stride *= copy.OD[uz(k)];
      }
      std::memcpy(copy.OUTARRAY.data() + pos, p, uz(m) * sizeof(float));
    });
    return;
  }

  if (copy7.CopyTo7DimArray != 0) {
    if (copy7.dims != DIM || static_cast<int64_t>(copy7.OUT7.size()) < product(DIM)) {
      failInternal(STATUS, "E-Dims do not matck - CopyTo7DimArray case", name);
      return;
    }
    block.forEachRun(lo, hi, [&](const float* p, int64_t m, const Dims7&) {
      std::memcpy(copy7.OUT7.data() + (p - ARRAY.data()), p, uz(m) * sizeof(float));
    });
    return;
  }

  int32_t mmrecl = 0;
  VMBNF1("mmrlr", mmrecl, STATUS);
  if (isError(STATUS)) {
    PERETM(name, STATUS);
    return;
  }

  if (sparseFlag == 0) {
    writeFull(UNIT, block, SIZE, mmrecl, std::string_view(kFiller, 4), STATUS, name);
    return;
  }

  const int32_t kindInt = 4;
  const int32_t kindReal = 4;
  const std::string text(80, ' ');
  const RecordPiece header[] = {
      {kFiller, 4}, {&NUMNZ, 4}, {&kindInt, 4}, {&kindReal, 4}, {text.data(), 80}};
  if (writeFailed(units().writeRecordParts(UNIT, header), UNIT, STATUS, name)) return;
  // The count first: pair records are written only for the count the sparse
  // header gives.
  int64_t found = NUMNZ;
  if (!counted) {
    found = 0;
    block.forEachRun(lo, hi, [&](const float* p, int64_t m, const Dims7&) { found += countNonZero(p, m); });
  }
  if (found != NUMNZ) {
    VMTO2I(" Bad count of non-zero values. Found %i but expected %i.", "\\x",
           static_cast<int32_t>(found), NUMNZ, STATUS);
    if (failed(STATUS, name)) return;
    failInternal(STATUS, "E-Bad NUMNZThisHA count", name);
    return;
  }
  // The pairs are gathered a record at a time and written as they come.
  int32_t per = 0;
  if (!pairsPerRecord(per, STATUS)) {
    failed(STATUS, name);
    return;
  }
  PairRecords records(UNIT, NUMNZ, per);
  int32_t held = 0;
  int64_t given = 0;
  int64_t position = 0;
  bool ok = records.prepare(STATUS);
  block.forEachRun(lo, hi, [&](const float* p, int64_t m, const Dims7&) {
    int64_t j = 0;
    while (j < m && ok) {
      j += gatherNonZero(p + j, m - j, position + j + 1, records.nextPositions(),
                         records.nextValues(), held, per);
      if (held == per) {
        ok = records.addNext(held, STATUS) && records.prepare(STATUS);
        given += held;
        held = 0;
      }
    }
    position += m;
  });
  if (ok && (held > 0 || given == 0)) ok = records.addNext(held, STATUS);
  if (ok) records.finish(STATUS);
  if (failed(STATUS, name)) return;
}

}  // namespace

void WR7RBSS(int32_t UNIT, std::string_view access, const Dims7& DIM, std::span<const float> ARRAY,
             const Dims7& ST, const Dims7& SIZE, const CopyGroup& copy, const Copy7Group& copy7,
             const SubsetMaps& maps, int32_t countFlag, int32_t sparseFlag, int32_t& NUMNZ,
             Text STATUS) {
  writeBlock(UNIT, access, DIM, ARRAY, ST, SIZE, copy, copy7, maps, countFlag, sparseFlag, NUMNZ,
             false, STATUS);
}

void WR7RM(int32_t UNIT, std::string_view access, std::string_view filler, int32_t /*recordNumber*/,
           const Dims7& DIM, std::span<const float> ARRAY, const Dims7& ST, const Dims7& SIZE,
           int32_t MMRECL, Text STATUS) {
  constexpr std::string_view name = "WR7RM";
  if (!blankEqual(access, "seq")) {
    fail(STATUS, "E-Unexpected access type", name);
    return;
  }
  if (int64_t{MMRECL} - 4 < 1) {
    failInternal(STATUS, "E-MMRECL too small", name);
    return;
  }
  Block block(DIM, ARRAY, ST, SIZE);
  if (!block.init(SubsetMaps{}, STATUS, name)) return;
  writeFull(UNIT, block, SIZE, MMRECL, filler, STATUS, name);
}

void VMCXSZ(int32_t ACDIM, const Dims7& D, Text TEXT, int32_t& USED, Text STATUS) {
  constexpr std::string_view name = "VMCXSZ";
  if (ACDIM < 0 || ACDIM > kRank) {
    failInternal(STATUS, "E-ACDIM is out of range", name);
    return;
  }
  fill(TEXT, "");
  USED = 0;
  if (ACDIM == 0) {
    if (TEXT.empty()) {
      failInternal(STATUS, "E-CHAR is not long enough (case 2)", name);
      return;
    }
    TEXT[0] = '1';
    USED = 1;
    return;
  }
  for (int k = 0; k < ACDIM; ++k) {
    if (k > 0) {
      if (uz(USED) + 1 > TEXT.size()) {
        failInternal(STATUS, "E-CHAR is not long enough (case 1)", name);
        return;
      }
      TEXT[uz(USED++)] = 'x';
    }
    std::string digits(10, ' ');
    int32_t n = 0;
    VMPITC(D[uz(k)], digits, n, STATUS);
    if (failed(STATUS, name)) return;
    if (uz(USED) + uz(n) > TEXT.size()) {
      failInternal(STATUS, "E-CHAR is not long enough (case 2)", name);
      return;
    }
    std::memcpy(TEXT.data() + USED, digits.data(), uz(n));
    USED += n;
  }
}

void VMCXSZ2(int32_t& ACDIM, const Dims7& D, Text TEXT, int32_t& USED, Text STATUS) {
  if (ACDIM < 0) {
    ACDIM = 0;
    for (int k = 0; k < kRank; ++k)
      if (D[uz(k)] != 1) ACDIM = k + 1;
  }
  VMCXSZ(ACDIM, D, TEXT, USED, STATUS);
  if (failed(STATUS, "VMCXSZ2")) return;
}

void RPRWHS(std::string_view action, std::string_view type, int32_t NDIM, const Dims7& DIMS,
            int32_t headerFlag, std::string_view HEADER, int32_t /*LINWID*/, Text STATUS) {
  constexpr std::string_view name = "RPRWHS";
  std::string echo(5, ' ');
  VMEHA(echo, STATUS);
  if (failed(STATUS, name)) return;
  if (blankEqual(echo, "off")) return;
  if (action.size() != 1 || type.size() != 1) {
    failInternal(STATUS, "E-length error", name);
    return;
  }
  if ((action != "r" && action != "w") || (type != "r" && type != "i")) {
    failInternal(STATUS, "E-ACT or TYPE incorrect", name);
    return;
  }
  TSTLEI(NDIM, kRank, "E 1 110", STATUS);
  if (failed(STATUS, name)) return;
  std::string line = action == "r" ? "(Read " : "(Written ";
  line += type == "r" ? "real array, size " : "integer array, size ";
  Dims7 d{1, 1, 1, 1, 1, 1, 1};
  for (int k = 0; k < std::max(NDIM, 0); ++k) d[uz(k)] = DIMS[uz(k)];
  std::string size(200, ' ');
  int32_t acdim = -1;
  int32_t used = 0;
  VMCXSZ2(acdim, d, size, used, STATUS);
  if (failed(STATUS, name)) return;
  line += size.substr(0, uz(used));
  if (headerFlag != 0) {
    const std::size_t l = usedLength(HEADER);
    line += ", header \"";
    line += HEADER.substr(0, l);
    line += '"';
  }
  line += ".)";
  // A line wider than the terminal is wrapped by the line writer, as every
  // long line is: the echo of an array read or written never fails for its
  // length.
  VMTO1("%t", line, 0, STATUS);
  if (failed(STATUS, name)) return;
}

void PUT7RESS(int32_t UNIT, std::string_view HEADER, const CopyGroup& copy,
              std::span<const float> ARRAY, const Dims7& DIM, const Dims7& ST, const Dims7& SIZE,
              const SubsetMaps& maps, int32_t setFlag, const SetEltArgs& sets,
              std::string_view LONGNAME, int32_t /*MMRECL*/, int32_t ECHO, Text STATUS) {
  constexpr std::string_view name = "PUT7RESS";
  int32_t numnz = 0;
  if (copy.flag != 0) {
    WR7RBSS(UNIT, "seq", DIM, ARRAY, ST, SIZE, copy, Copy7Group{}, maps, 0, 0, numnz, STATUS);
    if (failed(STATUS, name)) return;
    return;
  }
  // Element counts must fit a 32-bit signed integer: refused before anything
  // is written.
  for (const int32_t s : SIZE) {
    if (s < 0) {
      failInternal(STATUS, "E-Unexpected array size", name);
      return;
    }
  }
  if (product(SIZE) >= kMaxRealArrayElements) {
    VMTO1("\\n \\%\\% Array at header \"%t\" has 2^31 or more elements.", HEADER, 0, STATUS);
    if (failed(STATUS, name)) return;
    fail(STATUS, "E-Array too large to write", name);
    return;
  }
  std::string longName70;
  if constexpr (kBuild32) {
    // The 32-bit build checks the header and cuts the long name to 70
    // characters here, before any record is written, and writes that cut
    // name as the array's long name.
    if (!checkVersion1Names(HEADER, LONGNAME, longName70, STATUS, name)) return;
  }
  const std::string_view dataType = setFlag != 0 ? "RE" : "RL";
  const Vmbas1& settings = runState().vmbas1;
  std::string_view storage = "FULL";
  if (settings.writesparseha != 0) {
    WR7RBSS(UNIT, "seq", DIM, ARRAY, ST, SIZE, CopyGroup{}, Copy7Group{}, maps, 1, 0, numnz,
            STATUS);
    if (failed(STATUS, name)) return;
    if (storeSparse(SIZE, numnz, settings.sparsehamaxfraction)) storage = "SPSE";
  }
  int32_t numKnownSets = 0;
  int32_t numElementNames = 0;
  int32_t maxSetNameLen = 1;
  int32_t maxElementNameLen = 1;
  if (setFlag != 0) {
    WRITESETELTINFO(UNIT, HEADER, 1, SIZE, sets.ACDIMALL != 0, sets.ACDIM, sets.coefficientName,
                    sets.DOSETS != 0, sets.STNAME, sets.STELST, sets.ELNUM, sets.ELAD, sets.MMEL,
                    sets.ELLIST, 0, numKnownSets, numElementNames, maxSetNameLen, maxElementNameLen,
                    STATUS);
    if (failed(STATUS, name)) return;
  }
  // The coefficient name's width as the set-and-element record writes it: a
  // name longer than 40 characters is held, and written, as its first 40.
  const int32_t infoNameLen = setRecordNameWidth(sets.coefficientName);
  int32_t version = 1;
  WRITER2HA7(UNIT, HEADER, dataType, storage, LONGNAME, 7, SIZE[0], SIZE[1], SIZE[2], SIZE[3],
             SIZE[4], SIZE[5], SIZE[6], numKnownSets, numElementNames, maxSetNameLen,
             maxElementNameLen, infoNameLen, version, STATUS);
  if (failed(STATUS, name)) return;
  if (setFlag != 0) {
    WRITESETELTINFO(UNIT, HEADER, version, SIZE, sets.ACDIMALL != 0, sets.ACDIM,
                    sets.coefficientName, sets.DOSETS != 0, sets.STNAME, sets.STELST, sets.ELNUM,
                    sets.ELAD, sets.MMEL, sets.ELLIST, 1, numKnownSets, numElementNames,
                    maxSetNameLen, maxElementNameLen, STATUS);
    if (failed(STATUS, name)) return;
  }
  const bool sparse = storage == "SPSE";
  if (sparse && settings.echosparseheaderreadswrites != 0) {
    VMTO1(" [Writing sparse header \"%t\".]", HEADER, 0, STATUS);
    if (failed(STATUS, name)) return;
  }
  // Sparse storage was chosen from the count above, of this same block.
  writeBlock(UNIT, "seq", DIM, ARRAY, ST, SIZE, CopyGroup{}, Copy7Group{}, maps, 0, sparse ? 1 : 0,
             numnz, sparse, STATUS);
  if (failed(STATUS, name)) return;
  // Headers beginning "XX" (creation information) are never echoed.
  if (ECHO != 0 && !startsWithXX(HEADER)) {
    RPRWHS("w", "r", 7, SIZE, 1, HEADER, 78, STATUS);
    if (failed(STATUS, name)) return;
  }
}

void PUT7RE(int32_t UNIT, std::string_view HEADER, std::span<const float> ARRAY, const Dims7& DIM,
            const Dims7& ST, const Dims7& SIZE, int32_t setFlag, const SetEltArgs& sets,
            std::string_view LONGNAME, int32_t MMRECL, int32_t ECHO, Text STATUS) {
  if constexpr (kBuild32) {
    // The 32-bit build has a second writing path here, taken only when debug
    // switch 213 (module kldebg) is set, which nothing in this system does:
    // CKHLN, the version-1 header records, the set records, then WR7RSP of the
    // 32-bit additions for sparse data or WR7RM for full data. Every array of
    // this system goes through PUT7RESS below, as in the 64-bit build.
    if (runState().kldebg.debg[212] != 0) {
      writeRealArrayOwnPath(UNIT, HEADER, ARRAY, DIM, ST, SIZE, setFlag, sets, LONGNAME, ECHO,
                            STATUS);
      if (failed(STATUS, "PUT7RE")) return;
      return;
    }
  }
  PUT7RESS(UNIT, HEADER, CopyGroup{}, ARRAY, DIM, ST, SIZE, SubsetMaps{}, setFlag, sets, LONGNAME,
           MMRECL, ECHO, STATUS);
  if (failed(STATUS, "PUT7RE")) return;
}

void PUT7R(int32_t UNIT, std::string_view HEADER, std::span<const float> ARRAY, const Dims7& DIM,
           const Dims7& ST, const Dims7& SIZE, std::string_view LONGNAME, int32_t MMRECL,
           int32_t ECHO, Text STATUS) {
  std::string longName70;
  if constexpr (kBuild32) {
    // The 32-bit build checks the header and the long name with CKHLN of the
    // 32-bit additions here, before anything is written.
    if (!checkVersion1Names(HEADER, LONGNAME, longName70, STATUS, "PUT7R")) return;
  }
  PUT7RE(UNIT, HEADER, ARRAY, DIM, ST, SIZE, 0, SetEltArgs{}, LONGNAME, MMRECL, ECHO, STATUS);
  if (failed(STATUS, "PUT7R")) return;
}

bool nextOuterIndex(Dims7& idx, const Dims7& lo, const Dims7& hi) {
  for (int k = 1; k < kRank; ++k) {
    if (idx[uz(k)] < hi[uz(k)]) {
      ++idx[uz(k)];
      return true;
    }
    idx[uz(k)] = lo[uz(k)];
  }
  return false;
}

}  // namespace vm
