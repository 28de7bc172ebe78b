#pragma once

#include <random>
#include <string>

#include "picture/picture.h"
#include "raster/bitmap.h"
#include "strip/strip_settings.h"
#include "strip/text.h"

namespace tilora {

// Draws one thumbnail: the picture in rect, its frame and its caption. settings are those
// read for this thumbnail; captionEdges are the strip's (hard on a see-through strip).
// madeThumbnail says that picture already is its QualityThumbnail for rect's size, which the
// quality draw then places as it is. On return rect is the rectangle the caption was placed
// against.
void DrawThumbnail(Bitmap& strip, Picture& picture, Rect& rect, int cell, int n,
                   const std::string& entry, std::mt19937& generator, const StripSettings& settings,
                   const SystemColors& colors, GlyphEdges captionEdges = GlyphEdges::Smooth,
                   bool madeThumbnail = false);

}  // namespace tilora
