/*
 * Writes strips through WriteGifFile into a memory sink and checks the bytes twice: directly at
 * fixed offsets, and after decoding them with giflib. The cases cover a GIF87a file carrying the
 * whole 256-entry palette and a GIF89a file with a graphic control extension and an appended
 * transparent entry. They also cover how the size fields follow the number of table entries, and
 * the sorted table used when every entry is taken. The last cases match the output to the
 * quantize, map and table steps run by hand, and check the refusal of sides over 65535.
 */
#include "gif/gif_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "gif/color_mapping.h"
#include "gif/color_table.h"
#include "gif/octree.h"
#include "gif/palette.h"
#include "gif_decode.h"
#include "raster/error.h"

namespace tilora {
namespace {

using testing::DecodedGif;
using testing::DecodeGif;

// The sink collects every byte in order, so the returned vector is the whole file.
std::vector<uint8_t> Write(const Bitmap& strip, bool transparent, Color transparentColor) {
  VectorSink sink;
  WriteGifFile(sink, strip, transparent, transparentColor);
  return sink.bytes;
}

// Takes the key colour from TransparentColorOf(strip), as the cases that do not name one expect.
std::vector<uint8_t> Write(const Bitmap& strip, bool transparent) {
  return Write(strip, transparent, TransparentColorOf(strip));
}

// The signature and version, for example "GIF89a"; the caller must pass at least six bytes.
std::string Version(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.begin() + 6);
}

// Distinct colours, each alone in its cache cell and away from the static colours' cells,
// so that a strip of up to 236 of them survives the reduction exactly.
Color Distinct(int i) {
  // Red runs 4, 12, ... 252 and green rises by 8 from 68 every 32 colours, with blue fixed at 44;
  // for example i = 33 gives (12, 76, 44).
  return Color(uint8_t(8 * (i % 32) + 4), uint8_t(8 * (i / 32) + 68), 44);
}

// A strip of a background and a few small "thumbnails" of plain colours.
Bitmap FewColourStrip(Color background) {
  Bitmap strip(120, 80, background);
  const Color colors[] = {{255, 0, 0}, {10, 120, 200}, kWhite, kBlack, {250, 250, 90}};
  // Blocks start at x = 4, 27, 50, 73 and 96, 23 apart, over rows 10 to 50.
  for (int i = 0; i < 5; ++i) strip.Fill(Rect{4 + 23 * i, 10, 22 + 23 * i, 50}, colors[i]);
  return strip;
}

// Smooth colour waves with grain, for the reduction and for long LZW codes.
Bitmap PhotoLikeStrip(int width, int height) {
  Bitmap strip(width, height);
  uint32_t state = 99;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A linear congruential step; the top five bits less 16 give a grain of -16 to 15 added to
      // every channel.
      state = state * 1664525u + 1013904223u;
      const int grain = int(state >> 27) - 16;
      auto channel = [&](double v) { return uint8_t(std::clamp(int(v) + grain, 0, 255)); };
      strip.SetPixel(x, y,
                     Color(channel(128 + 120 * std::sin(x / 37.0) * std::cos(y / 53.0)),
                           channel(128 + 120 * std::sin((x + y) / 71.0)),
                           channel(128 + 120 * std::cos(x / 29.0 - y / 41.0))));
    }
  }
  return strip;
}

// The default of -1 never equals a uint8_t index, so without a transparent index every pixel must
// decode to its exact colour.
void ExpectExactColours(const Bitmap& strip, const DecodedGif& gif, int transparentIndex = -1) {
  ASSERT_EQ(gif.indices.size(), size_t(strip.Width()) * size_t(strip.Height()));
  for (int y = 0; y < strip.Height(); ++y) {
    for (int x = 0; x < strip.Width(); ++x) {
      const size_t i = size_t(y) * size_t(strip.Width()) + size_t(x);
      // A transparent pixel's table colour does not matter, so it is skipped.
      if (gif.indices[i] == transparentIndex) continue;
      ASSERT_EQ(gif.ColorAt(i), strip.Pixel(x, y)) << x << ", " << y;
    }
  }
}

