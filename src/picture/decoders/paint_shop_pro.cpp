// Paint Shop Pro pictures (psp), file format 3 (Paint Shop Pro 5) and later: the first
// raster layer's bitmap, 8-bit (palette or grey) or 24-bit, with its transparency mask,
// uncompressed, RLE or LZ77 (zlib) compressed.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"

namespace tilora {
namespace {

const char kFormat[] = "Paintshop Pro";
const char kSignature[] = "Paint Shop Pro Image File\n\x1a";  // then NULs up to 32 bytes

enum BlockId {
  kImageBlock = 0,
  kColorBlock = 2,
  kLayerStartBlock = 3,
  kLayerBlock = 4,
  kChannelBlock = 5
};
enum Compression { kNone = 0, kRle = 1, kLz77 = 2 };

struct Block {
  int id = 0;
  size_t start = 0;    // first byte of the block's data
  size_t end = 0;      // one past its last byte
  size_t initial = 0;  // format 3: the size of the block's leading data
};

bool AtBlock(const ByteReader& in) {
  return in.Remaining() >= 4 && std::memcmp(in.Data().data() + in.Position(), "~BK\0", 4) == 0;
}

// Reads a block header at the reader's position; the reader is left at the block's data.
// Format 3 gives the leading data's length as well as the whole length; later formats give
// the whole length only, and the leading data starts with its own length.
Block ReadBlock(ByteReader& in, int major, size_t limit) {
  if (!AtBlock(in)) in.Invalid();
  in.Skip(4);
  Block b;
  b.id = in.U16LE();
  if (major <= 3) b.initial = in.U32LE();
  const size_t length = in.U32LE();
  b.start = in.Position();
  if (b.start > limit || length > limit - b.start) in.Truncated();
  b.end = b.start + length;
  if (major <= 3 && b.initial > length) in.Invalid();
  return b;
}

// After format 3, a block's leading data is a chunk that starts with its own length.
size_t SkipChunk(ByteReader& in, size_t end) {
  const size_t start = in.Position();
  const size_t size = in.U32LE();
  if (start > end || size < 4 || size > end - start) in.Invalid();
  return start + size;
}

struct Attributes {
  int width = 0;
  int height = 0;
  int compression = 0;
  int bitDepth = 0;
  bool grey = false;
};

Attributes ReadAttributes(ByteReader& in, int major) {
  if (major > 3) in.Skip(4);  // the chunk's length
  Attributes a;
  a.width = in.S32LE();
  a.height = in.S32LE();
  in.Skip(8 + 1);  // resolution, its unit
  a.compression = in.U16LE();
  a.bitDepth = in.U16LE();
  in.Skip(2 + 4);  // planes, colour count
  a.grey = in.U8() != 0;
  if (a.width <= 0 || a.height <= 0) in.Invalid();
  if (a.compression > kLz77 || (a.bitDepth != 8 && a.bitDepth != 24)) in.Invalid();
  CheckPictureSize(a.width, a.height);
  return a;
}

std::array<Color, 256> ReadPalette(ByteReader& in, int major) {
  if (major > 3) in.Skip(4);  // the chunk's length
  const size_t count = std::min<size_t>(in.U32LE(), 256);
  std::array<Color, 256> palette{};
  for (size_t i = 0; i < count; ++i) {
    auto e = in.Bytes(4);  // blue, green, red, unused
    palette[i] = Color(e[2], e[1], e[0]);
  }
  return palette;
}

// Expands one channel's data into size bytes. Uncompressed rows may be padded to four
// bytes; the stored length tells which.
std::vector<uint8_t> DecodeChannel(ByteReader& file, std::span<const uint8_t> packed,
                                   int compression, size_t width, size_t height) {
  const size_t size = width * height;
  // Data far too short for the channel fails before the channel is allocated: an RLE run
  // of two bytes gives at most 127, and deflate expands at most about 1032 times.
  const size_t reach = compression == kNone  ? packed.size()
                       : compression == kRle ? packed.size() / 2 * 127 + 127
                                             : packed.size() * 1032 + 1032;
  if (size > reach) file.Truncated();
  std::vector<uint8_t> out(size);
  if (size == 0) return out;  // a layer without area: nothing to copy from or into
  if (compression == kNone) {
    const size_t padded = (width + 3) & ~size_t(3);
    if (packed.size() >= padded * height && padded != width) {
      for (size_t y = 0; y < height; ++y) {
        std::memcpy(out.data() + y * width, packed.data() + y * padded, width);
      }
    } else {
      if (packed.size() < size) file.Truncated();
      std::memcpy(out.data(), packed.data(), size);
    }
  } else if (compression == kRle) {
    ByteReader in(packed, file.FormatName());
    size_t n = 0;
    while (n < size) {
      size_t count = in.U8();
      if (count > 128) {
        count = std::min(count - 128, size - n);
        std::fill_n(out.begin() + ptrdiff_t(n), count, in.U8());
      } else {
        count = std::min(count, size - n);
        in.Read(out.data() + n, count);
      }
      n += count;
    }
  } else {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw Error("Cannot load image. Out of memory.");
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = uInt(std::min<size_t>(packed.size(), 0xffffffffu));
    z.next_out = out.data();
    z.avail_out = uInt(size);
    int rc = Z_OK;
    while (z.avail_out > 0 && rc == Z_OK) rc = inflate(&z, Z_NO_FLUSH);
    inflateEnd(&z);
    if (z.avail_out > 0) {
      if (rc == Z_BUF_ERROR || rc == Z_STREAM_END) file.Truncated();
      file.Invalid();
    }
  }
  return out;
}

struct Layer {
  int left = 0, top = 0, width = 0, height = 0;  // on the canvas
  std::vector<uint8_t> planes[4];  // by channel type: composite (index or grey), red, green, blue
  std::vector<uint8_t> mask;       // the transparency mask
};

// Reads a layer block; returns nothing for a layer without bitmap data (vector, adjustment
// and group layers).
std::optional<Layer> ReadLayer(ByteReader& in, const Block& block, int major,
                               const Attributes& attributes) {
  size_t contents;
  if (major <= 3) {
    contents = block.start + block.initial;
    in.Skip(256);  // name
  } else {
    contents = SkipChunk(in, block.end);
    in.Skip(in.U16LE());  // name
  }
  in.Skip(1);  // layer type
  int32_t image[4], saved[4];
  for (auto& v : image) v = in.S32LE();
  for (auto& v : saved) v = in.S32LE();
  Layer layer;
  const int64_t width = int64_t(saved[2]) - saved[0];
  const int64_t height = int64_t(saved[3]) - saved[1];
  if (width < 0 || height < 0) in.Invalid();
  CheckPictureSize(width, height);
  layer.left =
      int(std::clamp<int64_t>(int64_t(image[0]) + saved[0], -(int64_t(1) << 30), int64_t(1) << 30));
  layer.top =
      int(std::clamp<int64_t>(int64_t(image[1]) + saved[1], -(int64_t(1) << 30), int64_t(1) << 30));
  layer.width = int(width);
  layer.height = int(height);

  bool hasImage = false;
  in.Seek(contents);
  while (in.Position() < block.end) {
    if (!AtBlock(in)) {
      in.Seek(SkipChunk(in, block.end));  // the bitmap and channel counts
      continue;
    }
    const Block sub = ReadBlock(in, major, block.end);
    if (sub.id == kChannelBlock) {
      const size_t data = major <= 3 ? sub.start + sub.initial : SkipChunk(in, sub.end);
      const size_t packedLength = in.U32LE();
      in.Skip(4);  // the expanded length, which writers fill in differently
      const int bitmapType = in.U16LE();
      const int channelType = in.U16LE();
      in.Seek(data);
      if (packedLength > sub.end - data) in.Truncated();
      // Bitmap type 0 is the image, 1 its transparency mask; others (user masks,
      // selections) are not shown.
      std::vector<uint8_t>* target = nullptr;
      if (bitmapType == 0 && channelType >= 0 && channelType <= 3) {
        target = &layer.planes[channelType];
        hasImage = true;
      } else if (bitmapType == 1) {
        target = &layer.mask;
      }
      if (target && target->empty()) {
        *target = DecodeChannel(in, in.Bytes(packedLength), attributes.compression,
                                size_t(layer.width), size_t(layer.height));
      }
    }
    in.Seek(sub.end);
  }
  if (!hasImage) return std::nullopt;
  return layer;
}

}  // namespace

Picture DecodePaintShopPro(std::span<const uint8_t> data, const std::string&) {
  ByteReader in(data, kFormat);
  auto signature = in.Bytes(32);
  if (std::memcmp(signature.data(), kSignature, sizeof kSignature) != 0) in.Invalid();
  const int major = in.U16LE();
  in.Skip(2);  // minor version
  if (major < 3) in.Invalid();

  std::optional<Attributes> attributes;
  std::optional<std::array<Color, 256>> palette;
  std::optional<Layer> layer;
  while (!in.AtEnd() && !layer) {
    const Block block = ReadBlock(in, major, in.Size());
    if (block.id == kImageBlock && !attributes) {
      attributes = ReadAttributes(in, major);
    } else if (block.id == kColorBlock) {
      palette = ReadPalette(in, major);
    } else if (block.id == kLayerStartBlock && attributes) {
      while (in.Position() < block.end && !layer) {
        const Block sub = ReadBlock(in, major, block.end);
        if (sub.id == kLayerBlock) layer = ReadLayer(in, sub, major, *attributes);
        in.Seek(sub.end);
      }
    }
    in.Seek(block.end);
  }
  if (!layer) in.Invalid();

  const int width = attributes->width;
  const int height = attributes->height;
  const bool trueColor = attributes->bitDepth == 24;
  if (trueColor ? (layer->planes[1].empty() || layer->planes[2].empty() || layer->planes[3].empty())
                : layer->planes[0].empty()) {
    in.Invalid();
  }
  std::array<Color, 256> colors;
  if (!trueColor && palette && !attributes->grey) {
    colors = *palette;
  } else {
    for (int i = 0; i < 256; ++i) colors[size_t(i)] = Color(uint8_t(i), uint8_t(i), uint8_t(i));
  }

  // The layer is placed on a canvas of the picture's size; what it leaves uncovered is
  // transparent. The canvas is allocated only when the file could hold a picture of its
  // size, as the layer's channels are, so that a header alone cannot claim gigabytes.
  const uint64_t maxRatio = attributes->compression == kNone  ? 1
                            : attributes->compression == kRle ? 64
                                                              : kDeflateMaxRatio;
  CheckDataCanHold(data.size(), uint64_t(width) * uint64_t(height), maxRatio, kFormat);
  Picture picture;
  picture.format = kFormat;
  picture.pixels = Bitmap(width, height);
  const bool covers = layer->left <= 0 && layer->top <= 0 &&
                      int64_t(layer->left) + layer->width >= width &&
                      int64_t(layer->top) + layer->height >= height;
  const auto& mask = layer->mask;
  if (!covers || !mask.empty()) picture.alpha.assign(size_t(width) * size_t(height), 0);
  for (int ly = 0; ly < layer->height; ++ly) {
    const int64_t y = int64_t(layer->top) + ly;
    if (y < 0 || y >= height) continue;
    uint8_t* out = picture.pixels.Row(int(y));
    for (int lx = 0; lx < layer->width; ++lx) {
      const int64_t x = int64_t(layer->left) + lx;
      if (x < 0 || x >= width) continue;
      const size_t i = size_t(ly) * size_t(layer->width) + size_t(lx);
      const Color c = trueColor
                          ? Color(layer->planes[1][i], layer->planes[2][i], layer->planes[3][i])
                          : colors[layer->planes[0][i]];
      out[3 * x] = c.b;
      out[3 * x + 1] = c.g;
      out[3 * x + 2] = c.r;
      if (!picture.alpha.empty()) {
        picture.alpha[size_t(y) * size_t(width) + size_t(x)] = mask.empty() ? 255 : mask[i];
      }
    }
  }
  if (std::all_of(picture.alpha.begin(), picture.alpha.end(), [](uint8_t a) { return a == 255; })) {
    picture.alpha.clear();
  }
  return picture;
}

}  // namespace tilora
