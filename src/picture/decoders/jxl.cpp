// JPEG XL through libjxl. The decoder applies the orientation in the codestream header itself
// (and unpremultiplies alpha), and hands out 8-bit samples whatever the file's depth; for an
// animation the first frame, composed as it shows.
#include <jxl/decode.h>

#include <memory>
#include <utility>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"

namespace tilora {

namespace {

const char kFormat[] = "JPEG XL";

struct DecoderDeleter {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};

}  // namespace

Picture DecodeJxl(std::span<const uint8_t> data, const std::string&) {
  if (data.empty()) ThrowTruncatedImage(kFormat);
  std::unique_ptr<JxlDecoder, DecoderDeleter> decoder(JxlDecoderCreate(nullptr));
  if (!decoder) throw Error("Cannot load image. Out of memory.");
  JxlDecoder* dec = decoder.get();
  if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec, data.data(), data.size()) != JXL_DEC_SUCCESS) {
    ThrowInvalidImage(kFormat);
  }
  // The input stays open: a file that ends early then asks for more input, which is how a
  // truncated file is told from a damaged one.

  const JxlPixelFormat pixelFormat{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  JxlBasicInfo info{};
  bool haveInfo = false;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
    if (status == JXL_DEC_ERROR) ThrowInvalidImage(kFormat);
    if (status == JXL_DEC_NEED_MORE_INPUT) ThrowTruncatedImage(kFormat);
    if (status == JXL_DEC_SUCCESS) ThrowInvalidImage(kFormat);  // ended without a frame
    if (status == JXL_DEC_BASIC_INFO) {
      if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS) ThrowInvalidImage(kFormat);
      // The header's size is the stored one; orientations 5 to 8 turn it by a quarter.
      const bool swaps = info.orientation >= JXL_ORIENT_TRANSPOSE;
      width = int(swaps ? info.ysize : info.xsize);
      height = int(swaps ? info.xsize : info.ysize);
      // Refused before libjxl decodes (and allocates) anything of the picture.
      CheckPictureSize(int64_t(info.xsize), int64_t(info.ysize));
      if (width <= 0 || height <= 0) ThrowInvalidImage(kFormat);
      haveInfo = true;
    } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      size_t size = 0;
      if (!haveInfo || JxlDecoderImageOutBufferSize(dec, &pixelFormat, &size) != JXL_DEC_SUCCESS ||
          size != CheckedMul(CheckedMul(size_t(width), size_t(height)), 4)) {
        ThrowInvalidImage(kFormat);
      }
      rgba.resize(size);
      if (JxlDecoderSetImageOutBuffer(dec, &pixelFormat, rgba.data(), rgba.size()) !=
          JXL_DEC_SUCCESS) {
        ThrowInvalidImage(kFormat);
      }
    } else if (status == JXL_DEC_FULL_IMAGE) {
      if (rgba.empty()) ThrowInvalidImage(kFormat);
      break;  // the first frame is the picture
    }
  }

  const bool hasAlpha = info.alpha_bits != 0;
  Picture picture;
  picture.pixels = Bitmap(width, height);
  if (hasAlpha) picture.alpha.resize(size_t(width) * size_t(height));
  const uint8_t* in = rgba.data();
  for (int y = 0; y < height; ++y) {
    uint8_t* out = picture.pixels.Row(y);
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      if (hasAlpha) picture.alpha[size_t(y) * size_t(width) + size_t(x)] = in[3];
    }
  }
  picture.format = kFormat;
  return picture;
}

}  // namespace tilora
