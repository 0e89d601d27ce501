// Test support: Header Array files built from bytes, so that a test states
// the exact records of the format (and can break them on purpose).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/capture.h"

namespace vm::test {

// Items of a record.
std::string i32(int32_t v);
std::string r32(float v);
// value cut or blank-padded to n characters.
std::string txt(std::string_view value, std::size_t n);
inline std::string filler() { return "    "; }

// One record: length, payload, length.
std::string frame(std::string_view payload);
// Several records one after the other.
std::string frames(std::initializer_list<std::string> payloads);
// The records of a file, unframed again (an empty list when the framing is broken).
std::vector<std::string> unframe(std::string_view bytes);

// The header record and version-1 information record of an array.
std::string v1Header(std::string_view header, std::string_view type, std::string_view storage,
                     std::string_view longName, std::initializer_list<int32_t> dims);

// The header record and version-2 information records of an array: no
// skipped records, set and element names and the coefficient name 12 wide,
// no known sets.
std::string v2Header(std::string_view header, std::string_view type, std::string_view storage,
                     std::string_view longName, std::initializer_list<int32_t> dims);

// The set-and-element record of an "RE" array without arguments (names 12 wide).
std::string noSetsRecord(std::string_view coefficient);

// The data records of a real array of 7 sizes stored full in one chunk, as our
// writer gives every array that fits one record (an array without elements
// too): the dimensions record, the range record of (1, size) in every
// dimension and the value record.
std::string fullRealData(const std::array<int32_t, 7>& sizes, const std::vector<float>& values);

// The data records of a real array stored sparse without non-zero values: the
// sparse header and one empty pair record.
std::string emptySparseData();

// Sizes of arrays without elements whose other sizes run a product past 64
// bits: 2147483647 three times, 99999999 three times, 65536 four times and
// 46341 six times, the other sizes 1, with a 0 in each of the last four
// places in turn (the large sizes take the other places from the first).
std::vector<std::array<int32_t, 7>> emptySizesBesideHugeOnes();

// A whole "1C" array with a version-1 header, its strings in one block record.
std::string v1Strings(std::string_view header, std::string_view longName,
                      std::initializer_list<std::string_view> strings, std::size_t length);

// A whole "RL" array of 7 sizes with a version-1 header, stored full in one
// chunk: the dimensions, range and value records.
std::string v1RealArray(std::string_view header, std::string_view longName,
                        const std::array<int32_t, 7>& sizes, const std::vector<float>& values);

// A whole "2I" matrix with a version-1 header: rows x columns values, one record.
std::string v1IntMatrix(std::string_view header, std::string_view longName, int32_t rows,
                        int32_t columns, const std::vector<int32_t>& values);

// A whole "2R" array with a version-1 header: rows x columns values, one record.
std::string v1Matrix(std::string_view header, int32_t rows, int32_t columns,
                     std::initializer_list<float> values);

// A started unit pool and Header Array files on units of it.
class HeaderArrayTest : public LibraryTest {
 protected:
  void SetUp() override;
  // A unit reading a file made of `bytes`, flagged as a Header Array unit
  // unless `flagged` is false.
  int32_t openBytes(const std::string& bytes, bool flagged = true, const std::string& name = "in.har");
  // A unit writing a new (empty) file `name`.
  int32_t openNew(const std::string& name = "new.har");
  // Closes the unit (keeping the file) and returns the file's bytes.
  std::string closeAndRead(int32_t unit, const std::string& name = "new.har");

  std::string status = status70();
};

}  // namespace vm::test
