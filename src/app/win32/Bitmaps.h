#pragma once
#include "GdiOwners.h"
#include "PictureDecoder.h"

#include <windows.h>

// Decoded pictures for GDI: 32-bit top-down sections with premultiplied alpha, as AlphaBlend
// takes them, each in its owner; empty when it fails.
gdi::TBitmap BitmapFromImage(const TRasterImage& image);
// The same at `dpi` (the picture is drawn for 96), smoothed: for opaque pictures.
gdi::TBitmap BitmapFromImage(const TRasterImage& image, int dpi);
gdi::TIcon IconFromImage(const TRasterImage& image);
