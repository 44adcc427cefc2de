// Feeds arbitrary bytes to what reads a logo file anyone may replace: the header readers that
// guard the system's decoder, and our PNG and JPEG decoders. Nothing is expected but an answer;
// crashes, hangs and sanitizer reports are bugs.
#include "PictureDecoder.h"
#include "PictureHeaders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PngHeaderSize(data, size);
  WellFormedJpegSize(data, size);
  // A decoded picture is exactly as large as it says.
  for (const auto& picture : {DecodePng(data, size), DecodeJpeg(data, size)})
    if (picture && (picture->Width <= 0 || picture->Height <= 0 ||
                    picture->Rgba.size() != std::size_t(picture->Width) * picture->Height * 4))
      std::abort();
  return 0;
}
