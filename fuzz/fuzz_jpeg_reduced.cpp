// The save dialog's preview decodes a JPEG at the smallest DCT scale that covers its pane:
// the same files through that path, for a pane of a typical size.
#include "picture/decoders/decoders.h"

namespace tilora {

Picture DecodeJpegForPreview(std::span<const uint8_t> data, const std::string&) {
  return DecodeJpegReduced(data, 160, 120).picture;
}

}  // namespace tilora
