#include "picture/orientation.h"

#include <cstring>
#include <utility>

#include "picture/byte_reader.h"

namespace tilora {

int ExifOrientation(std::span<const uint8_t> exif) {
  if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) exif = exif.subspan(6);
  try {
    ByteReader r(exif, "EXIF");
    uint16_t order = r.U16LE();
    bool little = order == 0x4949;
    if (!little && order != 0x4D4D) return 1;
    auto u16 = [&] { return little ? r.U16LE() : r.U16BE(); };
    auto u32 = [&] { return little ? r.U32LE() : r.U32BE(); };
    if (u16() != 42) return 1;
    r.Seek(u32());
    uint16_t count = u16();
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t tag = u16();
      uint16_t type = u16();
      uint32_t n = u32();
      uint16_t value = u16();
      r.Skip(2);
      if (tag == 0x0112) return type == 3 && n == 1 && value >= 1 && value <= 8 ? value : 1;
    }
  } catch (const Error&) {
  }
  return 1;
}

namespace {

// Where pixel (x, y) of the upright picture lies in the stored w x h one.
void SourceOf(int orientation, int w, int h, int x, int y, int& sx, int& sy) {
  sx = x;
  sy = y;
  switch (orientation) {
    case 2:
      sx = w - 1 - x;
      break;
    case 3:
      sx = w - 1 - x;
      sy = h - 1 - y;
      break;
    case 4:
      sy = h - 1 - y;
      break;
    case 5:
      sx = y;
      sy = x;
      break;
    case 6:
      sx = y;
      sy = h - 1 - x;
      break;
    case 7:
      sx = w - 1 - y;
      sy = h - 1 - x;
      break;
    case 8:
      sx = w - 1 - y;
      sy = x;
      break;
  }
}

}  // namespace

Picture Upright(Picture picture, int orientation) {
  if (orientation < 2 || orientation > 8) return picture;  // moved out: no copy of a large photo
  const Bitmap& src = picture.pixels;
  const int w = src.Width();
  const int h = src.Height();
  const bool swaps = orientation >= 5;
  Bitmap dst(swaps ? h : w, swaps ? w : h);
  std::vector<uint8_t> alpha(picture.alpha.size());
  for (int y = 0; y < dst.Height(); ++y) {
    uint8_t* out = dst.Row(y);
    for (int x = 0; x < dst.Width(); ++x, out += 3) {
      int sx = 0, sy = 0;
      SourceOf(orientation, w, h, x, y, sx, sy);
      const uint8_t* in = src.Row(sy) + 3 * size_t(sx);
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      if (!alpha.empty()) {
        alpha[size_t(y) * size_t(dst.Width()) + size_t(x)] =
            picture.alpha[size_t(sy) * size_t(w) + size_t(sx)];
      }
    }
  }
  picture.pixels = std::move(dst);
  picture.alpha = std::move(alpha);
  return picture;
}

}  // namespace tilora
