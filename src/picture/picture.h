#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "raster/bitmap.h"

namespace tilora {

// A picture that is drawn by playing it back at the size it is drawn to (a metafile).
// It also has a natural size, which its header states and which fits it into its cell.
class VectorImage {
 public:
  virtual ~VectorImage() = default;
  virtual int NaturalWidth() const = 0;
  virtual int NaturalHeight() const = 0;
  // Renders the whole image into a width x height bitmap; alpha receives one coverage byte
  // per pixel (0 where nothing was drawn).
  virtual void Render(int width, int height, Bitmap& pixels, std::vector<uint8_t>& alpha) const = 0;
  // The top-left keepWidth x keepHeight part (at most the whole) of the image rendered at
  // width x height, paying only for that part where the image can.
  virtual void RenderTopLeft(int width, int height, int keepWidth, int keepHeight, Bitmap& pixels,
                             std::vector<uint8_t>& alpha) const;
};

// A decoded picture: what every decoder returns and what the builder draws.
struct Picture {
  // The colours, 24 bits a pixel. A vector image has none until it is rendered at the size
  // it is drawn to (RenderVector).
  Bitmap pixels;
  // Transparency as per-pixel coverage (0 transparent .. 255 opaque), one byte per pixel
  // of pixels, or empty for an opaque picture. A GIF's transparent colour, an icon's mask
  // and a PNG's tRNS or alpha channel all arrive here.
  std::vector<uint8_t> alpha;
  // A PNG with single-colour transparency (the tRNS colour of a grey or truecolour PNG, or
  // a palette whose tRNS leaves exactly one entry less than opaque): its key colour. The
  // quality draw leaves out resampled pixels of exactly this colour.
  std::optional<Color> keyColor;
  // Set for metafiles; pixels/alpha then hold its rendering, once it has one.
  std::shared_ptr<const VectorImage> vector;
  // The decoder's name, for messages ("JPEG", "PNG", "BMP"...).
  std::string format;

  // The size of its pixels; a vector image not rendered yet has its natural size.
  int Width() const { return Unrendered() ? vector->NaturalWidth() : pixels.Width(); }
  int Height() const { return Unrendered() ? vector->NaturalHeight() : pixels.Height(); }
  bool Unrendered() const { return vector && pixels.IsEmpty(); }
  bool HasAlpha() const { return !alpha.empty(); }
  AlphaView Alpha() const { return alpha; }
};

// A picture that may have been decoded smaller than it is, for showing it: its pixels, and
// the size of the whole picture upright, as a full decode would give it.
struct ReducedPicture {
  Picture picture;
  int fullWidth = 0;
  int fullHeight = 0;
};

// Renders a vector picture into its pixels and alpha at width x height: the size it is
// drawn to, so that a header's natural size costs nothing unless it is what is drawn.
// Nothing happens to a picture that is not a vector image.
void RenderVector(Picture& picture, int width, int height);
// The tiles of a background: the natural size, of which only the top-left part that a
// canvas of canvasWidth x canvasHeight shows.
void RenderTile(Picture& picture, int canvasWidth, int canvasHeight);
inline void RenderAtNaturalSize(Picture& picture) {
  if (picture.vector)
    RenderVector(picture, picture.vector->NaturalWidth(), picture.vector->NaturalHeight());
}

}  // namespace tilora
