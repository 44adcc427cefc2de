/*
 * Checks that the embedded PNG and JPEG artwork decode to the expected sizes and RGBA buffers. It
 * also checks that broken, foreign or oversized input gives an empty result instead of a picture.
 * The last test checks the header readers on their own: a well-formed header gives its claimed
 * width and height, and damage to the JPEG's structure gives nothing.
 */
#include "PictureDecoder.h"

#include "EmbeddedArtwork.h"
#include "PictureHeaders.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// Reinterpreting the string's chars as bytes lets each case be written as a std::string, including
// an empty one of size zero.
std::optional<TRasterImage> Png(const std::string& bytes) {
  return DecodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
std::optional<TRasterImage> Jpeg(const std::string& bytes) {
  return DecodeJpeg(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
std::string Bytes(const EmbeddedPicture& picture) {
  return std::string(reinterpret_cast<const char*>(picture.Data), picture.Size);
}

// A baseline JPEG header claiming 30000 x 30000 pixels, with no picture data behind it.
std::string HugeJpegHeader() {
  std::string jpeg = Bytes(FamilyLogoJpeg);
  // In a start-of-frame segment the marker is followed by two length bytes and a precision byte,
  // so height sits big-endian at offsets 5 and 6 and width at 7 and 8.
  const auto sof = jpeg.find("\xFF\xC0", 0, 2);
  jpeg[sof + 5] = char(30000 >> 8);
  jpeg[sof + 6] = char(30000 & 0xFF);
  jpeg[sof + 7] = char(30000 >> 8);
  jpeg[sof + 8] = char(30000 & 0xFF);
  return jpeg;
}
} // namespace

TEST(PictureDecoder, DecodesTheEmbeddedArtwork) {
  const auto background = Png(Bytes(BackgroundPng));
  ASSERT_TRUE(background);
  EXPECT_EQ(background->Width, 1114);
  EXPECT_EQ(background->Height, 785);
  // Four bytes per pixel: 1114 × 785 × 4 = 3,497,960 bytes.
  EXPECT_EQ(background->Rgba.size(), 1114u * 785u * 4u);
  const auto logo = Jpeg(Bytes(FamilyLogoJpeg));
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->Width, 339);
  EXPECT_EQ(logo->Height, 123);
  // Byte 3 is the first pixel's alpha, which a decoded JPEG fills with 255.
  EXPECT_EQ(logo->Rgba[3], 255); // opaque
  const auto photo = Jpeg(Bytes(PhotographJpeg));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->Width, 302);
  EXPECT_EQ(photo->Height, 184);
}

TEST(PictureDecoder, RefusesBrokenPicturesCleanly) {
  const std::string jpeg = Bytes(PhotographJpeg);
  const std::string png = Bytes(BackgroundPng);
  std::string corrupt = jpeg;
  // Every seventh byte from a third to half of the file becomes 0xFF, so the compressed data is
  // damaged while the headers before it stay intact.
  for (std::size_t i = corrupt.size() / 3; i < corrupt.size() / 2; i += 7)
    corrupt[i] = char(0xFF);
  struct Case {
    const char* name;
    std::string bytes;
  } jpegs[] = {{"empty", ""},
               {"text", "not a picture"},
               {"truncated", jpeg.substr(0, jpeg.size() / 2)},
               {"header only", jpeg.substr(0, 200)},
               {"corrupt", corrupt},
               {"30000 x 30000", HugeJpegHeader()},
               {"a PNG", png}};
  for (const auto& c : jpegs)
    EXPECT_FALSE(Jpeg(c.bytes)) << c.name;
  for (const auto& bytes : {std::string(), png.substr(0, png.size() / 2), png.substr(0, 40), jpeg})
    EXPECT_FALSE(Png(bytes));
  // A null pointer with a nonzero size must also give no picture.
  EXPECT_FALSE(DecodeJpeg(nullptr, 10));
}

