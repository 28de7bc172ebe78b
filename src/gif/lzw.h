#pragma once

#include <cstdint>
#include <span>

#include "raster/byte_sink.h"

namespace tilora::gif {

// Writes a GIF image's data: the minimum code size byte, the indices compressed with the
// GIF flavour of LZW in data sub-blocks of at most 255 bytes, and the block terminator.
// Every index must be below 2^minCodeSize (2 to 8). The data opens with a clear code, codes
// grow from minCodeSize + 1 bits up to 12, and the table starts afresh with a clear code as
// soon as the next free code would be 4095.
void WriteLzwData(ByteSink& out, std::span<const uint8_t> indices, int minCodeSize);

}  // namespace tilora::gif
