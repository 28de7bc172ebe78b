/*
 * Tests DecodePaintShopPro on files built in memory. Writer appends little-endian values;
 * PspBuilder, set to major format 3 or a later one, wraps content in marked blocks and assembles
 * the signature, attributes, an optional palette and a layer-start block of layers that hold
 * channel blocks. Rle and Deflate pack channel data to match the compression code in the
 * attributes. The decode test runs every case under both majors 3 and 5, expecting the first
 * raster layer placed on the canvas, and the reject test spoils one part of a good format-5 file
 * at a time.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
namespace {

using testing::Bytes;
using testing::DecodeCase;
using testing::DecodeError;
using testing::ExpectEachDecodes;
using testing::ExpectEachRejected;
using testing::Pixels;

// Little-endian writers for building files.
struct Writer {
  Bytes b;
  Writer& U8(unsigned v) {
    b.push_back(uint8_t(v));
    return *this;
  }
  Writer& U16(unsigned v) { return U8(v & 0xff).U8(v >> 8); }
  Writer& U32(uint32_t v) { return U16(v & 0xffff).U16(v >> 16); }
  Writer& Put(const Bytes& x) {
    b.insert(b.end(), x.begin(), x.end());
    return *this;
  }
  Writer& Zeros(size_t n) {
    b.resize(b.size() + n, 0);
    return *this;
  }
};

// Compression codes written into the attributes block; the reject test also uses 3, which it
// labels JPEG.
enum { kNone = 0, kRle = 1, kLz77 = 2 };

// Builds files of format 3 (major 3: block headers carry the leading data's length) or of a
// later format (leading data as a chunk that starts with its own length).
struct PspBuilder {
  // Chooses the block layout; PspBuilder f{5} sets it by aggregate initialisation.
  int major = 3;

  // Each block is the marker, a 16-bit id, two 32-bit lengths and the data. For 10 leading bytes
  // and 6 more, format 3 writes 10 then 16; later formats write 20 (all data, including the 4-byte
  // chunk length) then 14 (the chunk, counting its own length field).
  Bytes BlockOf(int id, const Bytes& leading, const Bytes& rest = {}) const {
    Writer w;
    w.Put({'~', 'B', 'K', 0}).U16(unsigned(id));
    if (major <= 3) {
      w.U32(uint32_t(leading.size())).U32(uint32_t(leading.size() + rest.size())).Put(leading);
    } else {
      w.U32(uint32_t(4 + leading.size() + rest.size())).U32(uint32_t(4 + leading.size()));
      w.Put(leading);
    }
    return w.Put(rest).b;
  }

  Bytes Attributes(int width, int height, int compression, int depth, bool grey = false) const {
    Writer w;
    // Width, height, compression, bit depth and the grey flag are what the cases vary; the other
    // fields are fixed, and later formats take one more 32-bit field.
    w.U32(uint32_t(width)).U32(uint32_t(height)).Zeros(8).U8(0).U16(unsigned(compression));
    w.U16(unsigned(depth)).U16(1).U32(0).U8(grey).U32(0).U32(0).U16(1);
    if (major > 3) w.U32(0);
    return BlockOf(0, w.b);
  }

  Bytes Palette(const std::vector<Color>& colors) const {
    Writer entries;
    // Entries are stored blue, green, red and a zero byte; the leading data is only the colour
    // count.
    for (Color c : colors) entries.U8(c.b).U8(c.g).U8(c.r).U8(0);
    return BlockOf(2, Writer().U32(uint32_t(colors.size())).b, entries.b);
  }

  Bytes Channel(int bitmapType, int channelType, const Bytes& packed) const {
    Writer w;
    // The leading data gives the packed length, then the bitmap type (0 for the picture, 1 for the
    // transparency mask in these cases) and the channel type (0 for a single grey or index
    // channel, 1 to 3 for red, green and blue).
    w.U32(uint32_t(packed.size())).U32(0).U16(unsigned(bitmapType)).U16(unsigned(channelType));
    return BlockOf(5, w.b, packed);
  }

  // A layer at (left, top) of width x height holding the given channel blocks.
  Bytes Layer(int left, int top, int width, int height, const std::vector<Bytes>& channels,
              int type = 0) const {
    Writer info;
    if (major <= 3) {
      // Format 3 starts the layer info with 256 zero bytes; later formats start it with a 16-bit
      // length 4 and the bytes Layr.
      info.Zeros(256);
    } else {
      info.U16(4).Put({'L', 'a', 'y', 'r'});
    }
    info.U8(unsigned(type));
    // The rectangle is left, top, right and bottom, so right is left + width; width and height are
    // repeated after two zero fields.
    info.U32(uint32_t(left)).U32(uint32_t(top)).U32(uint32_t(left + width));
    info.U32(uint32_t(top + height));
    info.U32(0).U32(0).U32(uint32_t(width)).U32(uint32_t(height));
    info.Zeros(40);
    // In later formats the channels follow an 8-byte chunk: its own length, a bitmap count of 1
    // and the channel count.
    Writer rest;
    // Later formats put the bitmap and channel counts in a chunk of their own.
    if (major > 3) rest.U32(8).U16(1).U16(uint16_t(channels.size()));
    for (const Bytes& c : channels) rest.Put(c);
    return BlockOf(4, info.b, rest.b);
  }

  Bytes LayerStart(const std::vector<Bytes>& layers) const {
    Writer w;
    for (const Bytes& l : layers) w.Put(l);
    Writer block;
    block.Put({'~', 'B', 'K', 0}).U16(3);
    // Layer-start blocks have no leading data: format 3 writes a zero leading length, later
    // formats only the total.
    if (major <= 3) block.U32(0);
    return block.U32(uint32_t(w.b.size())).Put(w.b).b;
  }

  Bytes File(const std::vector<Bytes>& blocks) const {
    Writer w;
    const char signature[] = "Paint Shop Pro Image File\n\x1a";
    // sizeof counts the signature's terminating zero; zeros pad it to 32 bytes, so the major
    // version lands at offset 32, the byte the reject test changes.
    w.Put(Bytes(signature, signature + sizeof signature)).Zeros(32 - sizeof signature);
    w.U16(unsigned(major)).U16(0);
    for (const Bytes& b : blocks) w.Put(b);
    return w.b;
  }
};

Bytes Rle(const Bytes& raw) {  // literal runs only
  // One literal run whose count byte is the length, so raw must stay short: the "RLE runs" case
  // shows a count of 0x80 + 5 read as a run.
  Bytes out = {uint8_t(raw.size())};
  out.insert(out.end(), raw.begin(), raw.end());
  return out;
}

Bytes Deflate(const Bytes& raw) {
  // compressBound leaves room for the worst case; the buffer is then shrunk to the length compress
  // reports.
  uLongf size = compressBound(uLong(raw.size()));
  Bytes out(size);
  compress(out.data(), &size, raw.data(), uLong(raw.size()));
  out.resize(size);
  return out;
}

// A 2 x 2 true-colour layer: red, green and blue planes.
std::vector<Bytes> RgbChannels(const PspBuilder& f, int compression, bool padded = false) {
  // The red, green and blue planes hold 1-4, 5-8 and 9-12, so pixel (0, 0) is 01 05 09, the first
  // entry of the expected string.
  const Bytes planes[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  std::vector<Bytes> out;
  for (int c = 0; c < 3; ++c) {
    Bytes raw = planes[c];
    // Each two-byte row is padded with two zeros to four bytes.
    if (padded) raw = {raw[0], raw[1], 0, 0, raw[2], raw[3], 0, 0};
    const Bytes packed = compression == kRle ? Rle(raw) : compression == kLz77 ? Deflate(raw) : raw;
    out.push_back(f.Channel(0, c + 1, packed));
  }
  return out;
}

TEST(PaintShopPro, DecodesTheFirstRasterLayer) {
  for (int major : {3, 5}) {
    SCOPED_TRACE(major);
    PspBuilder f{major};
    const char* rgb = "010509 02060A / 03070B 04080C / ";
    // In "RLE runs", a run longer than the 2 x 1 layer must be cut at the channel's end. In
    // "palette", index 1 picks the second entry, blue. In "first raster layer", the type-3 layer
    // without channels is skipped, and the 2 x 1 layer at (1, 1) gets alpha 255 while the rest of
    // the 3 x 2 canvas gets 0 and shows as white.
    const DecodeCase cases[] = {
        {"uncompressed",
         f.File({f.Attributes(2, 2, kNone, 24),
                 f.LayerStart({f.Layer(0, 0, 2, 2, RgbChannels(f, kNone))})}),
         rgb,
         {}},
        {"uncompressed rows padded to four bytes",
         f.File({f.Attributes(2, 2, kNone, 24),
                 f.LayerStart({f.Layer(0, 0, 2, 2, RgbChannels(f, kNone, true))})}),
         rgb,
         {}},
        {"RLE",
         f.File({f.Attributes(2, 2, kRle, 24),
                 f.LayerStart({f.Layer(0, 0, 2, 2, RgbChannels(f, kRle))})}),
         rgb,
         {}},
        {"LZ77",
         f.File({f.Attributes(2, 2, kLz77, 24),
                 f.LayerStart({f.Layer(0, 0, 2, 2, RgbChannels(f, kLz77))})}),
         rgb,
         {}},
        {"RLE runs, cut at the channel's end",
         f.File({f.Attributes(2, 1, kRle, 8, true),
                 f.LayerStart({f.Layer(0, 0, 2, 1, {f.Channel(0, 0, {0x80 + 5, 0x33})})})}),
         "333333 333333 / ",
         {}},
        {"palette",
         f.File({f.Attributes(2, 1, kNone, 8), f.Palette({{255, 0, 0}, {0, 0, 255}}),
                 f.LayerStart({f.Layer(0, 0, 2, 1, {f.Channel(0, 0, {1, 0})})})}),
         "0000FF FF0000 / ",
         {}},
        {"transparency mask",
         f.File({f.Attributes(2, 1, kNone, 8, true),
                 f.LayerStart(
                     {f.Layer(0, 0, 2, 1, {f.Channel(0, 0, {7, 8}), f.Channel(1, 0, {255, 9})})})}),
         "070707 080808 / ",
         {255, 9}},
        // A layer without bitmaps (a vector layer) comes first; the raster layer is smaller
        // than the canvas, which stays transparent around it.
        {"first raster layer, placed on the canvas",
         f.File({f.Attributes(3, 2, kNone, 8, true),
                 f.LayerStart({f.Layer(0, 0, 3, 2, {}, 3),
                               f.Layer(1, 1, 2, 1, {f.Channel(0, 0, {7, 8})})})}),
         "FFFFFF FFFFFF FFFFFF / FFFFFF 070707 080808 / ",
         {0, 0, 0, 0, 255, 255}},
    };
    ExpectEachDecodes(DecodePaintShopPro, cases, "x.psp");
  }
}

TEST(PaintShopPro, RejectsBadFiles) {
  // Every reject that edits bytes starts from this valid format-5, 2 x 2, 24-bit file.
  PspBuilder f{5};
  const Bytes good = f.File(
      {f.Attributes(2, 2, kNone, 24), f.LayerStart({f.Layer(0, 0, 2, 2, RgbChannels(f, kNone))})});
  Bytes badSignature = good;
  badSignature[0] = 'p';
  Bytes oldVersion = good;
  oldVersion[32] = 2;
  Bytes badLz77 = f.File(
      {f.Attributes(2, 2, kLz77, 24), f.LayerStart({f.Layer(0, 0, 2, 2, RgbChannels(f, kLz77))})});
  // Twelve bytes from the end falls inside the last (blue) channel's deflate stream, so inflating
  // it must fail.
  badLz77[badLz77.size() - 12] ^= 0xff;  // inside the last channel's deflate stream
  std::vector<Bytes> twoChannels = RgbChannels(f, kNone);
  twoChannels.pop_back();
  // "channel data short" gives one byte for two pixels; "RLE data short" announces two literal
  // bytes but holds one; "negative canvas" writes -2 through uint32_t; "large layer, little data"
  // claims 20000 x 20000 pixels behind three deflated bytes.
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"signature only", Bytes(good.begin(), good.begin() + 32)},
      {"wrong signature", badSignature},
      {"format 2", oldVersion},
      {"cut short", Bytes(good.begin(), good.end() - 3)},
      {"no layer", f.File({f.Attributes(2, 2, kNone, 24)})},
      {"16 bits a channel", f.File({f.Attributes(2, 2, kNone, 48),
                                    f.LayerStart({f.Layer(0, 0, 2, 2, RgbChannels(f, kNone))})})},
      {"JPEG compression", f.File({f.Attributes(2, 2, 3, 24),
                                   f.LayerStart({f.Layer(0, 0, 2, 2, RgbChannels(f, kNone))})})},
      {"blue channel missing",
       f.File({f.Attributes(2, 2, kNone, 24), f.LayerStart({f.Layer(0, 0, 2, 2, twoChannels)})})},
      {"channel data short", f.File({f.Attributes(2, 1, kNone, 8, true),
                                     f.LayerStart({f.Layer(0, 0, 2, 1, {f.Channel(0, 0, {1})})})})},
      {"RLE data short", f.File({f.Attributes(2, 1, kRle, 8, true),
                                 f.LayerStart({f.Layer(0, 0, 2, 1, {f.Channel(0, 0, {2, 1})})})})},
      {"damaged LZ77 stream", badLz77},
      {"huge canvas", f.File({f.Attributes(1 << 20, 1 << 20, kNone, 24)})},
      {"huge layer",
       f.File({f.Attributes(2, 2, kNone, 8, true),
               f.LayerStart({f.Layer(0, 0, 1 << 20, 1 << 20, {f.Channel(0, 0, {1})})})})},
      {"negative canvas", f.File({f.Attributes(-2, 2, kNone, 24)})},
      {"large layer, little data",
       f.File(
           {f.Attributes(2, 2, kLz77, 8, true),
            f.LayerStart({f.Layer(0, 0, 20000, 20000, {f.Channel(0, 0, Deflate({1, 2, 3}))})})})},
  };
  ExpectEachRejected(DecodePaintShopPro, cases, "x.psp");
  // The message text is checked once, for the bad signature.
  EXPECT_EQ(DecodeError(DecodePaintShopPro, badSignature, "x.psp"),
            "Cannot load image. Invalid or unexpected Paintshop Pro image format.");
}

}  // namespace
}  // namespace tilora
