/*
 * Places each activity-indicator dot on a ring and fades it by how many frames ago it was current.
 */
#include "IndicatorDots.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TIndicatorDot IndicatorDot(int frame, int dot, bool animate, int width, int height) {
  // Adding the count keeps the age non-negative. Frame 2, dot 5 gives age 9, and its strength
  // stops at the 0.15 floor.
  const int age = (frame - dot + IndicatorDotCount) % IndicatorDotCount;
  const double radius = std::min(width, height) / 2.0 - 5;
  const double angle = dot * 2 * std::numbers::pi / IndicatorDotCount;
  return {width / 2.0 + std::cos(angle) * radius, height / 2.0 + std::sin(angle) * radius,
          animate ? std::max(0.15, 1.0 - age / 10.0) : 0.35};
}
