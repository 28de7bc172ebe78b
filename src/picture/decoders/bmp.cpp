// Windows and OS/2 bitmaps (bmp, rle, dib) and the bitmaps inside icons.
#include "picture/decoders/bmp.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"

namespace tilora {

namespace {

const char kFormat[] = "BMP";

enum Compression : uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kJpeg = 4,
  kPng = 5,
  kAlphaBitFields = 6,
};

struct Header {
  uint32_t size = 0;
  int64_t width = 0;
  int64_t height = 0;  // negative: rows stored top-down
  unsigned bitCount = 0;
  uint32_t compression = kRgb;
  uint32_t colorsUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool hasMaskFields = false;        // v2 and later headers carry the masks themselves
  bool os2 = false;                  // OS/2 1.x: three-byte colour table entries
};

// One channel of a bit-field pixel, scaled to 8 bits (narrow fields by bit replication, so
// that a full field gives 255).
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = 32 - std::countl_zero(m) - shift;
  }
  uint8_t Get(uint32_t pixel) const {
    if (bits == 0) return 0;
    uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return uint8_t(v >> (bits - 8));
    uint32_t r = v << (8 - bits);
    for (int filled = bits; filled < 8; filled += bits) r |= r >> bits;
    return uint8_t(r);
  }
};

Header ReadHeader(ByteReader& r) {
  Header h;
  h.size = r.U32LE();
  if (h.size == 12) {
    // OS/2 1.x core header.
    h.width = r.U16LE();
    h.height = r.U16LE();
    r.Skip(2);  // planes
    h.bitCount = r.U16LE();
    h.os2 = true;
    return h;
  }
  if (h.size < 16 || h.size > 4096) r.Invalid();
  // Windows v3 and later, and OS/2 2.x (16 to 64 bytes, the first fields as in v3; fields a
  // short header leaves out are zero).
  std::span<const uint8_t> rest = r.Bytes(h.size - 4);
  std::vector<uint8_t> fields(rest.begin(), rest.end());
  fields.resize(std::max<size_t>(fields.size(), 124 - 4), 0);
  ByteReader f(fields, kFormat);
  h.width = f.S32LE();
  h.height = f.S32LE();
  f.Skip(2);  // planes
  h.bitCount = f.U16LE();
  h.compression = f.U32LE();
  f.Skip(12);  // image size, resolution
  h.colorsUsed = f.U32LE();
  f.Skip(4);
  const bool os2v2 = h.size == 64 || (h.size != 40 && h.size < 52);
  if (os2v2) {
    // OS/2 2.x numbers its own compressions 3 (Huffman) and 4 (24-bit RLE); neither is
    // read here.
    if (h.compression == 3 || h.compression == 4) r.Invalid();
    return h;
  }
  if (h.size >= 52) {
    for (int i = 0; i < 4; ++i) h.masks[i] = f.U32LE();
    if (h.size < 56) h.masks[3] = 0;
    h.hasMaskFields = true;
  }
  return h;
}

// Scales a count of bytes for rows of width pixels at bitCount bits, padded to 4 bytes.
size_t Stride(int64_t width, unsigned bitCount) {
  size_t bits = CheckedMul(size_t(width), bitCount, "row size");
  return CheckedAdd(bits, 31, "row size") / 32 * 4;
}

// The bit-field pixels' alpha is kept only where the picture really uses it: a writer that
// declares an alpha mask but leaves every pixel at 0 means an opaque picture.
void DropUnusedAlpha(std::vector<uint8_t>& alpha) {
  bool allClear = std::all_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a == 0; });
  bool allOpaque = std::all_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a == 255; });
  if (allClear || allOpaque) alpha.clear();
}

class RowWriter {
 public:
  RowWriter(Bitmap& bitmap, bool topDown) : bitmap_(bitmap), topDown_(topDown) {}
  // Row y counted in file order.
  uint8_t* Row(int y) { return bitmap_.Row(topDown_ ? y : bitmap_.Height() - 1 - y); }
  int Index(int y) const { return topDown_ ? y : bitmap_.Height() - 1 - y; }

 private:
  Bitmap& bitmap_;
  bool topDown_;
};

void Put(uint8_t* p, Color c) {
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
}

