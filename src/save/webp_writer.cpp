// WebP through libwebp's encoder: lossy at quality 90, like the JPEG writer, and like it
// without transparency (a transparent strip keeps its key colour as ordinary colour).
#include <webp/encode.h>

#include <exception>

#include "raster/error.h"
#include "save/save_strip.h"

namespace tilora {

namespace {

struct Destination {
  ByteSink* out;
  // A failure of the sink itself (a full disk), carried across libwebp's C frames.
  std::exception_ptr failure;
};

int WriteToSink(const uint8_t* data, size_t size, const WebPPicture* picture) {
  auto* dest = static_cast<Destination*>(picture->custom_ptr);
  try {
    dest->out->Write(data, size);
    return 1;
  } catch (...) {
    dest->failure = std::current_exception();
    return 0;  // libwebp stops with VP8_ENC_ERROR_BAD_WRITE
  }
}

struct PictureGuard {
  WebPPicture picture;
  ~PictureGuard() { WebPPictureFree(&picture); }
};

}  // namespace

void WriteWebp(ByteSink& out, const Bitmap& strip) {
  WebPConfig config;
  PictureGuard guard;
  WebPPicture& picture = guard.picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
    throw Error(Format("WebP error #%d", int(VP8_ENC_ERROR_INVALID_CONFIGURATION)));
  }
  config.quality = 90;
  // WebP pictures are at most 16383 pixels a side; a taller strip fails here, before anything
  // is written, with libwebp's error number (5, bad dimension).
  if (strip.Width() < 1 || strip.Height() < 1 || strip.Width() > WEBP_MAX_DIMENSION ||
      strip.Height() > WEBP_MAX_DIMENSION) {
    throw Error(Format("WebP error #%d", int(VP8_ENC_ERROR_BAD_DIMENSION)));
  }
  picture.width = strip.Width();
  picture.height = strip.Height();
  if (!WebPPictureImportBGR(&picture, strip.Data(), int(strip.Stride()))) {
    throw Error(Format("WebP error #%d", int(picture.error_code)));
  }
  Destination dest{&out, nullptr};
  picture.writer = WriteToSink;
  picture.custom_ptr = &dest;
  const bool ok = WebPEncode(&config, &picture) != 0;
  if (dest.failure) std::rethrow_exception(dest.failure);
  if (!ok) throw Error(Format("WebP error #%d", int(picture.error_code)));
}

}  // namespace tilora
