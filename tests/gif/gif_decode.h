#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/color.h"

namespace tilora::testing {

// A GIF as giflib reads it: the independent decoder the writer's files are checked against.
struct DecodedGif {
  int width = 0;
  int height = 0;
  bool hasGlobalColorMap = false;
  int imageCount = 0;
  std::vector<Color> colorMap;  // the image's local table, with its padding
  int bitsPerPixel = 0;
  int extensionCount = 0;
  int transparentIndex = -1;  // from the graphic control extension, -1 without one
  std::vector<uint8_t> indices;

  Color ColorAt(size_t pixel) const { return colorMap[indices[pixel]]; }
};

// Fails the current test (and returns an empty result) when giflib refuses the bytes.
DecodedGif DecodeGif(const std::vector<uint8_t>& bytes);

}  // namespace tilora::testing
