#pragma once
#include "MenuLayout.h"

#include <windows.h>

// The menu is laid out for 96 dots an inch; each window shows it at its monitor's.
inline int DpiOf(HWND window) {
  const UINT dpi = window ? GetDpiForWindow(window) : 0;
  return dpi ? int(dpi) : USER_DEFAULT_SCREEN_DPI;
}

inline int Scaled(int value, int dpi) {
  return MulDiv(value, dpi, USER_DEFAULT_SCREEN_DPI);
}

inline TMenuRect Scaled(const TMenuRect& r, int dpi) {
  // Edges scale, so neighbouring zones still meet.
  const int left = Scaled(r.Left, dpi), top = Scaled(r.Top, dpi);
  return {left, top, Scaled(r.Left + r.Width, dpi) - left, Scaled(r.Top + r.Height, dpi) - top};
}
