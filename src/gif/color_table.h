#pragma once

#include <cstdint>
#include <vector>

#include "gif/palette.h"
#include "raster/bitmap.h"

namespace tilora::gif {

// The colour table a GIF image carries, before its padding to a power of two.
struct ColorTable {
  std::vector<Color> entries;
  int transparentIndex = -1;  // the appended transparent entry, or -1
  bool sorted = false;        // entries ordered by decreasing use, with no transparent entry
};

// The bits per pixel a table of this many entries needs: the smallest n >= 1 with
// 2^n >= entries.
int BitsFor(size_t entries);

// Without transparency the table is the whole palette in palette order. With it, the used
// entries by decreasing use (palette order among equal counts), indices renumbered to match;
// then, when fewer than 256 remain, a black transparent entry is appended and every pixel of
// exactly transparentColor in the strip takes it. The entries such pixels used before stay.
ColorTable BuildColorTable(const Palette& palette, std::vector<uint8_t>& indices,
                           const Bitmap& strip, bool transparent, Color transparentColor);

}  // namespace tilora::gif
