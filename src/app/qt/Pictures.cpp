/*
 * Turns decoded RGBA rasters into QImages. It is the bridge between the shared decoders and the Qt
 * widgets, and a decode failure becomes a null QImage.
 */
#include "Pictures.h"

#include <cstring>

QImage ToQImage(const TRasterImage& raster) {
  // Rows are copied one at a time through scanLine because the QImage owns its row layout, while
  // Rgba is packed. A width of 3 means 12 bytes per row, with row y at offset 12 × y.
  QImage image(raster.Width, raster.Height, QImage::Format_RGBA8888);
  for (int y = 0; y < raster.Height; ++y)
    std::memcpy(image.scanLine(y), raster.Rgba.data() + std::size_t(y) * raster.Width * 4,
                std::size_t(raster.Width) * 4);
  return image;
}

namespace {
QImage ToQImage(const std::optional<TRasterImage>& raster) {
  // An empty optional becomes a null QImage, which the callers show as an empty pixmap.
  return raster ? ToQImage(*raster) : QImage();
}
} // namespace

QImage DecodeEmbeddedPng(const EmbeddedPicture& picture) {
  return ToQImage(DecodePng(picture.Data, picture.Size));
}

QImage DecodeEmbeddedJpeg(const EmbeddedPicture& picture) {
  return ToQImage(DecodeJpeg(picture.Data, picture.Size));
}
