/*
 * Checks the BMP decoder against files built by the shared test encoders, comparing decoded rows
 * with entries of the shared test palette. EncodeBmp writes a whole file from a BmpLayout and
 * EncodeDib writes the same bitmap without the file header. The tests cover row order, palette
 * depths, header sizes, bit-field masks with alpha, run-length streams, packed DIBs and the exact
 * error text for broken input.
 */
#include "picture/decoders/bmp.h"

#include <gtest/gtest.h>

#include "picture/decoders/decoders.h"
#include "test_util.h"

namespace tilora {
namespace {

using testing::ErrorText;

using testing::BmpLayout;
using testing::EncodeBmp;
using testing::EncodeDib;
using testing::kPalette;

// Collects row y left to right as Colors, so a whole row compares in one EXPECT_EQ.
std::vector<Color> Row(const Picture& p, int y) {
  std::vector<Color> row;
  for (int x = 0; x < p.Width(); ++x) row.push_back(p.pixels.Pixel(x, y));
  return row;
}

const Color c0 = kPalette[0], c1 = kPalette[1], c2 = kPalette[2];

TEST(BmpTest, RowOrderAndPaletteDepths) {
  BmpLayout s;
  // Stored rows run bottom-up by default, so the second stored row {2, 2, 1, 0} decodes as picture
  // row 0. A negative height flips this to top-down.
  s.pixels = {0, 1, 2, 7, /**/ 2, 2, 1, 0};  // index 7 is past the palette: black
  Picture bottomUp = DecodeBmp(EncodeBmp(s), "");
  EXPECT_EQ(Row(bottomUp, 0), (std::vector<Color>{c2, c2, c1, c0}));
  EXPECT_EQ(Row(bottomUp, 1), (std::vector<Color>{c0, c1, c2, kBlack}));
  s.height = -2;
  Picture topDown = DecodeBmp(EncodeBmp(s), "");
  EXPECT_EQ(Row(topDown, 0), (std::vector<Color>{c0, c1, c2, kBlack}));

  BmpLayout one;
  one.bitCount = 1;
  one.width = 10;
  one.height = 1;
  // Ten 1-bit pixels read from the high bit down, so 0b10110000 gives 1,0,1,1,0,0,0,0 and
  // 0b01000000 gives 0,1. The row's two bytes are padded to four.
  one.pixels = {0b10110000, 0b01000000, 0, 0};
  EXPECT_EQ(Row(DecodeBmp(EncodeBmp(one), ""), 0),
            (std::vector<Color>{c1, c0, c1, c1, c0, c0, c0, c0, c0, c1}));

  BmpLayout four;
  four.bitCount = 4;
  four.width = 3;
  four.height = 1;
  // At 4 bits the high nibble comes first: 0x21 gives indices 2 then 1, and the high nibble of
  // 0x00 gives the third pixel, 0.
  four.pixels = {0x21, 0x00, 0, 0};
  EXPECT_EQ(Row(DecodeBmp(EncodeBmp(four), ""), 0), (std::vector<Color>{c2, c1, c0}));
}

TEST(BmpTest, EveryHeaderVersion) {
  BmpLayout s;
  s.pixels = {0, 1, 2, 0, 2, 2, 1, 0};
  const std::vector<Color> top = {c2, c2, c1, c0};
  // Each header size must lead to the same decode of the same pixels, so row 0 stays the stored
  // bottom row.
  for (uint32_t size : {16u, 40u, 64u, 108u, 124u}) {
    s.headerSize = size;
    EXPECT_EQ(Row(DecodeBmp(EncodeBmp(s), ""), 0), top) << size;
  }
  // OS/2 1.x: 16-bit sizes and three-byte colour table entries.
  std::vector<uint8_t> core = {'B', 'M', 0, 0,   0, 0, 0, 0, 0, 0, 14 + 12 + 9, 0,  0,  0,  12,
                               0,   0,   0, 4,   0, 1, 0, 1, 0, 8, 0,           30, 20, 10, 50,
                               100, 200, 0, 255, 0, 2, 1, 0, 2, 0, 0,           0,  0};
  // This file is written by hand because it does not come from EncodeBmp.
  Picture p = DecodeBmp(core, "");
  EXPECT_EQ(p.Height(), 1);
  EXPECT_EQ(Row(p, 0), (std::vector<Color>{c2, c1, c0, c2}));
}

TEST(BmpTest, BitFieldsAndAlpha) {
  BmpLayout s;
  s.width = 2;
  s.height = 1;
  s.palette.clear();
  s.bitCount = 16;
  s.compression = 3;
  s.masks = {0xF800, 0x07E0, 0x001F};  // 5-6-5
  // Little-endian 16-bit pixels: 0xF81F fills the red and blue masks and gives (255, 0, 255),
  // while 0x07E0 fills green only.
  s.pixels = {0x1F, 0xF8, 0xE0, 0x07};
  Picture p = DecodeBmp(EncodeBmp(s), "");
  EXPECT_EQ(Row(p, 0), (std::vector<Color>{Color(255, 0, 255), Color(0, 255, 0)}));
  EXPECT_FALSE(p.HasAlpha());

  // A v5 header declaring an alpha mask: the alpha is kept...
  BmpLayout a;
  a.width = 2;
  a.height = 1;
  a.palette.clear();
  a.bitCount = 32;
  a.compression = 3;
  a.headerSize = 124;
  a.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  // Read little-endian, the first pixel is 0x80030201, so red is 3, green 2, blue 1 and alpha
  // 0x80.
  a.pixels = {1, 2, 3, 0x80, 4, 5, 6, 0xFF};
  Picture withAlpha = DecodeBmp(EncodeBmp(a), "");
  EXPECT_EQ(Row(withAlpha, 0), (std::vector<Color>{Color(3, 2, 1), Color(6, 5, 4)}));
  EXPECT_EQ(withAlpha.alpha, (std::vector<uint8_t>{0x80, 0xFF}));
  // ...unless every pixel leaves it at 0, which means the writer did not fill it in.
  a.pixels[3] = a.pixels[7] = 0;
  EXPECT_FALSE(DecodeBmp(EncodeBmp(a), "").HasAlpha());
  // Plain 32-bit pixels have an unused fourth byte.
  a.compression = 0;
  // A nonzero fourth byte here shows the alpha is dropped because compression is 0, not because
  // every value is zero.
  a.pixels[3] = 0x80;
  EXPECT_FALSE(DecodeBmp(EncodeBmp(a), "").HasAlpha());
}

TEST(BmpTest, RunLengthStreamsStayInsideTheirRows) {
  BmpLayout s;
  s.width = 4;
  s.height = 3;
  s.compression = 1;
  s.pixels = {
      9, 1,                  // a run of 9 on a row of 4: clipped, the next row is not touched
      0, 0,                  // end of line
      0, 3, 2,   1,   2, 0,  // 3 literal pixels, padded
      0, 2, 200, 200,        // delta far outside the picture
      0, 1,
  };
  // The stream starts at the bottom row, picture row 2. The run of 1s fills it, the literal 2,1,2
  // fills row 1 and leaves its fourth pixel at 0, and the delta moves outside the picture before
  // the end marker.
  Picture p = DecodeBmp(EncodeBmp(s), "");
  EXPECT_EQ(Row(p, 2), (std::vector<Color>{c1, c1, c1, c1}));
  EXPECT_EQ(Row(p, 1), (std::vector<Color>{c2, c1, c2, c0}));
  EXPECT_EQ(Row(p, 0), (std::vector<Color>{c0, c0, c0, c0}));  // never reached: entry 0

  BmpLayout four = s;
  four.bitCount = 4;
  four.compression = 2;
  // The RLE4 run of 5 with 0x12 alternates indices 1,2 and is clipped to four. After end of line,
  // the 3 literal nibbles 0x21 0x20 give 2,1,2.
  four.pixels = {5, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1};
  Picture p4 = DecodeBmp(EncodeBmp(four), "");
  EXPECT_EQ(Row(p4, 2), (std::vector<Color>{c1, c2, c1, c2}));
  EXPECT_EQ(Row(p4, 1), (std::vector<Color>{c2, c1, c2, c0}));

  // A stream that stops before the picture is complete is truncated.
  BmpLayout cut = s;
  // Two runs and an end of line, but no end-of-bitmap marker and row 0 is never reached.
  cut.pixels = {4, 1, 0, 0, 4, 2};
  EXPECT_EQ(ErrorText([&] { DecodeBmp(EncodeBmp(cut), ""); }),
            "Cannot load image. BMP file is truncated.");
}

// A packed DIB (the clipboard's form, saved as .dib) decodes as the same bitmap in a file.
TEST(BmpTest, PackedDibOfEveryCommonDepth) {
  BmpLayout palette;
  palette.pixels = {0, 1, 2, 0, 2, 2, 1, 0};
  BmpLayout rgb;
  rgb.bitCount = 24;
  rgb.width = 2;
  rgb.palette.clear();
  rgb.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  BmpLayout fields;
  fields.bitCount = 32;
  fields.width = 2;
  fields.compression = 3;  // BI_BITFIELDS: the masks follow the 40-byte header
  fields.palette.clear();
  fields.masks = {0x0000ff00, 0x00ff0000, 0xff000000};
  // With these masks each pixel's first byte falls outside all three fields.
  fields.pixels = {0, 10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 100, 110, 120};
  for (const BmpLayout* s : {&palette, &rgb, &fields}) {
    const Picture packed = DecodeBmp(EncodeDib(*s), "clip.dib");
    const Picture file = DecodeBmp(EncodeBmp(*s), "file.bmp");
    ASSERT_EQ(packed.Width(), file.Width()) << s->bitCount;
    ASSERT_EQ(packed.Height(), file.Height()) << s->bitCount;
    for (int y = 0; y < file.Height(); ++y) EXPECT_EQ(Row(packed, y), Row(file, y)) << s->bitCount;
  }
  // Pixel (0, 1) is the bottom row, the first one stored. Its bytes 0,10,20,30 read as 0x1E140A00,
  // and the masks pick red 10, green 20, blue 30.
  EXPECT_EQ(DecodeBmp(EncodeDib(fields), "").pixels.Pixel(0, 1), Color(10, 20, 30));
}

TEST(BmpTest, BadFilesGiveClearErrors) {
  const std::string invalid = "Cannot load image. Invalid or unexpected BMP image format.";
  const std::string truncated = "Cannot load image. BMP file is truncated.";
  auto error = [](const std::vector<uint8_t>& bytes) {
    return ErrorText([&] { DecodeBmp(bytes, ""); });
  };
  BmpLayout good;
  good.pixels.assign(8, 1);
  const auto file = EncodeBmp(good);

  EXPECT_EQ(error({}), truncated);
  EXPECT_EQ(error({'B', 'M', 0, 0}), truncated);
  // Enough bytes, but no BMP signature.
  EXPECT_EQ(error(std::vector<uint8_t>(100, 'x')), invalid);
  std::vector<uint8_t> noise(300);
  uint32_t seed = 7;
  // A fixed seed makes the noise the same on every run.
  for (uint8_t& b : noise) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
  EXPECT_EQ(error(noise), invalid);
  EXPECT_EQ(error(std::vector<uint8_t>(file.begin(), file.end() - 5)), truncated);
  // The file is cut inside its headers, not inside its pixels.
  EXPECT_EQ(error(std::vector<uint8_t>(file.begin(), file.begin() + 30)), truncated);

  struct Case {
    const char* what;
    void (*change)(BmpLayout&);
    std::string message;
  } cases[] = {
      {"zero width", [](BmpLayout& s) { s.width = 0; }, invalid},
      {"zero height", [](BmpLayout& s) { s.height = 0; }, invalid},
      {"3 bits", [](BmpLayout& s) { s.bitCount = 3; }, invalid},
      {"RLE8 at 4 bits", [](BmpLayout& s) { s.bitCount = 4, s.compression = 1; }, invalid},
      {"unknown compression", [](BmpLayout& s) { s.compression = 9; }, invalid},
      // 20000 x 20000 is under the pixel limit but the file holds 8 bytes of pixels: refused
      // before the picture is allocated.
      {"short pixel data", [](BmpLayout& s) { s.width = s.height = 20000; }, truncated},
  };
  for (const Case& c : cases) {
    BmpLayout s = good;
    c.change(s);
    EXPECT_EQ(error(EncodeBmp(s)), c.message) << c.what;
  }
  BmpLayout huge = good;
  huge.width = huge.height = 70000;
  // rfind at position 0 checks that the message starts with this text.
  EXPECT_EQ(error(EncodeBmp(huge)).rfind("Picture too large", 0), 0u);
}

}  // namespace
}  // namespace tilora