// The headers that guard the system's decoder, read from the bytes alone.
TEST(PictureHeaders, ClaimsOnlyWhatAWellFormedHeaderSays) {
  const auto bytes = [](const EmbeddedPicture& picture) {
    return std::vector<std::uint8_t>(picture.Data, picture.Data + picture.Size);
  };
  const std::vector<std::uint8_t> png = bytes(IconPng), jpeg = bytes(PhotographJpeg);
  const auto pngSize = [](const std::vector<std::uint8_t>& b) {
    const auto claimed = PngHeaderSize(b.data(), b.size());
    return claimed ? std::optional(std::pair(claimed->Width, claimed->Height)) : std::nullopt;
  };
  const auto jpegSize = [](const std::vector<std::uint8_t>& b) {
    const auto claimed = WellFormedJpegSize(b.data(), b.size());
    return claimed ? std::optional(std::pair(claimed->Width, claimed->Height)) : std::nullopt;
  };
  const auto decoded = DecodePng(png.data(), png.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(pngSize(png), std::pair(std::int64_t(decoded->Width), std::int64_t(decoded->Height)));
  // A PNG's height ends at byte 24 (8 signature, 4 length, 4 chunk type, 4 width, 4 height), so 23
  // bytes leave it one byte short.
  EXPECT_EQ(pngSize({png.begin(), png.begin() + 23}), std::nullopt); // IHDR cut short
  EXPECT_EQ(pngSize(jpeg), std::nullopt);
  EXPECT_EQ(jpegSize(jpeg), std::pair(std::int64_t(302), std::int64_t(184)));
  EXPECT_EQ(jpegSize(png), std::nullopt);

  // Where the entropy-coded data starts: after the start-of-scan segment.
  std::size_t scan = 2;
  // From just after the two-byte start-of-image marker, each segment is skipped by its big-endian
  // length, which counts its own two length bytes but not the marker, hence the added 2.
  while (!(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA))
    scan += 2 + (std::size_t(jpeg[scan + 2]) << 8 | jpeg[scan + 3]);
  // The cases at data + 10 and data + 40 count from here, the first byte after the start-of-scan
  // header.
  const std::size_t data = scan + 2 + (std::size_t(jpeg[scan + 2]) << 8 | jpeg[scan + 3]);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
    std::optional<std::pair<std::int64_t, std::int64_t>> claimed;
  };
  const Case cases[] = {
      {"no end-of-image marker", [](auto& b) { b.resize(b.size() - 2); }, std::nullopt},
      {"cut in its data", [&](auto& b) { b.resize(data + 40); }, std::nullopt},
      {"a reserved marker in its data",
       [&](auto& b) {
         b[data + 10] = 0xFF;
         b[data + 11] = 0x02;
       },
       std::nullopt},
      {"bytes between segments", [](auto& b) { b.insert(b.begin() + 2, 0x00); }, std::nullopt},
      // A claim is only a claim: the size is refused later, before anything is decoded.
      {"a frame of 30000 x 30000",
       [&](auto& b) {
         std::size_t frame = 2;
         // The same segment walk, stopping at a baseline (0xC0) or progressive (0xC2)
         // start-of-frame marker.
         while (!(b[frame] == 0xFF && (b[frame + 1] == 0xC0 || b[frame + 1] == 0xC2)))
           frame += 2 + (std::size_t(b[frame + 2]) << 8 | b[frame + 3]);
         // Offsets 5 and 7 hold the high bytes of height and width, each followed by its low byte.
         for (std::size_t at : {frame + 5, frame + 7}) {
           b[at] = 30000 >> 8;
           b[at + 1] = 30000 & 0xFF;
         }
       },
       std::pair(std::int64_t(30000), std::int64_t(30000))},
  };
  for (const Case& c : cases) {
    // Each case changes a fresh copy, so no damage carries into the next case.
    std::vector<std::uint8_t> changed = jpeg;
    c.change(changed);
    EXPECT_EQ(jpegSize(changed), c.claimed) << c.what;
  }
}
