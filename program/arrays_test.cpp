#include "program/arrays.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "program/dims.h"
#include "program/state.h"
#include "tests/support/capture.h"

namespace vosk {
namespace {

class HeaderClaims : public vm::test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    list_.HEDLST[0] = "AB  ";
    list_.HEDLST[1] = "ABCD";
    list_.HEDLST[2] = "XXCD";
    list_.NHEAD = 3;
  }
  HeaderList list_;
};

TEST_F(HeaderClaims, FirstCheckClaimsUpperCasedHeader) {
  std::string status = warningStatus();
  std::string header = headerOfWord("abcde");
  HEDOK1(header, list_.HEDLST, list_.DONE, list_.NHEAD, status);
  EXPECT_EQ(header, "ABCD");
  EXPECT_EQ(status, warningStatus());
  EXPECT_EQ(list_.DONE[1], 1);
  EXPECT_TRUE(out().empty());

  header = headerOfWord("ab");
  HEDOK2(header, list_.HEDLST, list_.DONE, list_.NHEAD, status);
  EXPECT_EQ(header, "AB  ");
  EXPECT_EQ(list_.DONE[0], 1);
  EXPECT_EQ(status, warningStatus());
}

TEST_F(HeaderClaims, SecondClaimFailsForBothChecks) {
  list_.DONE[1] = 1;
  for (auto check : {&HEDOK1, &HEDOK2}) {
    clearOutput();
    std::string status = status70();
    std::string header = "abcd";
    check(header, list_.HEDLST, list_.DONE, list_.NHEAD, status);
    EXPECT_EQ(out(), std::vector<std::string>{"  HEADER ABCD ALREADY MODIFIED"});
    EXPECT_EQ(status, status70("E-ARRAY ALREADY PROCESSED"));
  }
}

TEST_F(HeaderClaims, MissingHeader) {
  std::string status = warningStatus();
  std::string header = "zz  ";
  HEDOK2(header, list_.HEDLST, list_.DONE, list_.NHEAD, status);
  EXPECT_EQ(status, warningStatus());
  EXPECT_TRUE(out().empty());

  // Entries beyond the header count are not looked at.
  header = "XXCD";
  HEDOK1(header, list_.HEDLST, list_.DONE, 2, status);
  EXPECT_EQ(out(), std::vector<std::string>{"  HEADER XXCD IS NOT ON OLD FILE"});
  EXPECT_EQ(status, status70("E-NO SUCH ARRAY"));
  EXPECT_EQ(list_.DONE[2], 0);

  status = status70();
  HEDOK2(header, list_.HEDLST, list_.DONE, 0, status);
  EXPECT_EQ(status, status70());
}

TEST(WorkArrays, HoldTheBuildsCapacity) {
  // The whole block of six arrays, as each build allocates it.
  EXPECT_EQ(sizeof(Vosk1), vm::kBuild32 ? 244880000u : 1164960000u);
  Vosk1& arrays = workArrays();
  arrays.OLDARR[kMmreal - 1] = 1.5f;
  arrays.CHRARR[kMaxvec - 1][kChrarrTextLength - 1] = 'z';
  EXPECT_EQ(&workArrays().OLDARR[kMmreal - 1], &arrays.OLDARR[kMmreal - 1]);
}

}  // namespace
}  // namespace vosk
