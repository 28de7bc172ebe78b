#pragma once

#include <cstdint>

namespace tilora {

struct Color {
  uint8_t r = 0, g = 0, b = 0;

  constexpr Color() = default;
  constexpr Color(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
  // 0xRRGGBB
  static constexpr Color FromRgb(uint32_t rgb) {
    return Color(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
  }
  constexpr uint32_t Rgb() const { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; }
  friend constexpr bool operator==(Color, Color) = default;
};

// The colour a strip on the "Transparent" background is painted with, and which viewers of
// its PNG and GIF files leave out.
inline constexpr Color kSeeThrough{255, 0, 255};
inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kBlack{0, 0, 0};

}  // namespace tilora
