#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "raster/bitmap.h"

namespace tilora {

// A picture that is drawn by playing it back at the size it is drawn to (a metafile).
// It also has a natural size, at which it is converted to a bitmap.
class VectorImage {
 public:
  virtual ~VectorImage() = default;
  virtual int NaturalWidth() const = 0;
  virtual int NaturalHeight() const = 0;
  // Renders the whole image into a width x height bitmap; alpha receives one coverage byte
  // per pixel (0 where nothing was drawn).
  virtual void Render(int width, int height, Bitmap& pixels, std::vector<uint8_t>& alpha) const = 0;
};

// A decoded picture: what every decoder returns and what the builder draws.
struct Picture {
  // The colours, 24 bits a pixel. For a vector image: its rendering at its natural size.
  Bitmap pixels;
  // Transparency as per-pixel coverage (0 transparent .. 255 opaque), one byte per pixel
  // of pixels, or empty for an opaque picture. A GIF's transparent colour, an icon's mask
  // and a PNG's tRNS or alpha channel all arrive here.
  std::vector<uint8_t> alpha;
  // A PNG with single-colour transparency (the tRNS colour of a grey or truecolour PNG, or
  // a palette whose tRNS leaves exactly one entry less than opaque): its key colour. The
  // quality draw leaves out resampled pixels of exactly this colour.
  std::optional<Color> keyColor;
  // Set for metafiles; pixels/alpha then hold the natural-size rendering.
  std::shared_ptr<const VectorImage> vector;
  // The decoder's name, for messages ("JPEG", "PNG", "BMP"...).
  std::string format;

  int Width() const { return pixels.Width(); }
  int Height() const { return pixels.Height(); }
  bool HasAlpha() const { return !alpha.empty(); }
  AlphaView Alpha() const { return alpha; }
};

}  // namespace tilora
