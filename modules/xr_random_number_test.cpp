#include "modules/xr_random_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "modules/runstate.h"
#include "tests/support/capture.h"

namespace vm {
namespace {

using RandomNumber = test::LibraryTest;

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Draws from fixed states, the expected numbers worked out independently with
// arbitrary-precision integers masked to 64 bits. The last two states make the
// sum, and then the absolute value of t, the most negative number, which stays
// as it is.
TEST_F(RandomNumber, DrawsFromGivenStates) {
  struct Case {
    int64_t s1, s2;
    int64_t draws[3];
    int64_t after[2];  // the state after the draws
  };
  const Case cases[] = {
      {1, 2, {8388677, 33554692, 70368777736387}, {25166017, 70368752570370}},
      {0, 0, {0, 0, 0}, {0, 0}},
      {-1, -1, {274869518399, 549747421375, 2305790506466017407}, {274877902975, 2305790231588114432}},
      {1311768467463790320, kMin,
       {3348741931755057070, 9223301583816105250, 3759500237319532487},
       {3348812384793727628, 410687852525804859}},
      {0, std::numeric_limits<int64_t>::max(),
       {137438953473, 9223301805541164992, 8070529559660855296},
       {70368752564288, 8070459190908291008}},
  };
  for (const Case& c : cases) {
    runState().xrRandom.s = {c.s1, c.s2};
    for (int64_t expected : c.draws) EXPECT_EQ(NEXT_RANDOM_I8(), expected) << c.s1 << "," << c.s2;
    EXPECT_EQ(runState().xrRandom.s[0], c.after[0]);
    EXPECT_EQ(runState().xrRandom.s[1], c.after[1]);
  }

  runState().xrRandom.s = {-7777074269274501112, kMin};  // t = 0, y + 0 = the most negative
  EXPECT_EQ(NEXT_RANDOM_I8(), kMin);
  EXPECT_EQ(runState().xrRandom.s[1], 0);
  runState().xrRandom.s = {-8930567657434902528, 0};  // t = the most negative
  EXPECT_EQ(NEXT_RANDOM_I8(), kMin);
  EXPECT_EQ(runState().xrRandom.s[1], kMin);
}

TEST_F(RandomNumber, Str19HasLeadingZerosAndNineteenDigits) {
  runState().xrRandom.s = {1, 2};
  std::string text(19, '?');
  RANDOM_STR_CH19(text);
  EXPECT_EQ(text, "0000000000008388677");

  // The most negative value is written by its magnitude.
  runState().xrRandom.s = {-7777074269274501112, kMin};
  RANDOM_STR_CH19(text);
  EXPECT_EQ(text, "9223372036854775808");

  runState().xrRandom.s = {0, 0};
  RANDOM_STR_CH19(text);
  EXPECT_EQ(text, std::string(19, '0'));
}

TEST_F(RandomNumber, SeededDrawsDifferAndAreAllDigits) {
  SEED_RANDOM();
  EXPECT_NE(runState().xrRandom.s, (std::array<int64_t, 2>{0, 0}));
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string text(19, ' ');
    RANDOM_STR_CH19(text);
    EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace vm
