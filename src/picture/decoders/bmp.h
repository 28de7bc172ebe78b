#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "picture/picture.h"

namespace tilora {

// Where a device-independent bitmap comes from: a bitmap file, or an icon entry (whose
// header counts the AND mask in its height, and whose 32-bit pixels carry alpha).
enum class DibSource { kBitmapFile, kIcon };

// Decodes a device-independent bitmap: an info header of any version (OS/2 1.x and 2.x,
// Windows v3 to v5), its colour table and its pixels. dib starts at the info header;
// pixelOffset, when known (a bitmap file's bfOffBits less its file header), is where the
// pixels start within dib.
Picture DecodeDib(std::span<const uint8_t> dib, std::optional<size_t> pixelOffset,
                  DibSource source);

}  // namespace tilora
