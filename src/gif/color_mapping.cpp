/*
 * Turns a bitmap's pixels into palette indices by nearest colour, caching each answer per cell of
 * the top five bits of each channel, so repeated colours skip the palette search.
 */
#include "gif/color_mapping.h"

#include <cstdlib>

namespace tilora::gif {

ColorMapper::ColorMapper(const Palette& palette)
    : palette_(palette), cache_(size_t(32 * 32 * 32), kEmpty) {
  for (int i = 0; i < int(palette_.size()); ++i) {
    int16_t& cell = cache_[size_t(CellOf(palette_[size_t(i)]))];
    // Entries are walked upward, so the first entry to reach a cell keeps it.
    if (cell == kEmpty) cell = int16_t(i);
  }
}

uint8_t ColorMapper::Map(Color c) {
  int16_t& cell = cache_[size_t(CellOf(c))];
  if (cell == kEmpty) cell = Nearest(c);
  return uint8_t(cell);
}

uint8_t ColorMapper::Nearest(Color c) const {
  int best = 0;
  int bestDistance = 1 << 30;
  for (int i = 0; i < int(palette_.size()); ++i) {
    const Color& e = palette_[size_t(i)];
    const int d = std::abs(int(e.r) - c.r) + std::abs(int(e.g) - c.g) + std::abs(int(e.b) - c.b);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return uint8_t(best);
}

std::vector<uint8_t> MapPixels(const Bitmap& bitmap, const Palette& palette) {
  ColorMapper mapper(palette);
  const size_t width = size_t(bitmap.Width());
  std::vector<uint8_t> indices(width * size_t(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.Row(y);
    uint8_t* out = indices.data() + size_t(y) * width;
    if (y % 2 == 0) {
      for (size_t x = 0; x < width; ++x) {
        const uint8_t* p = row + 3 * x;
        // Each pixel's bytes are stored as blue, green, red, hence the reversed order.
        out[x] = mapper.Map(Color(p[2], p[1], p[0]));
      }
    } else {
      for (size_t x = width; x-- > 0;) {
        const uint8_t* p = row + 3 * x;
        out[x] = mapper.Map(Color(p[2], p[1], p[0]));
      }
    }
  }
  return indices;
}

}  // namespace tilora::gif
