/*
 * Wraps the library's writer, reader and header lister for tests. Each function opens a unit of
 * its own on the path, flags it as a Header Array unit, does one job and closes the unit again,
 * keeping the file. The unit pool must already be begun.
 */
#include "tests/support/real_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "modules/build.h"
#include "subs/harray/headers.h"
#include "subs/harray/realwrite.h"
#include "subs/run/text.h"
#include "subs/run/unitpool.h"
#include "subs/run/units.h"

namespace vm::test {

namespace {

// A failed open or flag is recorded as a test failure, and the unit is still returned.
int32_t openUnit(const std::string& path, UnitOpen how) {
  int32_t unit = 0;
  std::string status = blanks(70);
  VMUNIT("new", unit, status);
  std::string message;
  EXPECT_EQ(units().open(unit, path, how, UnitForm::Unformatted, message), 0) << message;
  SETVMISHAFILE(unit, 1, status);
  EXPECT_TRUE(isBlank(status)) << status;
  return unit;
}

}  // namespace

void writeRealArrays(const std::string& path, const std::vector<RealArray>& arrays) {
  const int32_t unit = openUnit(path, UnitOpen::Replace);
  constexpr Dims7 kFirst{1, 1, 1, 1, 1, 1, 1};
  for (const RealArray& a : arrays) {
    std::string status = blanks(70);
    // Headers of fewer than 4 characters are blank-padded, as the 32-bit
    // writer takes 4 characters exactly.
    const std::string header = a.header.size() < 4 ? fixed(a.header, 4) : a.header;
    PUT7R(unit, header, a.values, a.sizes, kFirst, a.sizes, a.longName, 8000, 0, status);
    EXPECT_TRUE(isBlank(status)) << a.header << ": " << status;
  }
  EXPECT_EQ(units().close(unit, false), 0);
}

RealArray readRealArray(const std::string& path, std::string_view header, std::string& status) {
  const int32_t unit = openUnit(path, UnitOpen::Old);
  RealArray a;
  a.header = std::string(header);
  a.longName = blanks(70);
  status = blanks(70);
  // The reader gets room for 65536 values. Values are copied out only for a blank status and 0 < n
  // <= 65536: for sizes {3, 2, 1, 1, 1, 1, 1} the first 6 are kept, and otherwise values stay
  // empty.
  std::vector<float> room(1 << 16, 0.0f);
  GTRVAD(unit, header, room, static_cast<int64_t>(room.size()), "room", 1, a.sizes, 7, a.longName, 0,
         status);
  int64_t n = 1;
  for (const int32_t d : a.sizes) n *= d;
  if (isBlank(status) && n > 0 && n <= static_cast<int64_t>(room.size())) {
    a.values.assign(room.begin(), room.begin() + n);
  }
  a.longName = std::string(trimRight(a.longName));
  EXPECT_EQ(units().close(unit, false), 0);
  return a;
}

std::vector<std::string> headersOf(const std::string& path) {
  const int32_t unit = openUnit(path, UnitOpen::Old);
  // The 32-bit reader lists 4-character headers, the 64-bit one longer texts.
  std::vector<std::string> headers(500, std::string(kBuild32 ? 4 : 40, ' '));
  int32_t count = 0;
  std::string status = blanks(70);
  LSTHD2(unit, 0, 500, "headers", headers, count, status);
  EXPECT_TRUE(isBlank(status)) << status;
  // A negative count is taken as none, and the list is cut to the count before trimming.
  headers.resize(static_cast<std::size_t>(std::max(count, 0)));
  for (std::string& h : headers) h = std::string(trimRight(h));
  EXPECT_EQ(units().close(unit, false), 0);
  return headers;
}

}  // namespace vm::test
