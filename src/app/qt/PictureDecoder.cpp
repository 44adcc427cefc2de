/*
 * Decodes PNG and JPEG bytes in memory into tightly packed 8-bit RGBA rasters, four bytes per
 * pixel, row after row. Both decoders check the image's size against the same limits before they
 * give it a buffer. A failure of any kind, including a JPEG warning, gives an empty optional.
 */
#include "PictureDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

namespace {
// The width and height arrive as 64-bit values, so the pixel product cannot overflow before it is
// compared. A zero or negative side is rejected, as is any side or area beyond the limits.
bool AcceptableSize(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
         width * height <= MaxPicturePixels;
}

// libjpeg reports errors by calling error_exit, which must not return: we jump back out.
// Warnings (a truncated or damaged stream) count as failures too.
struct JpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Return;
  bool Warned = false;

  // Control jumps back to the setjmp in ReadJpeg. The cast is valid only because Manager is the
  // first member, and info->err points to it.
  static void Exit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->Return, 1);
  }
  // In libjpeg a negative level is a warning, such as corrupt or truncated data. It is only
  // recorded here, and ReadJpeg then fails at the end.
  static void Message(j_common_ptr info, int level) {
    if (level < 0)
      reinterpret_cast<JpegErrors*>(info->err)->Warned = true;
  }
  static void Output(j_common_ptr) {} // nothing on stderr
};
} // namespace

std::optional<TRasterImage> DecodePng(const std::uint8_t* data, std::size_t size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // begin_read parses only the header, so width and height are known before any pixel memory is
  // reserved.
  if (!data || size == 0 || !png_image_begin_read_from_memory(&image, data, size))
    return std::nullopt;
  // The header has been read but not finished, so the image is freed here by hand before a refused
  // size returns.
  if (!AcceptableSize(image.width, image.height)) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  TRasterImage result;
  result.Width = int(image.width);
  result.Height = int(image.height);
  // With the format set to RGBA, PNG_IMAGE_SIZE gives width × height × 4. The zero row stride
  // passed next asks for the same packed rows.
  result.Rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, result.Rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return result;
}

namespace {
// Holds no C++ object of its own across setjmp: what it fills lives with the caller.
bool ReadJpeg(const std::uint8_t* data, std::size_t size, TRasterImage* out) {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = &JpegErrors::Exit;
  errors.Manager.emit_message = &JpegErrors::Message;
  errors.Manager.output_message = &JpegErrors::Output;
  // setjmp returns nonzero only when Exit jumps back after a libjpeg error. The decompressor is
  // then torn down and the read fails.
  if (setjmp(errors.Return)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  // libjpeg takes the length as unsigned long, hence the cast.
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
      !AcceptableSize(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // JCS_EXT_RGBA is a libjpeg-turbo extension that gives four bytes per pixel, matching the PNG
  // path's layout.
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  out->Width = int(info.output_width);
  out->Height = int(info.output_height);
  out->Rgba.resize(std::size_t(out->Width) * std::size_t(out->Height) * 4);
  while (info.output_scanline < info.output_height) {
    // Each scanline is decoded straight into the output buffer. Row y starts at y × Width × 4; for
    // a width of 10, row 3 starts at byte 120.
    JSAMPROW row = out->Rgba.data() + std::size_t(info.output_scanline) * out->Width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // A clean decode still fails if a warning was raised on the way, so a damaged JPEG yields no
  // picture rather than a partly grey one.
  return !errors.Warned;
}
} // namespace

std::optional<TRasterImage> DecodeJpeg(const std::uint8_t* data, std::size_t size) {
  TRasterImage result;
  // Null or empty input is turned away before libjpeg sees it.
  if (!data || size == 0 || !ReadJpeg(data, size, &result))
    return std::nullopt;
  return result;
}
