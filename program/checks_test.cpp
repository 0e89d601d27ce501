/*
 * Tests the four argument checks. Each is first given passing input, which must write nothing and
 * keep the warning status. Each is then given failing input, and the captured lines and the status
 * are compared with the expected text built by status70.
 */
#include "program/checks.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/capture.h"

namespace vosk {
namespace {

class ArgumentChecks : public vm::test::LibraryTest {};

TEST_F(ArgumentChecks, ConditionPrintsMessageAndMakesStatus) {
  std::string status = warningStatus();
  EXPECT_FALSE(BADCND(0, "Row count differs", status));
  EXPECT_TRUE(out().empty());
  EXPECT_EQ(status, warningStatus());

  EXPECT_TRUE(BADCND(1, "Row count differs  ", status));
  // Each printed line gains a leading blank; the message's trailing blanks stay in the printed
  // line but merge into the padding of the status.
  EXPECT_EQ(out(), (std::vector<std::string>{"  Error:", " Row count differs  "}));
  EXPECT_EQ(status, status70("E-Row count differs"));

  // A message longer than the status is cut to it.
  EXPECT_TRUE(BADCND(-1, std::string(80, 'm'), status));
  // 68 characters follow "E-", filling the status to 70.
  EXPECT_EQ(status, "E-" + std::string(68, 'm'));
}

TEST_F(ArgumentChecks, RangeLineShowsValuesInFourColumns) {
  std::string status = warningStatus();
  EXPECT_FALSE(BADRNG(1, 1, 10, "dim", status));
  // Both bounds are inclusive, so 1 and 10 pass the range 1..10.
  EXPECT_FALSE(BADRNG(10, 1, 10, "dim", status));
  EXPECT_TRUE(out().empty());
  EXPECT_EQ(status, warningStatus());

  // The name's trailing blanks are dropped in the printed line.
  EXPECT_TRUE(BADRNG(0, 1, 7, "collapse dimension   ", status));
  // 12345 needs five columns, so the four-column field prints ****.
  EXPECT_TRUE(BADRNG(12345, 1, 10, "dim", status));
  EXPECT_EQ(out(), (std::vector<std::string>{
                       " Error: collapse dimension has value    0; value should be from    1 to    7",
                       " Error: dim has value ****; value should be from    1 to   10"}));
  EXPECT_EQ(status, status70("E- integer out of permitted range"));
}

TEST_F(ArgumentChecks, LimitLineNamesTheLimit) {
  std::string status = warningStatus();
  // A limit equal to the needed size passes, even at this size.
  EXPECT_FALSE(BADPRM(90000000, 90000000, "mmreal", status));
  EXPECT_EQ(status, warningStatus());
  EXPECT_TRUE(BADPRM(100000000, 90000000, "mmreal    ", status));
  // The numbers are printed right-aligned in wide free-format fields, which gives the blanks
  // around them.
  EXPECT_EQ(out(), (std::vector<std::string>{
                       " Error: parameter mmreal in VOSK must be increased from     90000000  to at least "
                       "   100000000"}));
  EXPECT_EQ(status, status70("E- parameter too small"));
}

TEST_F(ArgumentChecks, DimensionCountLinesShowBothArrays) {
  const std::array<int32_t, 7> old{10, 5, 1, 1, 1, 1, 1};
  const std::array<int32_t, 7> sup{10, 1234, 3, 1, 1, 1, 1};
  std::string status = warningStatus();
  // Equal counts pass even though the two size arrays differ.
  EXPECT_FALSE(DIFNDM(old, 2, sup, 2, status));
  EXPECT_EQ(status, warningStatus());
  EXPECT_TRUE(DIFNDM(old, 2, sup, 3, status));
  // Each line lists as many sizes as its own count: two for OLD and three for SUP. 1234 overflows
  // three columns and prints as ***, and the two message parts join on one line.
  EXPECT_EQ(out(), (std::vector<std::string>{"  OldDims:  10   5 ", "  SupDims:  10 ***   3 ",
                                              "  Error: OLD and SUP Matrices must have same number of dimensions"}));
  EXPECT_EQ(status, status70("E-OLD and SUP Matrices do not match"));
}

}  // namespace
}  // namespace vosk
