// Reading one real array ("2R", or "RL"/"RE" in full or sparse storage) found
// by its header into a real vector, from a given position on.
//
// The array read lies column-major in ARRAY from the one-based position START:
// element (i1,...,i7) of an array of sizes N1..N7 goes to
// ARRAY(START - 1 + i1 + N1*(i2-1) + ... + N1*...*N6*(i7-1)). ARRAY holds
// DIMARR elements (DIMARR must not exceed ARRAY's size). Every count, size, range and position read
// from the file is checked before anything is allocated or stored (record layouts in FORMAT.md).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "subs/harray/realwrite.h"
#include "subs/harray/records.h"
#include "subs/run/text.h"

namespace vm {

// The set and element information of an "RE" array as the set reader returns
// it (lists of DDSET entries; ELPOS and STSIZE of at least 7; ELLIST of MMEL
// names). GTRVAD passes it over and drops it.
struct RealArraySets {
  explicit RealArraySets(int32_t ddset = 7, int32_t mmel = 1, std::string mmelName = "?");
  // Blank names, zero numbers: what the reader starts from.
  void clear();

  bool ACDIMALL = false;
  int32_t ACDIM = 0;
  std::string coefficientName = std::string(12, ' ');
  int32_t NumKnownSets = 0;
  int32_t NELTRD = 0;
  std::vector<std::string> ELTRD;
  bool DOSETS = false;
  int32_t DDSET = 7;
  std::vector<std::string> STNAME;
  std::vector<int32_t> STFIRST;
  std::vector<std::string> RDELST;
  std::vector<int32_t> ELNUM;
  std::vector<int32_t> ELPOS;
  int32_t NSTRD = 0;
  std::vector<int32_t> STSIZE;
  int32_t MMEL = 1;
  std::string MMELname;
  std::vector<std::string> ELLIST;
  int32_t TPSTEL = 0;
};

// Finds HEADER (letter case ignored) and reads its array into ARRAY from
// START; DIMS receives the seven sizes (1 beyond the array's last dimension),
// LONGNAME the long name. MAXDIM leading sizes are used for the room check and
// the echo line. REPORT non-zero: the echo line (never for headers beginning
// "XX"). capacityName names DIMARR for the caller and is not used.
void GTRVAD(int32_t UNIT, std::string_view HEADER, std::span<float> ARRAY, int64_t DIMARR,
            std::string_view capacityName, int64_t START, Dims7& DIMS, int32_t MAXDIM,
            Text LONGNAME, int32_t REPORT, Text STATUS);

// GTRVAD with the set information: read into `sets` when readFlag is non-zero,
// passed over otherwise.
void GRVADE(int32_t UNIT, std::string_view HEADER, std::span<float> ARRAY, int64_t DIMARR,
            std::string_view capacityName, int64_t START, Dims7& DIMS, int32_t MAXDIM,
            Text LONGNAME, int32_t readFlag, RealArraySets& sets, int32_t REPORT, Text STATUS);

// Finds the header, reads and checks the information records, returns the
// sizes, data type and storage, and reads or passes over the set-and-element
// record of an "RE" array.
void GRVDET(int32_t UNIT, std::string_view HEADER, Dims7& DIMS, int32_t MAXDIM, Text LONGNAME,
            int32_t readFlag, RealArraySets& sets, Text dataType, Text storage, HAExtraInfo& extra,
            Text STATUS);

// Checks the room, reads or passes over the element-name blocks, reads the
// data records by type and storage, checks their sizes and writes the echo line.
void GRVDEB(int32_t UNIT, std::string_view HEADER, const HAExtraInfo& extra, std::span<float> ARRAY,
            int64_t DIMARR, std::string_view capacityName, int64_t START, Dims7& DIMS,
            int32_t MAXDIM, int32_t readFlag, RealArraySets& sets, int32_t REPORT,
            std::string_view dataType, std::string_view storage, Text STATUS);

// The data records of a "FULL" real array: the dimensions record, then range
// and value records, each value record read straight into ARRAY. N receives
// the sizes of the dimensions record. The ranges must lie within those sizes
// and cover every element.
void RD7RB1(int32_t UNIT, std::string_view expectedFiller, int64_t DIMARR, std::span<float> ARRAY,
            int64_t START, Dims7& N, Text STATUS);

// Checks n positions of a sparse array of `total` elements, after those of
// earlier records (the last of which was `before`): outside and firstOutside
// tell the first position outside 1..total met so far; ascending stays true
// while every position is above the one before it. before becomes the last.
void checkPositions(const int32_t* positions, int32_t n, int64_t total, bool& outside,
                    int32_t& firstOutside, bool& ascending, int32_t& before);
// Places n pairs (positions from 1, values) into base[0..total) whose first
// `done` elements are placed already: every position must be beyond those and
// follow the one before it, and the elements between the positions are set to
// 0. False at the first pair that breaks this, with the pairs before it
// placed; done becomes the elements placed.
bool placeAscending(const int32_t* positions, const float* values, int32_t n, float* base,
                    int64_t total, int64_t& done);
// Places n pairs into base[0..total), already cleared, in any order. False at
// the first position outside done..total (from 1: done+1..total), with the
// pairs before it placed.
bool placeAnywhere(const int32_t* positions, const float* values, int32_t n, float* base,
                   int64_t total, int64_t done);

// The data records of an "SPSE" real array of sizes DIMS: the sparse header
// record, then the pair records. The array's range from START is set to 0 and
// the values are placed at their positions. The pair records are read twice:
// for their checks, then (only when every check passed) to place the values.
void RD7RS1(int32_t UNIT, int64_t DIMARR, std::span<float> ARRAY, const Dims7& DIMS, int64_t START,
            Dims7& N, Text STATUS);

// Storage for the pairs of a sparse array, not zero-filled.
struct SparsePairs {
  std::unique_ptr<int32_t[]> positions;
  std::unique_ptr<float[]> values;
  int64_t capacity = 0;
  // Room for at least n entries, the first `keep` kept; false when no memory
  // can be had (the storage is then unchanged).
  bool reserve(int64_t n, int64_t keep);
};

// Reads pair records into the pair storage from entry `first` (from 1) on,
// never beyond entry `extent`. The storage grows when the first pairs arrive,
// once, to what the count asks but never beyond what the rest of the file can
// hold. count: in, the pairs expected; out, the count the first pair record
// carries.
void RD1IRB(int32_t UNIT, int32_t extent, SparsePairs& pairs, int32_t first, int32_t& count,
            Text STATUS);

}  // namespace vm
