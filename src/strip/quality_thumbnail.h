#pragma once

#include "picture/picture.h"
#include "raster/rect.h"

namespace tilora {

// Turns a freshly loaded picture into the bitmap of one thumbnail, resampled with Lanczos3:
// afterwards picture.pixels is exactly rect's size (empty for a zero or negative width or
// height) and picture holds no vector image. Every picture converts, icons and metafiles
// included (their pixels are already rendered). Transparency survives:
// - with a key colour (a PNG with single-colour transparency) the alpha is dropped and the
//   key colour kept, so the drawer leaves out resampled pixels of exactly that colour;
// - otherwise an alpha channel is resampled with the same taps as the colours, so the
//   thumbnail blends onto the strip as the quick draw does.
// When the resampler refuses the sizes (a rectangle 1 pixel high for a picture more than 1
// pixel high, or likewise wide), the thumbnail shows the picture's top-left corner at its
// own scale, padded with white (and opaque alpha) where the picture is smaller.
void QualityThumbnail(Picture& picture, const Rect& rect);

}  // namespace tilora
