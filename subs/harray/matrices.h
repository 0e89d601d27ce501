// Two-dimensional real and integer arrays of a Header Array file ("2R" and
// "2I", storage "FULL"): reading and writing by header, and the matrix data
// records under them.
//
// A matrix of NROWS rows and NCOLS columns lies column by column in a vector
// of DIMARR elements from the one-based position START: element (r, c) is at
// START + (c - 1) * NROWS + r - 1. Each matrix data record holds a rectangular
// block of it (layout in FORMAT.md); the values of a record go straight
// between the file and the vector, without conversion, since the file is
// little-endian like the host. ARRAY holds at least DIMARR elements.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "subs/run/text.h"

namespace vm {

// Reads the "2R" array under HEADER into ARRAY from START; NROWS, NCOLS and
// LONGNAME receive its sizes and long name. One echo line when the echo
// setting asks for it (never for headers beginning "XX").
void GETRVN(int32_t unit, std::string_view header, float* array, int64_t dimarr, int64_t start,
            int32_t& nrows, int32_t& ncols, Text longname, Text status);
// The same for a "2I" array.
void GETIVN(int32_t unit, std::string_view header, int32_t* array, int64_t dimarr, int64_t start,
            int32_t& nrows, int32_t& ncols, Text longname, Text status);

// Writes ARRAY's matrix of NROWS x NCOLS from START as a "2R" "FULL" array:
// header records, then matrix data records; then the echo line.
void PUTRV(int32_t unit, std::string_view header, const float* array, int64_t dimarr, int64_t start,
           int32_t nrows, int32_t ncols, std::string_view longname, Text status);
// The same as a "2I" array.
void PUTIV(int32_t unit, std::string_view header, const int32_t* array, int64_t dimarr,
           int64_t start, int32_t nrows, int32_t ncols, std::string_view longname, Text status);

// Reads the matrix data records of one array (the file just after its header
// records) into ARRAY; NROWS and NCOLS receive the sizes the records carry.
// FILLER is the filler every record must begin with, FILLERREAD receives the
// filler read (callers pass tfilpb). Every block is checked to lie within the
// matrix, and the matrix within ARRAY, before any value is stored.
void XR2R1B(int32_t unit, int64_t dimarr, float* array, int64_t start, int32_t& nrows,
            int32_t& ncols, std::string_view filler, Text fillerread, Text status);
void XR2I1B(int32_t unit, int64_t dimarr, int32_t* array, int64_t start, int32_t& nrows,
            int32_t& ncols, std::string_view filler, Text fillerread, Text status);

// Where the values of one block of a matrix go in memory: the place of its
// first value and the distance from one column to the next, in elements.
template <typename T>
struct BlockPlace {
  T* first;
  int64_t columnStep;
};

// The loop over the matrix data records of one array (the file just after its
// header records), shared by the readers into a whole vector and into a block
// of a larger matrix. Every record's head is read into FILLERREAD and the
// record items and checked against FILLER and the records before it; NROWS
// and NCOLS receive the sizes the first record carries, which FIRSTSIZES then
// checks (false stops the loop, its report made). PLACE gives where the block
// of rows from R1 and columns from C1 goes; the values are read straight
// there. Failures are reported under NAME. Taken for float and int32_t.
template <typename T>
void readMatrixDataRecords(int32_t unit, std::string_view filler, Text fillerread, int32_t& nrows,
                           int32_t& ncols, std::string_view name,
                           const std::function<bool(int32_t n1, int32_t n2)>& firstSizes,
                           const std::function<BlockPlace<T>(int32_t r1, int32_t c1)>& place,
                           Text status);

// Writes the matrix data records of one array, at most RECBOUND - 9 values to
// a record, KREC counting down to 1.
void XW1R2B(int32_t unit, int64_t dimarr, const float* array, int64_t start, int32_t nrows,
            int32_t ncols, int32_t recbound, std::string_view filler, Text status);
void XW1I2B(int32_t unit, int64_t dimarr, const int32_t* array, int64_t start, int32_t nrows,
            int32_t ncols, int32_t recbound, std::string_view filler, Text status);

// The echo line of a two-dimensional array read or written: one line from the
// two format pieces with HEADER and two integers, when VMEHA says "on" or
// "local" and HEADER does not begin with "XX" in either case.
void echoTwoDimArray(std::string_view header, std::string_view piece1, std::string_view piece2,
                     int32_t i1, int32_t i2, Text status);

}  // namespace vm
