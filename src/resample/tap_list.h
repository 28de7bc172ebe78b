#pragma once

#include <cstdint>
#include <vector>

#include "resample/filters.h"

namespace tilora {

// One contribution to a destination pixel: a source pixel (or intermediate row) and its
// weight, never zero.
struct Tap {
  int32_t index;
  float weight;
};

// The taps of one destination column or row, in the order the filter window produced them.
// The same index may occur twice (the edges reflect). room is fixed before the list is
// filled, and taps never grow past it.
struct TapList {
  int room = 0;
  std::vector<Tap> taps;
};

// The scale of one direction with n source and m destination pixels, rounded to a float:
// m / n for a one-pixel source, else (m - 1) / (n - 1), so that the first and last
// destination pixels sit on the first and last source pixels.
float ResampleScale(int n, int m);

// Maps a window position onto the source: about the centre of pixel 0 at the start, about
// the outer edge of the last pixel at the end. A position more than one source length out
// (only a source of a few pixels gets those) is clamped to the nearest edge pixel.
int32_t ReflectIndex(int64_t j, int n);

// One tap list per destination index 0 .. m - 1 for n source pixels at the given scale
// (which must not be 0). Shrinking (scale < 1) widens the filter by 1 / scale.
std::vector<TapList> BuildTapLists(int n, int m, float scale, const FilterEntry& filter);

}  // namespace tilora
