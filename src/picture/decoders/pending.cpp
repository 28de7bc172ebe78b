/*
 * Throws an Error whose message names the given format as unreadable yet.
 */
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {

void ThrowNotSupportedYet(const char* formatName) {
  throw Error(Format("Cannot load image. %s images cannot be read yet.", formatName));
}

}  // namespace tilora
