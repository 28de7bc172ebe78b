/*
 * Builds TGA files byte by byte and checks how DecodeTarga decodes or rejects them. TgaHeader lays
 * out the 18-byte header, and WithExtension appends a TGA 2.0 extension area and footer. Each test
 * passes a table of cases to the shared helpers ExpectEachDecodes and ExpectEachRejected.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
namespace {

using testing::Bytes;
using testing::Cat;
using testing::DecodeCase;
using testing::DecodeError;
using testing::ExpectEachDecodes;
using testing::ExpectEachRejected;
using testing::Pixels;

// Multi-byte fields are little-endian. The colour-map type byte is 1 only when mapLength is
// nonzero. The ID length and the x/y origin stay zero, so the map or the pixels start right at
// offset 18.
Bytes TgaHeader(int type, int width, int height, int bits, int descriptor, int mapLength = 0,
                int mapBits = 0, int mapFirst = 0) {
  return {0,
          uint8_t(mapLength ? 1 : 0),
          uint8_t(type),
          uint8_t(mapFirst),
          uint8_t(mapFirst >> 8),
          uint8_t(mapLength),
          uint8_t(mapLength >> 8),
          uint8_t(mapBits),
          0,
          0,
          0,
          0,
          uint8_t(width),
          uint8_t(width >> 8),
          uint8_t(height),
          uint8_t(height >> 8),
          uint8_t(bits),
          uint8_t(descriptor)};
}

// A TGA 2.0 footer with an extension area whose attributes type is given.
Bytes WithExtension(Bytes file, uint8_t attributesType) {
  // The extension area starts where the file ends, and the footer's first four bytes give that
  // offset. Only its low 16 bits are written, which is enough for these small files.
  const size_t offset = file.size();
  Bytes extension(495, 0);
  extension[0] = 0xef;  // size 495
  extension[1] = 0x01;
  // Byte 494 holds the attributes type, which decides whether alpha is kept; the cases below use 2
  // and 3.
  extension[494] = attributesType;
  file = Cat(file, extension);
  Bytes footer = {uint8_t(offset), uint8_t(offset >> 8), 0, 0, 0, 0, 0, 0};
  const char signature[] = "TRUEVISION-XFILE.";
  // sizeof counts the terminating NUL, so 18 signature bytes follow the 8 offset bytes, giving a
  // 26-byte footer.
  footer.insert(footer.end(), signature, signature + sizeof signature);
  return Cat(file, footer);
}

TEST(Targa, DecodesVariants) {
  // Each case gives a name, the file, the expected rows as hex RRGGBB values with " / " after each
  // row, and the expected alpha values, empty where the picture should come out opaque. Example:
  // the colour-mapped case starts its map at index 5, so index 5 reads the BGR entry 0,0,255 as
  // FF0000, index 6 gives 0000FF, and index 200, outside the map, gives black. The 16-bit pixel
  // 0x7C1F splits into 5-bit red 31, green 0 and blue 31, widened to FF00FF.
  const DecodeCase cases[] = {
      {"true colour 24, bottom-up",
       Cat(TgaHeader(2, 2, 2, 24, 0), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
       "090807 0C0B0A / 030201 060504 / ",
       {}},
      {"true colour 24, top-down",
       Cat(TgaHeader(2, 2, 2, 24, 0x20), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
       "030201 060504 / 090807 0C0B0A / ",
       {}},
      {"right to left",
       Cat(TgaHeader(2, 2, 1, 24, 0x30), {1, 2, 3, 4, 5, 6}),
       "060504 030201 / ",
       {}},
      {"16 bits 5-5-5 widened by replication",
       Cat(TgaHeader(2, 2, 1, 16, 0x20), {0x1f, 0x7c, 0xe0, 0x03}),
       "FF00FF 00FF00 / ",
       {}},
      {"grey", Cat(TgaHeader(3, 3, 1, 8, 0x20), {0, 0x80, 0xff}), "000000 808080 FFFFFF / ", {}},
      {"colour-mapped with a first index and 24-bit map",
       Cat(TgaHeader(1, 3, 1, 8, 0x20, 2, 24, 5), {0, 0, 255, 255, 0, 0, 5, 6, 200}),
       "FF0000 0000FF 000000 / ",
       {}},
      {"32 bits with alpha",
       Cat(TgaHeader(2, 2, 1, 32, 0x28), {1, 2, 3, 0, 4, 5, 6, 128}),
       "030201 060504 / ",
       {0, 128}},
      {"32 bits whose alpha is zero everywhere shows opaque",
       Cat(TgaHeader(2, 2, 1, 32, 0x28), {1, 2, 3, 0, 4, 5, 6, 0}),
       "030201 060504 / ",
       {}},
      {"alpha bits 0 in the descriptor",
       Cat(TgaHeader(2, 2, 1, 32, 0x20), {1, 2, 3, 0, 4, 5, 6, 9}),
       "030201 060504 / ",
       {}},
      {"extension area says ignore alpha",
       WithExtension(Cat(TgaHeader(2, 2, 1, 32, 0x28), {1, 2, 3, 0, 4, 5, 6, 128}), 2),
       "030201 060504 / ",
       {}},
      {"extension area says alpha is useful",
       WithExtension(Cat(TgaHeader(2, 2, 1, 32, 0x28), {1, 2, 3, 0, 4, 5, 6, 128}), 3),
       "030201 060504 / ",
       {0, 128}},
      // A run packet that crosses from the first row into the second, then a raw packet.
      {"RLE run across rows",
       Cat(TgaHeader(10, 3, 2, 24, 0x20), {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}),
       "030201 030201 030201 / 030201 060504 090807 / ",
       {}},
      // The last run claims more pixels than remain: clipped at the picture's end.
      {"RLE run past the end is clipped",
       Cat(TgaHeader(11, 2, 1, 8, 0x20), {0xff, 0x40}),
       "404040 404040 / ",
       {}},
  };
  ExpectEachDecodes(DecodeTarga, cases, "x.tga", "Truevision");
}

TEST(Targa, RejectsBadFiles) {
  // A valid 2×1 picture of 24-bit pixels; the truncated cases cut it after 10 header bytes or one
  // byte short of its pixels.
  const Bytes good = Cat(TgaHeader(2, 2, 1, 24, 0), {1, 2, 3, 4, 5, 6});
  // In "RLE stream cut short", 0x81 is a run of two pixels and 0x01 announces two raw pixels, yet
  // only one byte follows for the four-pixel row.
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"header cut short", Bytes(good.begin(), good.begin() + 10)},
      {"pixels cut short", Bytes(good.begin(), good.end() - 1)},
      {"RLE stream cut short", Cat(TgaHeader(10, 4, 1, 24, 0), {0x81, 1, 2, 3, 0x01, 4})},
      {"unknown image type", Cat(TgaHeader(4, 2, 1, 24, 0), {1, 2, 3, 4, 5, 6})},
      {"Huffman type", Cat(TgaHeader(32, 2, 1, 24, 0), {1, 2, 3, 4, 5, 6})},
      {"zero width", TgaHeader(2, 0, 1, 24, 0)},
      {"odd depth", Cat(TgaHeader(2, 2, 1, 12, 0), {1, 2, 3, 4, 5, 6})},
      {"colour-mapped without a map", Cat(TgaHeader(1, 2, 1, 8, 0), {0, 1})},
      {"map longer than the file", Cat(TgaHeader(1, 2, 1, 8, 0, 60000, 24), {0, 1})},
      {"huge picture", TgaHeader(2, 65535, 65535, 32, 0)},
  };
  ExpectEachRejected(DecodeTarga, cases, "x.tga");
  // An unknown image type must give exactly this message, even with no pixel bytes after the
  // header.
  EXPECT_EQ(DecodeError(DecodeTarga, Cat(TgaHeader(4, 2, 1, 24, 0), {}), "x.tga"),
            "Cannot load image. Invalid or unexpected Truevision image format.");
}

}  // namespace
}  // namespace tilora
