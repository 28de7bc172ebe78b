/*
 * Tests DecodeAutodesk on cel files built in memory: a 32-byte header, a 768-byte palette of 6-bit
 * values, then one byte per pixel. One case checks how palette values widen and the order of
 * pixels. The other feeds files that must each be rejected: truncated files, a wrong magic, 16
 * bits per pixel, a nonzero compression byte, a zero width and a huge size. It also checks the
 * message for the 16-bit case.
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
using testing::DecodeError;
using testing::ExpectEachRejected;
using testing::Pixels;

Bytes CelFile(int width, int height, const Bytes& pixels, int bits = 8, int compression = 0,
              unsigned magic = 0x9119) {
  // Magic, width and height as little-endian words, two further fixed words, then the bit depth
  // and compression bytes; the rest of the 32-byte header is zero.
  Bytes b = {uint8_t(magic),
             uint8_t(magic >> 8),
             uint8_t(width),
             uint8_t(width >> 8),
             uint8_t(height),
             uint8_t(height >> 8),
             4,
             0,
             17,
             0,
             uint8_t(bits),
             uint8_t(compression)};
  b.resize(32, 0);
  Bytes palette(768, 0);
  // Entry 1: full red; entry 2: 6-bit 32 in every channel; entry 3: a value past 63.
  palette[3] = 63;
  palette[6] = palette[7] = palette[8] = 32;
  palette[11] = 200;
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST(Autodesk, DecodesPaletteAndPixels) {
  Picture p = DecodeAutodesk(CelFile(2, 2, {0, 1, 2, 3}), "x.cel");
  // 6-bit values widen by replication: 63 -> 255, 32 -> 130; values past 63 count as 63.
  EXPECT_EQ(Pixels(p), "000000 FF0000 / 828282 0000FF / ");
  EXPECT_FALSE(p.HasAlpha());
  EXPECT_EQ(p.format, "Autodesk");
}

TEST(Autodesk, RejectsBadFiles) {
  const Bytes good = CelFile(2, 2, {0, 1, 2, 3});
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"header cut short", Bytes(good.begin(), good.begin() + 20)},
      {"palette cut short", Bytes(good.begin(), good.begin() + 500)},
      {"pixels cut short", Bytes(good.begin(), good.end() - 1)},
      {"Animator Pro cel (a flic)", CelFile(2, 2, {0, 1, 2, 3}, 8, 0, 0xaf12)},
      {"16 bits", CelFile(2, 2, {0, 1, 2, 3}, 16)},
      {"compressed", CelFile(2, 2, {0, 1, 2, 3}, 8, 1)},
      {"zero width", CelFile(0, 2, {})},
      {"huge picture", CelFile(65535, 65535, {})},
  };
  ExpectEachRejected(DecodeAutodesk, cases, "x.cel");
  EXPECT_EQ(DecodeError(DecodeAutodesk, CelFile(2, 2, {0, 1, 2, 3}, 16), "x.cel"),
            "Cannot load image. Invalid or unexpected Autodesk image format.");
}

}  // namespace
}  // namespace tilora
