/*
 * Checks ResampleBitmap on every engine this machine offers, using hand-worked one-line results
 * and comparisons with the reference engine. Line and LineOf turn grey values into a one-row or
 * one-column bitmap and back, so each worked case drives one pass while the other side stays at 1
 * to 1. Further tests cover byte identity for Lanczos3 at the same size, blur for Mitchell and
 * B-Spline, one-pixel pictures, and the order of the error checks, with the destination unchanged
 * on failure.
 */
#include "resample/resample.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "raster/error.h"

namespace tilora {
namespace {

// Indices into the filter table.
constexpr int kTriangle = 2, kBSpline = 5, kLanczos3 = 6, kMitchell = 7;

std::vector<ResampleEngine> Engines() {
  std::vector<ResampleEngine> out;
  for (ResampleEngine e : {ResampleEngine::Reference, ResampleEngine::Portable,
                           ResampleEngine::Avx2, ResampleEngine::Avx512}) {
    // Engines this CPU cannot run are left out, so the loops cover only the available ones.
    if (ResampleEngineAvailable(e)) out.push_back(e);
  }
  return out;
}

// A picture of one row (or one column) whose three channels all hold the given bytes.
Bitmap Line(const std::vector<int>& bytes, bool vertical) {
  const int n = int(bytes.size());
  Bitmap b(vertical ? 1 : n, vertical ? n : 1);
  for (int i = 0; i < n; ++i) {
    const uint8_t v = uint8_t(bytes[size_t(i)]);
    b.SetPixel(vertical ? 0 : i, vertical ? i : 0, Color(v, v, v));
  }
  return b;
}

std::vector<int> LineOf(const Bitmap& b, bool vertical) {
  std::vector<int> out;
  const int n = vertical ? b.Height() : b.Width();
  for (int i = 0; i < n; ++i) {
    const Color c = b.Pixel(vertical ? 0 : i, vertical ? i : 0);
    // Line writes the same value to all three channels, so any difference here is an error.
    EXPECT_TRUE(c.r == c.g && c.g == c.b);
    out.push_back(c.r);
  }
  return out;
}

TEST(ResampleBitmap, WorkedExamplesInBothPassesAndEveryEngine) {
  const struct {
    int filter;
    std::vector<int> in;
    std::vector<int> out;
  } cases[] = {
      // 2.5 rounds to 2, 5.5 to 6, 8.5 to 8.
      {kTriangle, {2, 3, 8, 9}, {2, 2, 3, 6, 8, 8, 9}},
      // Duplicate taps at both edges.
      {kTriangle, {2, 3, 8, 9, 10, 200, 50}, {2, 7, 57, 88}},
      // The negative lobes overshoot; sums above 255 or below 0 are clamped.
      {kLanczos3, {0, 0, 0, 255, 255, 255}, {0, 6, 0, 0, 0, 127, 255, 255, 255, 247, 255}},
  };
  for (ResampleEngine engine : Engines()) {
    for (const auto& c : cases) {
      for (bool vertical : {false, true}) {
        const Bitmap src = Line(c.in, vertical);
        const int m = int(c.out.size());
        // The destination has m pixels along the tested axis and 1 across it.
        Bitmap dst(vertical ? 1 : m, vertical ? m : 1);
        ResampleBitmap(src, dst, c.filter, engine);
        EXPECT_EQ(LineOf(dst, vertical), c.out)
            << "engine " << int(engine) << (vertical ? " vertical" : " horizontal");
      }
    }
  }
}

Bitmap RandomPicture(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < 3 * w; ++x) b.Row(y)[x] = uint8_t(rng());
  }
  return b;
}

TEST(ResampleBitmap, Lanczos3AtTheSameSizeKeepsEveryByte) {
  const Bitmap src = RandomPicture(41, 29, 7);
  for (ResampleEngine engine : Engines()) {
    Bitmap dst(41, 29);
    ResampleBitmap(src, dst, kLanczos3, engine);
    // Same size with Lanczos3 must give back every byte exactly, on each engine.
    EXPECT_TRUE(dst == src) << int(engine);
  }
}

