#pragma once

#include "raster/bitmap.h"
#include "raster/byte_sink.h"

namespace tilora {

// Reduces the strip to 256 colours and writes it as one GIF image. With transparent set,
// pixels of exactly transparentColor become the transparent entry.
void WriteGifFile(ByteSink& out, const Bitmap& strip, bool transparent, Color transparentColor);

}  // namespace tilora
