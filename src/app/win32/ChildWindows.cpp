/*
 * Registers three window classes for the menu's children and keeps each one's data on the window.
 * A logo's HBITMAP sits in GWLP_USERDATA, owned and freed at WM_NCDESTROY. A panel's font sits
 * there too, not owned, and its TWaitProgress lives on the heap under a window property, made by
 * the first SetWaitPanelProgress and deleted at WM_NCDESTROY. Click zones hold nothing: they paint
 * the slice of the parent's BackgroundProperty bitmap beneath them and turn a press and release
 * inside into a posted WM_COMMAND.
 */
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
constexpr wchar_t ProgressProperty[] = L"NorvaneWaitProgress";

// Null until the first SetWaitPanelProgress on this panel.
TWaitProgress* ProgressOf(HWND panel) {
  return static_cast<TWaitProgress*>(GetPropW(panel, ProgressProperty));
}

RECT Rect(const TMenuRect& at) {
  // Width and height become exclusive right and bottom edges: Left 10 and Width 30 give right 40.
  return {at.Left, at.Top, at.Left + at.Width, at.Top + at.Height};
}

// The count in a smaller cut of the label's face, and a white bar on the panel's colour.
void PaintProgress(HWND panel, HDC dc, HFONT labelFont, const TWaitProgress& progress) {
  const int dpi = DpiOf(panel);
  LOGFONTW face{};
  GetObjectW(labelFont, sizeof face, &face);
  // A negative height asks for that character height rather than cell height: a height of 12 at
  // 144 dpi gives -18.
  face.lfHeight = -MulDiv(WaitProgressPixelHeight, dpi, USER_DEFAULT_SCREEN_DPI);
  face.lfWeight = FW_NORMAL;
  const gdi::TFont small(CreateFontIndirectW(&face));
  const gdi::TSelection font(dc, small.Get());
  RECT text = Rect(Scaled(WaitProgressTextBounds, dpi));
  const std::wstring count = platform::Widen(progress.Text);
  DrawTextW(dc, count.c_str(), int(count.size()), &text,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  RECT bar = Rect(Scaled(WaitProgressBarBounds, dpi));
  const HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  FrameRect(dc, &bar, white);
  RECT filled = bar;
  // The fill covers Permille thousandths of the framed bar, in the same white as the frame: 250 on
  // a bar 200 pixels wide fills 50.
  filled.right = bar.left + MulDiv(bar.right - bar.left, progress.Permille, 1000);
  FillRect(dc, &filled, white);
}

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
    // Capturing keeps the release coming here even after the pointer has left the zone.
    SetCapture(window);
    return 0;
  case WM_LBUTTONUP: {
    if (GetCapture() != window)
      return 0;
    ReleaseCapture();
    RECT client;
    GetClientRect(window, &client);
    // Under capture the pointer can be left of or above the zone, so the coordinates are read as
    // signed shorts, and PtInRect then turns those releases down.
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
    // The temporary owner takes the picture and frees it when the case ends.
    gdi::TBitmap picture(Picture(window)); // the logo's picture goes with it
    break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK PanelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  // WM_ERASEBKGND goes to the default procedure, which clears the panel with the class brush
  // before this draws the text.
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
    // The count and bar appear only once progress with Any has been set.
    if (const TWaitProgress* progress = ProgressOf(window); progress && progress->Any)
      PaintProgress(window, dc, reinterpret_cast<HFONT>(GetWindowLongPtrW(window, GWLP_USERDATA)),
                    *progress);
    return 0;
  }
  case WM_NCDESTROY:
    delete ProgressOf(window);
    RemovePropW(window, ProgressProperty);
    break;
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
  // The old picture is freed when this returns, after the new one is attached and sized.
  const gdi::TBitmap old(Picture(logo));
  SetWindowLongPtrW(logo, GWLP_USERDATA, LONG_PTR(bitmap.Release()));
  SizeToPicture(logo);
}

HWND CreateWaitPanel(HWND parent, HFONT font, const TMenuRect& r) {
  // Made once and kept for the life of the process, so every panel shares the one brush.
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

void SetWaitPanelProgress(HWND panel, const TWaitProgress& progress) {
  TWaitProgress* shown = ProgressOf(panel);
  if (!shown) {
    shown = new TWaitProgress; // freed at WM_NCDESTROY
    SetPropW(panel, ProgressProperty, shown);
  }
  // Unchanged progress returns without invalidating, so repeated updates with the same values
  // cause no repaint.
  if (shown->Any == progress.Any && shown->Permille == progress.Permille &&
      shown->Text == progress.Text)
    return;
  *shown = progress;
  // The band takes the left, right and top of the text bounds and the bottom of the bar bounds;
  // erasing with TRUE clears the old count before it is drawn again.
  RECT below = Rect(Scaled(WaitProgressTextBounds, DpiOf(panel)));
  below.bottom = Rect(Scaled(WaitProgressBarBounds, DpiOf(panel))).bottom;
  InvalidateRect(panel, &below, TRUE);
}

void SetWaitPanelFont(HWND panel, HFONT font) {
  SetWindowLongPtrW(panel, GWLP_USERDATA, LONG_PTR(font));
  // Erased and repainted whole, since the label and the count are both drawn from this font.
  InvalidateRect(panel, nullptr, TRUE);
}

} // namespace child_windows
