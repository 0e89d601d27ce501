/*
 * Builds Header Array file bytes record by record. i32, r32 and txt make the items, frame wraps a
 * payload in its length before and after, and the header and data builders stack framed records
 * into whole arrays. unframe splits such bytes back into payloads. HeaderArrayTest begins the unit
 * pool in SetUp, then openBytes and openNew hand out units on temporary files, and closeAndRead
 * reads back what was written.
 */
#include "tests/support/harray_bytes.h"

#include <cstring>

#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace vm::test {

// Copies the four bytes of v in the machine's byte order; r32 does the same for a float.
std::string i32(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

std::string r32(float v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

// Cuts value to n characters or pads it with blanks: txt("ab", 4) gives "ab  " and txt("abcdef",
// 4) gives "abcd".
std::string txt(std::string_view value, std::size_t n) {
  std::string s(value.substr(0, n));
  s.resize(n, ' ');
  return s;
}

// The length is written on both sides, so frame("ABCD") is 12 bytes: the length, the payload, the
// length again.
std::string frame(std::string_view payload) {
  const std::string n = i32(static_cast<int32_t>(payload.size()));
  return n + std::string(payload) + n;
}

std::string frames(std::initializer_list<std::string> payloads) {
  std::string out;
  for (const std::string& p : payloads) out += frame(p);
  return out;
}

// Walks the frames front to back. Any of these makes the whole result empty rather than partial: a
// leftover under 8 bytes, a negative length, a length running past the end, or a trailing length
// that differs from the leading one.
std::vector<std::string> unframe(std::string_view bytes) {
  std::vector<std::string> records;
  while (!bytes.empty()) {
    if (bytes.size() < 8) return {};
    int32_t n = 0;
    std::memcpy(&n, bytes.data(), 4);
    if (n < 0 || static_cast<std::size_t>(n) + 8 > bytes.size()) return {};
    int32_t tail = 0;
    std::memcpy(&tail, bytes.data() + 4 + n, 4);
    if (tail != n) return {};
    records.emplace_back(bytes.substr(4, static_cast<std::size_t>(n)));
    bytes.remove_prefix(static_cast<std::size_t>(n) + 8);
  }
  return records;
}

// Two records: the header cut or padded to 4, then one holding the filler, type, storage, the long
// name padded to 70, the count of dims and each dim.
std::string v1Header(std::string_view header, std::string_view type, std::string_view storage,
                     std::string_view longName, std::initializer_list<int32_t> dims) {
  std::string info = filler() + std::string(type) + std::string(storage) + txt(longName, 70) +
                     i32(static_cast<int32_t>(dims.size()));
  for (int32_t d : dims) info += i32(d);
  return frame(txt(header, 4)) + frame(info);
}

std::string v2Header(std::string_view header, std::string_view type, std::string_view storage,
                     std::string_view longName, std::initializer_list<int32_t> dims) {
  // These lengths are of the texts as given, while the first record below still pads or cuts the
  // header to 4.
  const auto lenHeader = static_cast<int32_t>(header.size());
  const auto lenLongName = static_cast<int32_t>(longName.size());
  std::string typeRecord = filler() + std::string(type) + std::string(storage) +
                           i32(static_cast<int32_t>(dims.size()));
  for (int32_t d : dims) typeRecord += i32(d);
  return frames({txt(header, 4),
                 filler() + "02" + std::string(storage) + txt(longName, 70) + i32(1) + i32(2),
                 filler() + i32(5) + i32(lenHeader) + i32(lenLongName) + i32(12) + i32(12) + i32(12),
                 filler() + i32(1) + i32(2) + i32(0) + i32(0), filler() + i32(0) + i32(1),
                 filler() + std::string(header), typeRecord, filler() + std::string(longName),
                 filler() + i32(4)});
}

std::string noSetsRecord(std::string_view coefficient) {
  return frame(filler() + i32(0) + i32(0) + i32(0) + txt(coefficient, 12) + i32(0) + i32(0));
}

// The range record holds a (1, d) pair for each size. Values are written as given, and their count
// is not checked against the product of the sizes.
std::string fullRealData(const std::array<int32_t, 7>& sizes, const std::vector<float>& values) {
  std::string dims = filler() + i32(3) + i32(7);
  std::string ranges = filler() + i32(2);
  for (const int32_t d : sizes) {
    dims += i32(d);
    ranges += i32(1) + i32(d);
  }
  std::string data = filler() + i32(1);
  data.reserve(data.size() + 4 * values.size());
  for (const float v : values) data += r32(v);
  return frame(dims) + frame(ranges) + frame(data);
}

std::string emptySparseData() {
  return frame(filler() + i32(0) + i32(4) + i32(4) + std::string(80, ' ')) +
         frame(filler() + i32(1) + i32(0) + i32(0));
}

// Four huge sizes times four zero places give 16 arrays. For 65536 placed 4 times with the zero at
// index 3, the places before and after the zero fill in turn: {65536, 65536, 65536, 0, 65536, 1,
// 1}.
std::vector<std::array<int32_t, 7>> emptySizesBesideHugeOnes() {
  struct Huge {
    int32_t size;
    int count;
  };
  std::vector<std::array<int32_t, 7>> all;
  for (const Huge h : {Huge{2147483647, 3}, Huge{99999999, 3}, Huge{65536, 4}, Huge{46341, 6}}) {
    for (std::size_t zero = 3; zero < 7; ++zero) {
      std::array<int32_t, 7> sizes{};
      int placed = 0;
      for (std::size_t k = 0; k < 7; ++k) {
        if (k == zero) continue;
        sizes[k] = placed++ < h.count ? h.size : 1;
      }
      all.push_back(sizes);
    }
  }
  return all;
}

// The block holds the filler, 1 and n twice before the strings, each padded or cut to length. The
// header's dims are {n, length}.
std::string v1Strings(std::string_view header, std::string_view longName,
                      std::initializer_list<std::string_view> strings, std::size_t length) {
  const auto n = static_cast<int32_t>(strings.size());
  std::string block = filler() + i32(1) + i32(n) + i32(n);
  for (std::string_view s : strings) block += txt(s, length);
  return v1Header(header, "1C", "FULL", longName, {n, static_cast<int32_t>(length)}) +
         frame(block);
}

// The block gives rows and columns, then (1, rows) and (1, columns), then the values as given.
// v1IntMatrix builds its block the same way.
std::string v1Matrix(std::string_view header, int32_t rows, int32_t columns,
                     std::initializer_list<float> values) {
  std::string block = filler() + i32(1) + i32(rows) + i32(columns) + i32(1) + i32(rows) + i32(1) +
                      i32(columns);
  for (float v : values) block += r32(v);
  return v1Header(header, "2R", "FULL", "", {rows, columns}) + frame(block);
}

// Later unit calls need the pool begun, so a non-blank status stops the test here.
void HeaderArrayTest::SetUp() {
  LibraryTest::SetUp();
  int32_t unused = 0;
  VMUNIT("begin", unused, status);
  ASSERT_TRUE(isBlank(status));
}

// A failed open or flag is recorded as a test failure, but the unit is still returned and the test
// goes on with it.
int32_t HeaderArrayTest::openBytes(const std::string& bytes, bool flagged, const std::string& name) {
  const std::string path = tempPath(name);
  writeFile(path, bytes);
  int32_t unit = 0;
  std::string own = status70();
  VMUNIT("new", unit, own);
  std::string message;
  EXPECT_EQ(units().open(unit, path, UnitOpen::Old, UnitForm::Unformatted, message), 0) << message;
  SETVMISHAFILE(unit, flagged ? 1 : 0, own);
  EXPECT_TRUE(isBlank(own)) << own;
  return unit;
}

int32_t HeaderArrayTest::openNew(const std::string& name) {
  int32_t unit = 0;
  std::string own = status70();
  VMUNIT("new", unit, own);
  std::string message;
  EXPECT_EQ(units().open(unit, tempPath(name), UnitOpen::Replace, UnitForm::Unformatted, message), 0)
      << message;
  SETVMISHAFILE(unit, 1, own);
  return unit;
}

// name must be the one given to openNew, as the bytes are read from that temporary path after the
// close.
std::string HeaderArrayTest::closeAndRead(int32_t unit, const std::string& name) {
  EXPECT_EQ(units().close(unit, false), 0);
  return readFile(tempPath(name));
}

std::string v1RealArray(std::string_view header, std::string_view longName,
                        const std::array<int32_t, 7>& sizes, const std::vector<float>& values) {
  const auto& s = sizes;
  return v1Header(header, "RL", "FULL", longName, {s[0], s[1], s[2], s[3], s[4], s[5], s[6]}) +
         fullRealData(sizes, values);
}

std::string v1IntMatrix(std::string_view header, std::string_view longName, int32_t rows,
                        int32_t columns, const std::vector<int32_t>& values) {
  std::string data = filler() + i32(1) + i32(rows) + i32(columns) + i32(1) + i32(rows) + i32(1) + i32(columns);
  for (const int32_t v : values) data += i32(v);
  return v1Header(header, "2I", "FULL", longName, {rows, columns}) + frame(data);
}

}  // namespace vm::test
