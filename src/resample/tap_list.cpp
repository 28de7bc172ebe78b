#include "resample/tap_list.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "raster/error.h"

namespace tilora {

namespace {

using Extended = long double;

void AddTap(TapList& list, int64_t j, int n, float weight) {
  if (weight == 0) return;
  // room always covers the whole window, so this cannot fire; it guards the invariant.
  if (int(list.taps.size()) >= list.room) throw Error("Tap list overrun");
  list.taps.push_back({ReflectIndex(j, n), weight});
}

}  // namespace

float ResampleScale(int n, int m) {
  if (n == 1) return float(Extended(m) / Extended(n));
  return float(Extended(m - 1) / Extended(n - 1));
}

int32_t ReflectIndex(int64_t j, int n) {
  if (j < 0) {
    j = -j;
  } else if (j >= n) {
    j = 2 * int64_t(n) - 1 - j;
  }
  if (j < 0) return 0;
  if (j >= n) return n - 1;
  return int32_t(j);
}

std::vector<TapList> BuildTapLists(int n, int m, float scale, const FilterEntry& filter) {
  std::vector<TapList> lists(m > 0 ? size_t(m) : 0);
  if (m <= 0) return lists;
  const WeightFunction f = filter.weight;
  const Extended s = scale;
  const Extended r = filter.radius;
  if (s < 1) {
    const Extended w = float(r / s);
    const Extended k = float(1 / s);
    for (int i = 0; i < m; ++i) {
      TapList& list = lists[size_t(i)];
      const Extended c = float(Extended(i) / s);
      const int64_t first = int64_t(std::floor(c - w));
      const int64_t last = int64_t(std::ceil(c + w));
      // A list's room is trunc(2w + 1), but the float roundings of w, k and the arguments
      // can admit one tap more at an end of the window, so the room is widened to the
      // whole window when that is longer.
      const int64_t window = last - first + 1;
      const int64_t room = std::max<int64_t>(int64_t(2 * w + 1), window);
      // Only a source hundreds of millions of pixels long, shrunk to a few, gets here.
      if (room > std::numeric_limits<int>::max()) throw Error("Source bitmap too large");
      list.room = int(room);
      list.taps.reserve(size_t(room));
      for (int64_t j = first; j <= last; ++j) {
        const float a = float((c - Extended(j)) / k);
        AddTap(list, j, n, float(Extended(f(a)) / k));
      }
    }
  } else {
    const int room = int(2 * r + 1);
    for (int i = 0; i < m; ++i) {
      TapList& list = lists[size_t(i)];
      const Extended c = float(Extended(i) / s);
      list.room = room;
      list.taps.reserve(size_t(room));
      // Without widening a non-zero weight needs |c - j| < r, which at most trunc(2r + 1)
      // positions satisfy (rounding c - j to a float cannot bring r or more below r).
      const int64_t first = int64_t(std::floor(c - r));
      const int64_t last = int64_t(std::ceil(c + r));
      for (int64_t j = first; j <= last; ++j) {
        AddTap(list, j, n, f(float(c - Extended(j))));
      }
    }
  }
  return lists;
}

}  // namespace tilora
