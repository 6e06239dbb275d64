/*
 * Checks division and conversion with exact results, including rounding on both sides of zero and
 * saturation at both ends.
 */
#include "platform/toolbox/fixed_point.h"

#include <limits>

#include "gtest/gtest.h"

namespace toolbox {
namespace {

TEST(FixedPointTest, FixDiv) {
  constexpr Fixed kMax = std::numeric_limits<Fixed>::max();
  constexpr Fixed kMin = std::numeric_limits<Fixed>::min();
  // The first case needs rounding: 29.97 is stored as 1964114, slightly too large, so 2997 * 65536
  // / 1964114 is just under 100 and truncation would give 99.
  struct Case {
    Fixed a, b, quotient;
  } cases[] = {
      {2997, X2Fix(29.97), 100},
      {2997, X2Fix(15.0), 200},
      {2997, X2Fix(0.5), 5994},
      {3 * kFixedOne, 2 * kFixedOne, X2Fix(1.5)},
      {-3 * kFixedOne, 2 * kFixedOne, X2Fix(-1.5)},
      {1, 3, 21845},  // 65536 / 3 = 21845.33
      {2, 3, 43691},  // 131072 / 3 = 43690.67
      {-2, 3, -43691},
      {5, 0, kMax},
      {-5, 0, kMin},
      {kMax, 1, kMax},
      {kMin, 1, kMin},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FixDiv(c.a, c.b), c.quotient) << c.a << " / " << c.b;
  }
}

TEST(FixedPointTest, Conversions) {
  EXPECT_EQ(X2Fix(30.0), 0x1E0000);
  // 29.97 * 65536 is 1964113.92, which rounds up to 1964114.
  EXPECT_EQ(X2Fix(29.97), 0x1DF852);
  EXPECT_DOUBLE_EQ(Fix2X(0x1E0000), 30.0);
  EXPECT_DOUBLE_EQ(Fix2X(-0x8000), -0.5);
  EXPECT_EQ(X2Fix(1e12), std::numeric_limits<Fixed>::max());
  EXPECT_EQ(X2Fix(-1e12), std::numeric_limits<Fixed>::min());
}

}  // namespace
}  // namespace toolbox
