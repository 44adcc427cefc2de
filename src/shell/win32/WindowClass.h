#pragma once
#include <windows.h>

// What a window class of ours differs in; the rest is the same for all of them.
struct TWindowClass {
  const wchar_t* Name;
  WNDPROC Procedure;
  UINT Style = 0;
  HBRUSH Background = nullptr; // null: the window paints all of itself
  HICON Icon = nullptr;
  const wchar_t* Cursor = IDC_ARROW;
};

// Registers the class for this program; a class already registered is left as it is.
void RegisterWindowClass(const TWindowClass& windowClass);

// Copies the part of a bitmap that starts at (sourceLeft, sourceTop) to the device context's
// top-left corner.
void DrawBitmap(HDC dc, HBITMAP bitmap, int width, int height, int sourceLeft = 0,
                int sourceTop = 0);

// The whole bitmap at the top-left corner, at whatever size it was made (a window's DPI).
void DrawBitmap(HDC dc, HBITMAP bitmap);

// The state a window owns, handed over as its creation parameter: kept at WM_NCCREATE, freed at
// WM_NCDESTROY. Null outside that span. The creator never frees it: a creation that fails after
// WM_NCCREATE has freed it already, and one that fails before (no memory for a window) leaks it.
template <class TState> TState* OwnedState(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      LONG_PTR(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  auto* state = reinterpret_cast<TState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message != WM_NCDESTROY)
    return state;
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  delete state;
  return nullptr;
}
