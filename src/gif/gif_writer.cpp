/*
 * Writes a strip as a single-image GIF. Octree quantizing, the palette, index mapping and the
 * colour table are worked out first. The header, the optional graphic control extension, the image
 * descriptor with its local colour table, the LZW data and the trailer then go to the sink in that
 * order.
 */
#include "gif/gif_writer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "gif/color_mapping.h"
#include "gif/color_table.h"
#include "gif/lzw.h"
#include "gif/octree.h"
#include "gif/palette.h"
#include "raster/error.h"

namespace tilora {
namespace {

constexpr int kMaxGifSide = 65535;

// GIF words are little-endian, low byte first.
void PutWord(std::vector<uint8_t>& out, int value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

}  // namespace

void WriteGifFile(ByteSink& out, const Bitmap& strip, bool transparent, Color transparentColor) {
  const int width = strip.Width();
  const int height = strip.Height();
  // The screen and image sizes are 16-bit fields; refuse before a byte is written.
  if (width > kMaxGifSide || height > kMaxGifSide) {
    throw Error(
        Format("A GIF picture can be at most %d pixels wide and %d pixels tall; this "
               "picture is %d x %d pixels",
               kMaxGifSide, kMaxGifSide, width, height));
  }

  gif::OctreeQuantizer quantizer(gif::kMaxOctreeColors);
  quantizer.AddPixels(strip);
  const gif::Palette palette = gif::BuildPalette(quantizer.Colors());
  std::vector<uint8_t> indices = gif::MapPixels(strip, palette);
  const gif::ColorTable table =
      gif::BuildColorTable(palette, indices, strip, transparent, transparentColor);

  const int bits = gif::BitsFor(table.entries.size());
  const bool hasExtension = table.transparentIndex >= 0;
  // GIF87a has neither the extension nor the sort flag, so either one calls for GIF89a.
  const bool version89a = hasExtension || table.sorted;

  std::vector<uint8_t> head;
  head.reserve(32 + 3 * 256);
  for (char c : std::string_view(version89a ? "GIF89a" : "GIF87a")) head.push_back(uint8_t(c));
  // Logical screen: no global colour table; colour resolution and size fields both bits - 1.
  PutWord(head, width);
  PutWord(head, height);
  // With 8 bits this byte is 0x77; the global table flag stays clear.
  head.push_back(uint8_t((bits - 1) << 4 | (bits - 1)));
  head.push_back(0);  // background colour index
  head.push_back(0);  // pixel aspect ratio
  if (hasExtension) {
    // Graphic control extension: only the transparency flag, no delay.
    for (uint8_t b : {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00}) head.push_back(b);
    head.push_back(uint8_t(table.transparentIndex));
    head.push_back(0);
  }
  // The image descriptor places the image at 0, 0, covering the whole screen.
  head.push_back(0x2C);
  PutWord(head, 0);
  PutWord(head, 0);
  PutWord(head, width);
  PutWord(head, height);
  // 0x80 marks a local colour table, 0x20 the sort flag, and the low bits give its size as 2^bits
  // entries.
  head.push_back(uint8_t(0x80 | (table.sorted ? 0x20 : 0) | (bits - 1)));
  for (const Color& c : table.entries) {
    head.push_back(c.r);
    head.push_back(c.g);
    head.push_back(c.b);
  }
  // Pads the table with black to 2^bits entries; for example, 200 entries at 8 bits gain 56.
  head.resize(head.size() + 3 * ((size_t(1) << bits) - table.entries.size()), 0);
  out.Write(head.data(), head.size());

  // GIF's minimum code size is at least 2, so a 1-bit table is still coded with 2.
  gif::WriteLzwData(out, indices, std::max(bits, 2));

  const uint8_t trailer = 0x3B;
  out.Write(&trailer, 1);
}

}  // namespace tilora
