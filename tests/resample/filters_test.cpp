/*
 * Checks the filter table's order, names, weight functions and support radii, then the weight
 * values at sample points, their symmetry, and where each function becomes zero. Other tests rely
 * on these indices, for example 2 for Triangle and 6 for Lanczos3.
 */
#include "resample/filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tilora {
namespace {

TEST(FilterTable, NamesFunctionsAndRadii) {
  const struct {
    const char* name;
    WeightFunction f;
    float r;
  } expected[] = {{"None", nullptr, 0},
                  {"Box", BoxWeight, 0.5f},
                  {"Triangle", TriangleWeight, 1},
                  {"Hermite", HermiteWeight, 1},
                  {"Bell", BellWeight, 1.5f},
                  {"B-Spline", BSplineWeight, 2},
                  {"Lanczos3", Lanczos3Weight, 3},
                  {"Mitchell", MitchellWeight, 2}};
  for (size_t i = 0; i < FilterTable.size(); ++i) {
    EXPECT_EQ(std::string(FilterTable[i].name), expected[i].name);
    EXPECT_EQ(FilterTable[i].weight, expected[i].f) << i;
    EXPECT_EQ(FilterTable[i].radius, expected[i].r) << i;
  }
}

TEST(WeightFunctions, MatchTheTableToSevenDigits) {
  // Triangle, Hermite, Bell, B-Spline, Lanczos3, Mitchell; NAN marks "about -2.3e-8".
  const struct {
    float t;
    double w[6];
  } rows[] = {
      {0, {1, 1, 0.75, 0.6666667, 1, 0.8888889}},
      {0.25f, {0.75, 0.84375, 0.6875, 0.6119792, 0.8900670, 0.7821181}},
      {0.5f, {0.5, 0.5, 0.5, 0.4791667, 0.6079271, 0.5347222}},
      {1, {0, 0, 0.125, 0.1666667, NAN, 0.0555556}},
      {1.5f, {0, 0, 0, 0.0208333, -0.1350949, -0.0347222}},
      {2.5f, {0, 0, 0, 0, 0.0243171, 0}},
  };
  for (const auto& row : rows) {
    for (int f = 0; f < 6; ++f) {
      // f + 2 skips None and Box, so the columns run from Triangle to Mitchell.
      const WeightFunction weight = FilterTable[size_t(f + 2)].weight;
      // Lanczos3 at t = 1 is checked on its own, with a looser bound, in the next test.
      if (std::isnan(row.w[f])) continue;
      EXPECT_NEAR(weight(row.t), row.w[f], 5e-8)
          << FilterTable[size_t(f + 2)].name << " t=" << row.t;
      // Symmetry is checked exactly, not within a tolerance.
      EXPECT_EQ(weight(-row.t), weight(row.t)) << "symmetric";
    }
  }
}

TEST(WeightFunctions, Lanczos3IsNotQuiteZeroAtWholeNumbers) {
  // pi * t is rounded to a float before the sine, so the zeros move off the integers.
  EXPECT_NEAR(Lanczos3Weight(1), -2.3e-8, 0.1e-8);
  EXPECT_NEAR(Lanczos3Weight(2), 1.2e-8, 0.1e-8);
  // At the radius the support cutoff gives an exact zero, unlike at 1 and 2.
  EXPECT_EQ(Lanczos3Weight(3), 0);
  EXPECT_EQ(NormalizedSinc(0), 1);
}

TEST(WeightFunctions, ZeroFromTheSupportRadiusOn) {
  // Starts at 2: None has no function, and Box treats its two edges differently, as the last test
  // shows.
  for (size_t i = 2; i < FilterTable.size(); ++i) {
    const FilterEntry& e = FilterTable[i];
    // Covers the radius itself, the next float above it, one past it and far outside, on both
    // signs.
    for (float x : {e.radius, std::nextafter(e.radius, 10.0f), e.radius + 1, 100.0f}) {
      EXPECT_EQ(e.weight(x), 0) << e.name << " " << x;
      EXPECT_EQ(e.weight(-x), 0) << e.name << " " << -x;
    }
    // The last float below the radius must still give a non-zero weight.
    EXPECT_NE(e.weight(std::nextafter(e.radius, 0.0f)), 0) << e.name;
  }
}

TEST(WeightFunctions, BoxTestsXItselfNotItsMagnitude) {
  // Box covers the half-open interval (-0.5, 0.5]: +0.5 is inside and -0.5 is outside.
  EXPECT_EQ(BoxWeight(0.5f), 1);
  EXPECT_EQ(BoxWeight(-0.5f), 0);
  EXPECT_EQ(BoxWeight(std::nextafter(-0.5f, 0.0f)), 1);
  EXPECT_EQ(BoxWeight(std::nextafter(0.5f, 1.0f)), 0);
}

}  // namespace
}  // namespace tilora
