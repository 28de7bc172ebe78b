// HEIF and AVIF: the corpus samples show the kinds of file; these tests show what a phone's
// photo needs (a grid turned upright) and that damaged files are refused with our messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"

namespace tilora {
namespace {

using testing::Bytes;
using testing::DecodeError;

Bytes Sample(const std::string& name) {
  Bytes b = testing::ReadBytes((std::filesystem::path(TILORA_CORPUS) / name).string());
  if (b.empty()) throw std::runtime_error("missing sample " + name);
  return b;
}

// Where the big-endian pair of 32-bit values (a, b) first occurs, as an ispe box stores a size.
size_t FindPair(const Bytes& file, uint32_t a, uint32_t b) {
  const Bytes pattern = {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a),
                         uint8_t(b >> 24), uint8_t(b >> 16), uint8_t(b >> 8), uint8_t(b)};
  auto it = std::search(file.begin(), file.end(), pattern.begin(), pattern.end());
  return it == file.end() ? std::string::npos : size_t(it - file.begin());
}

TEST(HeifTest, APhonesGridPhotoShowsUprightAndWhole) {
  // Four 64x64 tiles cropped to 128x96 and turned a quarter clockwise for display; the picture
  // is the pattern at twice its size: a black mark at its top left, a white bar at its bottom
  // right, red rising to the right and green downwards.
  const Picture p = DecodeHeif(Sample("heic/grid_2x2_irot270_phone.heic"), "");
  ASSERT_EQ(p.Width(), 96);
  ASSERT_EQ(p.Height(), 128);
  EXPECT_FALSE(p.HasAlpha());
  auto near = [](Color a, Color b) {
    return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
  };
  EXPECT_PRED2(near, p.pixels.Pixel(90, 5), kBlack) << "the mark, turned to the top right";
  EXPECT_PRED2(near, p.pixels.Pixel(3, 120), kWhite) << "the bar, turned to the bottom left";
  // Every tile is there: each quarter of the stored picture has its own colour, and the part
  // of the lower tiles below the crop (painted grey) is not.
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 96; ++x) {
      const Color c = p.pixels.Pixel(x, y);
      ASSERT_FALSE(std::abs(c.r - 90) < 4 && std::abs(c.g - 90) < 4 && std::abs(c.b - 90) < 4)
          << "padding shows at " << x << "," << y;
    }
  }
  // Stored (100, 70), in the lower right tile: red 200, green 175; shown at (95 - 70, 100).
  EXPECT_PRED2(near, p.pixels.Pixel(25, 100), Color(200, 175, 128));
}

// The grid sample claiming another size, in its ispe box and in its grid description (the
// last 4 bytes of the file, two 16-bit values).
Bytes GridClaiming(int width, int height) {
  Bytes file = Sample("heic/grid_2x2_irot270_phone.heic");
  const size_t ispe = FindPair(file, 128, 96);
  if (ispe == std::string::npos) throw std::runtime_error("no ispe box of 128x96");
  testing::PutBE32(file, ispe, uint32_t(width));
  testing::PutBE32(file, ispe + 4, uint32_t(height));
  testing::PutBE16(file, file.size() - 4, unsigned(width));
  testing::PutBE16(file, file.size() - 2, unsigned(height));
  return file;
}

TEST(HeifTest, APictureBeyondThePixelLimitIsRefusedBeforeDecoding) {
  // Each side just within what libheif is told to take (a side of the square with our pixel
  // limit), the area just beyond our limit: refused by size, nothing of that size allocated.
  EXPECT_EQ(DecodeError(DecodeHeif, GridClaiming(23171, 23170)),
            "Picture too large (23170 x 23171 pixels)");
  // A side beyond it: libheif refuses while reading the boxes, and says so as we do.
  EXPECT_EQ(DecodeError(DecodeHeif, GridClaiming(40000, 100)),
            "Picture too large (more than 23171 pixels a side)");
}

TEST(HeifTest, BrokenFilesGiveTheUsualMessages) {
  const Bytes heic = Sample("heic/pattern_q60.heic");
  const Bytes avif = Sample("avif/pattern_q60.avif");
  auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); };
  // The coded picture itself damaged: its bytes (after the boxes) turned to zeros.
  auto zeroTail = [](Bytes b) {
    std::fill(b.end() - long(b.size() / 3), b.end(), 0);
    return b;
  };
  struct Case {
    const char* name;
    DecodeFunction decode;
    Bytes file;
    std::string message;
  } cases[] = {
      {"empty heic", DecodeHeif, {}, "Cannot load image. HEIF file is truncated."},
      {"empty avif", DecodeAvif, {}, "Cannot load image. AVIF file is truncated."},
      {"not HEIF", DecodeHeif, testing::BytesOf("this is not a picture at all, not even close"),
       "Cannot load image. Invalid or unexpected HEIF image format."},
      {"a JPEG named .heic", DecodeHeif,
       testing::ReadTestFile("jpeg/quadrants_red_green_blue_white.jpg"),
       "Cannot load image. Invalid or unexpected HEIF image format."},
      {"heic cut after its boxes", DecodeHeif, cut(heic, heic.size() - 100),
       "Cannot load image. Invalid or unexpected HEIF image format."},
      {"avif cut in its boxes", DecodeAvif, cut(avif, 60),
       "Cannot load image. Invalid or unexpected AVIF image format."},
  };
  for (const Case& c : cases) {
    const std::string message = DecodeError(c.decode, c.file);
    // libheif tells a file cut short from a damaged one in some places and not in others:
    // for a cut file either of our two messages will do, but it must be one of them.
    const bool cutShort = std::string(c.name).find(" cut ") != std::string::npos;
    if (cutShort && message.find("file is truncated.") != std::string::npos) continue;
    EXPECT_EQ(message, c.message) << c.name;
  }
  EXPECT_EQ(DecodeError(DecodeHeif, zeroTail(heic)),
            "Cannot load image. Invalid or unexpected HEIF image format.");
  EXPECT_EQ(DecodeError(DecodeAvif, zeroTail(avif)),
            "Cannot load image. Invalid or unexpected AVIF image format.");
}

}  // namespace
}  // namespace tilora
