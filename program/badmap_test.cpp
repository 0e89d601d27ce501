/*
 * Tests BADMAP against captured output. Accepted maps must leave both the status and the output
 * untouched. Each failing stage is checked for its return value, its printed lines and its status
 * text.
 */
#include "program/badmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/capture.h"

namespace vosk {
namespace {

class MapCheck : public vm::test::LibraryTest {};

TEST_F(MapCheck, AcceptsMapsThatReachEveryNewElement) {
  struct Case {
    std::vector<int32_t> map;
    int32_t newsiz;
  };
  const std::vector<Case> cases = {
      {{1, 1, 2}, 2}, {{3, 2, 1}, 3}, {{1}, 1}, {{2, 1, 2, 1}, 2}};
  for (const Case& c : cases) {
    std::string status = warningStatus();
    EXPECT_EQ(BADMAP(c.map, static_cast<int32_t>(c.map.size()), c.newsiz, status), 0);
    EXPECT_EQ(status, warningStatus());
  }
  EXPECT_TRUE(out().empty());
}

TEST_F(MapCheck, NewSizeOutsideOneToOldSize) {
  const std::vector<int32_t> map{1, 1};
  // newsiz 0 and -1 fall below 1, and 3 exceeds oldsiz 2; out()[0] checks only the first range
  // line, from newsiz 0.
  for (int32_t newsiz : {0, 3, -1}) {
    std::string status = status70();
    EXPECT_EQ(BADMAP(map, 2, newsiz, status), 1) << newsiz;
    EXPECT_EQ(status, status70("E- integer out of permitted range"));
  }
  EXPECT_EQ(out()[0], " Error: NewSiz has value    0; value should be from    1 to    2");
}

// Every bad element is reported; the coverage step then does not run, even
// though new element 2 is reached by nothing.
TEST_F(MapCheck, ReportsEveryElementOutOfRange) {
  // oldsiz 4 limits the check to the first four elements, so 1000 at position 5 is never reported;
  // element 1 (value 0) and element 4 (value 5) fall outside 1..3.
  const std::vector<int32_t> map{0, 1, 1, 5, 1000};
  std::string status = status70();
  EXPECT_EQ(BADMAP(map, 4, 3, status), 1);
  EXPECT_EQ(out(), (std::vector<std::string>{
                       " oldsiz =   4 newsiz =   3", " Bad Mapping vector: element   1 is   0",
                       " oldsiz =   4 newsiz =   3", " Bad Mapping vector: element   4 is   5"}));
  EXPECT_EQ(status, status70("E-Mapping Vector element out of range"));
}

TEST_F(MapCheck, ReportsEveryUncoveredNewElement) {
  // All 1200 elements map to 2, so new elements 1 and 3 stay unreached; 1200 does not fit the
  // printed column and shows as ***.
  const std::vector<int32_t> map(1200, 2);
  std::string status = status70();
  EXPECT_EQ(BADMAP(map, 1200, 3, status), 1);
  EXPECT_EQ(out(), (std::vector<std::string>{
                       " oldsiz = *** newsiz =   3", " No old element maps to new element   1",
                       " oldsiz = *** newsiz =   3", " No old element maps to new element   3"}));
  EXPECT_EQ(status, status70("E-Mapping Vector does not cover full range"));
}

}  // namespace
}  // namespace vosk
