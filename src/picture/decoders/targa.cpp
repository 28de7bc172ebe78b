// Truevision (TGA) pictures: colour-mapped, true colour and grey, uncompressed or RLE.

#include <algorithm>
#include <cstring>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"

namespace tilora {
namespace {

const char kFormat[] = "Truevision";

struct Bgra {
  uint8_t b = 0, g = 0, r = 0, a = 255;
};

// 5-bit channels widened by bit replication, so 31 becomes 255.
inline uint8_t Expand5(unsigned v) {
  return uint8_t((v << 3) | (v >> 2));
}

// One pixel or colour-map entry in the file's own layout.
Bgra ReadTruecolor(const uint8_t* p, int bits) {
  Bgra c;
  switch (bits) {
    case 15:
    case 16: {
      unsigned v = unsigned(p[0]) | unsigned(p[1]) << 8;
      c.b = Expand5(v & 31);
      c.g = Expand5((v >> 5) & 31);
      c.r = Expand5((v >> 10) & 31);
      c.a = (v & 0x8000) ? 255 : 0;
      break;
    }
    case 24:
      c.b = p[0], c.g = p[1], c.r = p[2];
      break;
    case 32:
      c.b = p[0], c.g = p[1], c.r = p[2], c.a = p[3];
      break;
  }
  return c;
}

// The extension area's attributes type, when the file has a TGA 2.0 footer; -1 otherwise.
int AttributesType(std::span<const uint8_t> data) {
  static const char kSignature[] = "TRUEVISION-XFILE.";  // followed by a NUL
  if (data.size() < 18 + 26) return -1;
  const uint8_t* footer = data.data() + data.size() - 26;
  if (std::memcmp(footer + 8, kSignature, sizeof kSignature) != 0) return -1;
  size_t offset = size_t(footer[0]) | size_t(footer[1]) << 8 | size_t(footer[2]) << 16 |
                  size_t(footer[3]) << 24;
  if (offset == 0 || offset > data.size() - 26 || data.size() - 26 - offset < 495) return -1;
  return data[offset + 494];
}

}  // namespace

Picture DecodeTarga(std::span<const uint8_t> data, const std::string&) {
  ByteReader in(data, kFormat);
  const int idLength = in.U8();
  const int mapType = in.U8();
  const int imageType = in.U8();
  const int mapFirst = in.U16LE();
  const int mapLength = in.U16LE();
  const int mapBits = in.U8();
  in.Skip(4);  // origin
  const int width = in.U16LE();
  const int height = in.U16LE();
  const int bits = in.U8();
  const int descriptor = in.U8();

  const bool rle = imageType >= 9;
  const int kind = imageType & 7;  // 1 colour-mapped, 2 true colour, 3 grey
  if ((imageType & ~8) < 1 || (imageType & ~8) > 3 || mapType > 1) in.Invalid();
  if (width == 0 || height == 0) in.Invalid();
  bool bitsOk = false;
  switch (kind) {
    case 1:
      bitsOk = (bits == 8 || bits == 16) && mapType == 1;
      break;
    case 2:
      bitsOk = bits == 15 || bits == 16 || bits == 24 || bits == 32;
      break;
    case 3:
      bitsOk = bits == 8 || bits == 16;
      break;
  }
  if (!bitsOk) in.Invalid();
  CheckPictureSize(width, height);

  in.Skip(idLength);
  std::vector<Bgra> map;
  if (mapType == 1) {
    if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) in.Invalid();
    const int entryBytes = (mapBits + 7) / 8;
    auto bytes = in.Bytes(size_t(mapLength) * size_t(entryBytes));
    // Only colour-mapped pictures use the map; others carry it along unused.
    if (kind == 1) {
      map.resize(size_t(mapLength));
      for (int i = 0; i < mapLength; ++i) {
        map[size_t(i)] = ReadTruecolor(bytes.data() + size_t(i) * size_t(entryBytes), mapBits);
        if (mapBits != 32) map[size_t(i)].a = 255;
      }
    }
  }

  const int pixelBytes = (bits + 7) / 8;
  auto toColor = [&](const uint8_t* p) -> Bgra {
    if (kind == 1) {
      int index = pixelBytes == 1 ? p[0] : (p[0] | p[1] << 8);
      index -= mapFirst;
      // An index outside the map is a damaged pixel, not a reason to lose the picture.
      return index >= 0 && index < int(map.size()) ? map[size_t(index)] : Bgra{0, 0, 0, 255};
    }
    if (kind == 3) {
      Bgra c{p[0], p[0], p[0], 255};
      if (bits == 16) c.a = p[1];
      return c;
    }
    return ReadTruecolor(p, bits);
  };

  // Decode the pixel stream in file order. RLE packets may run across rows (many writers do
  // that); they are clipped at the end of the picture.
  const size_t count = CheckedMul(size_t(width), size_t(height));
  // A file too short for its pixels fails before they are allocated (an RLE packet of two
  // or more bytes gives at most 128 pixels).
  const size_t needed = rle ? count / 128 * size_t(1 + pixelBytes) : count * size_t(pixelBytes);
  if (needed > in.Remaining()) in.Truncated();
  std::vector<Bgra> pixels(count);
  size_t n = 0;
  if (!rle) {
    auto bytes = in.Bytes(CheckedMul(count, size_t(pixelBytes)));
    for (; n < count; ++n) pixels[n] = toColor(bytes.data() + n * size_t(pixelBytes));
  } else {
    while (n < count) {
      const int header = in.U8();
      const size_t run = std::min(size_t(header & 0x7f) + 1, count - n);
      if (header & 0x80) {
        Bgra c = toColor(in.Bytes(size_t(pixelBytes)).data());
        std::fill_n(pixels.begin() + ptrdiff_t(n), run, c);
        n += run;
      } else {
        for (size_t i = 0; i < run; ++i) pixels[n++] = toColor(in.Bytes(size_t(pixelBytes)).data());
      }
    }
  }

  // The alpha channel counts only when the descriptor declares alpha bits and the extension
  // area, if any, does not say to ignore them (types 0 to 2). A channel that is zero
  // everywhere is taken as unused too: a picture that shows nothing is never what was meant.
  bool useAlpha = (descriptor & 15) != 0 || (kind == 1 && mapBits == 32);
  if (kind == 2 && bits == 15) useAlpha = false;
  const int attributes = AttributesType(data);
  if (attributes >= 0 && attributes <= 2) useAlpha = false;
  if (useAlpha) {
    useAlpha = std::any_of(pixels.begin(), pixels.end(), [](const Bgra& c) { return c.a != 0; }) &&
               std::any_of(pixels.begin(), pixels.end(), [](const Bgra& c) { return c.a != 255; });
  }

  Picture picture;
  picture.format = kFormat;
  picture.pixels = Bitmap(width, height);
  if (useAlpha) picture.alpha.resize(count);
  const bool topDown = descriptor & 0x20;
  const bool rightToLeft = descriptor & 0x10;
  for (int row = 0; row < height; ++row) {
    const int y = topDown ? row : height - 1 - row;
    uint8_t* out = picture.pixels.Row(y);
    const Bgra* src = pixels.data() + size_t(row) * size_t(width);
    for (int col = 0; col < width; ++col) {
      const int x = rightToLeft ? width - 1 - col : col;
      const Bgra& c = src[col];
      out[3 * x] = c.b;
      out[3 * x + 1] = c.g;
      out[3 * x + 2] = c.r;
      if (useAlpha) picture.alpha[size_t(y) * size_t(width) + size_t(x)] = c.a;
    }
  }
  return picture;
}

}  // namespace tilora
