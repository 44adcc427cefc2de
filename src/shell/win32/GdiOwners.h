#pragma once
#include "OwnedHandle.h"

#include <windows.h>

#include <utility>

// Owners of GDI objects, icons, menus and device contexts, as platform::TOwned owns kernel
// handles: each is given back on every path out of its scope, an exception's too.
namespace gdi {

// A handle that is null when there is none, given back by `Release`.
template <class THandleType, auto Release> struct TNullableKind {
  using THandle = THandleType;
  static THandle None() { return nullptr; }
  static bool Valid(THandle handle) { return handle != nullptr; }
  static void Close(THandle handle) { Release(handle); }
};
template <class THandle> using TObjectKind = TNullableKind<THandle, &DeleteObject>;

using TBitmap = platform::TOwned<TObjectKind<HBITMAP>>;
using TBrush = platform::TOwned<TObjectKind<HBRUSH>>;
using TFont = platform::TOwned<TObjectKind<HFONT>>;
using TPen = platform::TOwned<TObjectKind<HPEN>>;
using TIcon = platform::TOwned<TNullableKind<HICON, &DestroyIcon>>;
using TMenu = platform::TOwned<TNullableKind<HMENU, &DestroyMenu>>;
// A device context of our own making (CreateCompatibleDC).
using TMemoryDc = platform::TOwned<TNullableKind<HDC, &DeleteDC>>;

// A window's device context (GetDC), released to that window; null `window` is the screen.
class TWindowDc {
public:
  explicit TWindowDc(HWND window) : FWindow(window), FDc(GetDC(window)) {}
  ~TWindowDc() {
    if (FDc)
      ReleaseDC(FWindow, FDc);
  }
  TWindowDc(const TWindowDc&) = delete;
  TWindowDc& operator=(const TWindowDc&) = delete;
  HDC Get() const { return FDc; }

private:
  HWND FWindow;
  HDC FDc;
};

// WM_PAINT's device context, from BeginPaint to EndPaint.
class TPaintDc {
public:
  explicit TPaintDc(HWND window) : FWindow(window), FDc(BeginPaint(window, &FPaint)) {}
  ~TPaintDc() { EndPaint(FWindow, &FPaint); }
  TPaintDc(const TPaintDc&) = delete;
  TPaintDc& operator=(const TPaintDc&) = delete;
  HDC Get() const { return FDc; }
  const PAINTSTRUCT& Paint() const { return FPaint; }

private:
  HWND FWindow;
  PAINTSTRUCT FPaint{};
  HDC FDc;
};

// An object selected into a device context for as long as this lives; the one it replaced goes
// back, so the object can be deleted after.
class TSelection {
public:
  TSelection(HDC dc, HGDIOBJ object) : FDc(dc), FOld(SelectObject(dc, object)) {}
  ~TSelection() {
    if (FOld && FOld != HGDI_ERROR)
      SelectObject(FDc, FOld);
  }
  TSelection(const TSelection&) = delete;
  TSelection& operator=(const TSelection&) = delete;

private:
  HDC FDc;
  HGDIOBJ FOld;
};

} // namespace gdi
