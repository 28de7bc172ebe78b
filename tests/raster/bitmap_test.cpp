/*
 * Checks Bitmap storage and drawing: row layout and starting colour, bitmaps made for decoders,
 * clipped fills, size limits, nearest-neighbour stretching with alpha and mask, and channel
 * blending at both ends of the alpha range. It also checks the final full stop that MessageForUser
 * adds.
 */
#include "raster/bitmap.h"

#include <gtest/gtest.h>

#include "raster/error.h"

namespace tilora {
namespace {

TEST(Bitmap, StartsWhiteWithRowsPaddedToFourBytes) {
  // Each pixel takes three bytes, so a row of 5 pixels needs 15 bytes, padded to 16. Pixel 1
  // starts at byte 3 and is stored blue, green, red.
  Bitmap b(5, 3);
  EXPECT_EQ(b.Stride(), 16u);
  EXPECT_EQ(b.Pixel(4, 2), kWhite);
  b.SetPixel(1, 1, Color(1, 2, 3));
  const uint8_t* p = b.Row(1) + 3;
  EXPECT_EQ(p[0], 3);  // blue first
  EXPECT_EQ(p[2], 1);
}

TEST(Bitmap, ADecodersBitmapOnceWrittenEqualsAPaintedOne) {
  // Only the pixels are left to the decoder: the padding matches a new bitmap's, so the
  // two compare (and save) alike.
  Bitmap decoded = Bitmap::ForEveryPixelWritten(5, 3);
  Bitmap painted(5, 3);
  ASSERT_EQ(decoded.Stride(), painted.Stride());
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      decoded.SetPixel(x, y, Color(uint8_t(x), uint8_t(y), 7));
      painted.SetPixel(x, y, Color(uint8_t(x), uint8_t(y), 7));
    }
  }
  EXPECT_TRUE(decoded == painted);
  EXPECT_THROW(Bitmap::ForEveryPixelWritten(-1, 3), Error);
}

TEST(Bitmap, FillClipsToTheBitmap) {
  Bitmap b(4, 4);
  // The rectangle reaches past both sides, yet only columns 0 to 3 of row 2 change, and row 1
  // stays white.
  b.Fill(Rect{-2, 2, 10, 3}, kSeeThrough);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(b.Pixel(x, 2), kSeeThrough);
  EXPECT_EQ(b.Pixel(0, 1), kWhite);
  b.Fill(Rect{3, 3, 1, 1}, kBlack);  // inverted: nothing
  EXPECT_EQ(b.Pixel(2, 2), kSeeThrough);
}

TEST(Bitmap, RefusesSizesBeyondTheLimit) {
  EXPECT_THROW(Bitmap(1 << 20, 1 << 20), Error);
  EXPECT_THROW(Bitmap(-1, 5), Error);
  EXPECT_NO_THROW(Bitmap(0, 0));
}

TEST(StretchNearest, SamplesThePixelUnderEachCentre) {
  Bitmap src(4, 1);
  for (int x = 0; x < 4; ++x) src.SetPixel(x, 0, Color(uint8_t(x), 0, 0));
  Bitmap dst(10, 1, kBlack);
  // Destination columns 1 to 8 receive the picture, each source pixel twice. Columns 0 and 9 keep
  // black, whose red is 0.
  StretchNearest(dst, Rect{1, 0, 9, 1}, src);  // 4 -> 8: each source pixel twice
  std::vector<int> got;
  for (int x = 0; x < 10; ++x) got.push_back(dst.Pixel(x, 0).r);
  EXPECT_EQ(got, (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 3, 3, 0}));
  Bitmap small(2, 1, kBlack);
  // Each destination pixel takes the source pixel under its centre: centre 0.5 maps to 1.0, which
  // is pixel 1, and centre 1.5 maps to 3.0, which is pixel 3.
  StretchNearest(small, Rect{0, 0, 2, 1}, src);  // 4 -> 2: pixels 1 and 3
  EXPECT_EQ(small.Pixel(0, 0).r, 1);
  EXPECT_EQ(small.Pixel(1, 0).r, 3);
}

TEST(StretchNearest, HonoursAlphaAndClip) {
  Bitmap src(2, 1, Color(200, 100, 0));
  std::vector<uint8_t> alpha{0, 128};
  Bitmap dst(2, 1, Color(0, 0, 0));
  // Alpha 0 leaves the destination unchanged. Alpha 128 halves 200 and 100 over black, giving 100
  // and 50.
  StretchNearest(dst, dst.Bounds(), src, alpha);
  EXPECT_EQ(dst.Pixel(0, 0), Color(0, 0, 0));
  EXPECT_EQ(dst.Pixel(1, 0), Color(100, 50, 0));
  Mask clip{Rect{0, 0, 2, 1}, {1, 0}};
  Bitmap dst2(2, 1, kBlack);
  // The mask admits only column 0, so column 1 keeps black.
  StretchNearest(dst2, dst2.Bounds(), src, {}, &clip);
  EXPECT_EQ(dst2.Pixel(0, 0), Color(200, 100, 0));
  EXPECT_EQ(dst2.Pixel(1, 0), kBlack);
}

TEST(BlendChannel, EndsAreExact) {
  for (int s : {0, 77, 255})
    for (int d : {0, 130, 255}) {
      EXPECT_EQ(BlendChannel(uint8_t(s), uint8_t(d), 255), s);
      EXPECT_EQ(BlendChannel(uint8_t(s), uint8_t(d), 0), d);
    }
}

}  // namespace
}  // namespace tilora

namespace tilora {
namespace {

TEST(MessageForUser, AddsAFullStopAfterCharactersAboveIt) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"Stream write error", "Stream write error."},
               {"Unknown picture file extension (.)", "Unknown picture file extension (.)"},
               {"JPEG error #41", "JPEG error #41."},
               {"Done.", "Done."},
               {"", ""}};
  // In these cases a full stop follows a final letter or digit but not ")" or ".", and an empty
  // message stays empty.
  for (const Case& c : cases) EXPECT_EQ(MessageForUser(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tilora
