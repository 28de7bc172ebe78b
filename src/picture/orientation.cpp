/*
 * Reads the orientation tag from an EXIF block and turns stored pixels upright by mapping each
 * stored position to its place in the upright picture. ExifOrientation walks only the first
 * directory of the TIFF structure and falls back to 1 on anything it cannot read. UprightPlaceOf
 * holds the one coordinate mapping. PlaceRowUpright applies it to a row of three-byte pixels, and
 * Upright applies it to a whole Picture, moving alpha by the same mapping.
 */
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
    // 0x4949 marks little-endian and 0x4D4D big-endian byte order; any other value is no TIFF
    // header, so orientation 1 is returned.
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
      // Each directory entry is 12 bytes: tag, type, count and a 4-byte value field whose first
      // two bytes hold a SHORT value in either byte order.
      r.Skip(2);
      // The first orientation tag decides: anything but one SHORT in 1..8 gives 1, with no search
      // for another tag.
      if (tag == 0x0112) return type == 3 && n == 1 && value >= 1 && value <= 8 ? value : 1;
    }
  } catch (const Error&) {
  }
  return 1;
}

void UprightPlaceOf(int orientation, int w, int h, int sx, int sy, int& x, int& y) {
  x = sx;
  y = sy;
  switch (orientation) {
    case 2:
      x = w - 1 - sx;
      break;
    case 3:
      x = w - 1 - sx;
      y = h - 1 - sy;
      break;
    case 4:
      y = h - 1 - sy;
      break;
    case 5:
      x = sy;
      y = sx;
      break;
    case 6:
      x = h - 1 - sy;
      y = sx;
      break;
    case 7:
      x = h - 1 - sy;
      y = w - 1 - sx;
      break;
    case 8:
      x = sy;
      y = w - 1 - sx;
      break;
  }
}

void PlaceRowUpright(Bitmap& dst, int orientation, int w, int h, int sy, const uint8_t* row) {
  for (int sx = 0; sx < w; ++sx, row += 3) {
    int x = 0, y = 0;
    UprightPlaceOf(orientation, w, h, sx, sy, x, y);
    uint8_t* out = dst.Row(y) + 3 * size_t(x);
    out[0] = row[0];
    out[1] = row[1];
    out[2] = row[2];
  }
}

Picture Upright(Picture picture, int orientation) {
  if (orientation < 2 || orientation > 8) return picture;  // moved out: no copy of a large photo
  const Bitmap& src = picture.pixels;
  const int w = src.Width();
  const int h = src.Height();
  // Orientations 5 to 8 transpose the picture, so a stored 4 x 2 picture becomes 2 x 4.
  const bool swaps = orientation >= 5;
  Bitmap dst = Bitmap::ForEveryPixelWritten(swaps ? h : w, swaps ? w : h);
  std::vector<uint8_t> alpha(picture.alpha.size());
  for (int sy = 0; sy < h; ++sy) {
    PlaceRowUpright(dst, orientation, w, h, sy, src.Row(sy));
    if (alpha.empty()) continue;
    for (int sx = 0; sx < w; ++sx) {
      int x = 0, y = 0;
      UprightPlaceOf(orientation, w, h, sx, sy, x, y);
      alpha[size_t(y) * size_t(dst.Width()) + size_t(x)] =
          picture.alpha[size_t(sy) * size_t(w) + size_t(sx)];
    }
  }
  picture.pixels = std::move(dst);
  picture.alpha = std::move(alpha);
  return picture;
}

}  // namespace tilora
