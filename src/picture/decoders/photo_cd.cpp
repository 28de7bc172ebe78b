// Kodak Photo-CD pictures at their base resolution (768 x 512): luma at full resolution and
// the two chroma channels at half, PhotoYCC converted to RGB, then the scan's rotation.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"

namespace tilora {
namespace {

const char kFormat[] = "Kodak Photo-CD";
constexpr int kWidth = 768;
constexpr int kHeight = 512;
constexpr size_t kSignatureOffset = 0x800;
constexpr size_t kRotationOffset = 0xe02;
constexpr size_t kBaseOffset = 0x30000;  // sector 96 of 2048 bytes

uint8_t Clamp(double v) {
  return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

// PhotoYCC to RGB: the luma and the two chroma values are scaled back from their 8-bit
// encodings (chroma centred on 156 and 137).
Color YccToRgb(uint8_t y, uint8_t c1, uint8_t c2) {
  const double l = 1.3584 * y;
  const double cb = 2.2179 * (int(c1) - 156);
  const double cr = 1.8215 * (int(c2) - 137);
  return Color(Clamp(l + cr), Clamp(l - 0.194 * cb - 0.509 * cr), Clamp(l + cb));
}

}  // namespace

Picture DecodePhotoCd(std::span<const uint8_t> data, const std::string&) {
  ByteReader in(data, kFormat);
  in.Seek(kSignatureOffset);
  if (std::memcmp(in.Bytes(7).data(), "PCD_IPI", 7) != 0) in.Invalid();
  in.Seek(kRotationOffset);
  const int rotation = in.U8() & 3;  // 0 none, 1 a quarter turn anticlockwise, 2 half, 3 clockwise
  in.Seek(kBaseOffset);
  // Two luma rows, then one row of each chroma channel at half width.
  auto base = in.Bytes(size_t(kHeight / 2) * (2 * kWidth + kWidth));

  Bitmap upright(kWidth, kHeight);
  for (int pair = 0; pair < kHeight / 2; ++pair) {
    const uint8_t* y0 = base.data() + size_t(pair) * 3 * kWidth;
    const uint8_t* y1 = y0 + kWidth;
    const uint8_t* c1 = y1 + kWidth;
    const uint8_t* c2 = c1 + kWidth / 2;
    for (int x = 0; x < kWidth; ++x) {
      upright.SetPixel(x, 2 * pair, YccToRgb(y0[x], c1[x / 2], c2[x / 2]));
      upright.SetPixel(x, 2 * pair + 1, YccToRgb(y1[x], c1[x / 2], c2[x / 2]));
    }
  }

  Picture picture;
  picture.format = kFormat;
  if (rotation == 0) {
    picture.pixels = std::move(upright);
    return picture;
  }
  const bool quarter = rotation != 2;
  picture.pixels = quarter ? Bitmap(kHeight, kWidth) : Bitmap(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Color c = upright.Pixel(x, y);
      switch (rotation) {
        case 1:  // anticlockwise: the top row becomes the left column, read upwards
          picture.pixels.SetPixel(y, kWidth - 1 - x, c);
          break;
        case 2:
          picture.pixels.SetPixel(kWidth - 1 - x, kHeight - 1 - y, c);
          break;
        case 3:  // clockwise: the top row becomes the right column
          picture.pixels.SetPixel(kHeight - 1 - y, x, c);
          break;
      }
    }
  }
  return picture;
}

}  // namespace tilora
