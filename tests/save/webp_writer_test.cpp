/*
 * Checks WriteWebp. The output must be a lossy VP8 WebP without alpha that decodes close to a
 * gradient strip. It must be larger than libwebp's quality-75 output for the same pixels. Strips
 * with a side over 16383, or with no pixels, must fail with libwebp's error number and write
 * nothing.
 */
#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

#include "save/save_strip.h"
#include "save_test_util.h"

namespace tilora {
namespace {

// Smooth gradients with a flat fuchsia block, as a strip on the transparent background has.
Bitmap GradientStrip(int width, int height) {
  Bitmap strip(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      strip.SetPixel(x, y, Color(uint8_t(x * 2), uint8_t(y * 3), 128));
    }
  }
  // For 96 by 64 the block spans x 0 to 48 and y 32 to 64, whose inner edges the nearEdge margin
  // below avoids.
  strip.Fill(Rect{0, height / 2, width / 2, height}, kSeeThrough);
  return strip;
}

TEST(WebpWriterTest, LossyWebpThatDecodesCloseToTheStrip) {
  const Bitmap strip = GradientStrip(96, 64);
  VectorSink out;
  WriteWebp(out, strip);
  const std::vector<uint8_t>& file = out.bytes;
  ASSERT_GT(file.size(), 20u);
  EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
  // "VP8 " with a trailing space is the chunk of a plain lossy picture; a lossless or extended
  // file would show another chunk type here.
  EXPECT_EQ(std::memcmp(file.data() + 8, "WEBPVP8 ", 8), 0) << "a lossy picture, no alpha";

  int width = 0, height = 0;
  // Returns a packed buffer of width * height * 3 bytes, which must be released with WebPFree.
  uint8_t* rgb = WebPDecodeRGB(file.data(), file.size(), &width, &height);
  ASSERT_NE(rgb, nullptr);
  ASSERT_EQ(width, 96);
  ASSERT_EQ(height, 64);
  long total = 0;
  int worst = 0;  // away from the block's sharp edge, which chroma subsampling blurs
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 96; ++x) {
      const Color a = strip.Pixel(x, y);
      const uint8_t* b = rgb + 3 * (size_t(y) * 96 + size_t(x));
      // Four pixels past the block's top and right edges count only toward the average.
      const bool nearEdge = y >= 28 && x < 52;
      for (int d : {a.r - b[0], a.g - b[1], a.b - b[2]}) {
        total += std::abs(d);
        if (!nearEdge) worst = std::max(worst, std::abs(d));
      }
    }
  }
  WebPFree(rgb);
  // Lossy VP8 is allowed a larger mean and worst error than the JPEG test allows.
  EXPECT_LT(double(total) / (96 * 64 * 3), 3.0);
  EXPECT_LE(worst, 12);
}

TEST(WebpWriterTest, QualityNinetyKeepsMoreThanTheDefault) {
  // The same strip at libwebp's default quality (75) is smaller: 90 is what was asked for.
  const Bitmap strip = testing::NoiseStrip(64, 64, 3);
  VectorSink ours;
  WriteWebp(ours, strip);
  uint8_t* defaultQuality = nullptr;
  const size_t size =
      WebPEncodeBGR(strip.Data(), 64, 64, int(strip.Stride()), 75.0f, &defaultQuality);
  ASSERT_GT(size, 0u);
  WebPFree(defaultQuality);
  EXPECT_GT(ours.bytes.size(), size);
}

TEST(WebpWriterTest, MoreThan16383PixelsASideFailsWithLibwebpsNumber) {
  // A 16384 side on either axis, and an empty bitmap, must all meet the same dimension error.
  for (const Bitmap& strip : {Bitmap(16384, 1), Bitmap(1, 16384), Bitmap()}) {
    VectorSink out;
    try {
      WriteWebp(out, strip);
      ADD_FAILURE() << strip.Width() << "x" << strip.Height() << ": no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "WebP error #5");  // VP8_ENC_ERROR_BAD_DIMENSION
    }
    // Nothing may reach the sink before the error.
    EXPECT_TRUE(out.bytes.empty());
  }
  VectorSink out;
  WriteWebp(out, Bitmap(1, 16383));  // the largest side WebP has
  EXPECT_FALSE(out.bytes.empty());
}

}  // namespace
}  // namespace tilora
