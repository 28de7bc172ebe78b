/*
 * Decides the GIF colour table and rewrites the pixel indices to match it; only the transparent
 * case reorders entries and renumbers indices.
 */
#include "gif/color_table.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace tilora::gif {

int BitsFor(size_t entries) {
  int bits = 1;
  while ((size_t(1) << bits) < entries) ++bits;
  return bits;
}

ColorTable BuildColorTable(const Palette& palette, std::vector<uint8_t>& indices,
                           const Bitmap& strip, bool transparent, Color transparentColor) {
  ColorTable table;
  if (!transparent) {
    table.entries.assign(palette.begin(), palette.end());
    return table;
  }

  std::array<uint64_t, 256> counts{};
  for (uint8_t i : indices) ++counts[i];
  std::array<int, 256> order;
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return counts[size_t(a)] > counts[size_t(b)]; });

  std::array<uint8_t, 256> renumber{};
  for (int entry : order) {
    // The counts are in descending order, so the first zero ends the used entries; unused entries
    // get no slot in the table.
    if (counts[size_t(entry)] == 0) break;
    renumber[size_t(entry)] = uint8_t(table.entries.size());
    table.entries.push_back(palette[size_t(entry)]);
  }
  for (uint8_t& i : indices) i = renumber[i];

  // A table of 256 used colours leaves no index for transparency, so transparent pixels keep their
  // mapped colours.
  if (table.entries.size() == 256) {
    table.sorted = true;
    return table;
  }
  table.transparentIndex = int(table.entries.size());
  table.entries.push_back(kBlack);
  const size_t width = size_t(strip.Width());
  for (int y = 0; y < strip.Height(); ++y) {
    const uint8_t* p = strip.Row(y);
    uint8_t* out = indices.data() + size_t(y) * width;
    for (size_t x = 0; x < width; ++x, p += 3) {
      // Strip rows store blue, green, red, and the match must be exact on all three.
      if (p[2] == transparentColor.r && p[1] == transparentColor.g && p[0] == transparentColor.b)
        out[x] = uint8_t(table.transparentIndex);
    }
  }
  return table;
}

}  // namespace tilora::gif
