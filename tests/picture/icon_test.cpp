#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "picture/decoders/decoders.h"
#include "test_util.h"

namespace tilora {
namespace {

using testing::BmpLayout;
using testing::EncodeBmp;
using testing::EncodePng;
using testing::ErrorText;
using testing::PngLayout;
using testing::U16;
using testing::U32;

// An icon entry stored as a bitmap: the info header counts colour and mask rows.
std::vector<uint8_t> IconBitmap(BmpLayout s, const std::vector<uint8_t>& andMask) {
  s.pixels.insert(s.pixels.end(), andMask.begin(), andMask.end());
  std::vector<uint8_t> file = EncodeBmp(s);
  std::vector<uint8_t> dib(file.begin() + 14, file.end());
  int32_t doubled = s.height * 2;
  std::memcpy(&dib[8], &doubled, 4);
  return dib;
}

std::vector<uint8_t> EncodeIcon(const std::vector<std::vector<uint8_t>>& entries,
                                uint32_t badOffsetFor = UINT32_MAX) {
  std::vector<uint8_t> out;
  U16(out, 0), U16(out, 1), U16(out, unsigned(entries.size()));
  uint32_t offset = uint32_t(6 + 16 * entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // Width, height and depth in the directory are left 0: the decoder reads the image's own.
    out.insert(out.end(), {0, 0, 0, 0});
    U16(out, 1), U16(out, 0);
    U32(out, uint32_t(entries[i].size()));
    U32(out, i == badOffsetFor ? 0x7FFFFFF0 : offset);
    offset += uint32_t(entries[i].size());
  }
  for (const auto& e : entries) out.insert(out.end(), e.begin(), e.end());
  return out;
}

BmpLayout Paletted(int size) {
  BmpLayout s;
  s.width = s.height = size;
  s.bitCount = 8;
  s.pixels.assign(size_t(((size + 3) / 4) * 4 * size), 1);
  return s;
}

std::vector<uint8_t> Mask(int size, bool firstPixelClear) {
  std::vector<uint8_t> mask(size_t(((size + 31) / 32) * 4 * size), 0);
  // The mask's first stored row is the picture's bottom row.
  if (firstPixelClear) mask[0] = 0x80;
  return mask;
}

TEST(IconTest, TheAndMaskBecomesTransparency) {
  Picture p = DecodeIcon(EncodeIcon({IconBitmap(Paletted(4), Mask(4, true))}), "");
  ASSERT_EQ(p.Width(), 4);
  ASSERT_EQ(p.Height(), 4);
  EXPECT_EQ(p.pixels.Pixel(1, 1), testing::kPalette[1]);
  ASSERT_TRUE(p.HasAlpha());
  EXPECT_EQ(p.alpha[12], 0);  // bottom-left
  EXPECT_EQ(p.alpha[0], 255);
  EXPECT_EQ(std::count(p.alpha.begin(), p.alpha.end(), 0), 1);
  EXPECT_EQ(p.format, "ICO");

  // An empty mask leaves the icon opaque.
  EXPECT_FALSE(DecodeIcon(EncodeIcon({IconBitmap(Paletted(4), Mask(4, false))}), "").HasAlpha());
}

TEST(IconTest, ThirtyTwoBitEntriesUseTheirAlphaOrElseTheMask) {
  BmpLayout s;
  s.width = s.height = 2;
  s.bitCount = 32;
  s.palette.clear();
  s.pixels = {1, 2, 3, 0x40, 4, 5, 6, 0xFF, 7, 8, 9, 0, 10, 11, 12, 0xFF};
  Picture p = DecodeIcon(EncodeIcon({IconBitmap(s, Mask(2, true))}), "");
  EXPECT_EQ(p.alpha, (std::vector<uint8_t>{0, 0xFF, 0x40, 0xFF}));  // rows bottom-up in file
  EXPECT_EQ(p.pixels.Pixel(0, 1), Color(3, 2, 1));

  // Every alpha byte 0: an old icon that relies on its mask.
  for (size_t i = 3; i < s.pixels.size(); i += 4) s.pixels[i] = 0;
  Picture masked = DecodeIcon(EncodeIcon({IconBitmap(s, Mask(2, true))}), "");
  EXPECT_EQ(masked.alpha, (std::vector<uint8_t>{255, 255, 0, 255}));
}

TEST(IconTest, PicksTheLargestThenDeepestEntry) {
  PngLayout png;
  png.width = png.height = 6;
  png.colorType = 6;
  BmpLayout deep;
  deep.width = deep.height = 6;
  deep.bitCount = 24;
  deep.palette.clear();
  deep.pixels.assign(6 * 20, 0x11);
  const auto small = IconBitmap(Paletted(4), Mask(4, false));
  const auto shallow = IconBitmap(Paletted(6), Mask(6, false));
  const auto deepBmp = IconBitmap(deep, Mask(6, false));

  Picture p = DecodeIcon(EncodeIcon({small, shallow, deepBmp}), "");
  EXPECT_EQ(p.Width(), 6);
  EXPECT_EQ(p.pixels.Pixel(0, 0), Color(0x11, 0x11, 0x11));  // the 24-bit one

  // A PNG entry (32 bits) beats a 24-bit bitmap of the same size.
  Picture fromPng = DecodeIcon(EncodeIcon({deepBmp, EncodePng(png), small}), "");
  EXPECT_EQ(fromPng.Width(), 6);
  EXPECT_TRUE(fromPng.HasAlpha());
  EXPECT_EQ(fromPng.format, "ICO");

  // An entry pointing past the end of the file is passed over.
  EXPECT_EQ(DecodeIcon(EncodeIcon({small, deepBmp}, 1), "").Width(), 4);
}

TEST(IconTest, BadFilesGiveClearErrors) {
  const std::string invalid = "Cannot load image. Invalid or unexpected ICO image format.";
  auto error = [](const std::vector<uint8_t>& bytes) {
    return ErrorText([&] { DecodeIcon(bytes, ""); });
  };
  EXPECT_EQ(error({}), "Cannot load image. ICO file is truncated.");
  EXPECT_EQ(error({0, 0, 1, 0, 0, 0}), invalid);  // no entries
  EXPECT_EQ(error({0, 0, 7, 0, 1, 0}), invalid);  // not an icon
  EXPECT_EQ(error(EncodeIcon({{1, 2, 3}})), invalid);
  EXPECT_EQ(error(EncodeIcon({IconBitmap(Paletted(4), {})}, 0)), invalid);
  auto cut = EncodeIcon({IconBitmap(Paletted(8), {})});
  cut.resize(cut.size() - 20);
  EXPECT_EQ(error(cut), "Cannot load image. BMP file is truncated.");
  // Directory claims more entries than the file holds.
  auto many = EncodeIcon({IconBitmap(Paletted(4), {})});
  many[4] = 200;
  EXPECT_EQ(error(many), "Cannot load image. ICO file is truncated.");
}

}  // namespace
}  // namespace tilora
