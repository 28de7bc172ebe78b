/*
 * Feeds hand-written netpbm files, P1 to P6, to DecodePortableMap. Each result is compared with
 * rows of hex colours, with the rows separated by "/". Other cases check that malformed or
 * oversized headers are refused, and that an unknown magic gives the exact message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
namespace {

using namespace std::string_literals;

using testing::BytesOf;
using testing::DecodeError;
using testing::ExpectEachDecodes;
using testing::ExpectEachRejected;
using testing::Pixels;

TEST(PortableMap, DecodesVariants) {
  // Samples scale to 0..255 with rounding. With maxval 15, 5 becomes 85 (0x55); a 16-bit 0x8000
  // becomes 128 (0x80); with maxval 1000, 500 becomes 0x80. In P1 and P4 a 1 bit is black. P1
  // digits may touch, as in "010", which reads as three samples.
  const struct {
    const char* name;
    std::string file;
    const char* pixels;
  } cases[] = {
      {"P1 with a comment and touching digits", "P1\n# note\n3 2\n1 0 1\n010",
       "000000 FFFFFF 000000 / FFFFFF 000000 FFFFFF / "},
      {"P2 maxval 15", "P2 3 1 15\n0 15 5", "000000 FFFFFF 555555 / "},
      {"P2 sample above maxval shows full", "P2 1 1 15 99", "FFFFFF / "},
      {"P3 with a comment inside the header", "P3 2#c\n1 255 255 0 0 0 0 255", "FF0000 0000FF / "},
      // Ten pixels: each row takes two bytes, six bits of padding.
      {"P4 rows padded to bytes", std::string("P4 10 2\n") + "\x80\x40\xff\xc0",
       "000000 FFFFFF FFFFFF FFFFFF FFFFFF FFFFFF FFFFFF FFFFFF FFFFFF 000000 / "
       "000000 000000 000000 000000 000000 000000 000000 000000 000000 000000 / "},
      {"P5 8 bits", std::string("P5 2 1 255\n") + "\x10\xf0", "101010 F0F0F0 / "},
      {"P5 16 bits, big-endian, rounded", "P5 2 1 65535\n\x80\x00\xff\xff"s, "808080 FFFFFF / "},
      {"P6", std::string("P6 2 1 255 ") + "\x01\x02\x03\x04\x05\x06", "010203 040506 / "},
      {"P6 maxval 1000, 16 bits", "P6 1 1 1000\n\x03\xe8\x01\xf4\x00\x00"s, "FF8000 / "},
  };
  ExpectEachDecodes(DecodePortableMap, cases, "x.ppm");
}

TEST(PortableMap, RejectsBadFiles) {
  // Every file must fail to decode. The huge case is refused on its header alone, and the large
  // case is refused even though a few data bytes follow.
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"not a map", "GIF89a"},
      {"P7 is not read", "P7\nWIDTH 1\n"},
      {"header cut short", "P6 2"},
      {"no maxval", "P6 2 1"},
      {"maxval 0", "P5 1 1 0\n\x01"},
      {"maxval above 65535", "P5 1 1 70000\n\x01\x01"},
      {"zero width", "P5 0 1 255\n"},
      {"a word for a number", "P2 two 1 255 1 1"},
      {"raw data cut short", "P6 2 2 255\n\x01\x02\x03"},
      {"plain data cut short", "P3 2 1 255 1 2 3 4"},
      {"no white space after maxval", "P5 1 1 255X"},
      {"huge picture", "P6 1000000 1000000 255\n"},
      {"large picture, short file", "P6 20000 20000 255\n\x01\x02\x03"},
  };
  ExpectEachRejected(DecodePortableMap, cases, "x.ppm");
  EXPECT_EQ(DecodeError(DecodePortableMap, BytesOf("P9 1 1 255\n"), "x.ppm"),
            "Cannot load image. Invalid or unexpected Portable map image format.");
}

}  // namespace
}  // namespace tilora