TEST(WriteGifFile, ColourBackgroundGives87aWithTheWholePaletteAndNoExtension) {
  const Bitmap strip = FewColourStrip(Color(212, 208, 200));
  const std::vector<uint8_t> bytes = Write(strip, false);
  // The header is the signature, then the logical screen width and height as little-endian words,
  // then the packed byte 0x77 (no global table, colour resolution 7, size field 7), background 0
  // and aspect 0.
  EXPECT_EQ(Version(bytes), "GIF87a");
  // Screen 120 x 80, no global table, resolution and size fields 7, background 0, aspect 0.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 6, bytes.begin() + 13),
            (std::vector<uint8_t>{120, 0, 80, 0, 0x77, 0, 0}));
  // The image descriptor follows at once: local table of 256 entries, not sorted.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 13, bytes.begin() + 23),
            (std::vector<uint8_t>{0x2C, 0, 0, 0, 0, 120, 0, 80, 0, 0x87}));
  // The 10-byte descriptor ends at 23 and is followed by 256 * 3 = 768 table bytes, then the LZW
  // minimum code size.
  EXPECT_EQ(bytes[23 + 768], 8);  // minimum code size
  // Trailer byte.
  EXPECT_EQ(bytes.back(), 0x3B);

  const DecodedGif gif = DecodeGif(bytes);
  EXPECT_FALSE(gif.hasGlobalColorMap);
  EXPECT_EQ(gif.imageCount, 1);
  EXPECT_EQ(gif.extensionCount, 0);
  EXPECT_EQ(gif.transparentIndex, -1);
  ASSERT_EQ(gif.colorMap.size(), 256u);
  // The first ten static colours fill entries 0 to 9 and the last ten fill 246 to 255, so the
  // quantizer's colours lie in between.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(gif.colorMap[size_t(i)], gif::kStaticColors[size_t(i)]);
  for (int i = 10; i < 20; ++i) {
    EXPECT_EQ(gif.colorMap[size_t(236 + i)], gif::kStaticColors[size_t(i)]);
  }
  ExpectExactColours(strip, gif);
}

TEST(WriteGifFile, TransparentBackgroundGives89aWithTheAppendedBlackEntry) {
  const Bitmap strip = FewColourStrip(kSeeThrough);
  const std::vector<uint8_t> bytes = Write(strip, true);
  EXPECT_EQ(Version(bytes), "GIF89a");
  // Six colours used, fuchsia most of all; the black transparent entry is the seventh, so
  // the table has 8 entries (3 bits) and the extension names index 6.
  EXPECT_EQ(bytes[10], 0x22);
  // Extension introducer and graphic control label, block size 4, packed 1 (transparent flag set),
  // delay 0, transparent index 6, terminator.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 13, bytes.begin() + 21),
            (std::vector<uint8_t>{0x21, 0xF9, 4, 1, 0, 0, 6, 0}));
  EXPECT_EQ(bytes[21], 0x2C);
  // The descriptor starts at 21, so its packed byte sits at 21 + 9.
  EXPECT_EQ(bytes[30], 0x82);  // local table, not sorted, size field 2

  const DecodedGif gif = DecodeGif(bytes);
  EXPECT_EQ(gif.extensionCount, 1);
  EXPECT_EQ(gif.transparentIndex, 6);
  ASSERT_EQ(gif.colorMap.size(), 8u);
  // The key colour is used most, so it lands in entry 0; its pixels all moved to 6, yet the entry
  // keeps its colour.
  EXPECT_EQ(gif.colorMap[0], kSeeThrough);  // emptied, but kept
  EXPECT_EQ(gif.colorMap[6], kBlack);
  EXPECT_EQ(gif.colorMap[7], kBlack);  // padding
  for (int y = 0; y < strip.Height(); ++y) {
    for (int x = 0; x < strip.Width(); ++x) {
      const size_t i = size_t(y) * size_t(strip.Width()) + size_t(x);
      // A pixel decodes to index 6 exactly when its colour is the key.
      EXPECT_EQ(gif.indices[i] == 6, strip.Pixel(x, y) == kSeeThrough) << x << ", " << y;
    }
  }
  ExpectExactColours(strip, gif, 6);
}

TEST(WriteGifFile, BitsFollowTheNumberOfTableEntries) {
  struct Case {
    int colours;  // used colours; the transparent entry makes one more
    int bits;
  };
  // With the transparent entry the table holds colours + 1 entries: 1 colour gives 2 entries and 1
  // bit, 64 gives 65 entries and 7 bits, 127 gives 128 entries and 7 bits, 128 gives 129 entries
  // and 8 bits.
  for (const Case c :
       {Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{64, 7}, Case{127, 7}, Case{128, 8}}) {
    Bitmap strip(c.colours, 3);
    for (int x = 0; x < c.colours; ++x) strip.Fill(Rect{x, 0, x + 1, 3}, Distinct(x));
    const std::vector<uint8_t> bytes = Write(strip, true, kSeeThrough);
    const uint8_t field = uint8_t(c.bits - 1);
    // The screen packs the resolution and size fields as bits - 1 each, so 3 bits give 0x22.
    EXPECT_EQ(bytes[10], field << 4 | field) << c.colours;
    EXPECT_EQ(bytes[30], 0x80 | field) << c.colours;
    // 13 header bytes, 8 extension bytes and 10 descriptor bytes make 31, followed by 3 * 2^bits
    // table bytes; the minimum code size there is never below 2, even for a 1-bit table.
    EXPECT_EQ(bytes[31 + 3 * (size_t(1) << c.bits)], std::max(c.bits, 2)) << c.colours;

    const DecodedGif gif = DecodeGif(bytes);
    ASSERT_EQ(gif.colorMap.size(), size_t(1) << c.bits) << c.colours;
    EXPECT_EQ(gif.transparentIndex, c.colours);
    for (size_t i = size_t(c.colours); i < gif.colorMap.size(); ++i) {
      EXPECT_EQ(gif.colorMap[i], kBlack) << c.colours;
    }
    // No pixel is the key colour, so every one is checked.
    ExpectExactColours(strip, gif);
  }
}

