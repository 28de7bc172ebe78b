// HEIF and AVIF through libheif, which brings the HEVC and AV1 decoders. The primary image is
// decoded with the transformations its file asks for (rotation, mirroring, cropping), so a
// phone's picture shows upright; a grid image (as cameras write their photos, in tiles) comes
// back whole. HDR pictures (10 or 12 bits a sample) are brought down to 8 bits by libheif.
#include <libheif/heif.h>

#include <cmath>
#include <memory>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"
#include "picture/decoders/heif_coded_size.h"

namespace tilora {

namespace {

struct ContextDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
  void operator()(const heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
  void operator()(const heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// libheif refuses, while it reads the file's boxes, any image (or tile) wider or taller than
// this: a side of the square with our pixel limit, so that nothing it allocates for a damaged
// grid can outgrow what we would accept.
int SideLimit() {
  return int(std::ceil(std::sqrt(double(kMaxPixels)))) + 1;
}

void Check(const heif_error& error, const std::string& format) {
  if (error.code == heif_error_Ok) return;
  if (error.subcode == heif_suberror_Security_limit_exceeded) {
    throw Error(Format("Picture too large (more than %d pixels a side)", SideLimit() - 1));
  }
  if (error.code == heif_error_Memory_allocation_error) {
    throw Error("Cannot load image. Out of memory.");
  }
  if (error.subcode == heif_suberror_End_of_data) ThrowTruncatedImage(format);
  ThrowInvalidImage(format);
}

void InitLibrary() {
  // Registers the codec plugins once; they stay for the life of the process.
  static const bool initialised = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)initialised;
}

Picture DecodeHeifFamily(std::span<const uint8_t> data, const std::string& format) {
  if (data.empty()) ThrowTruncatedImage(format);
  InitLibrary();
  std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  if (!context) throw Error("Cannot load image. Out of memory.");
  heif_context_set_maximum_image_size_limit(context.get(), SideLimit());
  Check(
      heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr),
      format);

  heif_image_handle* rawHandle = nullptr;
  Check(heif_context_get_primary_image_handle(context.get(), &rawHandle), format);
  std::unique_ptr<const heif_image_handle, HandleDeleter> handle(rawHandle);
  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  if (width <= 0 || height <= 0) ThrowInvalidImage(format);
  // Refused before libheif decodes (and allocates) anything of the picture.
  CheckPictureSize(width, height);
  // The decoders allocate what the coded streams declare, not what ispe says: each stream
  // (every tile, the alpha) is measured from its own parameters before any is decoded.
  CheckCodedSizes(data, format);
  const bool hasAlpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;

  std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
  if (!options) throw Error("Cannot load image. Out of memory.");
  options->convert_hdr_to_8bit = 1;
  heif_image* rawImage = nullptr;
  Check(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          options.get()),
        format);
  std::unique_ptr<const heif_image, ImageDeleter> image(rawImage);

  const int channels = hasAlpha ? 4 : 3;
  int stride = 0;
  const uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int outWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int outHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
  // The decoded image is what we read from: its own size counts, not the header's.
  if (plane == nullptr || outWidth <= 0 || outHeight <= 0 || stride < outWidth * channels ||
      heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8) {
    ThrowInvalidImage(format);
  }
  CheckPictureSize(outWidth, outHeight);

  Picture picture;
  picture.pixels = Bitmap(outWidth, outHeight);
  if (hasAlpha) picture.alpha.resize(size_t(outWidth) * size_t(outHeight));
  for (int y = 0; y < outHeight; ++y) {
    const uint8_t* in = plane + size_t(y) * size_t(stride);
    uint8_t* out = picture.pixels.Row(y);
    for (int x = 0; x < outWidth; ++x, in += channels, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      if (hasAlpha) picture.alpha[size_t(y) * size_t(outWidth) + size_t(x)] = in[3];
    }
  }
  picture.format = format;
  return picture;
}

}  // namespace

Picture DecodeHeif(std::span<const uint8_t> data, const std::string&) {
  return DecodeHeifFamily(data, "HEIF");
}

Picture DecodeAvif(std::span<const uint8_t> data, const std::string&) {
  return DecodeHeifFamily(data, "AVIF");
}

}  // namespace tilora
