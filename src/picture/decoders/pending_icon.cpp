/*
 * Throws for any input: the format named here cannot be read yet.
 */
#include "picture/decoders/decoders.h"

namespace tilora {

Picture DecodeIcon(std::span<const uint8_t>, const std::string&) {
  ThrowNotSupportedYet("Windows icon");
}

}  // namespace tilora
