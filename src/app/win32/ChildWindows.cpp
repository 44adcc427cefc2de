#include "ChildWindows.h"

#include "Dpi.h"

#include "GdiOwners.h"
#include "WideText.h"
#include "WindowClass.h"

namespace child_windows {

namespace {
constexpr wchar_t ZoneClass[] = L"NorvaneClickZone";
constexpr wchar_t LogoClass[] = L"NorvaneLogo";
constexpr wchar_t PanelClass[] = L"NorvaneWaitPanel";

// Shows the part of the parent's background that lies beneath it.
void PaintWhatLiesBeneath(HWND zone) {
  const gdi::TPaintDc paint(zone);
  const HDC dc = paint.Get();
  HWND parent = GetParent(zone);
  if (auto background = static_cast<HBITMAP>(GetPropW(parent, BackgroundProperty))) {
    POINT origin{0, 0};
    MapWindowPoints(zone, parent, &origin, 1);
    RECT client;
    GetClientRect(zone, &client);
    DrawBitmap(dc, background, client.right, client.bottom, origin.x, origin.y);
  }
}

// Looks like what lies beneath it; the hand cursor; a press and a release inside make a click.
LRESULT CALLBACK ZoneProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT:
    PaintWhatLiesBeneath(window);
    return 0;
  case WM_LBUTTONDOWN:
    SetCapture(window);
    return 0;
  case WM_LBUTTONUP: {
    if (GetCapture() != window)
      return 0;
    ReleaseCapture();
    RECT client;
    GetClientRect(window, &client);
    const POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
    if (PtInRect(&client, at))
      PostMessageW(GetParent(window), WM_COMMAND, GetDlgCtrlID(window), LPARAM(window));
    return 0;
  }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HBITMAP Picture(HWND logo) {
  return reinterpret_cast<HBITMAP>(GetWindowLongPtrW(logo, GWLP_USERDATA));
}

void SizeToPicture(HWND logo) {
  BITMAP info{};
  GetObjectW(Picture(logo), sizeof info, &info);
  SetWindowPos(logo, nullptr, 0, 0, info.bmWidth, info.bmHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(logo, nullptr, FALSE);
}

LRESULT CALLBACK LogoProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT: {
    const gdi::TPaintDc paint(window);
    DrawBitmap(paint.Get(), Picture(window));
    return 0;
  }
  case WM_NCDESTROY:
    gdi::TBitmap picture(Picture(window)); // the logo's picture goes with it
    break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK PanelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_PAINT: {
    const gdi::TPaintDc paint(window);
    const HDC dc = paint.Get();
    const gdi::TSelection font(dc,
                               reinterpret_cast<HFONT>(GetWindowLongPtrW(window, GWLP_USERDATA)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    const TMenuRect at = Scaled(WaitLabelBounds, DpiOf(window));
    RECT label{at.Left, at.Top, at.Left + at.Width, at.Top + at.Height};
    const std::wstring text = platform::Widen(WaitPanelText);
    DrawTextW(dc, text.c_str(), int(text.size()), &label,
              DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    return 0;
  }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

HWND CreateClickZone(HWND parent, const TMenuRect& bounds, int id) {
  // With double clicks on, the second press of one arrives as WM_LBUTTONDBLCLK, which the zone
  // leaves alone: a double click is one click, as a picture control gives it.
  RegisterWindowClass(
      {.Name = ZoneClass, .Procedure = ZoneProcedure, .Style = CS_DBLCLKS, .Cursor = IDC_HAND});
  return CreateWindowExW(0, ZoneClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, bounds.Left,
                         bounds.Top, bounds.Width, bounds.Height, parent,
                         reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
}

HWND CreateLogo(HWND parent, int left, int top, gdi::TBitmap bitmap) {
  RegisterWindowClass({.Name = LogoClass, .Procedure = LogoProcedure, .Cursor = IDC_HAND});
  HWND logo = CreateWindowExW(0, LogoClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, left, top,
                              1, 1, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(logo, GWLP_USERDATA, LONG_PTR(bitmap.Release())); // freed at WM_NCDESTROY
  SizeToPicture(logo);
  return logo;
}

void SetLogoPicture(HWND logo, gdi::TBitmap bitmap) {
  const gdi::TBitmap old(Picture(logo));
  SetWindowLongPtrW(logo, GWLP_USERDATA, LONG_PTR(bitmap.Release()));
  SizeToPicture(logo);
}

HWND CreateWaitPanel(HWND parent, HFONT font, const TMenuRect& r) {
  static const HBRUSH panelColour =
      CreateSolidBrush(RGB(WaitPanelRed, WaitPanelGreen, WaitPanelBlue));
  RegisterWindowClass({.Name = PanelClass,
                       .Procedure = PanelProcedure,
                       .Background = panelColour,
                       .Cursor = IDC_APPSTARTING});
  HWND panel = CreateWindowExW(
      0, PanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, r.Left, r.Top,
      r.Width, r.Height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(panel, GWLP_USERDATA, LONG_PTR(font));
  return panel;
}

void SetWaitPanelFont(HWND panel, HFONT font) {
  SetWindowLongPtrW(panel, GWLP_USERDATA, LONG_PTR(font));
  InvalidateRect(panel, nullptr, TRUE);
}

} // namespace child_windows
