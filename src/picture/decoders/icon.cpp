// Windows icons (and cursors, which share the layout): the largest, deepest entry, stored
// either as a bitmap with its AND mask or as a whole PNG file.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "picture/byte_reader.h"
#include "picture/decoders/bmp.h"
#include "picture/decoders/decoders.h"

namespace tilora {

namespace {

const char kFormat[] = "ICO";

struct Entry {
  std::span<const uint8_t> data;
  int64_t width = 0, height = 0;
  int depth = 0;  // bits a pixel
  bool png = false;
};

bool IsPng(std::span<const uint8_t> d) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return d.size() >= 8 && std::memcmp(d.data(), signature, 8) == 0;
}

// Size and depth as the entry's own image header gives them (the directory's copies are
// often wrong); false when the entry cannot be an image.
bool Inspect(Entry& e) {
  try {
    ByteReader r(e.data, kFormat);
    if (IsPng(e.data)) {
      r.Seek(16);
      e.width = r.U32BE();
      e.height = r.U32BE();
      int bitDepth = r.U8();
      int colorType = r.U8();
      int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
      e.depth = bitDepth * channels;
      e.png = true;
    } else {
      uint32_t size = r.U32LE();
      if (size == 12) {
        e.width = r.U16LE();
        e.height = r.U16LE() / 2;
        r.Skip(2);
      } else {
        e.width = r.S32LE();
        e.height = std::abs(int64_t(r.S32LE())) / 2;
        r.Skip(2);
      }
      e.depth = r.U16LE();
    }
  } catch (const Error&) {
    return false;
  }
  // PNG's own limit; it also keeps the area comparison below from overflowing.
  return e.width > 0 && e.height > 0 && e.width <= INT32_MAX && e.height <= INT32_MAX;
}

}  // namespace

Picture DecodeIcon(std::span<const uint8_t> data, const std::string&) {
  ByteReader r(data, kFormat);
  if (r.Size() < 6) ThrowTruncatedImage(kFormat);
  uint16_t reserved = r.U16LE();
  uint16_t type = r.U16LE();
  uint16_t count = r.U16LE();
  if (reserved != 0 || (type != 1 && type != 2) || count == 0) r.Invalid();

  bool found = false;
  Entry best;
  for (uint16_t i = 0; i < count; ++i) {
    r.Skip(8);  // width, height, colours, reserved, planes, bit count: read from the image
    uint32_t size = r.U32LE();
    uint32_t offset = r.U32LE();
    if (offset >= data.size()) continue;
    Entry e;
    // An entry whose size runs past the end keeps what is there; its decoder decides.
    e.data = data.subspan(offset, std::min<size_t>(size, data.size() - offset));
    if (!Inspect(e)) continue;
    int64_t area = e.width * e.height;
    if (!found || area > best.width * best.height ||
        (area == best.width * best.height && e.depth > best.depth)) {
      best = e;
      found = true;
    }
  }
  if (!found) r.Invalid();

  Picture picture =
      best.png ? DecodePng(best.data, "") : DecodeDib(best.data, {}, DibSource::kIcon);
  picture.format = kFormat;
  return picture;
}

}  // namespace tilora
