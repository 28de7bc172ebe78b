#pragma once

#include <cstdint>
#include <span>

#include "picture/picture.h"

namespace tilora {

// The orientation (1..8) that an EXIF block records, or 1 when it records none or cannot be
// read: a damaged EXIF block does not make a picture unreadable. exif is the TIFF structure
// itself; a leading "Exif\0\0" (as JPEG's APP1 and some WebP writers store it) is skipped.
int ExifOrientation(std::span<const uint8_t> exif);

// Where pixel (sx, sy) of a stored w x h picture goes once it is turned upright as EXIF
// orientation 1..8 asks; a decoder can put each row there as it comes.
void UprightPlaceOf(int orientation, int w, int h, int sx, int sy, int& x, int& y);

// Puts row sy (w pixels, blue-green-red) of a stored w x h picture where orientation (2..8)
// puts it in the upright bitmap dst, so that a decoder holds the picture once.
void PlaceRowUpright(Bitmap& dst, int orientation, int w, int h, int sy, const uint8_t* row);

// The picture turned upright as an EXIF orientation (1..8) asks, its alpha with it.
// Orientation 1, or any value outside 2..8, returns the picture unchanged and uncopied.
Picture Upright(Picture picture, int orientation);

}  // namespace tilora
