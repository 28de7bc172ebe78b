/*
 * Throws for any input: the format named here cannot be read yet.
 */
#include "picture/decoders/decoders.h"

namespace tilora {

Picture DecodeTiff(std::span<const uint8_t>, const std::string&) {
  ThrowNotSupportedYet("TIFF");
}

}  // namespace tilora
