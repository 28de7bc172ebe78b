#pragma once

#include <array>
#include <span>

#include "raster/color.h"

namespace tilora::gif {

using Palette = std::array<Color, 256>;

// The 20 colours every desktop palette reserves, in their stock order: the first ten open
// the palette, the last ten close it.
extern const std::array<Color, 20> kStaticColors;

// Where the quantizer's colours go: entries 10 to 245.
inline constexpr int kFirstOctreeEntry = 10;
inline constexpr int kMaxOctreeColors = 236;

// The palette entries that the quantizer leaves empty are black. Black is also static
// entry 0, which is lower and shares their cache cell, so the mapping never picks them.
inline constexpr Color kUnusedEntryColor = kBlack;

// The static colours at entries 0-9 and 246-255 around the quantizer's colours (at most
// 236, extra ones ignored), the rest kUnusedEntryColor.
Palette BuildPalette(std::span<const Color> octreeColors);

}  // namespace tilora::gif
