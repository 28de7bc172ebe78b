/*
 * Throws for any input: the format named here cannot be read yet.
 */
#include "picture/decoders/decoders.h"

namespace tilora {

Picture DecodeDrHalo(std::span<const uint8_t>, const std::string&) {
  ThrowNotSupportedYet("Dr. Halo");
}

}  // namespace tilora
