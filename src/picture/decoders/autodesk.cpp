// Autodesk Animator cel and pic pictures: a 32-byte header, a 256-colour palette of 6-bit
// VGA values and 8-bit pixels, top-down. (Animator Pro's cels are one-frame flics, another
// format, and are refused.)

#include <algorithm>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"

namespace tilora {

namespace {
const char kFormat[] = "Autodesk";
}  // namespace

Picture DecodeAutodesk(std::span<const uint8_t> data, const std::string&) {
  ByteReader in(data, kFormat);
  if (in.U16LE() != 0x9119) in.Invalid();
  const int width = in.U16LE();
  const int height = in.U16LE();
  in.Skip(4);  // the cel's place on the screen
  const int bits = in.U8();
  const int compression = in.U8();
  in.Skip(4 + 16);  // pixel byte count (implied by the size), reserved
  if (bits != 8 || compression != 0 || width == 0 || height == 0) in.Invalid();
  CheckPictureSize(width, height);

  Color palette[256];
  auto vga = in.Bytes(768);
  for (int i = 0; i < 256; ++i) {
    // 6-bit values widened by bit replication, so 63 becomes 255.
    uint8_t c[3];
    for (int k = 0; k < 3; ++k) {
      const unsigned v = std::min<unsigned>(vga[size_t(3 * i + k)], 63);
      c[k] = uint8_t(v << 2 | v >> 4);
    }
    palette[i] = Color(c[0], c[1], c[2]);
  }

  auto pixels = in.Bytes(size_t(width) * size_t(height));
  Picture picture;
  picture.format = kFormat;
  picture.pixels = Bitmap(width, height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = pixels.data() + size_t(y) * size_t(width);
    uint8_t* out = picture.pixels.Row(y);
    for (int x = 0; x < width; ++x) {
      const Color c = palette[src[x]];
      out[3 * x] = c.b;
      out[3 * x + 1] = c.g;
      out[3 * x + 2] = c.r;
    }
  }
  return picture;
}

}  // namespace tilora
