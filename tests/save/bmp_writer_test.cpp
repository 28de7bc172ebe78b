/*
 * Checks WriteBmp's output for a strip. It must be a 54-byte header followed by 24-bit rows,
 * stored bottom row first, each pixel as blue, green, red, and each row zero-padded to a multiple
 * of four bytes. One small strip is compared byte for byte, and noise strips of several widths
 * check the layout and the size fields.
 */
#include <gtest/gtest.h>

#include "save/save_strip.h"
#include "save_test_util.h"

namespace tilora {
namespace {

TEST(BmpWriterTest, ThreeByTwoStripByteForByte) {
  Bitmap strip(3, 2);
  strip.SetPixel(0, 0, Color(0x01, 0x02, 0x03));
  strip.SetPixel(1, 0, Color(0x04, 0x05, 0x06));
  strip.SetPixel(2, 0, Color(0x07, 0x08, 0x09));
  strip.SetPixel(0, 1, Color(0x11, 0x12, 0x13));
  strip.SetPixel(1, 1, Color(0x14, 0x15, 0x16));
  strip.SetPixel(2, 1, kSeeThrough);
  VectorSink out;
  WriteBmp(out, strip);
  // Each 3-pixel row is 9 bytes padded to 12, so the pixel data is 24 bytes and the file 54 + 24 =
  // 78. The see-through pixel is stored as its colour, with no alpha.
  const std::vector<uint8_t> expected = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                             // file header
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0,  //
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                             //
      // bottom row first, blue-green-red, padded from 9 to 12 bytes
      0x13, 0x12, 0x11, 0x16, 0x15, 0x14, 0xff, 0x00, 0xff, 0, 0, 0,  //
      0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07, 0, 0, 0};
  EXPECT_EQ(out.bytes, expected);
}

TEST(BmpWriterTest, RowsAreBottomUpAndPaddedForEveryWidth) {
  for (int width : {1, 2, 4, 5}) {
    Bitmap strip = testing::NoiseStrip(width, 3, uint32_t(width));
    VectorSink out;
    WriteBmp(out, strip);
    // Rounds 3 bytes a pixel up to a multiple of 4: width 1 gives 4, 2 gives 8, 4 gives 12 with no
    // padding, and 5 gives 16.
    const size_t rowSize = (size_t(width) * 3 + 3) / 4 * 4;
    ASSERT_EQ(out.bytes.size(), 54 + 3 * rowSize) << width;
    // Only the low two bytes of each little-endian size field are read, which is enough for these
    // small files: the file size sits at offset 2 and the pixel data size at offset 34.
    EXPECT_EQ(out.bytes[2] | out.bytes[3] << 8, int(out.bytes.size()));
    EXPECT_EQ(out.bytes[34] | out.bytes[35] << 8, int(3 * rowSize));
    for (int y = 0; y < 3; ++y) {
      // Strip row y is stored as file row 2 - y, since the file runs bottom to top.
      const uint8_t* row = out.bytes.data() + 54 + size_t(2 - y) * rowSize;
      for (int x = 0; x < width; ++x) {
        Color c = strip.Pixel(x, y);
        EXPECT_EQ(Color(row[3 * x + 2], row[3 * x + 1], row[3 * x]), c) << width << " " << x;
      }
      for (size_t i = size_t(width) * 3; i < rowSize; ++i) EXPECT_EQ(row[i], 0);
    }
  }
}

}  // namespace
}  // namespace tilora