// RLE8 and RLE4: runs and literal groups, with end-of-line, end-of-picture and delta codes.
// Runs are clipped to the row; pixels the stream never reaches keep palette entry 0.
void DecodeRle(ByteReader& r, const Header& h, const std::vector<Color>& palette, Bitmap& bitmap,
               RowWriter& rows) {
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  const bool four = h.compression == kRle4;
  auto color = [&](unsigned index) { return index < palette.size() ? palette[index] : kBlack; };
  int x = 0, y = 0;
  auto put = [&](unsigned index) {
    if (x < width && y < height) Put(rows.Row(y) + 3 * size_t(x), color(index));
    ++x;
  };
  while (y < height) {
    if (r.Remaining() < 2) ThrowTruncatedImage(kFormat);
    unsigned count = r.U8();
    unsigned value = r.U8();
    if (count > 0) {
      for (unsigned i = 0; i < count && x < width; ++i) {
        put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      break;
    } else if (value == 2) {  // delta
      x += r.U8();
      y += r.U8();
    } else {  // literal pixels, padded to a 16-bit boundary
      size_t bytes = four ? (value + 1) / 2 : value;
      std::span<const uint8_t> literal = r.Bytes(bytes);
      r.Skip(bytes % 2);
      for (unsigned i = 0; i < value && x < width; ++i) {
        put(four ? (i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 15) : literal[i]);
      }
    }
  }
}

}  // namespace

Picture DecodeDib(std::span<const uint8_t> dib, std::optional<size_t> pixelOffset,
                  DibSource source) {
  ByteReader r(dib, kFormat);
  Header h = ReadHeader(r);
  const bool icon = source == DibSource::kIcon;

  if (h.compression == kJpeg || h.compression == kPng) {
    // A bitmap wrapping a whole JPEG or PNG file as its pixels.
    if (!pixelOffset || *pixelOffset > dib.size()) r.Invalid();
    auto inner = dib.subspan(*pixelOffset);
    return h.compression == kJpeg ? DecodeJpeg(inner, "") : DecodePng(inner, "");
  }

  if (h.width <= 0 || h.height == 0 || h.height < -int64_t(INT32_MAX)) r.Invalid();
  const bool topDown = h.height < 0;
  int64_t height = std::abs(h.height);
  if (icon) {
    // An icon's header counts the colour rows and the AND mask rows.
    height /= 2;
    if (height == 0) r.Invalid();
  }
  switch (h.bitCount) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      r.Invalid();
  }
  const bool rle = h.compression == kRle8 || h.compression == kRle4;
  const bool bitFields = h.compression == kBitFields || h.compression == kAlphaBitFields;
  if ((h.compression == kRle8 && h.bitCount != 8) || (h.compression == kRle4 && h.bitCount != 4) ||
      (bitFields && h.bitCount != 16 && h.bitCount != 32) ||
      (!rle && !bitFields && h.compression != kRgb)) {
    r.Invalid();
  }
  CheckPictureSize(h.width, height);

  // Masks of a v3 header follow it (three, or four with alpha).
  uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
  if (bitFields && !h.hasMaskFields) {
    int n = h.compression == kAlphaBitFields ? 4 : 3;
    for (int i = 0; i < n; ++i) masks[i] = r.U32LE();
  }
  if (!bitFields && h.bitCount == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
  } else if (!bitFields && h.bitCount == 32) {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    // The fourth byte is unused in a bitmap file, but an icon's 32-bit pixels carry alpha.
    masks[3] = icon ? 0xFF000000 : 0;
  }

  // The colour table, cut short where the pixels begin (some writers store fewer entries
  // than the bit depth allows and say nothing).
  std::vector<Color> palette;
  if (h.bitCount <= 8) {
    size_t entries =
        h.colorsUsed != 0 ? std::min<size_t>(h.colorsUsed, 256) : size_t(1) << h.bitCount;
    const size_t entrySize = h.os2 ? 3 : 4;
    if (pixelOffset && *pixelOffset > r.Position()) {
      entries = std::min(entries, (*pixelOffset - r.Position()) / entrySize);
    }
    palette.reserve(entries);
    for (size_t i = 0; i < entries; ++i) {
      std::span<const uint8_t> e = r.Bytes(entrySize);
      palette.emplace_back(e[2], e[1], e[0]);
    }
  }
  if (pixelOffset && *pixelOffset >= r.Position() && *pixelOffset < dib.size()) {
    r.Seek(*pixelOffset);
  }

  const int width = int(h.width);
  const size_t stride = Stride(width, h.bitCount);
  if (rle) {
    // A run of two bytes gives at most 255 pixels: a file with less data than that for the
    // whole picture is refused before the picture is allocated. (Escapes that skip pixels
    // or end the picture early could describe more, but leave it undrawn.)
    CheckDataCanHold(r.Remaining(), uint64_t(width) * uint64_t(height), 128, r.FormatName());
  } else {
    // Every row must be there before anything is allocated; the last row may lack its padding.
    size_t need =
        CheckedAdd(CheckedMul(stride, size_t(height - 1)), (size_t(width) * h.bitCount + 7) / 8);
    if (need > r.Remaining()) ThrowTruncatedImage(kFormat);
  }

  Picture picture;
  picture.format = kFormat;
  Color background = palette.empty() ? kBlack : palette[0];
  picture.pixels = Bitmap(width, int(height), background);
  RowWriter rows(picture.pixels, topDown);

  const Channel channels[4] = {Channel(masks[0]), Channel(masks[1]), Channel(masks[2]),
                               Channel(masks[3])};
  const bool hasAlpha = masks[3] != 0;
  if (hasAlpha) picture.alpha.assign(CheckedMul(size_t(width), size_t(height)), 255);

  if (rle) {
    DecodeRle(r, h, palette, picture.pixels, rows);
  } else {
    for (int y = 0; y < int(height); ++y) {
      std::span<const uint8_t> in = r.Bytes(std::min(stride, r.Remaining()));
      uint8_t* out = rows.Row(y);
      uint8_t* alpha = hasAlpha ? &picture.alpha[size_t(rows.Index(y)) * size_t(width)] : nullptr;
      if (h.bitCount <= 8) {
        const unsigned bits = h.bitCount;
        const unsigned perByte = 8 / bits;
        const unsigned mask = (1u << bits) - 1;
        for (int x = 0; x < width; ++x, out += 3) {
          unsigned shift = 8 - bits * (unsigned(x) % perByte + 1);
          unsigned index = (in[size_t(x) / perByte] >> shift) & mask;
          Put(out, index < palette.size() ? palette[index] : kBlack);
        }
      } else if (h.bitCount == 24) {
        for (int x = 0; x < width; ++x, out += 3) {
          out[0] = in[3 * size_t(x)];
          out[1] = in[3 * size_t(x) + 1];
          out[2] = in[3 * size_t(x) + 2];
        }
      } else {
        const size_t bytes = h.bitCount / 8;
        for (int x = 0; x < width; ++x, out += 3) {
          const uint8_t* p = &in[bytes * size_t(x)];
          uint32_t v = bytes == 2 ? uint32_t(p[0] | p[1] << 8)
                                  : uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
          out[2] = channels[0].Get(v);
          out[1] = channels[1].Get(v);
          out[0] = channels[2].Get(v);
          if (alpha != nullptr) alpha[x] = channels[3].Get(v);
        }
      }
    }
  }
  if (hasAlpha) DropUnusedAlpha(picture.alpha);

  if (icon && !picture.HasAlpha()) {
    // The AND mask: one bit a pixel, set where the icon is transparent. An icon without one
    // is shown opaque.
    const size_t maskStride = Stride(width, 1);
    if (r.Remaining() >= CheckedMul(maskStride, size_t(height))) {
      picture.alpha.assign(size_t(width) * size_t(height), 255);
      bool any = false;
      for (int y = 0; y < int(height); ++y) {
        std::span<const uint8_t> in = r.Bytes(maskStride);
        uint8_t* alpha = &picture.alpha[size_t(rows.Index(y)) * size_t(width)];
        for (int x = 0; x < width; ++x) {
          if (in[size_t(x) / 8] & (0x80 >> (x % 8))) {
            alpha[x] = 0;
            any = true;
          }
        }
      }
      if (!any) picture.alpha.clear();
    }
  }
  return picture;
}

