#pragma once

#include <array>

namespace tilora {

// A reconstruction filter's weight at a distance x in source pixels (after any widening).
using WeightFunction = float (*)(float x);

struct FilterEntry {
  const char* name;
  WeightFunction weight;  // nullptr for the placeholder entry 0
  float radius;           // the weight is 0 for every |x| >= radius
};

// The weight functions. Stored values are 32-bit floats, every expression is evaluated in
// x87 extended precision: the bytes the resampler produces depend on exactly these roundings.
float BoxWeight(float x);
float TriangleWeight(float x);
float HermiteWeight(float x);
float BellWeight(float x);
float BSplineWeight(float x);
float Lanczos3Weight(float x);
float MitchellWeight(float x);
// sin(pi * y) / (pi * y), with pi * y rounded to a float before the sine is taken.
float NormalizedSinc(float y);

// Entry 0 names no filter; 1 "Box" to 7 "Mitchell".
extern const std::array<FilterEntry, 8> FilterTable;

inline constexpr int kLanczos3Filter = 6;

}  // namespace tilora
