#pragma once

// The activity indicator of the waiting panel: a ring of dots turning while an update runs.
// Each shell draws the dots where and as strong as this says.
inline constexpr int IndicatorSize = 48; // a side, in pixels
inline constexpr int IndicatorDotCount = 12;
inline constexpr int IndicatorDotRadius = 4;

struct TIndicatorDot {
  double X = 0, Y = 0; // the dot's centre inside the indicator
  double Strength = 0; // how much of the indicator's colour covers the background, 0 to 1
};

// Dot `dot` of frame `frame` on an indicator `width` x `height`: the dot at the current frame is
// brightest and the ones behind it fade away; a still indicator shows every dot faint.
TIndicatorDot IndicatorDot(int frame, int dot, bool animate, int width, int height);

inline int NextIndicatorFrame(int frame) {
  return (frame + 1) % IndicatorDotCount;
}
