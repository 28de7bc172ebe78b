#pragma once

#include "raster/bitmap.h"
#include "strip/strip_settings.h"

namespace tilora {

// Clip shapes are pixel masks. The one rule for curves: a pixel belongs to a curved shape
// when its centre lies inside (or on) the curve. The picture, the frame band and the
// background all test the same mask, so they agree pixel for pixel.

// The whole rectangle.
Mask RectangleShape(const Rect& rect);
// The rectangle with each corner cut to a quarter of an ellipse e pixels wide and high.
Mask RoundedShape(const Rect& rect, int e);
// The ellipse inscribed in the rectangle.
Mask EllipseShape(const Rect& rect);

// The band of w pixels along the inside of a shape: its pixels that have a pixel outside
// the shape at most w columns and at most w rows away.
Mask InnerBand(const Mask& shape, int w);

// Paints every pixel of mask in colour c.
void FillMask(Bitmap& bitmap, const Mask& mask, Color c);

}  // namespace tilora
