#include "gif/gif_writer.h"

#include "raster/error.h"

namespace tilora {

void WriteGifFile(ByteSink&, const Bitmap&, bool, Color) {
  throw Error("Saving as GIF is not available yet");
}

}  // namespace tilora
