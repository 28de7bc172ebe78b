/*
 * Assembles the palette with fixed colours at both ends and octree colours in between.
 */
#include "gif/palette.h"

#include <algorithm>

namespace tilora::gif {

const std::array<Color, 20> kStaticColors = {{
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
}};

Palette BuildPalette(std::span<const Color> octreeColors) {
  Palette palette;
  // Entries that no colour reaches keep kUnusedEntryColor.
  palette.fill(kUnusedEntryColor);
  std::copy_n(kStaticColors.begin(), 10, palette.begin());
  // Octree colours beyond kMaxOctreeColors are dropped.
  std::copy_n(octreeColors.begin(), std::min<size_t>(octreeColors.size(), kMaxOctreeColors),
              palette.begin() + kFirstOctreeEntry);
  // The last ten fixed colours take entries 246 to 255.
  std::copy_n(kStaticColors.begin() + 10, 10, palette.begin() + 246);
  return palette;
}

}  // namespace tilora::gif
