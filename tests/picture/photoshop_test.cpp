#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
namespace {

using testing::Bytes;
using testing::DecodeError;
using testing::HasSubstr;
using testing::PixelsOf;

void Put16(Bytes& b, unsigned v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xffff);
}

struct Psd {
  int channels = 3;
  uint32_t width = 2, height = 1;
  int depth = 8;
  int mode = 3;
  Bytes colourData;
  int layerCount = 0;  // 0: no layer section at all
  int compression = 0;
  Bytes imageData;  // after the compression word: raw planes, or counts and packed rows
};

Bytes Write(const Psd& p) {
  Bytes b = {'8', 'B', 'P', 'S'};
  Put16(b, 1);
  b.insert(b.end(), 6, 0);
  Put16(b, unsigned(p.channels));
  Put32(b, p.height);
  Put32(b, p.width);
  Put16(b, unsigned(p.depth));
  Put16(b, unsigned(p.mode));
  Put32(b, uint32_t(p.colourData.size()));
  b.insert(b.end(), p.colourData.begin(), p.colourData.end());
  Put32(b, 0);  // no image resources
  if (p.layerCount == 0) {
    Put32(b, 0);
  } else {
    Put32(b, 8);  // layer and mask section: a layer info block with just its count
    Put32(b, 4);
    Put16(b, unsigned(uint16_t(int16_t(p.layerCount))));
    Put16(b, 0);
  }
  Put16(b, unsigned(p.compression));
  b.insert(b.end(), p.imageData.begin(), p.imageData.end());
  return b;
}

TEST(Photoshop, DecodesModesDepthsAndCompressions) {
  struct Case {
    const char* name;
    Psd psd;
    std::vector<uint32_t> pixels;
  };
  Psd rgb;
  rgb.imageData = {255, 10, 0, 20, 0, 30};  // R plane, G plane, B plane
  Psd rle = rgb;
  rle.compression = 1;
  // Row lengths (one row per channel), then rows: a literal pair, a run, a literal pair.
  rle.imageData = {0, 3, 0, 2, 0, 3, 1, 255, 10, 0xff, 7, 1, 0, 30};
  Psd grey16;
  grey16.channels = 1;
  grey16.mode = 1;
  grey16.depth = 16;
  grey16.imageData = {0x12, 0x34, 0xff, 0x00};
  Psd bitmap;
  bitmap.channels = 1;
  bitmap.mode = 0;
  bitmap.depth = 1;
  bitmap.width = 3;
  bitmap.imageData = {0b01000000};  // 1 is black
  Psd indexed;
  indexed.channels = 1;
  indexed.mode = 2;
  indexed.colourData.assign(768, 0);
  indexed.colourData[5] = 200;        // red of entry 5
  indexed.colourData[256 + 9] = 100;  // green of entry 9
  indexed.imageData = {5, 9};
  Psd cmyk;
  cmyk.channels = 4;
  cmyk.mode = 4;
  // Stored inverted. Pixel 0: no ink; pixel 1: full cyan at half black.
  cmyk.imageData = {255, 0, 255, 255, 255, 255, 255, 128};
  Psd overlong = rle;  // a run longer than its row is cut at the row's end
  overlong.imageData = {0, 2, 0, 2, 0, 2, 0x81, 9, 0xf0, 8, 0xf0, 7};

  const Case cases[] = {
      {"rgb raw", rgb, {0xff0000, 0x0a141e}},
      {"rgb packbits", rle, {0xff0700, 0x0a071e}},
      {"grey 16", grey16, {0x121212, 0xffffff}},
      {"bitmap", bitmap, {0xffffff, 0x000000, 0xffffff}},
      {"indexed", indexed, {0xc80000, 0x006400}},
      {"cmyk", cmyk, {0xffffff, 0x008080}},
      {"overlong run", overlong, {0x090807, 0x090807}},
  };
  for (const Case& c : cases) {
    Picture p = DecodePhotoshop(Write(c.psd), "");
    EXPECT_EQ(PixelsOf(p), c.pixels) << c.name;
    EXPECT_FALSE(p.HasAlpha()) << c.name;
  }
}

TEST(Photoshop, ExtraChannelIsTransparencyOnlyWhenTheLayerCountSaysSo) {
  Psd p;
  p.channels = 4;
  p.width = 3;
  // Pixel 1 is half transparent red, stored blended over white (255, 127, 127).
  p.imageData = {255, 255, 0, 0, 127, 0, 0, 127, 0, 255, 128, 0};
  p.layerCount = -1;
  Picture withAlpha = DecodePhotoshop(Write(p), "");
  EXPECT_EQ(withAlpha.alpha, (std::vector<uint8_t>{255, 128, 0}));
  EXPECT_EQ(withAlpha.pixels.Pixel(0, 0), Color(255, 0, 0));
  EXPECT_EQ(withAlpha.pixels.Pixel(1, 0), Color(255, 0, 0));

  p.layerCount = 1;  // a saved selection, not transparency
  EXPECT_FALSE(DecodePhotoshop(Write(p), "").HasAlpha());
}

TEST(Photoshop, HostileFilesFailCleanly) {
  Psd rle;
  rle.compression = 1;
  rle.imageData = {0, 3, 0, 2, 0, 3, 1, 255, 10, 0xff, 7, 1, 0, 30};
  const Bytes good = Write(rle);
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_THROW(DecodePhotoshop(Bytes(good.begin(), good.begin() + n), ""), Error) << n;
  }

  auto fails = [](Psd p, const char* why) {
    EXPECT_THROW(DecodePhotoshop(Write(p), ""), Error) << why;
  };
  Psd bad = rle;
  bad.imageData[1] = 200;  // a row length past the end of the file
  fails(bad, "row length");
  bad = rle;
  bad.mode = 5;
  fails(bad, "mode");
  bad = rle;
  bad.depth = 32;
  fails(bad, "depth");
  bad = rle;
  bad.width = 0;
  fails(bad, "zero width");
  bad = rle;
  bad.channels = 2;  // fewer than RGB needs
  fails(bad, "channels");
  bad = rle;
  bad.compression = 2;
  fails(bad, "zip");
  bad.mode = 2;  // indexed without its palette
  bad.channels = 1;
  bad.compression = 0;
  fails(bad, "palette");

  Psd huge = rle;
  huge.width = 30000;
  huge.height = 30000;
  EXPECT_THAT(DecodeError(DecodePhotoshop, Write(huge)), HasSubstr("too large"));
  // Within the limit but far more rows than the file holds: no allocation for them.
  Psd tall = rle;
  tall.height = 20000;
  EXPECT_THROW(DecodePhotoshop(Write(tall), ""), Error);
}

}  // namespace
}  // namespace tilora
