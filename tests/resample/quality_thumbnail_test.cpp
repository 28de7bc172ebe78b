/*
 * Checks QualityThumbnail, which replaces a Picture's pixels and alpha with a thumbnail the size
 * of a rectangle. Normal sizes must match a Lanczos3 resample by the reference engine, and alpha
 * goes through the same taps as grey. Sizes the resampler refuses give the unscaled top-left
 * corner, padded with opaque white. Empty or negative rectangles give empty planes; key colours,
 * vector pictures and alpha that is opaque everywhere follow rules of their own.
 */
#include "strip/quality_thumbnail.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "resample/resample.h"

namespace tilora {
namespace {

Bitmap RandomPicture(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    // Three bytes per pixel, so each row gets 3 * w random bytes.
    for (int x = 0; x < 3 * w; ++x) b.Row(y)[x] = uint8_t(rng());
  }
  return b;
}

std::vector<uint8_t> RandomAlpha(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> a(size_t(w) * size_t(h));
  // About a third of the values are 0, and the rest are random.
  for (uint8_t& v : a) v = rng() % 3 == 0 ? 0 : uint8_t(rng());
  return a;
}

Bitmap Lanczos3Reference(const Bitmap& src, int w, int h) {
  Bitmap out(w, h);
  ResampleBitmap(src, out, kLanczos3Filter, ResampleEngine::Reference);
  return out;
}

// The alpha plane resampled on its own, as the grey of a bitmap.
std::vector<uint8_t> AlphaReference(const std::vector<uint8_t>& alpha, int sw, int sh, int w,
                                    int h) {
  // The alpha value goes into all three channels, so the colour path resamples it; the red channel
  // is read back.
  Bitmap grey(sw, sh);
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < sw; ++x) {
      const uint8_t a = alpha[size_t(y) * size_t(sw) + size_t(x)];
      grey.SetPixel(x, y, Color(a, a, a));
    }
  }
  const Bitmap out = Lanczos3Reference(grey, w, h);
  std::vector<uint8_t> result;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) result.push_back(out.Pixel(x, y).r);
  }
  return result;
}

TEST(QualityThumbnail, OpaquePictureIsResampledToTheRectangle) {
  Picture picture;
  picture.pixels = RandomPicture(400, 300, 1);
  const Bitmap original = picture.pixels;
  // Only the rectangle's size matters: {10, 20, 106, 92} gives 106 - 10 = 96 by 92 - 20 = 72,
  // resampled from the whole picture.
  QualityThumbnail(picture, Rect{10, 20, 106, 92});
  EXPECT_TRUE(picture.pixels == Lanczos3Reference(original, 96, 72));
  EXPECT_FALSE(picture.HasAlpha());
  EXPECT_FALSE(picture.keyColor);
}

TEST(QualityThumbnail, RefusedSizesShowTheTopLeftCornerUnscaled) {
  const struct {
    int pw, ph;
    Rect rect;
  } cases[] = {
      {400, 300, {5, 7, 101, 8}},  // 96 x 1: the top row's first 96 pixels
      {400, 300, {0, 0, 1, 50}},   // 1 x 50: the left column's first 50 pixels
      {50, 300, {0, 0, 96, 1}},    // the picture is narrower: padded with white
  };
  for (const auto& c : cases) {
    Picture picture;
    picture.pixels = RandomPicture(c.pw, c.ph, 2);
    const Bitmap original = picture.pixels;
    QualityThumbnail(picture, c.rect);
    ASSERT_EQ(picture.pixels.Width(), c.rect.Width());
    ASSERT_EQ(picture.pixels.Height(), c.rect.Height());
    for (int y = 0; y < c.rect.Height(); ++y) {
      for (int x = 0; x < c.rect.Width(); ++x) {
        // Inside the picture the pixel is copied unchanged; outside it, white fills.
        const Color want = x < c.pw && y < c.ph ? original.Pixel(x, y) : kWhite;
        ASSERT_EQ(picture.pixels.Pixel(x, y), want) << x << "," << y;
      }
    }
  }
}

TEST(QualityThumbnail, ZeroOrNegativeRectanglesGiveAnEmptyThumbnail) {
  // Widths and heights of 0, 0, -2 by -3, and 4 by -4.
  for (const Rect& rect :
       {Rect{5, 5, 5, 40}, Rect{5, 5, 40, 5}, Rect{5, 5, 3, 2}, Rect{5, 5, 9, 1}}) {
    Picture picture;
    picture.pixels = RandomPicture(30, 20, 3);
    picture.alpha = RandomAlpha(30, 20, 3);
    QualityThumbnail(picture, rect);
    EXPECT_TRUE(picture.pixels.IsEmpty());
    // Negative sizes come out as 0.
    EXPECT_EQ(picture.pixels.Width(), std::max(0, rect.Width()));
    EXPECT_EQ(picture.pixels.Height(), std::max(0, rect.Height()));
    EXPECT_TRUE(picture.alpha.empty());
  }
}

