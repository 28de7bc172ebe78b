// One decoder under libFuzzer; which one is set by TILORA_FUZZ_DECODER (see CMakeLists.txt).
// A decoder may reject its input with an Error, and must do nothing else: no crash, no read
// outside the buffer, no leak, no hang.
#include <cstddef>
#include <cstdint>
#include <span>

#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
// Entry points of another shape, wrapped beside their targets.
Picture DecodeJpegForPreview(std::span<const uint8_t> data, const std::string& path);
}  // namespace tilora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    tilora::Picture picture = tilora::TILORA_FUZZ_DECODER(std::span<const uint8_t>(data, size), "");
    if (picture.HasAlpha() &&
        picture.alpha.size() != size_t(picture.Width()) * size_t(picture.Height())) {
      __builtin_trap();  // the alpha plane must cover the picture exactly
    }
  } catch (const tilora::Error&) {
  }
  return 0;
}
