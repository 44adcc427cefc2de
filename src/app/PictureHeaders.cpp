/*
 * Reads the width and height a PNG or JPEG claims, without decoding any pixels. PngHeaderSize
 * checks the fixed signature and the first chunk's type. WellFormedJpegSize walks the marker
 * segments one by one, steps byte by byte through entropy-coded scans, and keeps the last frame
 * size it has seen.
 */
#include "PictureHeaders.h"

namespace {
// Reads one to four bytes, most significant first, so {0x01, 0x2C} gives 300.
std::uint32_t BigEndian(const std::uint8_t* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value = value << 8 | p[i];
  return value;
}

// These are the start-of-frame markers C0 to CF, except C4 (Huffman tables), C8 (reserved) and CC
// (arithmetic conditioning).
bool IsFrameMarker(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that may stand between or after scans.
bool IsSegmentMarker(std::uint8_t marker) {
  return IsFrameMarker(marker) || marker == 0xC4 || marker == 0xCC || marker == 0xDB ||
         marker == 0xDD || marker == 0xDA || marker == 0xDC || marker == 0xFE ||
         (marker >= 0xE0 && marker <= 0xEF);
}
} // namespace

std::optional<TClaimedSize> PngHeaderSize(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!data || size < 24)
    return std::nullopt;
  for (int i = 0; i < 8; ++i)
    if (data[i] != Signature[i])
      return std::nullopt;
  // The first chunk's type sits at bytes 12 to 15, after the 8-byte signature and the 4-byte
  // length. Width and height follow at bytes 16 and 20.
  if (BigEndian(data + 12, 4) != BigEndian(reinterpret_cast<const std::uint8_t*>("IHDR"), 4))
    return std::nullopt;
  return TClaimedSize{BigEndian(data + 16, 4), BigEndian(data + 20, 4)};
}

std::optional<TClaimedSize> WellFormedJpegSize(const std::uint8_t* data, std::size_t size) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
    return std::nullopt;
  std::optional<TClaimedSize> frame;
  std::size_t at = 2;
  bool inScan = false;
  while (at + 1 < size) {
    if (data[at] != 0xFF) {
      if (!inScan)
        return std::nullopt; // bytes between segments
      ++at;
      continue;
    }
    const std::uint8_t marker = data[at + 1];
    if (marker == 0xFF) { // fill byte
      ++at;
      continue;
    }
    // Inside a scan, FF 00 is a stuffed data byte and FF D0 to FF D7 are restart markers. Both are
    // stepped over as pairs.
    if (inScan && (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7))) {
      at += 2;
      continue;
    }
    if (marker == 0xD9)
      return frame;
    if (!IsSegmentMarker(marker) || at + 4 > size)
      return std::nullopt;
    const std::size_t length = BigEndian(data + at + 2, 2);
    // The length counts its own two bytes plus the payload, so it must be at least 2 and the
    // segment must fit inside the buffer.
    if (length < 2 || at + 2 + length > size)
      return std::nullopt;
    // A frame segment holds the precision byte first, then the height and the width. Height is
    // therefore read at at+5 and width at at+7, and a length of 7 covers both.
    if (IsFrameMarker(marker) && length >= 7)
      frame = TClaimedSize{BigEndian(data + at + 7, 2), BigEndian(data + at + 5, 2)};
    // Any segment other than a scan ends the current scan.
    inScan = marker == 0xDA;
    if (inScan && !frame)
      return std::nullopt; // a scan before its frame
    at += 2 + length;
  }
  return std::nullopt; // no end-of-image marker: cut short
}
