/*
 * Checks DecodePng against files that testing::EncodePng builds from a PngLayout. Every colour
 * type and bit depth, with and without interlacing, must decode to the pixels ExpectedPixel
 * predicts from the same layout. Further tests cover how a tRNS chunk becomes a key colour and an
 * alpha channel, and the exact messages for truncated, corrupt or oversized files.
 */
#include <gtest/gtest.h>

#include <optional>

#include "picture/decoders/decoders.h"
#include "test_util.h"

namespace tilora {
namespace {

using testing::ErrorText;

using testing::EncodePng;
using testing::Expected8;
using testing::PngLayout;
using testing::PngSample;

// Builds entries RGB triples with byte arithmetic that wraps modulo 256, so any size gives fixed
// colours; entry 2, for example, is (74, 233, 13).
std::vector<uint8_t> Palette(int entries) {
  std::vector<uint8_t> p;
  for (int i = 0; i < entries; ++i) {
    p.insert(p.end(), {uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5 + 3)});
  }
  return p;
}

// The colour and coverage the decoder must give for (x, y).
std::pair<Color, uint8_t> ExpectedPixel(const PngLayout& s, int x, int y) {
  // e(c) is channel c of the pixel's sample as mapped by Expected8 for the layout.
  auto e = [&](int c) { return Expected8(s, PngSample(s, x, y, c)); };
  switch (s.colorType) {
    case 0:
      return {Color(e(0), e(0), e(0)), 255};
    case 2:
      return {Color(e(0), e(1), e(2)), 255};
    // Palette pixels take their colour from plte and their alpha from the tRNS entry with the same
    // index. Indices past the end of trns are opaque.
    case 3: {
      size_t i = PngSample(s, x, y, 0);
      uint8_t a = i < s.trns.size() ? s.trns[i] : 255;
      return {Color(s.plte[3 * i], s.plte[3 * i + 1], s.plte[3 * i + 2]), a};
    }
    case 4:
      return {Color(e(0), e(0), e(0)), e(1)};
    default:
      return {Color(e(0), e(1), e(2)), e(3)};
  }
}

TEST(PngTest, EveryColourTypeDepthAndInterlace) {
  // Each row starts with the PNG colour type, followed by the depths allowed for it. counts gives
  // each row's length, and d starts at 1 to skip the type.
  const int depths[][6] = {
      {0, 1, 2, 4, 8, 16}, {2, 8, 16}, {3, 1, 2, 4, 8}, {4, 8, 16}, {6, 8, 16}};
  const int counts[] = {6, 3, 5, 3, 3};
  for (int t = 0; t < 5; ++t) {
    for (int d = 1; d < counts[t]; ++d) {
      for (bool interlaced : {false, true}) {
        PngLayout s;
        s.colorType = depths[t][0];
        s.depth = depths[t][d];
        s.interlaced = interlaced;
        // The palette gets 2^depth entries, capped at 19: depth 1 gives 2 and depth 8 gives 19.
        if (s.colorType == 3) s.plte = Palette(std::min(1 << s.depth, 19));
        SCOPED_TRACE(::testing::Message() << "type " << s.colorType << " depth " << s.depth
                                          << " interlaced " << interlaced);
        Picture p = DecodePng(EncodePng(s), "");
        ASSERT_EQ(p.Width(), s.width);
        ASSERT_EQ(p.Height(), s.height);
        const bool alpha = s.colorType == 4 || s.colorType == 6;
        EXPECT_EQ(p.HasAlpha(), alpha);
        // Without a tRNS chunk no key colour is set, not even for types with alpha.
        EXPECT_FALSE(p.keyColor.has_value());
        for (int y = 0; y < s.height; ++y) {
          for (int x = 0; x < s.width; ++x) {
            auto [color, a] = ExpectedPixel(s, x, y);
            ASSERT_EQ(p.pixels.Pixel(x, y), color) << x << "," << y;
            if (alpha) {
              ASSERT_EQ(p.alpha[size_t(y * s.width + x)], a) << x << "," << y;
            }
          }
        }
      }
    }
  }
}

TEST(PngTest, SingleColourTransparencyGivesAKeyColour) {
  struct Case {
    const char* what;
    PngLayout layout;
    std::optional<Color> key;
  };
  // Builds the default-size layout with the given tRNS bytes; a nonzero paletteSize also adds that
  // many palette entries.
  auto layout = [](int type, int depth, std::vector<uint8_t> trns, int paletteSize = 0) {
    PngLayout s;
    s.colorType = type;
    s.depth = depth;
    s.trns = std::move(trns);
    if (paletteSize) s.plte = Palette(paletteSize);
    return s;
  };
  const std::vector<uint8_t> pal = Palette(19);
  auto palColor = [&](int i) { return Color(pal[3 * i], pal[3 * i + 1], pal[3 * i + 2]); };
  // Grey and RGB tRNS values are 16-bit samples. At depth 2, grey value 1 scales to 1 * 255 / 3 =
  // 85. At depth 16 only the high bytes 0x12, 0xAB and 0xFF reach the key. A palette with exactly
  // one non-opaque entry gives a key: that entry's colour when it is fully clear (index 2 here),
  // and kBlack when it is only partial.
  Case cases[] = {
      {"grey 8", layout(0, 8, {0, 20}), Color(20, 20, 20)},
      {"grey 2", layout(0, 2, {0, 1}), Color(85, 85, 85)},
      {"rgb 8", layout(2, 8, {0, 1, 0, 2, 0, 3}), Color(1, 2, 3)},
      {"rgb 16", layout(2, 16, {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x01}), Color(0x12, 0xAB, 0xFF)},
      {"palette, one clear entry", layout(3, 8, {255, 255, 0, 255}, 19), palColor(2)},
      {"palette, one partial entry", layout(3, 8, {255, 128}, 19), kBlack},
      {"palette, two clear entries", layout(3, 8, {0, 255, 0}, 19), std::nullopt},
      {"palette, clear and partial", layout(3, 8, {0, 100}, 19), std::nullopt},
      {"palette, all listed opaque", layout(3, 8, {255, 255, 255}, 19), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture p = DecodePng(EncodePng(c.layout), "");
    EXPECT_EQ(p.keyColor, c.key);
    // HasAlpha holds in every case, including the cases with no key colour.
    ASSERT_TRUE(p.HasAlpha());
    // The tRNS also reaches the alpha channel: pixels of the key colour are clear.
    for (int y = 0; y < p.Height(); ++y) {
      for (int x = 0; x < p.Width(); ++x) {
        uint8_t a = p.alpha[size_t(y * p.Width() + x)];
        if (c.layout.colorType == 3) {
          ASSERT_EQ(a, ExpectedPixel(c.layout, x, y).second);
        } else {
          // Outside palettes alpha is all or nothing: it is 0 exactly where the decoded colour
          // equals the key.
          ASSERT_EQ(a, p.pixels.Pixel(x, y) == *c.key ? 0 : 255) << x << "," << y;
        }
      }
    }
  }
}

TEST(PngTest, BadFilesGiveClearErrors) {
  PngLayout s;
  const auto good = EncodePng(s);
  const std::string invalid = "Cannot load image. Invalid or unexpected PNG image format.";
  const std::string truncated = "Cannot load image. PNG file is truncated.";
  auto error = [](std::vector<uint8_t> bytes) { return ErrorText([&] { DecodePng(bytes, ""); }); };

  // Empty input, a cut inside the IHDR at 20 bytes and a file missing its last 30 bytes all report
  // truncation. 300 bytes of 0x5A, which lack the PNG signature, are reported as invalid instead.
  EXPECT_EQ(error({}), truncated);
  EXPECT_EQ(error(std::vector<uint8_t>(good.begin(), good.begin() + 20)), truncated);
  EXPECT_EQ(error(std::vector<uint8_t>(good.begin(), good.end() - 30)), truncated);
  EXPECT_EQ(error(std::vector<uint8_t>(300, 0x5A)), invalid);

  auto badCrc = good;
  badCrc[29] ^= 1;  // the IHDR's CRC
  EXPECT_EQ(error(badCrc), invalid);

  PngLayout zero;
  zero.width = 0;
  EXPECT_EQ(error(EncodePng(zero)), invalid);

  // 60000 x 60000 is refused before the picture is allocated (the image data is tiny).
  auto hugeFile = good;
  // Bytes 16..19 and 20..23 are the IHDR's big-endian width and height; 0xEA60 is 60000.
  hugeFile[16] = 0, hugeFile[17] = 0, hugeFile[18] = 0xEA, hugeFile[19] = 0x60;
  hugeFile[20] = 0, hugeFile[21] = 0, hugeFile[22] = 0xEA, hugeFile[23] = 0x60;
  // The CRC covers the chunk type and its 13 data bytes (offsets 12..28) and is stored big-endian
  // at 29..32. Recomputing it keeps the chunk consistent, so only the size check can refuse the
  // file.
  uint32_t crc = uint32_t(crc32(0, hugeFile.data() + 12, 17));
  hugeFile[29] = uint8_t(crc >> 24), hugeFile[30] = uint8_t(crc >> 16);
  hugeFile[31] = uint8_t(crc >> 8), hugeFile[32] = uint8_t(crc);
  EXPECT_EQ(error(hugeFile).rfind("Picture too large", 0), 0u) << error(hugeFile);
}

}  // namespace
}  // namespace tilora
