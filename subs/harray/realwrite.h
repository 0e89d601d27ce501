// Writing real arrays of up to seven dimensions ("RL", or "RE" with set and
// element information) in full or sparse storage, and the echo line of every
// real array read or written.
//
// The caller's array is a vector seen as an array of declared sizes DIM(1..7),
// column-major; the block written starts at ST(1..7) and has SIZE(1..7)
// elements per dimension. Positions written to the file are block-relative.
// The record layouts are described in FORMAT.md beside this file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Seven sizes, starts or ranges, dimension 1 first.
using Dims7 = std::array<int32_t, 7>;

// The most elements one real array may have: its element count must fit a
// 32-bit signed integer.
inline constexpr int64_t kMaxRealArrayElements = int64_t{1} << 31;

// Copying the block into a vector instead of writing it (no caller of this
// system uses it). Style "gaps" places each element by its own indices in
// OUTARRAY seen with the sizes OD; "nogaps" packs the block from
// OutArrayStartPos on.
struct CopyGroup {
  int32_t flag = 0;
  int32_t DimOutArray = 1;
  std::span<float> OUTARRAY{};
  int32_t OutArrayStartPos = 1;
  std::string_view CopyStyle = " ";
  Dims7 OD{1, 1, 1, 1, 1, 1, 1};
};

// Copying the block into an array declared like the caller's array, each
// element at its own indices.
struct Copy7Group {
  int32_t CopyTo7DimArray = 0;
  std::span<float> OUT7{};
  Dims7 dims{1, 1, 1, 1, 1, 1, 1};
};

// Index maps applied to the loop indices (no caller of this system uses them).
// counts[k] = 0: dimension k unmapped; n > 0: the next n identifiers of `ids`
// replace the index i by data[starts[id] - 1 + i - 1] in turn; n < 0: the
// offsets of the next |n| identifiers are added to it. Identifiers index
// `starts` and `offsets` from 1.
struct SubsetMaps {
  Dims7 counts{};
  std::span<const int32_t> ids{};
  std::span<const int32_t> data{};
  std::span<const int32_t> starts{};
  std::span<const int32_t> offsets{};
};

// The most index maps one call may use.
inline constexpr int32_t kDimSSMPSK = 60;

// Set and element information of an "RE" array, as WRITESETELTINFO takes it.
struct SetEltArgs {
  int32_t ACDIMALL = 0;
  int32_t ACDIM = 0;
  std::string_view coefficientName = " ";
  int32_t DOSETS = 0;
  std::span<const std::string> STNAME{};
  std::span<const std::string> STELST{};
  std::span<const int32_t> ELNUM{};
  std::span<const int32_t> ELAD{};
  int32_t MMEL = 1;
  std::span<const std::string> ELLIST{};
};

// Whether a block of these sizes with `numnz` non-zero values is stored
// sparse: the product of the sizes in single precision is not 0, below 2^31,
// and numnz / product (single precision) is at most maxFraction.
bool storeSparse(const Dims7& sizes, int32_t numnz, float maxFraction);

// Gathers the non-zero values (NaN counts, -0.0 does not) among p[0..n), and
// their positions (p[0] at position `first`), into positions and values from
// index `held` on, until n values were looked at or `room` pairs are held.
// Returns the values looked at and advances held. Every slot from held up to
// room may be written: a zero's slot is taken again by the next value.
int64_t gatherNonZero(const float* p, int64_t n, int64_t first, int32_t* positions, float* values,
                      int32_t& held, int32_t room);

// Writes the block as an "RL" array. MMRECL is not read: data records take
// their size from the named constant "mmrlr".
void PUT7R(int32_t UNIT, std::string_view HEADER, std::span<const float> ARRAY, const Dims7& DIM,
           const Dims7& ST, const Dims7& SIZE, std::string_view LONGNAME, int32_t MMRECL,
           int32_t ECHO, Text STATUS);

// The same with set and element information: "RE" when setFlag is non-zero.
void PUT7RE(int32_t UNIT, std::string_view HEADER, std::span<const float> ARRAY, const Dims7& DIM,
            const Dims7& ST, const Dims7& SIZE, int32_t setFlag, const SetEltArgs& sets,
            std::string_view LONGNAME, int32_t MMRECL, int32_t ECHO, Text STATUS);

// The full entry: copy mode, subset maps, set information, header records,
// storage choice, data records and echo.
void PUT7RESS(int32_t UNIT, std::string_view HEADER, const CopyGroup& copy,
              std::span<const float> ARRAY, const Dims7& DIM, const Dims7& ST, const Dims7& SIZE,
              const SubsetMaps& maps, int32_t setFlag, const SetEltArgs& sets,
              std::string_view LONGNAME, int32_t MMRECL, int32_t ECHO, Text STATUS);

// Data records of one block, or (by the mode flags, at most one set) counting
// its non-zero values into NUMNZ, writing it sparse with NUMNZ values, or
// copying it into memory. With no flag set the full layout is written.
void WR7RBSS(int32_t UNIT, std::string_view access, const Dims7& DIM, std::span<const float> ARRAY,
             const Dims7& ST, const Dims7& SIZE, const CopyGroup& copy, const Copy7Group& copy7,
             const SubsetMaps& maps, int32_t countFlag, int32_t sparseFlag, int32_t& NUMNZ,
             Text STATUS);

// Pair records of a sparse array: `count` pairs from entry `first` (from 1)
// of POSITIONS and VALUES, each declared with `extent` entries.
void WR1IRB(int32_t UNIT, int32_t extent, std::span<const int32_t> POSITIONS,
            std::span<const float> VALUES, int32_t first, int32_t count, Text STATUS);

// The full layout by its own loops: access "seq" with records that begin with
// `filler` and hold at most MMRECL - 4 values. Direct access ("dir") needs
// files of fixed-length records, which the unit table does not offer: it is
// refused like any other access word.
void WR7RM(int32_t UNIT, std::string_view access, std::string_view filler, int32_t recordNumber,
           const Dims7& DIM, std::span<const float> ARRAY, const Dims7& ST, const Dims7& SIZE,
           int32_t MMRECL, Text STATUS);

// Echo line of an array read ('r') or written ('w'), real ('r') or integer
// ('i'): "(Written real array, size 3x4, header "ABCD".)". A line wider than
// the terminal is wrapped as the line writer wraps every long line, so LINWID
// does not limit the line and is not read.
void RPRWHS(std::string_view action, std::string_view type, int32_t NDIM, const Dims7& DIMS,
            int32_t headerFlag, std::string_view HEADER, int32_t LINWID, Text STATUS);

// Size text such as 3x4x2. ACDIM < 0 on entry is replaced by the number of
// the last dimension whose size is not 1 (0 when all are 1, giving "1").
void VMCXSZ2(int32_t& ACDIM, const Dims7& D, Text TEXT, int32_t& USED, Text STATUS);
// Size text of exactly ACDIM (0..7) dimensions.
void VMCXSZ(int32_t ACDIM, const Dims7& D, Text TEXT, int32_t& USED, Text STATUS);

// Steps IDX to the next position of the range LO..HI in dimensions 2 to 7,
// the earliest of them fastest (the first dimension is the caller's): false,
// with those dimensions of IDX back at LO, once every position was passed.
bool nextOuterIndex(Dims7& idx, const Dims7& lo, const Dims7& hi);

}  // namespace vm
