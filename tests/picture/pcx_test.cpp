/*
 * Tests DecodePcx on files built from PcxHeader, which fills a 128-byte header, followed by pixel
 * data and, for 8-bit pictures, an optional 256-colour palette from VgaPalette. The cases cover
 * bit depths, plane layouts, raw and run-length encoding and the header, CGA and EGA colours, then
 * files that must be rejected.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
namespace {

using testing::Bytes;
using testing::Cat;
using testing::DecodeError;
using testing::ExpectEachDecodes;
using testing::ExpectEachRejected;
using testing::Pixels;

Bytes PcxHeader(int encoding, int bits, int width, int height, int planes, int bytesPerLine,
                Bytes palette = {}, int version = 5) {
  // Offsets: 0 the maker byte, 1 version, 2 encoding, 3 bits per pixel, 8 to 11 width - 1 and
  // height - 1 in little-endian order (bytes 4 to 7 stay 0), 16 the 48-byte header palette, 65
  // planes, 66 and 67 bytes per line.
  Bytes h(128, 0);
  h[0] = 0x0a;
  h[1] = uint8_t(version);
  h[2] = uint8_t(encoding);
  h[3] = uint8_t(bits);
  h[8] = uint8_t(width - 1);
  h[9] = uint8_t((width - 1) >> 8);
  h[10] = uint8_t(height - 1);
  h[11] = uint8_t((height - 1) >> 8);
  std::copy(palette.begin(), palette.end(), h.begin() + 16);
  h[65] = uint8_t(planes);
  h[66] = uint8_t(bytesPerLine);
  h[67] = uint8_t(bytesPerLine >> 8);
  return h;
}

Bytes VgaPalette() {
  // 0x0c marks the palette; entry i is red i, green 255 - i, blue 7, so index 5 decodes to 05FA07
  // and 0xc5 to C53A07.
  Bytes p = {0x0c};
  for (int i = 0; i < 256; ++i) p.insert(p.end(), {uint8_t(i), uint8_t(255 - i), 7});
  return p;
}

TEST(Pcx, DecodesVariants) {
  // In the first case 0xc2 0x10 repeats 0x10 across the end of row 0, and 0xc1 0xc5 stores one
  // value whose top two bits are set. In "1 bit", 0xa0 gives bits 1 0 1: white, black, white. In
  // "2 bits with RGB triples", 0x1b packs indexes 0, 1, 2 and 3; in the EGA case 0x1e packs 1 and
  // 14.
  const struct {
    const char* name;
    Bytes file;
    const char* pixels;
  } cases[] = {
      // A run of three 0x10 starts in row 0 and ends in row 1.
      {"8 bits with the VGA palette, a run across lines",
       Cat(Cat(PcxHeader(1, 8, 2, 2, 1, 2), {0x05, 0xc2, 0x10, 0xc1, 0xc5}), VgaPalette()),
       "05FA07 10EF07 / 10EF07 C53A07 / "},
      {"8 bits without a palette is grey", Cat(PcxHeader(1, 8, 2, 1, 1, 2), {0x05, 0x80}),
       "050505 808080 / "},
      {"24 bits in 3 planes, uncompressed, padded lines",
       Cat(PcxHeader(0, 8, 1, 2, 3, 2), {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}),
       "010203 / 040506 / "},
      // Header colours that are not black and white are ignored by 1-bit pictures.
      {"1 bit is black and white",
       Cat(PcxHeader(1, 1, 3, 1, 1, 2, {255, 0, 0, 0, 0, 255}), {0xa0, 0x00}),
       "FFFFFF 000000 FFFFFF / "},
      {"4 planes of 1 bit use the header palette",
       Cat(PcxHeader(1, 1, 2, 1, 4, 1,
                     {0,  0,  0,  1,  1,  1,  2,  2,  2,  3,  3,  3,  4,  4,  4,  5,
                      5,  5,  6,  6,  6,  7,  7,  7,  8,  8,  8,  9,  9,  9,  10, 10,
                      10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15}),
           // pixel 0 = plane bits 1,0,1,1 = 13; pixel 1 = 0,1,0,0 = 2
           {0x80, 0x40, 0x80, 0x80}),
       "0D0D0D 020202 / "},
      {"2 bits with RGB triples in the header",
       Cat(PcxHeader(1, 2, 4, 1, 1, 1, {0, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255, 255}), {0x1b}),
       "000000 00FFFF FF00FF FFFFFF / "},
      // Byte 0: background 1 (blue); byte 3: palette 0, bright.
      {"2 bits with CGA palette information",
       Cat(PcxHeader(1, 2, 4, 1, 1, 1, {0x10, 0, 0, 0xa0, 0, 0, 0, 0, 0, 0, 0, 0}), {0x1b}),
       "0000AA 55FF55 FF5555 FFFF55 / "},
      {"version 2.8 without a palette uses the EGA colours",
       Cat(PcxHeader(1, 4, 2, 1, 1, 1, {}, 3), {0x1e}), "0000AA FFFF55 / "},
  };
  ExpectEachDecodes(DecodePcx, cases, "x.pcx");
}

TEST(Pcx, FourPlanesCarryAlpha) {
  // Encoding 0 stores planes raw: red 1 2, green 3 4, blue 5 6, and the fourth plane 0 200, which
  // becomes alpha.
  Picture p = DecodePcx(Cat(PcxHeader(0, 8, 2, 1, 4, 2), {1, 2, 3, 4, 5, 6, 0, 200}), "x.pcx");
  EXPECT_EQ(Pixels(p), "010305 020406 / ");
  EXPECT_EQ(p.alpha, (std::vector<uint8_t>{0, 200}));
}

TEST(Pcx, RejectsBadFiles) {
  // A valid 1 x 1 run-length file that the edited cases depart from.
  const Bytes good = Cat(PcxHeader(1, 8, 1, 1, 1, 1), {0});
  Bytes wrongMaker = good;
  wrongMaker[0] = 0x0b;
  // "lines shorter than the width" gives 2 bytes a line for 4 pixels; "RLE stream cut short" fills
  // row 0 with 0xc4 1 and then stops after the run byte 0xc2; "large picture, short file" declares
  // 20000 x 20000 behind two bytes.
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"header cut short", Bytes(good.begin(), good.begin() + 60)},
      {"wrong maker byte", wrongMaker},
      {"unknown encoding", Cat(PcxHeader(2, 8, 1, 1, 1, 1), {0})},
      {"3 bits a pixel", Cat(PcxHeader(1, 3, 1, 1, 1, 1), {0})},
      {"no planes", Cat(PcxHeader(1, 8, 1, 1, 0, 1), {0})},
      {"8 bits in 2 planes", Cat(PcxHeader(1, 8, 1, 1, 2, 1), {0, 0})},
      {"lines shorter than the width", Cat(PcxHeader(1, 8, 4, 1, 1, 2), {0, 0, 0, 0})},
      {"RLE stream cut short", Cat(PcxHeader(1, 8, 4, 2, 1, 4), {0xc4, 1, 0xc2})},
      {"huge picture", PcxHeader(1, 8, 65535, 65535, 1, 65535)},
      {"large picture, short file", Cat(PcxHeader(1, 8, 20000, 20000, 1, 20000), {0xff, 1})},
  };
  ExpectEachRejected(DecodePcx, cases, "x.pcx");
  // The message is checked for the unsupported 3-bit depth.
  EXPECT_EQ(DecodeError(DecodePcx, Cat(PcxHeader(1, 3, 1, 1, 1, 1), {0}), "x.pcx"),
            "Cannot load image. Invalid or unexpected ZSoft Paintbrush image format.");
}

}  // namespace
}  // namespace tilora
