#pragma once

#include <optional>
#include <string>

#include "raster/bitmap.h"
#include "raster/byte_sink.h"

namespace tilora {

enum class SaveFormat { Jpeg, Gif, Png, Bmp, Webp };

// The format a file name selects: the first four characters of its extension (".jpg",
// ".gif", ".png", ".bmp"), case ignored; WebP for the whole extension ".webp" in any case;
// JPEG for anything else.
SaveFormat SaveFormatFor(const std::string& path);

// A file saved with the picture as one unit (its HTML map): its path and its bytes.
struct CompanionFile {
  std::string path;
  std::string text;
};

// Writes the strip to path in the format its extension selects. The transparent colour is
// the strip's bottom-left pixel. The picture and its companion, when given, are one unit:
// both are written in full first, and the targets are replaced only when both are
// complete; on any failure neither earlier file is touched.
void SaveStripAs(const std::string& path, const Bitmap& strip, bool transparent,
                 const std::optional<CompanionFile>& companion = std::nullopt);

void WriteBmp(ByteSink& out, const Bitmap& strip);
void WritePng(ByteSink& out, const Bitmap& strip, bool transparent);
void WriteJpeg(ByteSink& out, const Bitmap& strip);
// Lossy WebP at quality 90; a strip over 16383 pixels a side fails with "WebP error #5".
void WriteWebp(ByteSink& out, const Bitmap& strip);

}  // namespace tilora
