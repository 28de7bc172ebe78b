#include "resample/filters.h"

#include <cmath>
#include <limits>

namespace tilora {

// The resampler's bytes are defined in terms of the 64-bit significand of the x87 format.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 extended format");

namespace {

using Extended = long double;

constexpr Extended kPi = 3.14159265358979323846264338327950288L;
constexpr Extended kTwoThirds = 2.0L / 3.0L;
constexpr Extended kOneSixth = 1.0L / 6.0L;
constexpr Extended kSixteenThirds = 16.0L / 3.0L;
constexpr Extended kMinusSevenThirds = -7.0L / 3.0L;
constexpr Extended kThirtyTwoThirds = 32.0L / 3.0L;

}  // namespace

float BoxWeight(float x) {
  return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f;
}

float TriangleWeight(float x) {
  const Extended t = std::fabs(x);
  return t < 1 ? float(1 - t) : 0.0f;
}

float HermiteWeight(float x) {
  const Extended t = std::fabs(x);
  return t < 1 ? float((t * t) * (2 * t - 3) + 1) : 0.0f;
}

float BellWeight(float x) {
  const Extended t = std::fabs(x);
  if (t < 0.5L) return float(0.75L - t * t);
  if (t < 1.5L) {
    const Extended u = float(t - 1.5L);
    return float((u * u) * 0.5L);
  }
  return 0.0f;
}

float BSplineWeight(float x) {
  const Extended t = std::fabs(x);
  if (t < 1) {
    const Extended s = float(t * t);
    return float(((0.5L * s) * t - s) + kTwoThirds);
  }
  if (t < 2) {
    const Extended u = float(2 - t);
    return float(((u * u) * kOneSixth) * u);
  }
  return 0.0f;
}

float NormalizedSinc(float y) {
  if (y == 0) return 1.0f;
  const Extended p = float(kPi * y);
  // The double sine of the float p is correct to within a unit of a double's last place,
  // far closer than a float's result needs, and several times quicker than the x87 one.
  return float(Extended(std::sin(double(p))) / p);
}

float Lanczos3Weight(float x) {
  const Extended t = std::fabs(x);
  if (t < 3) {
    const Extended a = NormalizedSinc(float(t));
    const Extended b = NormalizedSinc(float(t / 3));
    return float(b * a);
  }
  return 0.0f;
}

float MitchellWeight(float x) {
  const Extended t = std::fabs(x);
  const Extended s = float(t * t);
  if (t < 1) {
    const Extended v = float((t * s) * 7 + (-12) * s + kSixteenThirds);
    return float(v / 6);
  }
  if (t < 2) {
    const Extended v = float((t * s) * kMinusSevenThirds + 12 * s + (-20) * t + kThirtyTwoThirds);
    return float(v / 6);
  }
  return 0.0f;
}

const std::array<FilterEntry, 8> FilterTable = {{
    {"None", nullptr, 0.0f},
    {"Box", BoxWeight, 0.5f},
    {"Triangle", TriangleWeight, 1.0f},
    {"Hermite", HermiteWeight, 1.0f},
    {"Bell", BellWeight, 1.5f},
    {"B-Spline", BSplineWeight, 2.0f},
    {"Lanczos3", Lanczos3Weight, 3.0f},
    {"Mitchell", MitchellWeight, 2.0f},
}};

}  // namespace tilora
