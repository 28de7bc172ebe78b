#pragma once

#include <string>

#include "raster/bitmap.h"
#include "raster/byte_sink.h"

namespace tilora {

enum class SaveFormat { Jpeg, Gif, Png, Bmp };

// The format a file name selects: the first four characters of its extension (".jpg",
// ".gif", ".png", ".bmp"), case ignored; JPEG for anything else.
SaveFormat SaveFormatFor(const std::string& path);

// Writes the strip to path in the format its extension selects. The transparent colour is
// the strip's bottom-left pixel. The file is replaced only when complete; on failure the
// earlier file of that name, if any, is untouched.
void SaveStripAs(const std::string& path, const Bitmap& strip, bool transparent);

void WriteBmp(ByteSink& out, const Bitmap& strip);
void WritePng(ByteSink& out, const Bitmap& strip, bool transparent);
void WriteJpeg(ByteSink& out, const Bitmap& strip);

}  // namespace tilora
