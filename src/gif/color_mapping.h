#pragma once

#include <cstdint>
#include <vector>

#include "gif/palette.h"
#include "raster/bitmap.h"

namespace tilora::gif {

// Maps colours to palette entries without dithering. The nearest entry is the one with the
// smallest sum of absolute red, green and blue differences, the lowest on ties; it goes
// through a cache of one cell per top five bits of red, green and blue, so each cell costs
// at most one search. The cells of the palette's own colours are filled first (the lower
// entry keeps a shared cell); any other cell is decided by the first colour looked up in it.
class ColorMapper {
 public:
  explicit ColorMapper(const Palette& palette);

  uint8_t Map(Color c);
  // The exact nearest entry, without the cache.
  uint8_t Nearest(Color c) const;

 private:
  static constexpr int16_t kEmpty = -1;
  static int CellOf(Color c) { return (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3); }

  Palette palette_;
  std::vector<int16_t> cache_;
};

// One palette index per pixel, rows from the top. The rows are looked up in serpentine
// order (the first from the left, the next from the right, alternating), which decides
// which colour claims a shared cache cell.
std::vector<uint8_t> MapPixels(const Bitmap& bitmap, const Palette& palette);

}  // namespace tilora::gif
