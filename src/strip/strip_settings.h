#pragma once

#include <string>

#include "raster/color.h"

namespace tilora {

enum class BackgroundMode { Color = 0, Graphic = 1, Transparent = 2 };
enum class EdgeStyle { ThreeD = 0, Plain = 1, None = 2 };
enum class ImageStyle {
  Rectangle = 0,
  Rounded = 1,
  Ellipse = 2,
  Lowered3D = 3,
  Raised3D = 4,
  Random = 5
};

// The desktop colour scheme's colours that settings may refer to.
struct SystemColors {
  Color light3D{227, 227, 227};
  Color darkShadow3D{105, 105, 105};
  Color desktop{58, 110, 165};
};

// A colour setting: a plain colour, or a system colour resolved each time it is drawn.
struct ColorSetting {
  enum class Kind { Plain, Light3D, DarkShadow3D, Desktop };
  Kind kind = Kind::Plain;
  Color color;

  static ColorSetting Plain(Color c) { return {Kind::Plain, c}; }
  static ColorSetting System(Kind k) { return {k, Color()}; }
  Color Resolve(const SystemColors& system) const {
    switch (kind) {
      case Kind::Light3D:
        return system.light3D;
      case Kind::DarkShadow3D:
        return system.darkShadow3D;
      case Kind::Desktop:
        return system.desktop;
      case Kind::Plain:
        break;
    }
    return color;
  }
  friend bool operator==(const ColorSetting&, const ColorSetting&) = default;
};

// A text font: face, character (em) height in pixels, style and colour.
struct TextFont {
  std::string family = "Arial";
  int height = 13;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  Color color = kBlack;
  friend bool operator==(const TextFont&, const TextFont&) = default;
};

inline constexpr Color kDefaultFrameColor{160, 160, 164};

// The range of a numeric setting: what its field clamps to when left, its step and its value
// at start. The window's fields and the command line's options share these.
struct SettingRange {
  int min;
  int max;
  int step;
  int initial;
  constexpr int Clamp(int v) const { return v < min ? min : v > max ? max : v; }
};

inline constexpr SettingRange kStripWidthRange{200, 2000, 10, 800};
inline constexpr SettingRange kColumnsRange{1, 12, 1, 3};
inline constexpr SettingRange kFrameWidthRange{0, 5, 1, 2};

// Everything the builder reads besides the file list, the width and the columns. The
// defaults are the window's.
struct StripSettings {
  BackgroundMode background = BackgroundMode::Color;
  ColorSetting backgroundColor = ColorSetting::System(ColorSetting::Kind::Desktop);
  std::string backgroundGraphic;  // full path, empty until chosen
  EdgeStyle edge = EdgeStyle::Plain;
  ImageStyle style = ImageStyle::Rounded;
  ColorSetting frameColor = ColorSetting::Plain(kDefaultFrameColor);
  int frameWidth = kFrameWidthRange.initial;
  bool preview = true;
  TextFont captionFont;
  bool number = false;
  bool filename = false;
};

// The credit line's font: Arial, italic, white, 13 pixels.
inline TextFont CreditFont() {
  TextFont f;
  f.italic = true;
  f.color = kWhite;
  return f;
}

}  // namespace tilora
