/*
 * Draws a ring of dots as a child window whose TState travels through CreateWindowExW's creation
 * parameter and is read back from GWLP_USERDATA. Create takes the colour of the parent's class
 * brush so the dots can be blended over it. SetAnimate starts or stops a timer whose ticks step
 * the frame and invalidate the window, and each WM_PAINT asks IndicatorDot where each dot sits and
 * how bright it is. SetAnimate on a window without state does nothing.
 */
#include "ActivityIndicator.h"

#include "Dpi.h"

#include "GdiOwners.h"
#include "IndicatorDots.h"
#include "WindowClass.h"

namespace activity_indicator {

namespace {
constexpr wchar_t ClassName[] = L"NorvaneActivityIndicator";
constexpr UINT_PTR FrameTimer = 1;

// Frame is the step handed to IndicatorDot and advanced by NextIndicatorFrame; FrameMilliseconds
// is the timer interval SetAnimate uses; Background is the colour each dot is blended from toward
// white.
struct TState {
  int Frame = 0;
  int FrameMilliseconds = 30;
  bool Animate = false;
  COLORREF Background = 0;
};

TState* State(HWND window) {
  return reinterpret_cast<TState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The dots are blended over the panel's colour by hand: GDI draws no alpha.
COLORREF Blend(COLORREF background, double white) {
  // Each channel moves toward 255 by the fraction `white`: channel 100 with white 0.5 gives 100 +
  // 155 * 0.5 = 177.5, truncated to 177; 0 keeps the background, 1 gives white.
  const auto mix = [&](int channel) { return int(channel + (255 - channel) * white); };
  return RGB(mix(GetRValue(background)), mix(GetGValue(background)), mix(GetBValue(background)));
}

void Paint(HWND window) {
  const gdi::TPaintDc paint(window);
  const HDC dc = paint.Get();
  const TState& state = *State(window);
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, gdi::TBrush(CreateSolidBrush(state.Background)).Get());
  const gdi::TSelection noPen(dc, GetStockObject(NULL_PEN));
  for (int dot = 0; dot < IndicatorDotCount; ++dot) {
    const TIndicatorDot place =
        IndicatorDot(state.Frame, dot, state.Animate, client.right, client.bottom);
    const gdi::TBrush brush(CreateSolidBrush(Blend(state.Background, place.Strength)));
    const gdi::TSelection selected(dc, brush.Get());
    const int x = int(place.X), y = int(place.Y),
              radius = Scaled(IndicatorDotRadius, DpiOf(window));
    // Ellipse leaves out the right and bottom edge of its box, so the +1 makes it 2r+1 pixels wide
    // centred on (x, y): radius 3 at x 10 covers 7 to 13.
    Ellipse(dc, x - radius, y - radius, x + radius + 1, y + radius + 1);
  }
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Until OwnedState yields the window's state, messages go to the default procedure.
  TState* const state = OwnedState<TState>(window, message, lParam);
  if (!state)
    return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
  case WM_TIMER:
    state->Frame = NextIndicatorFrame(state->Frame);
    InvalidateRect(window, nullptr, FALSE);
    return 0;
  // Paint fills the whole client area itself, so skipping the erase avoids a flash of the class
  // background.
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT:
    Paint(window);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

HWND Create(HWND parent, int left, int top, int frameMilliseconds) {
  RegisterWindowClass({.Name = ClassName, .Procedure = Procedure, .Cursor = IDC_APPSTARTING});
  auto* state = new TState;
  state->FrameMilliseconds = frameMilliseconds;
  // The panel's own colour, read from the brush it paints with.
  LOGBRUSH brush{};
  // If the parent's class has no brush, GetObjectW fills nothing and the colour stays the zeroed
  // 0.
  GetObjectW(reinterpret_cast<HBRUSH>(GetClassLongPtrW(parent, GCLP_HBRBACKGROUND)), sizeof brush,
             &brush);
  state->Background = brush.lbColor;
  const int size = Scaled(IndicatorSize, DpiOf(parent));
  HWND window = CreateWindowExW(0, ClassName, L"", WS_CHILD | WS_VISIBLE, left, top, size, size,
                                parent, nullptr, GetModuleHandleW(nullptr), state);
  return window; // the state is the window's (OwnedState), whether or not it was made
}

void SetAnimate(HWND indicator, bool animate) {
  TState* state = State(indicator);
  if (!state)
    return;
  state->Animate = animate;
  if (animate)
    SetTimer(indicator, FrameTimer, UINT(state->FrameMilliseconds), nullptr);
  else
    KillTimer(indicator, FrameTimer);
  InvalidateRect(indicator, nullptr, FALSE);
}

} // namespace activity_indicator
