#pragma once

#include <QColor>
#include <QFont>
#include <QImage>

#include "raster/bitmap.h"
#include "strip/strip_settings.h"

namespace tilora {

// The one place where the core's values meet Qt's: fonts, colours and bitmaps.

// A font setting as Qt draws it: the height is the character (em) height in pixels.
QFont ToQFont(const TextFont& font);
// Back from Qt's font dialog: a size in points is turned into pixels at the screen's
// resolution.
TextFont FromQFont(const QFont& font, const QColor& color);

QColor ToQColor(Color c);
Color FromQColor(const QColor& c);

// The bitmap's own rows as a QImage, without a copy: painting on it paints on the bitmap.
// Valid as long as the bitmap is neither resized nor destroyed.
QImage BitmapView(Bitmap& bitmap);
QImage BitmapView(const Bitmap& bitmap);
// A copy of the bitmap as an opaque 32-bit QImage; null for an empty bitmap.
QImage ToQImage(const Bitmap& bitmap);

}  // namespace tilora
