#pragma once
#include "GdiOwners.h"
#include "MenuLayout.h"
#include "UpdateProgress.h"

#include <windows.h>

// The menu window's children that are windows of their own classes.
namespace child_windows {

// The parent's composed background (an HBITMAP property), which the zones show through.
inline constexpr wchar_t BackgroundProperty[] = L"NorvaneBackground";

// A click on a zone arrives at the parent as WM_COMMAND with the zone's id.
HWND CreateClickZone(HWND parent, const TMenuRect& bounds, int id);

// A logo showing `bitmap` (the logo's from here on), sized to it.
HWND CreateLogo(HWND parent, int left, int top, gdi::TBitmap bitmap);
// Shows another picture, sized to it, its top-left corner in place; the old one is freed.
void SetLogoPicture(HWND logo, gdi::TBitmap bitmap);

// The waiting panel in its colour with its text in `font`, at `bounds`.
HWND CreateWaitPanel(HWND parent, HFONT font, const TMenuRect& bounds);
// Another font for its text (at another DPI); the caller owns both.
void SetWaitPanelFont(HWND panel, HFONT font);
// The files and bytes, and the bar, it shows under its text; none while `progress` has nothing.
void SetWaitPanelProgress(HWND panel, const TWaitProgress& progress);

} // namespace child_windows