TEST(QualityThumbnail, AlphaIsResampledWithTheSameTaps) {
  Picture picture;
  picture.pixels = RandomPicture(120, 90, 4);
  picture.alpha = RandomAlpha(120, 90, 5);
  const Bitmap original = picture.pixels;
  const std::vector<uint8_t> originalAlpha = picture.alpha;
  QualityThumbnail(picture, Rect{0, 0, 40, 30});
  EXPECT_TRUE(picture.pixels == Lanczos3Reference(original, 40, 30));
  // Alpha matches resampling the alpha plane alone as grey.
  EXPECT_EQ(picture.alpha, AlphaReference(originalAlpha, 120, 90, 40, 30));
  EXPECT_FALSE(picture.keyColor);
}

TEST(QualityThumbnail, AlphaIsCutLikeThePixelsWhenTheSizesAreRefused) {
  Picture picture;
  picture.pixels = RandomPicture(8, 6, 6);
  picture.alpha = RandomAlpha(8, 6, 7);
  const std::vector<uint8_t> originalAlpha = picture.alpha;
  // 10 by 1 from an 8 by 6 picture is refused: the top row's 8 alpha values, then 2 of padding.
  QualityThumbnail(picture, Rect{0, 0, 10, 1});
  std::vector<uint8_t> want(originalAlpha.begin(), originalAlpha.begin() + 8);
  want.push_back(255);  // padding is opaque white
  want.push_back(255);
  EXPECT_EQ(picture.alpha, want);
}

TEST(QualityThumbnail, KeyColourPicturesDropAlphaAndKeepTheKey) {
  Picture picture;
  picture.pixels = RandomPicture(64, 48, 8);
  picture.alpha = RandomAlpha(64, 48, 9);
  picture.keyColor = Color(1, 2, 3);
  const Bitmap original = picture.pixels;
  QualityThumbnail(picture, Rect{0, 0, 20, 15});
  // With a key colour, the pixels are still resampled, but alpha is dropped.
  EXPECT_TRUE(picture.pixels == Lanczos3Reference(original, 20, 15));
  EXPECT_FALSE(picture.HasAlpha());
  ASSERT_TRUE(picture.keyColor);
  EXPECT_EQ(*picture.keyColor, Color(1, 2, 3));
}

class FixedVector : public VectorImage {
 public:
  int NaturalWidth() const override { return 16; }
  int NaturalHeight() const override { return 8; }
  void Render(int w, int h, Bitmap& pixels, std::vector<uint8_t>& alpha) const override {
    pixels = Bitmap(w, h, kBlack);
    alpha.assign(size_t(w) * size_t(h), 255);
    // The first row's left half is transparent; every pixel is black.
    for (int x = 0; x < w / 2; ++x) alpha[size_t(x)] = 0;  // nothing drawn there
  }
};

TEST(QualityThumbnail, MetafilesConvertFromTheirNaturalSizeRendering) {
  Picture picture;
  picture.vector = std::make_shared<FixedVector>();
  // The caller renders at the natural size, 16 by 8, before asking for the thumbnail.
  picture.vector->Render(16, 8, picture.pixels, picture.alpha);
  QualityThumbnail(picture, Rect{0, 0, 8, 4});
  // The vector is dropped; the 8 by 4 result keeps its alpha, 8 * 4 = 32 values, because it is not
  // opaque throughout.
  EXPECT_FALSE(picture.vector);
  ASSERT_EQ(picture.pixels.Width(), 8);
  EXPECT_EQ(picture.pixels.Pixel(3, 2), kBlack);
  EXPECT_EQ(picture.alpha.size(), 32u);
}

TEST(QualityThumbnail, AnAlphaThatIsOpaqueThroughoutIsDropped) {
  Picture picture;
  picture.pixels = RandomPicture(64, 48, 10);
  picture.alpha.assign(64 * 48, 255);
  QualityThumbnail(picture, Rect{0, 0, 20, 15});
  // Alpha of 255 everywhere carries no information, so it is removed.
  EXPECT_FALSE(picture.HasAlpha());
}

}  // namespace
}  // namespace tilora