namespace {

// A packed DIB, as the clipboard stores a bitmap and some programs save it as .dib: the
// info header at offset 0, no "BM" file header, the pixels right after the colour table.
// Its header size and a plane count of 1 tell it from other bytes.
bool IsPackedDib(std::span<const uint8_t> data) {
  if (data.size() < 16) return false;
  const uint32_t size = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                        uint32_t(data[3]) << 24;
  const size_t planesAt = size == 12 ? 8 : 12;
  const bool knownSize = size == 12 || (size >= 16 && size <= 64) || size == 108 || size == 124;
  return knownSize && data[planesAt] == 1 && data[planesAt + 1] == 0;
}

}  // namespace

Picture DecodeBmp(std::span<const uint8_t> data, const std::string&) {
  ByteReader r(data, kFormat);
  if (r.Size() < 2) ThrowTruncatedImage(kFormat);
  if (data[0] != 'B' || data[1] != 'M') {
    if (IsPackedDib(data)) return DecodeDib(data, std::nullopt, DibSource::kBitmapFile);
    r.Invalid();
  }
  r.Skip(10);  // "BM", file size (often wrong), reserved
  uint32_t offBits = r.U32LE();
  std::span<const uint8_t> dib = data.subspan(14);
  std::optional<size_t> pixelOffset;
  // A pixel offset that points into the headers or past the end is ignored: the pixels are
  // then taken to follow the colour table.
  if (offBits >= 14 + 12 && offBits < data.size()) pixelOffset = offBits - 14;
  return DecodeDib(dib, pixelOffset, DibSource::kBitmapFile);
}

}  // namespace tilora