TEST(WriteGifFile, AllEntriesUsedGivesASortedTableWithoutTransparency) {
  // Random colours and a last row of the static colours: this seed's octree gives 236
  // colours and every one of the 256 entries ends up used.
  Bitmap strip(50, 21);
  // The seed and the static-colour row are needed for the fixture: together they use all 256
  // entries, which the assertion below confirms.
  uint32_t state = 146;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 50; ++x) {
      state = state * 1664525u + 1013904223u;
      strip.SetPixel(x, y, Color::FromRgb(state >> 8));
    }
  }
  for (int x = 0; x < 50; ++x) strip.SetPixel(x, 20, gif::kStaticColors[size_t(x % 20)]);
  gif::OctreeQuantizer quantizer(gif::kMaxOctreeColors);
  quantizer.AddPixels(strip);
  const gif::Palette palette = gif::BuildPalette(quantizer.Colors());
  const std::vector<uint8_t> mapped = gif::MapPixels(strip, palette);
  ASSERT_EQ(std::set<uint8_t>(mapped.begin(), mapped.end()).size(), 256u) << "fixture";

  // With every entry in use no transparent entry fits, so the file is GIF89a without an extension,
  // and the descriptor follows the 13-byte header directly.
  const std::vector<uint8_t> bytes = Write(strip, true);  // transparent colour: black
  EXPECT_EQ(Version(bytes), "GIF89a");
  EXPECT_EQ(bytes[10], 0x77);
  EXPECT_EQ(bytes[13], 0x2C);  // no extension
  // The descriptor starts at 13, so its packed byte is at 22: local table flag, sort flag, size
  // field 7.
  EXPECT_EQ(bytes[22], 0xA7);  // local table, sorted, 256 entries

  const DecodedGif gif = DecodeGif(bytes);
  EXPECT_EQ(gif.extensionCount, 0);
  EXPECT_EQ(gif.transparentIndex, -1);
  ASSERT_EQ(gif.colorMap.size(), 256u);
  std::vector<size_t> uses(256);
  for (uint8_t i : gif.indices) ++uses[i];
  // A sorted table means the use counts never rise along the table.
  for (size_t i = 1; i < 256; ++i) EXPECT_GE(uses[i - 1], uses[i]) << i;
  for (size_t i = 0; i < mapped.size(); ++i) {
    // Without a transparent entry, black pixels decode to their mapped palette colour like any
    // others.
    ASSERT_EQ(gif.ColorAt(i), palette[mapped[i]]) << i;  // black pixels included
  }
}

TEST(WriteGifFile, PixelsDecodeToTheReducedStripExactly) {
  const Bitmap strip = PhotoLikeStrip(300, 200);
  for (bool transparent : {false, true}) {
    const Color key = TransparentColorOf(strip);
    gif::OctreeQuantizer quantizer(gif::kMaxOctreeColors);
    quantizer.AddPixels(strip);
    const gif::Palette palette = gif::BuildPalette(quantizer.Colors());
    std::vector<uint8_t> indices = gif::MapPixels(strip, palette);
    // The pipeline run by hand gives the table and the rewritten indices that the writer's file
    // must reproduce.
    const gif::ColorTable table = gif::BuildColorTable(palette, indices, strip, transparent, key);

    const DecodedGif gif = DecodeGif(Write(strip, transparent));
    EXPECT_EQ(gif.width, 300);
    EXPECT_EQ(gif.height, 200);
    EXPECT_EQ(gif.transparentIndex, table.transparentIndex);
    // The decoded table may be longer than the built one because it is padded to a power of two.
    ASSERT_GE(gif.colorMap.size(), table.entries.size());
    EXPECT_EQ(
        std::vector<Color>(gif.colorMap.begin(), gif.colorMap.begin() + long(table.entries.size())),
        table.entries);
    EXPECT_TRUE(gif.indices == indices) << "transparent " << transparent;
  }
}

TEST(WriteGifFile, RefusesSidesBeyond65535BeforeWritingAnything) {
  for (const Bitmap& strip : {Bitmap(65536, 1), Bitmap(1, 65536)}) {
    VectorSink sink;
    try {
      WriteGifFile(sink, strip, false, kSeeThrough);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      // The error message must name the limit.
      EXPECT_NE(std::string(e.what()).find("65535"), std::string::npos) << e.what();
    }
    // The size check comes before any byte reaches the sink.
    EXPECT_TRUE(sink.bytes.empty());
  }
  // A side of exactly 65535 is still accepted.
  const DecodedGif widest = DecodeGif(Write(Bitmap(65535, 1, kSeeThrough), true));
  EXPECT_EQ(widest.width, 65535);
}

}  // namespace
}  // namespace tilora
