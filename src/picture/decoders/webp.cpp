// WebP through libwebp: still pictures (lossy or lossless) with libwebp's decoder, animations
// with libwebpdemux's animation decoder, which composes the first frame on its canvas. The
// EXIF orientation that a camera or an editor left in the file is applied, as for JPEG.
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>
#include <utility>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"
#include "picture/orientation.h"

namespace tilora {

namespace {

const char kFormat[] = "WebP";

[[noreturn]] void Fail(VP8StatusCode status) {
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) ThrowTruncatedImage(kFormat);
  if (status == VP8_STATUS_OUT_OF_MEMORY) throw Error("Cannot load image. Out of memory.");
  ThrowInvalidImage(kFormat);
}

struct DemuxDeleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

int OrientationOf(WebPDemuxer* demux) {
  if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG) == 0) return 1;
  WebPChunkIterator chunk;
  if (!WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) return 1;
  const int orientation =
      ExifOrientation(std::span<const uint8_t>(chunk.chunk.bytes, chunk.chunk.size));
  WebPDemuxReleaseChunkIterator(&chunk);
  return orientation;
}

// Splits width x height BGRA pixels (rows of 4 * width bytes) into the picture; the alpha
// plane is kept only when some pixel is not opaque.
void SplitBgra(const uint8_t* bgra, int width, int height, Picture& picture) {
  picture.pixels = Bitmap(width, height);
  std::vector<uint8_t> alpha(size_t(width) * size_t(height));
  bool opaque = true;
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = bgra + size_t(y) * size_t(width) * 4;
    uint8_t* out = picture.pixels.Row(y);
    uint8_t* a = &alpha[size_t(y) * size_t(width)];
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      a[x] = in[3];
      opaque = opaque && in[3] == 255;
    }
  }
  if (!opaque) picture.alpha = std::move(alpha);
}

// The first frame of an animation as it shows on the canvas (transparent where it leaves the
// canvas empty).
void DecodeFirstFrame(const WebPData& webp, Picture& picture) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) throw Error("Cannot load image. Out of memory.");
  options.color_mode = MODE_BGRA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&webp, &options));
  if (!decoder) ThrowInvalidImage(kFormat);
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) ThrowInvalidImage(kFormat);
  uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || frame == nullptr) {
    ThrowInvalidImage(kFormat);
  }
  SplitBgra(frame, int(info.canvas_width), int(info.canvas_height), picture);
}

void DecodeStill(std::span<const uint8_t> data, const WebPBitstreamFeatures& features,
                 Picture& picture) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw Error("Cannot load image. Out of memory.");
  const int width = features.width;
  const int height = features.height;
  Bitmap bitmap;
  std::vector<uint8_t> bgra;
  // An opaque picture is decoded straight into the bitmap's rows; one with alpha through a
  // BGRA buffer that is split afterwards.
  config.output.is_external_memory = 1;
  if (features.has_alpha) {
    bgra.resize(CheckedMul(CheckedMul(size_t(width), size_t(height)), 4));
    config.output.colorspace = MODE_BGRA;
    config.output.u.RGBA.rgba = bgra.data();
    config.output.u.RGBA.stride = width * 4;  // WebP pictures are at most 16383 wide
    config.output.u.RGBA.size = bgra.size();
  } else {
    bitmap = Bitmap(width, height);
    config.output.colorspace = MODE_BGR;
    config.output.u.RGBA.rgba = bitmap.Data();
    config.output.u.RGBA.stride = int(bitmap.Stride());
    config.output.u.RGBA.size = bitmap.Stride() * size_t(height);
  }
  const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
  WebPFreeDecBuffer(&config.output);  // frees nothing of ours: the memory is external
  if (status != VP8_STATUS_OK) Fail(status);
  if (features.has_alpha) {
    SplitBgra(bgra.data(), width, height, picture);
  } else {
    picture.pixels = std::move(bitmap);
  }
}

}  // namespace

Picture DecodeWebp(std::span<const uint8_t> data, const std::string&) {
  if (data.empty()) ThrowTruncatedImage(kFormat);
  WebPBitstreamFeatures features;
  if (const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
      status != VP8_STATUS_OK) {
    Fail(status);
  }
  // The canvas size, for an animation: refused before either decoder allocates anything.
  if (features.width <= 0 || features.height <= 0) ThrowInvalidImage(kFormat);
  CheckPictureSize(features.width, features.height);

  const WebPData webp{data.data(), data.size()};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&webp));
  if (!demux) {
    // The bitstream header was readable, so a file that the demuxer refuses has been cut
    // short or is damaged in its chunk structure.
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    std::unique_ptr<WebPDemuxer, DemuxDeleter> partial(WebPDemuxPartial(&webp, &state));
    if (state == WEBP_DEMUX_PARSING_HEADER || state == WEBP_DEMUX_PARSED_HEADER) {
      ThrowTruncatedImage(kFormat);
    }
    ThrowInvalidImage(kFormat);
  }
  const int orientation = OrientationOf(demux.get());

  Picture picture;
  if (features.has_animation) {
    DecodeFirstFrame(webp, picture);
  } else {
    DecodeStill(data, features, picture);
  }
  picture.format = kFormat;
  return Upright(std::move(picture), orientation);
}

}  // namespace tilora
