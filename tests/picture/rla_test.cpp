/*
 * Tests DecodeRla on Alias/Wavefront files built byte by byte. Channel frames one run-length coded
 * channel, and RlaFile wraps scanlines in a 740-byte header and an offset table. The decoding
 * cases check row order, matte as alpha, 16-bit depth and run clipping. The rejection cases alter
 * single header or table fields of a small good file.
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
using testing::DecodeCase;
using testing::DecodeError;
using testing::ExpectEachDecodes;
using testing::ExpectEachRejected;
using testing::Pixels;
using testing::PutBE16;
using testing::PutBE32;

// A channel record: its length, then its encoded bytes.
Bytes Channel(const Bytes& encoded) {
  // The length is two big-endian bytes, so an encoded channel must stay under 65536 bytes.
  Bytes b = {uint8_t(encoded.size() >> 8), uint8_t(encoded.size())};
  b.insert(b.end(), encoded.begin(), encoded.end());
  return b;
}

// scanlines: bottom row first, each the concatenation of its channel records.
Bytes RlaFile(int width, int height, int colors, int mattes, int bits,
              const std::vector<Bytes>& scanlines) {
  // The header is 740 zero bytes, with only the fields below set; the fields at 658 and 662 both
  // take the bit depth.
  Bytes b(740, 0);
  PutBE16(b, 10, width - 1);  // active window: left 0, right, bottom 0, top
  PutBE16(b, 14, height - 1);
  PutBE16(b, 20, colors);
  PutBE16(b, 22, mattes);
  PutBE16(b, 26, 0xfffe);
  PutBE16(b, 658, bits);
  PutBE16(b, 662, bits);
  // The offset table follows the header, with one 4-byte absolute offset per scanline. With two
  // scanlines it fills 740..747 and the first scanline starts at 748.
  size_t at = 740 + 4 * scanlines.size();
  b.resize(at);
  for (size_t i = 0; i < scanlines.size(); ++i) {
    PutBE32(b, 740 + 4 * i, uint32_t(at));
    at += scanlines[i].size();
  }
  for (const Bytes& s : scanlines) b.insert(b.end(), s.begin(), s.end());
  return b;
}

TEST(Rla, DecodesVariants) {
  // 0x01 v: a run of two; 0xfe a b: two literal bytes.
  const Bytes run10 = Channel({0x01, 0x10});
  const Bytes lit = Channel({0xfe, 0x20, 0x30});
  // In the first case the bottom row is stored first. Its R run of 0x10, G literal 0x20 0x30 and B
  // run of 0x10 give 102010 and 103010, which are listed as the second row. In the last case 0x7f
  // is a run of 128, cut to the row's 2 pixels.
  const DecodeCase cases[] = {
      {"8-bit RGB, bottom row first",
       RlaFile(2, 2, 3, 0, 8, {Cat({run10, lit, run10}), Cat({lit, lit, lit})}),
       "202020 303030 / 102010 103010 / ",
       {}},
      {"matte is alpha",
       RlaFile(2, 1, 3, 1, 8, {Cat({run10, run10, run10, lit})}),
       "101010 101010 / ",
       {0x20, 0x30}},
      {"opaque matte gives no alpha",
       RlaFile(1, 1, 3, 1, 8, {Cat({run10, run10, run10, Channel({0x00, 0xff})})}),
       "101010 / ",
       {}},
      {"one colour channel is grey", RlaFile(2, 1, 1, 0, 8, {lit}), "202020 303030 / ", {}},
      // 16 bits: a span of the high bytes, then one of the low bytes.
      {"16 bits",
       RlaFile(2, 1, 1, 0, 16, {Channel({0xfe, 0x80, 0xff, 0xfe, 0x00, 0xff})}),
       "808080 FFFFFF / ",
       {}},
      {"old files leave the depth at 0", RlaFile(2, 1, 1, 0, 0, {lit}), "202020 303030 / ", {}},
      {"a run longer than the row is cut",
       RlaFile(2, 1, 1, 0, 8, {Channel({0x7f, 0x44})}),
       "444444 444444 / ",
       {}},
  };
  ExpectEachDecodes(DecodeRla, cases, "x.rla");
}

TEST(Rla, RejectsBadFiles) {
  const Bytes good = RlaFile(2, 1, 1, 0, 8, {Channel({0x01, 0x10})});
  Bytes offsetOutside = good;
  // 740 is the first scanline's table entry. 744 is its first channel's length word, since that
  // scanline starts right after a one-entry table.
  PutBE32(offsetOutside, 740, 1000000);
  Bytes lengthOutside = good;
  PutBE16(lengthOutside, 744, 5000);
  Bytes windowReversed = good;
  // Offset 8 is the window's left edge; 5 puts it to the right of its right edge, which is 1.
  PutBE16(windowReversed, 8, 5);
  Bytes hugeWindow = good;
  // 32767 as the right and top edges gives a 32768 x 32768 window.
  PutBE16(hugeWindow, 10, 32767);
  PutBE16(hugeWindow, 14, 32767);
  Bytes largeWindowShortFile = good;
  PutBE16(largeWindowShortFile, 10, 19999);
  PutBE16(largeWindowShortFile, 14, 19999);
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"header cut short", Bytes(good.begin(), good.begin() + 700)},
      {"offsets cut short", Bytes(good.begin(), good.begin() + 742)},
      {"two colour channels", RlaFile(1, 1, 2, 0, 8, {Cat({Channel({0, 1}), Channel({0, 1})})})},
      {"17 bits", RlaFile(1, 1, 1, 0, 17, {Channel({0, 1, 0, 1})})},
      {"negative matte count", RlaFile(1, 1, 1, -1, 8, {Channel({0, 1})})},
      {"window right of its end", windowReversed},
      {"scanline offset outside the file", offsetOutside},
      {"channel longer than the file", lengthOutside},
      {"channel data short of the width", RlaFile(3, 1, 1, 0, 8, {Channel({0x00, 0x10})})},
      {"run without its value", RlaFile(2, 1, 1, 0, 8, {Channel({0x01})})},
      {"huge picture", hugeWindow},
      {"large picture, short file", largeWindowShortFile},
  };
  ExpectEachRejected(DecodeRla, cases, "x.rla");
  // Two colour channels with no scanlines at all give the format's full message.
  EXPECT_EQ(DecodeError(DecodeRla, RlaFile(1, 1, 2, 0, 8, {}), "x.rla"),
            "Cannot load image. Invalid or unexpected Alias/Wavefront image format.");
}

}  // namespace
}  // namespace tilora
