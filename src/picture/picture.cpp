/*
 * Renders vector pictures into a Picture's pixels and alpha, either whole at a requested size or
 * as the top-left part of their natural size that a tiling canvas shows. The base RenderTopLeft
 * renders everything and then copies out the part to keep.
 */
#include "picture/picture.h"

#include <algorithm>
#include <utility>

namespace tilora {

void VectorImage::RenderTopLeft(int width, int height, int keepWidth, int keepHeight,
                                Bitmap& pixels, std::vector<uint8_t>& alpha) const {
  Render(width, height, pixels, alpha);
  keepWidth = std::clamp(keepWidth, 0, pixels.Width());
  keepHeight = std::clamp(keepHeight, 0, pixels.Height());
  // When the kept part is the whole render, the render is kept as it is, with no copy.
  if (keepWidth == pixels.Width() && keepHeight == pixels.Height()) return;
  Bitmap part(keepWidth, keepHeight);
  std::vector<uint8_t> partAlpha(size_t(keepWidth) * size_t(keepHeight));
  for (int y = 0; y < keepHeight; ++y) {
    std::copy_n(pixels.Row(y), 3 * size_t(keepWidth), part.Row(y));
    std::copy_n(alpha.data() + size_t(y) * size_t(width), size_t(keepWidth),
                partAlpha.data() + size_t(y) * size_t(keepWidth));
  }
  pixels = std::move(part);
  alpha = std::move(partAlpha);
}

void RenderTile(Picture& picture, int canvasWidth, int canvasHeight) {
  if (!picture.vector) return;
  const int width = picture.vector->NaturalWidth(), height = picture.vector->NaturalHeight();
  // Negative canvas sizes clamp to 0 and larger ones to the natural size; e.g. a 300 x 200 tile on
  // a 250 x 500 canvas keeps 250 x 200.
  picture.vector->RenderTopLeft(width, height, std::min(width, std::max(0, canvasWidth)),
                                std::min(height, std::max(0, canvasHeight)), picture.pixels,
                                picture.alpha);
}

void RenderVector(Picture& picture, int width, int height) {
  if (!picture.vector) return;
  picture.vector->Render(std::max(0, width), std::max(0, height), picture.pixels, picture.alpha);
}

}  // namespace tilora
