/*
 * Turns decoded RGBA pictures into 32-bit top-down DIB sections, swapping red and blue and
 * premultiplying each colour by alpha. The DPI overload converts at 96 first, then stretches that
 * with HALFTONE into a white section of the scaled size. IconFromImage pairs the colour section
 * with a one-bit mask.
 */
#include "Bitmaps.h"

#include "GdiOwners.h"

#include <cstring>

gdi::TBitmap BitmapFromImage(const TRasterImage& image) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image.Width;
  info.bmiHeader.biHeight = -image.Height; // top-down, as decoded
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  gdi::TBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap)
    return bitmap;
  auto* out = static_cast<std::uint8_t*>(bits);
  const std::uint8_t* in = image.Rgba.data();
  // Walks Rgba four bytes a pixel into the section's bits, so Rgba must hold Width * Height * 4
  // bytes. Premultiplying: red 200 at alpha 128 becomes 200 * 128 / 255 = 100.
  for (std::size_t i = 0; i < image.Rgba.size(); i += 4) {
    const unsigned alpha = in[i + 3];
    out[i + 0] = std::uint8_t(in[i + 2] * alpha / 255); // blue
    out[i + 1] = std::uint8_t(in[i + 1] * alpha / 255);
    out[i + 2] = std::uint8_t(in[i + 0] * alpha / 255); // red
    out[i + 3] = std::uint8_t(alpha);
  }
  return bitmap;
}

gdi::TBitmap BitmapFromImage(const TRasterImage& image, int dpi) {
  if (dpi == USER_DEFAULT_SCREEN_DPI)
    return BitmapFromImage(image);
  const gdi::TBitmap original(BitmapFromImage(image));
  // At 120 dpi a picture 100 pixels wide becomes MulDiv(100, 120, 96) = 125.
  const int width = MulDiv(image.Width, dpi, USER_DEFAULT_SCREEN_DPI);
  const int height = MulDiv(image.Height, dpi, USER_DEFAULT_SCREEN_DPI);
  TRasterImage blank;
  blank.Width = width;
  blank.Height = height;
  // Every byte 255: whatever the stretch does not cover stays opaque white.
  blank.Rgba.assign(std::size_t(width) * std::size_t(height) * 4, 255);
  gdi::TBitmap scaled = BitmapFromImage(blank);
  // If only the original failed, the caller gets the white blank.
  if (!original || !scaled)
    return scaled;
  const gdi::TMemoryDc source(CreateCompatibleDC(nullptr)), target(CreateCompatibleDC(nullptr));
  const gdi::TSelection from(source.Get(), original.Get()), into(target.Get(), scaled.Get());
  // HALFTONE smooths the stretch, and GDI wants the brush origin set again after choosing it.
  SetStretchBltMode(target.Get(), HALFTONE);
  SetBrushOrgEx(target.Get(), 0, 0, nullptr);
  StretchBlt(target.Get(), 0, 0, width, height, source.Get(), 0, 0, image.Width, image.Height,
             SRCCOPY);
  return scaled;
}

gdi::TIcon IconFromImage(const TRasterImage& image) {
  // The icon gets copies of both: ours go when this ends.
  const gdi::TBitmap colour(BitmapFromImage(image));
  const gdi::TBitmap mask(CreateBitmap(image.Width, image.Height, 1, 1, nullptr)); // alpha decides
  ICONINFO info{TRUE, 0, 0, mask.Get(), colour.Get()};
  return gdi::TIcon(colour && mask ? CreateIconIndirect(&info) : nullptr);
}
