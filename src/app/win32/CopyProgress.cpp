/*
 * Shows a copy's progress in a popup that is created hidden and polls the caller's permille
 * function on a 50 ms timer, on the window's own thread. Each tick clamps the value and repaints
 * only when it changed. On the tenth tick the window is centred over its owner and shown. WM_CLOSE
 * is ignored, so only Close ends the window.
 */
#include "CopyProgress.h"

#include "Dpi.h"

#include "GdiOwners.h"
#include "WindowClass.h"

#include <algorithm>

namespace copy_progress {

namespace {
constexpr wchar_t ClassName[] = L"NorvaneCopyProgress";
constexpr UINT_PTR PollTimer = 1;
constexpr UINT PollMilliseconds = 50;
// 500 / 50 = 10 ticks.
constexpr int TicksBeforeShown = 500 / int(PollMilliseconds);
// At 96 dots an inch: the client area, and the bar's margin within it.
constexpr int Width = 360, Height = 64, Margin = 16;

struct TState {
  std::function<int()> Permille;
  int Value = 0;
  int Ticks = 0;
};

TState* State(HWND window) {
  return reinterpret_cast<TState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void Paint(HWND window) {
  const gdi::TPaintDc paint(window);
  const HDC dc = paint.Get();
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  const int margin = Scaled(Margin, DpiOf(window));
  RECT bar{client.left + margin, client.top + margin, client.right - margin,
           client.bottom - margin};
  FrameRect(dc, &bar, GetSysColorBrush(COLOR_BTNSHADOW));
  InflateRect(&bar, -1, -1);
  FillRect(dc, &bar, GetSysColorBrush(COLOR_WINDOW));
  // With a client 360 wide at 96 dpi the bar is 328 wide, 326 inside its frame, so a value of 500
  // fills 163.
  bar.right = bar.left + MulDiv(bar.right - bar.left, State(window)->Value, 1000);
  FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
}

// Centred over the menu, whose thread keeps it painted.
void ShowOver(HWND window) {
  RECT frame, owner;
  GetWindowRect(window, &frame);
  GetWindowRect(GetWindow(window, GW_OWNER), &owner);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // An owner 800 wide and a window 376 wide put the window 212 right of the owner's left edge;
  // SWP_NOACTIVATE leaves activation with the owner.
  SetWindowPos(window, nullptr, owner.left + (owner.right - owner.left - width) / 2,
               owner.top + (owner.bottom - owner.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void Poll(HWND window) {
  TState& state = *State(window);
  // Out-of-range answers are pinned: -5 shows as 0, and 1200 shows as 1000.
  const int value = std::clamp(state.Permille(), 0, 1000);
  if (value != state.Value) {
    state.Value = value;
    InvalidateRect(window, nullptr, FALSE);
  }
  // The test is equality, not at-least, so the window is shown on one tick only.
  if (++state.Ticks == TicksBeforeShown)
    ShowOver(window);
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TState* const state = OwnedState<TState>(window, message, lParam);
  if (!state)
    return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
  case WM_TIMER:
    Poll(window);
    return 0;
  case WM_CLOSE: // the copy ends it, not the clerk
    return 0;
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT:
    Paint(window);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

HWND Open(HWND owner, const std::wstring& title, std::function<int()> permille) {
  RegisterWindowClass({.Name = ClassName, .Procedure = Procedure});
  auto* state = new TState; // the window's (OwnedState), whether or not it is made
  state->Permille = std::move(permille);
  const int dpi = DpiOf(owner);
  const DWORD style = WS_POPUP | WS_CAPTION, extended = WS_EX_DLGMODALFRAME;
  RECT frame{0, 0, Scaled(Width, dpi), Scaled(Height, dpi)};
  // Turns the wanted client size into a frame size for the caption and dialog frame at the owner's
  // DPI.
  AdjustWindowRectExForDpi(&frame, style, FALSE, extended, UINT(dpi));
  HWND window =
      CreateWindowExW(extended, ClassName, title.c_str(), style, 0, 0, frame.right - frame.left,
                      frame.bottom - frame.top, owner, nullptr, GetModuleHandleW(nullptr), state);
  if (!window)
    return nullptr;
  // Started only once the window exists; the DestroyWindow in Close also ends it.
  SetTimer(window, PollTimer, PollMilliseconds, nullptr);
  return window;
}

void Close(HWND window) {
  if (window)
    DestroyWindow(window);
}

} // namespace copy_progress
