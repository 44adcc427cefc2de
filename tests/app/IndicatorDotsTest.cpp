#include "IndicatorDots.h"

#include <gtest/gtest.h>

TEST(IndicatorDots, TheCurrentDotIsBrightestAndTheOnesBehindFade) {
  struct Case {
    int frame, dot;
    bool animate;
    double x, y, strength;
  };
  // On a 48-pixel indicator the ring's radius is 19; dot 0 lies right of the centre, dot 3 below.
  const Case cases[] = {
      {0, 0, true, 43, 24, 1.0},
      {5, 5, true, 24 + 19 * -0.866025, 24 + 19 * 0.5, 1.0},
      {3, 3, true, 24, 43, 1.0},
      {5, 0, true, 43, 24, 0.5},
      {0, 1, true, 24 + 19 * 0.866025, 24 + 19 * 0.5, 0.15}, // eleven frames behind: the floor
      {7, 0, false, 43, 24, 0.35},                           // still: every dot alike
  };
  for (const Case& c : cases) {
    const TIndicatorDot dot = IndicatorDot(c.frame, c.dot, c.animate, 48, 48);
    EXPECT_NEAR(dot.X, c.x, 1e-4) << c.frame << "/" << c.dot;
    EXPECT_NEAR(dot.Y, c.y, 1e-4) << c.frame << "/" << c.dot;
    EXPECT_DOUBLE_EQ(dot.Strength, c.strength) << c.frame << "/" << c.dot;
  }
  EXPECT_EQ(NextIndicatorFrame(0), 1);
  EXPECT_EQ(NextIndicatorFrame(IndicatorDotCount - 1), 0);
}