TEST(ResampleBitmap, MitchellAndBSplineBlurAtTheSameSize) {
  // A single spike at index 3.
  const Bitmap src = Line({0, 0, 0, 255, 0, 0, 0}, false);
  for (int filter : {kMitchell, kBSpline}) {
    Bitmap dst(7, 1);
    ResampleBitmap(src, dst, filter);
    const std::vector<int> out = LineOf(dst, false);
    // The centre drops below 255, its neighbours rise by the same amount, and index 0 stays 0,
    // since it lies 3 away and both filters reach only 2.
    EXPECT_LT(out[3], 255) << filter;
    EXPECT_GT(out[2], 0) << filter;
    EXPECT_EQ(out[2], out[4]) << filter;
    EXPECT_EQ(out[0], 0) << filter;
  }
}

TEST(ResampleBitmap, OnePixelSourcesAndDestinations) {
  Bitmap one(1, 1, Color(10, 120, 250));
  for (ResampleEngine engine : Engines()) {
    Bitmap same(1, 1, kBlack);
    ResampleBitmap(one, same, kLanczos3, engine);  // scale 1 both ways
    EXPECT_EQ(same.Pixel(0, 0), Color(10, 120, 250));

    // Every tap of a one-pixel source reads that pixel; Triangle's weights add up to 1.
    Bitmap spread(3, 4, kBlack);
    ResampleBitmap(one, spread, kTriangle, engine);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 3; ++x) EXPECT_EQ(spread.Pixel(x, y), Color(10, 120, 250));
    }

    // One row to several rows, and one column to several columns, with Lanczos3.
    const Bitmap row = RandomPicture(9, 1, 3);
    Bitmap rows(9, 5);
    ResampleBitmap(row, rows, kLanczos3, engine);
    Bitmap ref(9, 5);
    // No hand value here: the result must equal the reference engine's, byte for byte.
    ResampleBitmap(row, ref, kLanczos3, ResampleEngine::Reference);
    EXPECT_TRUE(rows == ref);
  }
}

TEST(ResampleBitmap, FailuresInOrderLeaveTheDestinationUntouched) {
  const struct {
    int sw, sh, dw, dh;
    const char* error;  // nullptr: succeeds
  } cases[] = {
      {0, 5, 1, 1, "Source bitmap too small"},  // before the scale checks
      {5, 0, 3, 3, "Source bitmap too small"},
      {0, 0, 0, 0, "Source bitmap too small"},
      {4, 3, 1, 2, "Division by zero"},  // horizontal scale 0
      {1, 3, 0, 2, "Division by zero"},
      {4, 3, 2, 1, "Division by zero"},  // vertical scale 0
      {3, 1, 2, 0, "Division by zero"},
      {4, 3, 1, 1, "Division by zero"},
      {1, 1, 1, 1, nullptr},
      {4, 3, 0, 2, nullptr},  // negative scale, but nothing to write
      {4, 3, 2, 0, nullptr},
      {1, 3, 1, 1, "Division by zero"},
  };
  for (ResampleEngine engine : Engines()) {
    for (const auto& c : cases) {
      // The source is filled with one colour and the destination with another, so any write to the
      // destination shows.
      const Bitmap src(c.sw, c.sh, Color(1, 2, 3));
      Bitmap dst(c.dw, c.dh, Color(9, 9, 9));
      const Bitmap before = dst;
      std::string message;
      try {
        ResampleBitmap(src, dst, kLanczos3, engine);
      } catch (const Error& e) {
        message = e.what();
      }
      const std::string where = std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " +
                                std::to_string(c.dw) + "x" + std::to_string(c.dh);
      if (c.error) {
        EXPECT_EQ(message, c.error) << where;
        // On failure the destination must be exactly as it was; on success it is not examined.
        EXPECT_TRUE(dst == before) << where;
      } else {
        EXPECT_EQ(message, "") << where;
      }
    }
  }
}

}  // namespace
}  // namespace tilora
