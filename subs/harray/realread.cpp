#include "subs/harray/realread.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <span>

#include "modules/runstate.h"
#include "subs/harray/fields.h"
#include "subs/harray/headers.h"
#include "subs/harray/matrices.h"
#include "subs/harray/setelements.h"
#include "subs/harray/sizes.h"
#include "subs/run/conversions.h"
#include "subs/run/errors.h"
#include "subs/run/iofail.h"
#include "subs/run/linewriters.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

// Value records are read from the file straight into the caller's array.
static_assert(std::endian::native == std::endian::little,
              "records are read into memory as they stand");
static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4);

namespace {

constexpr int kRank = 7;
constexpr std::string_view kBlanks4 = "    ";

std::size_t uz(int64_t v) { return static_cast<std::size_t>(v); }

// The elements of the first `to` sizes.
int64_t product(const Dims7& d, int to = kRank) {
  return sizeProduct(std::span(d).first(uz(to)));
}

// An integer for a message: values beyond 32 bits are shown as the largest.
int32_t shown(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

std::string& tfilpb() { return runState().vmbas1.tfilpb; }

bool startsWithXX(std::string_view header) {
  return header.size() >= 2 && caseBlindEqual(header.substr(0, 2), "XX");
}

// A failed read of a full array's data records, in that reader's own words.
void dataReadFailed(int32_t unit, int iostat, Text status, std::string_view name) {
  if (iostat == kIostatEndOfFile) {
    VMTO2("\\n  **STOP since end of file reached during",
          "\\n    a read statement from unit number %i.", " ", " ", unit, 0, status);
    if (failed(status, name)) return;
    fail(status, "E--END OF FILE DURING READ", name);
    return;
  }
  VMTO2("\\n  **STOP since error during read from unit number %i.", "\\n     (IOSTAT value is %i.)",
        " ", " ", unit, iostat, status);
  if (failed(status, name)) return;
  fail(status, "E--READ ERROR", name);
}

// A failed read reported by the library's failure reports.
void recordReadFailed(int32_t unit, int iostat, Text status, std::string_view name) {
  if (iostat == kIostatEndOfFile)
    VMEOFE(unit, status);
  else
    VMRERR(unit, iostat, status);
  PERETM(name, status);
}

// The lines and status of too little room for data of sizes n from START.
void notEnoughRoom(int64_t start, const Dims7& n, int64_t dimarr, Text status,
                   std::string_view name) {
  std::string sizes;
  for (const int32_t s : n) sizes += rightAligned(s, 7);
  VMTO("\\n Not enough room in array to read data.", status);
  if (failed(status, name)) return;
  VMTO1(" Start at position %i.", " ", shown(start), status);
  if (failed(status, name)) return;
  VMTO1(" Data size is: %t", sizes, 0, status);
  if (failed(status, name)) return;
  VMTO1(" Array size is %i.", " ", shown(dimarr), status);
  if (failed(status, name)) return;
  fail(status, "E-Not enough room in array", name);
}

// DIMARR is the caller's word for the room in ARRAY; it may not promise more.
bool roomDeclared(std::span<float> array, int64_t dimarr, Text status, std::string_view name) {
  if (dimarr >= 0 && dimarr <= static_cast<int64_t>(array.size())) return true;
  failInternal(status, "E-DIMARR exceeds the array", name);
  return false;
}

// Which elements of a full array the range records have covered. Records that
// follow one another through the array in order (as every writer of this
// system makes them) are followed by one position; any other order is kept in
// a bitmap of the array's elements.
class Coverage {
 public:
  explicit Coverage(const Dims7& n) : n_(n), total_(product(n)) {}

  // Marks the range lo..hi (from 0, inclusive, not empty). False when no
  // memory for the bitmap can be had.
  bool mark(const Dims7& lo, const Dims7& hi, int64_t offset, bool contiguous, int64_t count) {
    if (bits_.empty() && contiguous && offset == next_) {
      next_ += count;
      covered_ += count;
      return true;
    }
    if (bits_.empty()) {
      try {
        bits_.assign(uz((total_ + 63) / 64), 0);
      } catch (const std::bad_alloc&) {
        return false;
      }
      for (int64_t i = 0; i < next_; ++i) set(i);
    }
    Dims7 idx = lo;
    for (;;) {
      int64_t base = 0;
      int64_t stride = 1;
      for (int k = 0; k < kRank; ++k) {
        base += idx[uz(k)] * stride;
        stride *= n_[uz(k)];
      }
      for (int64_t i = lo[0]; i <= hi[0]; ++i)
        if (set(base + i - lo[0])) ++covered_;
      if (!nextOuterIndex(idx, lo, hi)) return true;
    }
  }
  bool complete() const { return covered_ == total_; }

 private:
  // Sets bit i; true when it was not set before.
  bool set(int64_t i) {
    uint64_t& w = bits_[uz(i / 64)];
    const uint64_t b = uint64_t{1} << (i % 64);
    const bool fresh = (w & b) == 0;
    w |= b;
    return fresh;
  }

  Dims7 n_;
  int64_t total_;
  int64_t next_ = 0;
  int64_t covered_ = 0;
  std::vector<uint64_t> bits_;
};

// The number and filler of a range or value record: KREC must be WANT and
// the filler the expected one.
bool recordHeadOk(int32_t krec, int64_t want, std::string_view filler,
                  std::string_view expectedFiller, std::string_view name, Text status) {
  if (krec != want) {
    failInternal(status, "E-NREC not as expected", name);
    return false;
  }
  if (filler != expectedFiller) {
    fail(status, "E-Expected blanks not found", name);
    return false;
  }
  return true;
}

}  // namespace

RealArraySets::RealArraySets(int32_t ddset, int32_t mmel, std::string mmelName)
    : DDSET(ddset), MMEL(mmel), MMELname(std::move(mmelName)) {
  const auto d = uz(std::max(ddset, 7));
  ELTRD.assign(d, std::string(40, ' '));
  STNAME.assign(d, std::string(40, ' '));
  STFIRST.assign(d, 0);
  RDELST.assign(d, std::string(1, ' '));
  ELNUM.assign(d, 0);
  ELPOS.assign(d, 0);
  STSIZE.assign(d, 0);
  ELLIST.assign(uz(std::max(mmel, 1)), std::string(40, ' '));
}

void RealArraySets::clear() {
  ACDIMALL = false;
  ACDIM = 0;
  fill(coefficientName, "");
  NumKnownSets = 0;
  NELTRD = 0;
  for (auto& s : ELTRD) fill(s, "");
  DOSETS = false;
  for (auto& s : STNAME) fill(s, "");
  std::fill(STFIRST.begin(), STFIRST.end(), 0);
  for (auto& s : RDELST) fill(s, "");
  std::fill(ELNUM.begin(), ELNUM.end(), 0);
  std::fill(ELPOS.begin(), ELPOS.end(), 0);
  NSTRD = 0;
  std::fill(STSIZE.begin(), STSIZE.end(), 0);
  TPSTEL = 0;
}

namespace {

// Reads the pair records that follow with RD1IRB's checks, and gives the
// pairs of each record to place(positions, values, n, entry) once its checks
// have passed (entry: where the record's first pair goes, from 1). A record
// is read into buffers of one record's pairs, kept from record to record.
// place returns false, with the status set, to stop.
template <class Place>
void readPairRecords(int32_t UNIT, int32_t extent, int32_t first, int32_t& count, Text STATUS,
                     Place&& place) {
  constexpr std::string_view name = "RD1IRB";
  TSTLEI(1, first, "E 1 110", STATUS);
  if (failed(STATUS, name)) return;
  TSTLEI(first, extent, "E 1 120", STATUS);
  if (failed(STATUS, name)) return;
  std::string record;
  std::vector<int32_t> positions;
  std::vector<float> values;
  int64_t next = first;  // the next free entry, from 1
  int64_t total = 0;
  int32_t previous = 0;
  for (bool firstRecord = true;; firstRecord = false) {
    int32_t krec = 0;
    int32_t numnz = 0;
    int32_t n = 0;
    // The head of the record tells how many pairs it holds: a record that
    // holds them is read straight into the buffers, any other one whole and
    // then checked as it stands.
    char head[16];
    std::size_t got = 0;
    std::size_t length = 0;
    bool direct = units().peekRecord(UNIT, head, sizeof head, got, length) == 0 && got == sizeof head;
    if (direct) {
      std::memcpy(&n, head + 12, 4);
      direct = n >= 0 && length >= 16 + uz(n) * 8;
    }
    if (direct) {
      if (positions.size() < uz(n)) {
        positions.resize(uz(n));
        values.resize(uz(n));
      }
      const RecordSlot slots[] = {{tfilpb().data(), 4}, {&krec, 4},
                                  {&numnz, 4},          {&n, 4},
                                  {positions.data(), uz(n) * 4}, {values.data(), uz(n) * 4}};
      const int iostat = units().readRecordParts(UNIT, slots, length);
      if (iostat != 0) {
        recordReadFailed(UNIT, iostat, STATUS, name);
        return;
      }
    } else {
      const int iostat = units().readRecord(UNIT, record);
      if (iostat != 0) {
        recordReadFailed(UNIT, iostat, STATUS, name);
        return;
      }
      FieldReader in(record);
      in.text(tfilpb(), 4);
      in.int32(krec);
      in.int32(numnz);
      in.int32(n);
      if (!in.ok()) {
        recordReadFailed(UNIT, kIostatRecordTooShort, STATUS, name);
        return;
      }
    }
    TSTLEI(0, n, "E 1 210", STATUS);
    if (failed(STATUS, name)) return;
    TSTLEI(n, numnz, "E 1 220", STATUS);
    if (failed(STATUS, name)) return;
    TSTEQC(tfilpb(), kBlanks4, "E 2 225", STATUS);
    if (failed(STATUS, name)) return;
    if (firstRecord) {
      count = numnz;
      const int64_t last = int64_t{first} + count - 1;
      TSTLEI(shown(last), extent, "E 3 240", STATUS);
      if (failed(STATUS, name)) return;
    } else {
      TSTEQI(krec, shown(int64_t{previous} - 1), "E 2 230", STATUS);
      if (failed(STATUS, name)) return;
    }
    TSTEQI(numnz, count, "E 4 250", STATUS);
    if (failed(STATUS, name)) return;
    // The pairs of this record must fit within the count: never beyond extent.
    TSTLEI(shown(total + n), count, "E 4 260", STATUS);
    if (failed(STATUS, name)) return;
    if (count != 0 && n > 0) {
      if (!direct) {
        const std::size_t bytes = uz(n) * 4;
        if (record.size() < 16 + 2 * bytes) {
          recordReadFailed(UNIT, kIostatRecordTooShort, STATUS, name);
          return;
        }
        positions.resize(uz(n));
        values.resize(uz(n));
        std::memcpy(positions.data(), record.data() + 16, bytes);
        std::memcpy(values.data(), record.data() + 16 + bytes, bytes);
      }
      if (!place(positions.data(), values.data(), n, next)) return;
    }
    next += n;
    total += n;
    previous = krec;
    if (krec <= 1) break;
  }
  TSTEQI(shown(total), count, "E 4 260", STATUS);
  if (failed(STATUS, name)) return;
}

}  // namespace

bool SparsePairs::reserve(int64_t n, int64_t keep) {
  if (n <= capacity) return true;
  try {
    auto p = std::make_unique_for_overwrite<int32_t[]>(uz(n));
    auto v = std::make_unique_for_overwrite<float[]>(uz(n));
    if (keep > 0) {
      std::memcpy(p.get(), positions.get(), uz(keep) * 4);
      std::memcpy(v.get(), values.get(), uz(keep) * 4);
    }
    positions = std::move(p);
    values = std::move(v);
  } catch (const std::bad_alloc&) {
    return false;
  }
  capacity = n;
  return true;
}

void RD1IRB(int32_t UNIT, int32_t extent, SparsePairs& pairs, int32_t first, int32_t& count,
            Text STATUS) {
  readPairRecords(UNIT, extent, first, count, STATUS,
                  [&](const int32_t* positions, const float* values, int32_t n, int64_t entry) {
                    const int64_t need = entry - 1 + n;
                    if (need > pairs.capacity) {
                      // Room for what the count asks, but never for more
                      // pairs than the rest of the file holds (8 bytes a
                      // pair): a count that lies cannot make a large
                      // allocation.
                      const int64_t fits = need + std::max<int64_t>(units().bytesLeft(UNIT), 0) / 8;
                      if (!pairs.reserve(std::max(need, std::min<int64_t>(extent, fits)), entry - 1)) {
                        VMAERR(1, STATUS);
                        PERETM("RD1IRB", STATUS);
                        return false;
                      }
                    }
                    std::memcpy(pairs.positions.get() + entry - 1, positions, uz(n) * 4);
                    std::memcpy(pairs.values.get() + entry - 1, values, uz(n) * 4);
                    return true;
                  });
}

namespace {

// 1 when one of positions[1..n) is not above the one before it, else 0. The
// positions are compared in blocks of a fixed count, which the compiler turns
// into vector compares.
uint32_t outOfOrder(const int32_t* positions, int32_t n) {
  constexpr int32_t kBlock = 64;
  uint32_t unordered = 0;
  int32_t i = 1;
  for (; i + kBlock <= n; i += kBlock) {
    uint32_t u = 0;
    for (int32_t j = 0; j < kBlock; ++j) u |= positions[i + j] <= positions[i + j - 1] ? 1u : 0u;
    unordered |= u;
  }
  for (; i < n; ++i) unordered |= positions[i] <= positions[i - 1] ? 1u : 0u;
  return unordered;
}

}  // namespace

void checkPositions(const int32_t* positions, int32_t n, int64_t total, bool& outside,
                    int32_t& firstOutside, bool& ascending, int32_t& before) {
  if (n <= 0) return;
  // Flags gathered over blocks of a fixed count of positions, which the
  // compiler turns into vector compares; the first position outside the array
  // is looked for only when the record holds one. A position p lies inside
  // when p - 1, taken as unsigned, is below the element count.
  const auto limit = static_cast<uint32_t>(std::clamp<int64_t>(total, 0, INT32_MAX));
  const auto outsideAt = [limit](int32_t p) {
    return static_cast<uint32_t>(p) - 1u >= limit ? 1u : 0u;
  };
  uint32_t bad = outsideAt(positions[0]);
  constexpr int32_t kBlock = 64;
  int32_t i = 1;
  for (; i + kBlock <= n; i += kBlock) {
    uint32_t b = 0;
    for (int32_t j = 0; j < kBlock; ++j) b |= outsideAt(positions[i + j]);
    bad |= b;
  }
  for (; i < n; ++i) bad |= outsideAt(positions[i]);
  const uint32_t unordered = (positions[0] <= before ? 1u : 0u) | outOfOrder(positions, n);
  if (bad != 0 && !outside) {
    for (int32_t k = 0; k < n; ++k) {
      if (positions[k] < 1 || positions[k] > total) {
        outside = true;
        firstOutside = positions[k];
        break;
      }
    }
  }
  ascending = ascending && unordered == 0;
  before = positions[n - 1];
}

bool placeAscending(const int32_t* positions, const float* values, int32_t n, float* base,
                    int64_t total, int64_t& done) {
  // Pairs are taken in groups: a group whose positions are all in order and
  // inside the array is placed with one fill of its span and one store per
  // value; a group holding a bad position is placed pair by pair, up to it.
  constexpr int32_t kGroup = 256;
  int64_t at = done;
  for (int32_t i = 0; i < n; i += kGroup) {
    const int32_t m = std::min(kGroup, n - i);
    const int32_t* p = positions + i;
    if (outOfOrder(p, m) != 0 || int64_t{p[0]} - 1 < at || int64_t{p[m - 1]} > total) {
      for (int32_t j = 0; j < m; ++j) {
        const int64_t to = int64_t{p[j]} - 1;
        if (to < at || to >= total) {
          done = at;
          return false;
        }
        std::fill(base + at, base + to, 0.0f);
        base[to] = values[i + j];
        at = to + 1;
      }
      continue;
    }
    const int64_t end = p[m - 1];
    std::fill(base + at, base + end, 0.0f);
    for (int32_t j = 0; j < m; ++j) base[p[j] - 1] = values[i + j];
    at = end;
  }
  done = at;
  return true;
}

bool placeAnywhere(const int32_t* positions, const float* values, int32_t n, float* base,
                   int64_t total, int64_t done) {
  for (int32_t i = 0; i < n; ++i) {
    const int64_t at = int64_t{positions[i]} - 1;
    if (at < done || at >= total) return false;
    base[at] = values[i];
  }
  return true;
}

void RD7RS1(int32_t UNIT, int64_t DIMARR, std::span<float> ARRAY, const Dims7& DIMS, int64_t START,
            Dims7& N, Text STATUS) {
  constexpr std::string_view name = "RD7RS1";
  if (!roomDeclared(ARRAY, DIMARR, STATUS, name)) return;
  int32_t numnz = 0;
  int32_t kindInt = 0;
  int32_t kindReal = 0;
  char text[80];
  const RecordSlot slots[] = {
      {tfilpb().data(), 4}, {&numnz, 4}, {&kindInt, 4}, {&kindReal, 4}, {text, 80}};
  std::size_t length = 0;
  const int iostat = units().readRecordParts(UNIT, slots, length);
  if (iostat != 0) {
    recordReadFailed(UNIT, iostat, STATUS, name);
    return;
  }
  if (kindInt != 4) {
    VMTO2I(" Wrong KIND_INT = %i read from file.\\n", " Integer KIND must equal %i.", kindInt, 4,
           STATUS);
    if (failed(STATUS, name)) return;
    failInternal(STATUS, "E - Wrong KIND_INT on file", name);
    return;
  }
  if (kindReal != 4) {
    VMTO2I(" Wrong KIND_REAL = %i read from file.\\n", " Real KIND should equal %i.", kindReal, 4,
           STATUS);
    if (failed(STATUS, name)) return;
    failInternal(STATUS, "E - Wrong KIND_REAL on file", name);
    return;
  }
  const int64_t total = product(DIMS);
  if (numnz < 0 || numnz > total) {
    VMTO2("\\n Sparse array of %i values claims %i non-zero values.", "\\x", " ", " ", shown(total),
          numnz, STATUS);
    if (failed(STATUS, name)) return;
    fail(STATUS, "E-Number of non-zero values out of range", name);
    return;
  }
  // The pair records are read twice: once for every check, then again to
  // place the values, so that the array is changed only when the records are
  // sound, without holding every pair in memory.
  const int64_t pairsAt = units().position(UNIT);
  bool outside = false;  // a position outside the array was read; the first:
  int32_t firstOutside = 0;
  bool ascending = true;
  int32_t before = 0;
  int32_t count = numnz;
  readPairRecords(UNIT, std::max(numnz, 1), 1, count, STATUS,
                  [&](const int32_t* positions, const float*, int32_t n, int64_t) {
                    checkPositions(positions, n, total, outside, firstOutside, ascending, before);
                    return true;
                  });
  if (failed(STATUS, name)) return;
  if (count != numnz) {
    VMTO2("\\n Sparse header gives %i non-zero values but", "\\n the pair records hold %i.", " ",
          " ", numnz, count, STATUS);
    if (failed(STATUS, name)) return;
    fail(STATUS, "E-Pair records do not match the sparse header", name);
    return;
  }
  N = DIMS;
  if (START < 1 || total > DIMARR - (START - 1)) {
    notEnoughRoom(START, N, DIMARR, STATUS, name);
    return;
  }
  if (outside) {
    VMTO2I("\\n Sparse position %i lies outside the array of %i values.", "\\x", firstOutside,
           shown(total), STATUS);
    if (failed(STATUS, name)) return;
    fail(STATUS, "E-Sparse position out of range", name);
    return;
  }
  if (const int iostat = units().reposition(UNIT, pairsAt); iostat != 0) {
    recordReadFailed(UNIT, iostat, STATUS, name);
    return;
  }
  // Positions in order (as every writer of this system gives them): the zeros
  // between them and the values are placed in one pass over the array.
  // Otherwise the array is cleared first and each value placed in turn. Every
  // position is checked again: the file may have changed since.
  float* const base = ARRAY.data() + (START - 1);
  if (!ascending) std::fill(base, base + total, 0.0f);
  int64_t done = 0;  // elements from base placed so far (positions in order)
  int32_t again = numnz;
  readPairRecords(UNIT, std::max(numnz, 1), 1, again, STATUS,
                  [&](const int32_t* positions, const float* values, int32_t n, int64_t) {
                    const bool placed = ascending
                                            ? placeAscending(positions, values, n, base, total, done)
                                            : placeAnywhere(positions, values, n, base, total, done);
                    if (!placed) recordReadFailed(UNIT, kIostatCorruptRecord, STATUS, name);
                    return placed;
                  });
  if (failed(STATUS, name)) return;
  if (again != numnz) {
    recordReadFailed(UNIT, kIostatCorruptRecord, STATUS, name);
    return;
  }
  if (ascending) std::fill(base + done, base + total, 0.0f);
}

void RD7RB1(int32_t UNIT, std::string_view expectedFiller, int64_t DIMARR, std::span<float> ARRAY,
            int64_t START, Dims7& N, Text STATUS) {
  constexpr std::string_view name = "RD7RB1";
  if (!roomDeclared(ARRAY, DIMARR, STATUS, name)) return;
  if (expectedFiller.size() > 200) {
    failInternal(STATUS, "E-Blanks too long", name);
    return;
  }
  const std::size_t lf = expectedFiller.size();
  std::string record;
  int iostat = units().readRecord(UNIT, record);
  if (iostat != 0) {
    dataReadFailed(UNIT, iostat, STATUS, name);
    return;
  }
  FieldReader in(record);
  std::string filler;
  int32_t nrec = 0;
  int32_t ndim = 0;
  in.text(filler, lf);
  in.int32(nrec);
  in.int32(ndim);
  Dims7 sizes{1, 1, 1, 1, 1, 1, 1};
  for (int k = 0; k < std::clamp(ndim, 0, kRank); ++k) in.int32(sizes[uz(k)]);
  if (!in.ok()) {
    dataReadFailed(UNIT, kIostatRecordTooShort, STATUS, name);
    return;
  }
  if (filler != expectedFiller) {
    fail(STATUS, "E-Expected blanks not found", name);
    return;
  }
  if (ndim < 1 || ndim > kRank) {
    failInternal(STATUS, "E-DIM out of range", name);
    return;
  }
  if (ndim < kRank) {
    // Every writer of this system writes seven sizes; data of fewer are refused.
    VMTO(" Not yet implemented.", STATUS);
    if (failed(STATUS, name)) return;
    fail(STATUS, "E-Fewer than 7 dimensions not supported", name);
    return;
  }
  N = sizes;
  for (const int32_t s : N) {
    if (s < 0) {
      fail(STATUS, "E-UNEXPECTED SIZE OF DATA", name);
      return;
    }
  }
  const int64_t total = product(N);
  if (START < 1 || total > DIMARR - (START - 1)) {
    notEnoughRoom(START, N, DIMARR, STATUS, name);
    return;
  }
  Coverage coverage(N);
  float* const base = ARRAY.data() + (START - 1);
  int64_t last = nrec;
  do {
    // The range record.
    std::string rfiller(lf, ' ');
    int32_t krec = 0;
    std::array<int32_t, 2 * kRank> ranges{};
    const RecordSlot rslots[] = {{rfiller.data(), lf}, {&krec, 4}, {ranges.data(), sizeof ranges}};
    std::size_t length = 0;
    if ((iostat = units().readRecordParts(UNIT, rslots, length)) != 0) {
      dataReadFailed(UNIT, iostat, STATUS, name);
      return;
    }
    if (!recordHeadOk(krec, last - 1, rfiller, expectedFiller, name, STATUS)) return;
    // The ranges must lie within the sizes; an empty range is (first, first - 1).
    Dims7 lo{};
    Dims7 hi{};
    Dims7 lengths{};
    for (int k = 0; k < kRank; ++k) {
      const int32_t a = ranges[uz(2 * k)];
      const int32_t b = ranges[uz(2 * k + 1)];
      if (a < 1 || b > N[uz(k)] || int64_t{b} < int64_t{a} - 1) {
        VMTO2I("\\n A range record gives positions %i to %i,",
               "\\n outside the sizes of the array.", a, b, STATUS);
        if (failed(STATUS, name)) return;
        fail(STATUS, "E-Range of data outside the array", name);
        return;
      }
      lo[uz(k)] = a - 1;
      hi[uz(k)] = b - 1;
      lengths[uz(k)] = b - a + 1;
    }
    // At most the product of the sizes, which fits the room checked above.
    const int64_t count = sizeProduct(lengths);
    // Where the range's values lie in ARRAY, and whether one after the other.
    // Only a range that holds values has a place: every size is then at least
    // 1, so the strides stay within the product of the sizes, which fits the
    // room checked above. An empty range (an array with a size 0 among sizes
    // as large as 2147483647) would run the strides past any integer.
    int64_t offset = 0;
    bool contiguous = true;
    if (count > 0) {
      int64_t stride = 1;
      int full = 0;
      while (full < kRank && hi[uz(full)] - lo[uz(full)] + 1 == N[uz(full)]) ++full;
      for (int k = 0; k < kRank; ++k) {
        offset += lo[uz(k)] * stride;
        stride *= N[uz(k)];
        if (k > full && hi[uz(k)] != lo[uz(k)]) contiguous = false;
      }
    }
    // The value record: straight into ARRAY when its values lie together,
    // otherwise through the record and placed run by run.
    const std::size_t expected = lf + 4 + uz(count) * 4;
    std::string vfiller(lf, ' ');
    if (contiguous || count == 0) {
      float none = 0.0f;  // a place for an empty list of values
      const RecordSlot vslots[] = {
          {vfiller.data(), lf}, {&krec, 4}, {count == 0 ? &none : base + offset, uz(count) * 4}};
      iostat = units().readRecordParts(UNIT, vslots, length);
    } else {
      iostat = units().readRecord(UNIT, record);
      length = record.size();
      if (iostat == 0 && length == expected) {
        std::memcpy(vfiller.data(), record.data(), lf);
        std::memcpy(&krec, record.data() + lf, 4);
        const char* from = record.data() + lf + 4;
        const int64_t run = int64_t{hi[0]} - lo[0] + 1;
        Dims7 idx = lo;
        for (;;) {
          int64_t at = 0;
          int64_t s = 1;
          for (int k = 0; k < kRank; ++k) {
            at += idx[uz(k)] * s;
            s *= N[uz(k)];
          }
          std::memcpy(base + at, from, uz(run) * 4);
          from += run * 4;
          if (!nextOuterIndex(idx, lo, hi)) break;
        }
      }
    }
    if (iostat != 0) {
      dataReadFailed(UNIT, iostat, STATUS, name);
      return;
    }
    if (length != expected) {
      VMTO2I("\\n A value record holds %i bytes where its ranges ask for %i.", "\\x", shown(length),
             shown(static_cast<int64_t>(expected)), STATUS);
      if (failed(STATUS, name)) return;
      fail(STATUS, "E-Value record does not match its ranges", name);
      return;
    }
    if (!recordHeadOk(krec, last - 2, vfiller, expectedFiller, name, STATUS)) return;
    if (count > 0 && !coverage.mark(lo, hi, offset, contiguous, count)) {
      VMAERR(1, STATUS);
      PERETM(name, STATUS);
      return;
    }
    last = krec;
  } while (last > 1);
  if (!coverage.complete()) {
    VMTO("\\n The range records do not cover every element of the array.", STATUS);
    if (failed(STATUS, name)) return;
    fail(STATUS, "E-Data do not cover the whole array", name);
    return;
  }
}

void GRVDET(int32_t UNIT, std::string_view HEADER, Dims7& DIMS, int32_t /*MAXDIM*/, Text LONGNAME,
            int32_t readFlag, RealArraySets& sets, Text dataType, Text storage, HAExtraInfo& extra,
            Text STATUS) {
  constexpr std::string_view name = "GRVDET";
  if (!findHeader(UNIT, HEADER, name, STATUS)) return;
  Dims7 dims{1, 1, 1, 1, 1, 1, 1};
  int32_t ndim = 0;
  int32_t isV2 = 0;
  RDR2HAV2(UNIT, dataType, storage, kRank, ndim, dims, LONGNAME, HEADER,
           HEADER.size() >= 40 ? 1 : 0, 0, isV2, extra, STATUS);
  if (failed(STATUS, name)) return;
  const std::string_view type = dataType.view();
  const std::string_view method = storage.view();
  const bool full = method == "FULL";
  const bool sparse = method == "SPSE";
  if (type == "2R" || type == "RL" || type == "RE") {
    if (!full && !(sparse && type != "2R")) {
      failInternal(STATUS, "E-UNEXPECTED STORAGE METHOD: " + std::string(method), name);
      return;
    }
    if (type == "2R") {
      DIMS = Dims7{dims[0], dims[1], 1, 1, 1, 1, 1};
      TSTLEI(0, DIMS[0], "E 3 340", STATUS);
      if (failed(STATUS, name)) return;
      TSTLEI(0, DIMS[1], "E 3 350", STATUS);
      if (failed(STATUS, name)) return;
    } else {
      DIMS = dims;
      for (const int32_t s : DIMS) {
        TSTLEI(0, s, full ? "E 3 360" : "E 3 370", STATUS);
        if (failed(STATUS, name)) return;
      }
    }
  } else {
    const std::string_view line = type == "2I"   ? "\\n Expected real data, found integer data"
                                  : type == "1C" ? "\\n Expected real data, found character data"
                                                 : "\\n Unexpected data type";
    VMTO(line, STATUS);
    if (failed(STATUS, name)) return;
    VMTO1("  at header '%s'.", HEADER, 0, STATUS);
    if (failed(STATUS, name)) return;
    failInternal(STATUS, "E--UNEXPECTED DATA TYPE", name);
    return;
  }
  sets.clear();
  if (type == "RE") {
    RDHSET(UNIT, DIMS, readFlag, extra, sets.ACDIMALL, sets.ACDIM, sets.coefficientName,
           sets.NumKnownSets, sets.NELTRD, sets.ELTRD, sets.DOSETS, sets.DDSET, sets.STNAME,
           sets.STFIRST, sets.RDELST, sets.ELNUM, sets.TPSTEL, STATUS);
    if (failed(STATUS, name)) return;
  }
}

void GRVDEB(int32_t UNIT, std::string_view HEADER, const HAExtraInfo& extra, std::span<float> ARRAY,
            int64_t DIMARR, std::string_view /*capacityName*/, int64_t START, Dims7& DIMS,
            int32_t MAXDIM, int32_t readFlag, RealArraySets& sets, int32_t REPORT,
            std::string_view dataType, std::string_view storage, Text STATUS) {
  constexpr std::string_view name = "GRVDEB";
  if (!roomDeclared(ARRAY, DIMARR, STATUS, name)) return;
  const int m = std::clamp(MAXDIM, 0, kRank);
  const int64_t h = product(DIMS, m);
  if (START < 1 || h > DIMARR - (START - 1)) {
    std::string size(200, ' ');
    int32_t acdim = -1;
    int32_t used = 0;
    VMCXSZ2(acdim, DIMS, size, used, STATUS);
    if (failed(STATUS, name)) return;
    VMTO2("\\n \\%\\% Found array of size %t [ie, %i values] at header \"%t\".",
          "\\n    You are attempting to read this into an array in memory",
          std::string_view(size).substr(0, uz(used)), HEADER, shown(h), 0, STATUS);
    if (failed(STATUS, name)) return;
    VMTO2("     of size %i starting from position %i.",
          "\\n    There is not enough room allocated in memory.\\n%t",
          "    [Is the amount of data at this header as expected?]", " ", shown(DIMARR),
          shown(START), STATUS);
    if (failed(STATUS, name)) return;
    failInternal(STATUS, "E-Insufficient room allocated in memory", name);
    return;
  }
  if (dataType == "RE") {
    RDHSEB(UNIT, DIMS, readFlag, extra, sets.ACDIM, sets.NumKnownSets, sets.NELTRD, sets.ELTRD,
           sets.DOSETS, sets.DDSET, sets.STNAME, sets.STFIRST, sets.RDELST, sets.ELNUM, sets.ELPOS,
           sets.NSTRD, sets.STSIZE, sets.MMEL, sets.MMELname, sets.ELLIST, sets.TPSTEL, STATUS);
    if (failed(STATUS, name)) return;
  }
  const bool real7 = dataType == "RL" || dataType == "RE";
  if (storage == "FULL") {
    if (dataType == "2R") {
      int32_t rows = 0;
      int32_t cols = 0;
      XR2R1B(UNIT, DIMARR, ARRAY.data(), START, rows, cols, kBlanks4, tfilpb(), STATUS);
      if (failed(STATUS, name)) return;
      TSTEQI(rows, DIMS[0], "E 3 510", STATUS);
      if (failed(STATUS, name)) return;
      TSTEQI(cols, DIMS[1], "E 3 520", STATUS);
      if (failed(STATUS, name)) return;
    } else if (real7) {
      Dims7 n{};
      RD7RB1(UNIT, kBlanks4, DIMARR, ARRAY, START, n, STATUS);
      if (failed(STATUS, name)) return;
      for (int k = 0; k < m; ++k) {
        TSTEQI(n[uz(k)], DIMS[uz(k)], "E 3 510", STATUS);
        if (failed(STATUS, name)) return;
      }
    } else {
      failInternal(STATUS, "E-Unexpected DTYPE", name);
      return;
    }
  } else if (storage == "SPSE" && real7) {
    if (runState().vmbas1.echosparseheaderreadswrites != 0) {
      VMTO1(" [Reading sparse header \"%t\".]", HEADER, 0, STATUS);
      if (failed(STATUS, name)) return;
    }
    Dims7 n{};
    RD7RS1(UNIT, DIMARR, ARRAY, DIMS, START, n, STATUS);
    if (failed(STATUS, name)) return;
  } else {
    failInternal(STATUS, "E-Unexpected STMETH: " + std::string(storage), name);
    return;
  }
  if (REPORT != 0 && !startsWithXX(HEADER)) {
    RPRWHS("r", "r", dataType == "2R" ? 2 : m, DIMS, 1, HEADER, 78, STATUS);
    if (failed(STATUS, name)) return;
  }
}

void GRVADE(int32_t UNIT, std::string_view HEADER, std::span<float> ARRAY, int64_t DIMARR,
            std::string_view capacityName, int64_t START, Dims7& DIMS, int32_t MAXDIM,
            Text LONGNAME, int32_t readFlag, RealArraySets& sets, int32_t REPORT, Text STATUS) {
  std::string dataType(2, ' ');
  std::string storage(4, ' ');
  HAExtraInfo extra;
  GRVDET(UNIT, HEADER, DIMS, MAXDIM, LONGNAME, readFlag, sets, dataType, storage, extra, STATUS);
  if (failed(STATUS, "GRVADE")) return;
  GRVDEB(UNIT, HEADER, extra, ARRAY, DIMARR, capacityName, START, DIMS, MAXDIM, readFlag, sets,
         REPORT, dataType, storage, STATUS);
  if (failed(STATUS, "GRVADE")) return;
}

void GTRVAD(int32_t UNIT, std::string_view HEADER, std::span<float> ARRAY, int64_t DIMARR,
            std::string_view capacityName, int64_t START, Dims7& DIMS, int32_t MAXDIM,
            Text LONGNAME, int32_t REPORT, Text STATUS) {
  RealArraySets sets(7, 1, "?");
  GRVADE(UNIT, HEADER, ARRAY, DIMARR, capacityName, START, DIMS, MAXDIM, LONGNAME, 0, sets, REPORT,
         STATUS);
  if (failed(STATUS, "GTRVAD")) return;
}

}  // namespace vm
