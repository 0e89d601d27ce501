// Sparse data records through the 32-bit build's own entry, and PUT7RE's
// second writing path.
#include "build32/wr7rsp.h"

#include <array>
#include <cerrno>
#include <memory>
#include <new>
#include <string>

#include "build32/ckhln.h"
#include "modules/runstate.h"
#include "subs/harray/records.h"
#include "subs/harray/setelements.h"
#include "subs/harray/sizes.h"
#include "subs/run/errors.h"
#include "subs/run/iofail.h"
#include "subs/run/linewriters.h"
#include "subs/run/status.h"
#include "subs/run/units.h"

namespace vm {

namespace {

// The name given to PERETM and failInternal in every report made here.
constexpr std::string_view kName = "WR7RSP";
constexpr int kRank = 7;

// The block must lie within the declared array, the declared array within
// ARRAY, and the block's elements must be numbered in 32 bits.
bool blockFits(const Dims7& DIM, std::span<const float> ARRAY, const Dims7& FIRST,
               const Dims7& SIZE, Text STATUS) {
  bool empty = false;
  for (int k = 0; k < kRank; ++k) {
    const auto K = static_cast<std::size_t>(k);
    // A negative extent fails at once, before any product of DIM or SIZE is taken.
    if (DIM[K] < 0 || SIZE[K] < 0) {
      failInternal(STATUS, "E-Unexpected array size", kName);
      return false;
    }
    empty = empty || SIZE[K] == 0;
  }
  // For example, DIM of 3 x 3 with 1 elsewhere needs ARRAY to hold at least 9 floats.
  if (sizeProduct(DIM) > static_cast<int64_t>(ARRAY.size())) {
    failInternal(STATUS, "E-Array smaller than its declared sizes", kName);
    return false;
  }
  // Any zero extent makes the block empty, and then its start is not checked.
  if (empty) return true;
  for (int k = 0; k < kRank; ++k) {
    const auto K = static_cast<std::size_t>(k);
    // The 64-bit sum keeps FIRST + SIZE - 1 from overflowing near the int32_t limit; with DIM 3,
    // FIRST 2 and SIZE 2 the last index is 3 and fits.
    if (FIRST[K] < 1 || int64_t{FIRST[K]} + SIZE[K] - 1 > DIM[K]) {
      failInternal(STATUS, "E-Block outside the array", kName);
      return false;
    }
  }
  // Within the declared array, the block has at most ARRAY.size() elements.
  if (sizeProduct(SIZE) >= kMaxRealArrayElements) {
    failInternal(STATUS, "E-Array too large to write", kName);
    return false;
  }
  return true;
}

// Turns a nonzero iostat into an error status and a trace entry naming WR7RSP, and returns whether
// it did.
bool writeFailed(int iostat, int32_t unit, Text status) {
  if (iostat == 0) return false;
  VMWERR(unit, iostat, status);
  PERETM(kName, status);
  return true;
}

// The own path: the sparse header record, the pairs collected into work
// arrays, then WR1IRB.
void writeOwn(int32_t UNIT, const Dims7& DIM, std::span<const float> ARRAY, const Dims7& FIRST,
              const Dims7& SIZE, int32_t NUMNZ, Text STATUS) {
  // The sparse header record: leader, the non-zero count, two fields of 4, then 80 blanks.
  const std::string blanks80 = blanks(80);
  const int32_t width = 4;
  const RecordPiece head[] = {{"    ", 4}, {&NUMNZ, 4}, {&width, 4}, {&width, 4},
                              {blanks80.data(), blanks80.size()}};
  if (writeFailed(units().writeRecordParts(UNIT, head), UNIT, STATUS)) return;

  // At least one slot, so a NUMNZ of 0 still gives non-null arrays for the spans handed to WR1IRB.
  const std::size_t room = NUMNZ > 1 ? static_cast<std::size_t>(NUMNZ) : 1;
  std::unique_ptr<float[]> values(new (std::nothrow) float[room]);
  // The second allocation is tried only after the first succeeds; either one failing is reported
  // as ENOMEM.
  std::unique_ptr<int32_t[]> positions(values ? new (std::nothrow) int32_t[room] : nullptr);
  if (!values || !positions) {
    VMAERR(ENOMEM, STATUS);
    PERETM(kName, STATUS);
    return;
  }

  // Walk the block, the first index fastest, numbering every element from 1.
  // A block with elements lies in an array with elements, whose strides fit
  // its size; an empty block has no walk.
  int64_t found = 0;
  const int64_t total = sizeProduct(SIZE);
  if (total > 0) {
    // Strides of the declared array with the first index fastest, then base, the offset of the
    // block's first element. Example: DIM 3 x 3 (1 elsewhere) gives steps 1, 3, 9, …, and FIRST
    // (2, 2) gives base 1 + 3 = 4, element (2, 2).
    std::array<int64_t, kRank> step{};
    int64_t s = 1;
    for (int k = 0; k < kRank; ++k) {
      step[static_cast<std::size_t>(k)] = s;
      s *= DIM[static_cast<std::size_t>(k)];
    }
    std::array<int32_t, kRank> j{};  // block indices from 0
    int64_t base = 0;
    for (int k = 0; k < kRank; ++k) {
      base += (int64_t{FIRST[static_cast<std::size_t>(k)]} - 1) * step[static_cast<std::size_t>(k)];
    }
    const int32_t rows = SIZE[0];
    // Each pass reads one run of SIZE[0] contiguous elements. p counts the block elements before
    // the run, so positions are numbered within the block, not the array.
    for (int64_t p = 0; p < total; p += rows) {
      const float* column = ARRAY.data() + base;
      for (int32_t i = 0; i < rows; ++i) {
        if (column[i] == 0.0f) continue;
        ++found;
        // Values past NUMNZ are still counted but not stored, so a wrong NUMNZ shows in the check
        // below and nothing lands beyond the work arrays.
        if (found <= NUMNZ) {
          positions[static_cast<std::size_t>(found - 1)] = static_cast<int32_t>(p + i + 1);
          values[static_cast<std::size_t>(found - 1)] = column[i];
        }
      }
      // Next run of the first index: carry through the later indices.
      for (int k = 1; k < kRank; ++k) {
        const auto K = static_cast<std::size_t>(k);
        base += step[K];
        if (++j[K] < SIZE[K]) break;
        base -= int64_t{SIZE[K]} * step[K];
        j[K] = 0;
      }
    }
  }
  // A count that differs from NUMNZ is reported; if VMTO itself leaves no failure, an internal
  // error is set.
  if (found != NUMNZ) {
    VMTO(" Bad count of non-zero values", STATUS);
    if (failed(STATUS, kName)) return;
    failInternal(STATUS, "E-Bad NUMNZThisHA count", kName);
    return;
  }
  // Positions and values go out as elements 1 to NUMNZ of the room-sized arrays.
  WR1IRB(UNIT, NUMNZ, std::span<const int32_t>(positions.get(), room),
         std::span<const float>(values.get(), room), 1, NUMNZ, STATUS);
  if (failed(STATUS, kName)) return;
}

}  // namespace

void WR7RSP(int32_t UNIT, const Dims7& DIM, std::span<const float> ARRAY, const Dims7& FIRST,
            const Dims7& SIZE, int32_t NUMNZ, Text STATUS) {
  // Both paths start only after the block passes these checks.
  if (!blockFits(DIM, ARRAY, FIRST, SIZE, STATUS)) return;
  // Debug switch 212 (numbered from 1) chooses the own path.
  if (runState().kldebg.debg[211] != 0) {
    writeOwn(UNIT, DIM, ARRAY, FIRST, SIZE, NUMNZ, STATUS);
    return;
  }
  // A local copy, because WR7RBSS can change the count it is given.
  int32_t numnz = NUMNZ;
  WR7RBSS(UNIT, "seq", DIM, ARRAY, FIRST, SIZE, CopyGroup{}, Copy7Group{}, SubsetMaps{}, 0, 1,
          numnz, STATUS);
  if (failed(STATUS, kName)) return;
}

void writeRealArrayOwnPath(int32_t UNIT, std::string_view HEADER, std::span<const float> ARRAY,
                           const Dims7& DIM, const Dims7& ST, const Dims7& SIZE, int32_t setFlag,
                           const SetEltArgs& sets, std::string_view LONGNAME, int32_t ECHO,
                           Text STATUS) {
  // CKHLN cuts the long name to 70 characters; only an error status stops the write here.
  std::string longName70 = blanks(kLongName70);
  CKHLN(HEADER, LONGNAME, longName70, STATUS);
  if (isError(STATUS)) return;
  // Counting the non-zero values also checks the block against the array.
  int32_t numnz = 0;
  WR7RBSS(UNIT, "seq", DIM, ARRAY, ST, SIZE, CopyGroup{}, Copy7Group{}, SubsetMaps{}, 1, 0, numnz,
          STATUS);
  if (isError(STATUS)) return;
  // Sparse storage needs both the writesparseha setting and storeSparse's verdict on SIZE, the
  // non-zero count and sparsehamaxfraction.
  const Vmbas1& settings = runState().vmbas1;
  const bool sparse = settings.writesparseha != 0 &&
                      storeSparse(SIZE, numnz, settings.sparsehamaxfraction);
  int32_t numKnownSets = 0;
  int32_t numElementNames = 0;
  int32_t maxSetNameLen = 1;
  int32_t maxElementNameLen = 1;
  // With sets this is called twice. With write 0 it runs before the header record, filling the
  // counts and name lengths that record carries; with write 1 it runs after, writing the set
  // records. Without sets the counts stay 0 and the lengths 1.
  auto setRecords = [&](int32_t write) {
    WRITESETELTINFO(UNIT, HEADER, 1, SIZE, sets.ACDIMALL != 0, sets.ACDIM, sets.coefficientName,
                    sets.DOSETS != 0, sets.STNAME, sets.STELST, sets.ELNUM, sets.ELAD, sets.MMEL,
                    sets.ELLIST, write, numKnownSets, numElementNames, maxSetNameLen,
                    maxElementNameLen, STATUS);
  };
  if (setFlag != 0) {
    setRecords(0);
    if (isError(STATUS)) return;
  }
  int32_t version = 1;
  // Type "RE" marks an array with set records and "RL" one without; the storage follows the sparse
  // choice.
  WRITER2HA7(UNIT, HEADER, setFlag != 0 ? "RE" : "RL", sparse ? "SPSE" : "FULL", longName70, 7,
             SIZE[0], SIZE[1], SIZE[2], SIZE[3], SIZE[4], SIZE[5], SIZE[6], numKnownSets,
             numElementNames, maxSetNameLen, maxElementNameLen, 1, version, STATUS);
  if (isError(STATUS)) return;
  if (setFlag != 0) {
    setRecords(1);
    if (isError(STATUS)) return;
  }
  if (sparse) {
    // The count found above goes to WR7RSP, whose own path checks it against the values it
    // collects.
    WR7RSP(UNIT, DIM, ARRAY, ST, SIZE, numnz, STATUS);
  } else {
    WR7RBSS(UNIT, "seq", DIM, ARRAY, ST, SIZE, CopyGroup{}, Copy7Group{}, SubsetMaps{}, 0, 0,
            numnz, STATUS);
  }
  if (isError(STATUS)) return;
  // No echo line when ECHO is 0 or when the header begins with "XX" in either case.
  if (ECHO != 0 && !(HEADER.size() >= 2 && caseBlindEqual(HEADER.substr(0, 2), "XX"))) {
    RPRWHS("w", "r", 7, SIZE, 1, HEADER, 78, STATUS);
  }
}

}  // namespace vm
