/*
 * Registers this program's window classes and copies bitmaps onto a device context through a
 * temporary memory device context, which is given back on every path out.
 */
#include "WindowClass.h"

#include "GdiOwners.h"

void RegisterWindowClass(const TWindowClass& windowClass) {
  WNDCLASSW c{};
  c.style = windowClass.Style;
  c.lpfnWndProc = windowClass.Procedure;
  c.hInstance = GetModuleHandleW(nullptr);
  c.hIcon = windowClass.Icon;
  c.hCursor = LoadCursorW(nullptr, windowClass.Cursor);
  c.hbrBackground = windowClass.Background;
  c.lpszClassName = windowClass.Name;
  RegisterClassW(&c); // fails only for a name taken, which is then ours already
}

void DrawBitmap(HDC dc, HBITMAP bitmap, int width, int height, int sourceLeft, int sourceTop) {
  const gdi::TMemoryDc source(CreateCompatibleDC(dc));
  // Declared after the memory context, so the bitmap is deselected before that context is deleted.
  const gdi::TSelection selected(source.Get(), bitmap);
  BitBlt(dc, 0, 0, width, height, source.Get(), sourceLeft, sourceTop, SRCCOPY);
}

void DrawBitmap(HDC dc, HBITMAP bitmap) {
  BITMAP info{};
  if (GetObjectW(bitmap, sizeof info, &info))
    DrawBitmap(dc, bitmap, info.bmWidth, info.bmHeight);
}
