#pragma once

#include <string>

#include "raster/bitmap.h"
#include "raster/byte_sink.h"

namespace tilora {

enum class SaveFormat { Jpeg, Gif, Png, Bmp, Webp };

// The format a file name selects: the first four characters of its extension (".jpg",
// ".gif", ".png", ".bmp"), case ignored; WebP for the whole extension ".webp" in any case;
// JPEG for anything else.
SaveFormat SaveFormatFor(const std::string& path);

// Writes the strip to path in the format its extension selects. The transparent colour is
// the strip's bottom-left pixel. The file is replaced only when complete; on failure the
// earlier file of that name, if any, is untouched.
void SaveStripAs(const std::string& path, const Bitmap& strip, bool transparent);

void WriteBmp(ByteSink& out, const Bitmap& strip);
void WritePng(ByteSink& out, const Bitmap& strip, bool transparent);
void WriteJpeg(ByteSink& out, const Bitmap& strip);
// Lossy WebP at quality 90; a strip over 16383 pixels a side fails with "WebP error #5".
void WriteWebp(ByteSink& out, const Bitmap& strip);

}  // namespace tilora
