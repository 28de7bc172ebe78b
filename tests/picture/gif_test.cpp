/*
 * Builds GIF files in memory with giflib's encoder and checks what the decoder makes of them. A
 * Frame describes one image block; MakeGif turns a screen size, a global colour table and a list
 * of frames into file bytes through the WriteToVector callback. The tests cover plain and
 * interlaced rows, local colour tables, transparency, frames that are smaller than the screen or
 * reach past it, and hostile or truncated files.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
namespace {

using testing::Bytes;
using testing::DecodeError;
using testing::HasSubstr;

// Test GIFs are written with giflib's encoder, so each case states only what it varies.
struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  // The indices must hold exactly width * height entries, because MakeGif slices one row of width
  // entries per line.
  std::vector<uint8_t> indices;  // width * height, rows top-down
  bool interlace = false;
  // -1 means no transparent index, and then no graphics control extension is written.
  int transparent = -1;
  std::vector<Color> localColors;
};

Frame At(int left, int top, int width, int height, std::vector<uint8_t> indices,
         bool interlace = false) {
  Frame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.indices = std::move(indices);
  f.interlace = interlace;
  return f;
}

// giflib's output callback. UserData is the Bytes passed to EGifOpen, and returning length tells
// giflib the whole block was written.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// giflib colour maps need a power-of-two size of at least 2: 1 colour gives 2 entries, 3 or 4 give
// 4, 5 give 8. The extra entries are black.
ColorMapObject* MakeMap(const std::vector<Color>& colors) {
  int count = 2;
  while (count < int(colors.size())) count *= 2;
  std::vector<GifColorType> entries(size_t(count), GifColorType{0, 0, 0});
  for (size_t i = 0; i < colors.size(); ++i) {
    entries[i] = GifColorType{colors[i].r, colors[i].g, colors[i].b};
  }
  return GifMakeMapObject(count, entries.data());
}

Bytes MakeGif(int screenWidth, int screenHeight, const std::vector<Color>& globalColors,
              const std::vector<Frame>& frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
  // Marks the output as GIF89, the version that carries the graphics control extension written
  // below.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = globalColors.empty() ? nullptr : MakeMap(globalColors);
  EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, global);
  for (const Frame& f : frames) {
    if (f.transparent >= 0) {
      GraphicsControlBlock gcb{};
      gcb.TransparentColor = f.transparent;
      GifByteType ext[4];
      size_t n = EGifGCBToExtension(&gcb, ext);
      // The extension goes before the image descriptor so that it applies to this frame.
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
    }
    ColorMapObject* local = f.localColors.empty() ? nullptr : MakeMap(f.localColors);
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local);
    // The encoder takes lines in file order: interlaced files store the passes.
    std::vector<int> order;
    if (f.interlace) {
      for (int pass = 0; pass < 4; ++pass) {
        // Pass starts 0,4,2,1 with steps 8,8,4,2. For height 9 this gives rows 0,8; then 4; then
        // 2,6; then 1,3,5,7.
        static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int y = start[pass]; y < f.height; y += step[pass]) order.push_back(y);
      }
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      std::vector<GifPixelType> line(f.indices.begin() + y * f.width,
                                     f.indices.begin() + (y + 1) * f.width);
      EGifPutLine(gif, line.data(), f.width);
    }
    // The map can be freed once the descriptor has been written, and the global map only after the
    // file is closed.
    if (local) GifFreeMapObject(local);
  }
  EGifCloseFile(gif, &error);
  if (global) GifFreeMapObject(global);
  return out;
}

// Four colours make a 4-entry global table of 12 bytes, which the offsets in
// HostileFilesFailCleanly rely on.
const std::vector<Color> kColors = {Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 255),
                                    Color(10, 20, 30)};

std::vector<Color> ColorsOf(const Picture& p) {
  std::vector<Color> out;
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) out.push_back(p.pixels.Pixel(x, y));
  return out;
}

TEST(Gif, DecodesPlainAndInterlacedFramesWithTheirColourTable) {
  // 2 x 9 so that every interlace pass holds a row.
  std::vector<uint8_t> indices;
  // Indices cycle 0,1,2 so neighbouring rows differ and a misplaced interlaced row would show.
  for (int i = 0; i < 18; ++i) indices.push_back(uint8_t(i % 3));
  std::vector<Color> expected;
  for (uint8_t i : indices) expected.push_back(kColors[i]);

  for (bool interlace : {false, true}) {
    Picture p = DecodeGif(MakeGif(2, 9, kColors, {At(0, 0, 2, 9, indices, interlace)}), "");
    EXPECT_EQ(p.Width(), 2);
    EXPECT_EQ(p.Height(), 9);
    EXPECT_EQ(ColorsOf(p), expected) << "interlace " << interlace;
    EXPECT_FALSE(p.HasAlpha());
    EXPECT_EQ(p.format, "GIF");
  }

  // A local colour table wins over the global one.
  Frame local = At(0, 0, 2, 1, {0, 1});
  local.localColors = {Color(1, 2, 3), Color(4, 5, 6)};
  Picture p = DecodeGif(MakeGif(2, 1, kColors, {local}), "");
  EXPECT_EQ(ColorsOf(p), (std::vector<Color>{Color(1, 2, 3), Color(4, 5, 6)}));
}

TEST(Gif, TransparentColourBecomesAlphaAndOnlyTheFirstFrameIsShown) {
  Frame first = At(0, 0, 3, 1, {0, 1, 2});
  first.transparent = 1;
  Frame second = At(0, 0, 3, 1, {3, 3, 3});
  Picture p = DecodeGif(MakeGif(3, 1, kColors, {first, second}), "");
  EXPECT_EQ(ColorsOf(p), (std::vector<Color>{kColors[0], kColors[1], kColors[2]}));
  // Index 1 keeps its colour but gets alpha 0. The second frame's index 3 appears nowhere.
  EXPECT_EQ(p.alpha, (std::vector<uint8_t>{255, 0, 255}));
}

TEST(Gif, FirstFrameSmallerThanTheScreenLeavesTheRestTransparent) {
  Picture p = DecodeGif(MakeGif(3, 2, kColors, {At(1, 1, 2, 1, {2, 3})}), "");
  ASSERT_EQ(p.Width(), 3);
  ASSERT_EQ(p.Height(), 2);
  // Only row 1, columns 1 and 2, is covered by the frame, so those two pixels alone are opaque.
  EXPECT_EQ(p.alpha, (std::vector<uint8_t>{0, 0, 0, 0, 255, 255}));
  EXPECT_EQ(p.pixels.Pixel(1, 1), kColors[2]);
  EXPECT_EQ(p.pixels.Pixel(2, 1), kColors[3]);

  // A frame reaching past a too-small screen widens the canvas instead of writing past it.
  Picture wide = DecodeGif(MakeGif(1, 1, kColors, {At(1, 0, 2, 2, {0, 1, 2, 3})}), "");
  EXPECT_EQ(wide.Width(), 3);
  EXPECT_EQ(wide.Height(), 2);
  EXPECT_EQ(wide.pixels.Pixel(2, 1), kColors[3]);
}

TEST(Gif, HostileFilesFailCleanly) {
  const Bytes good = MakeGif(4, 4, kColors, {At(0, 0, 4, 4, std::vector<uint8_t>(16, 1))});
  // Every truncation of a valid file is an error, never a crash or a read past the end.
  for (size_t n = 0; n < good.size() - 1; ++n) {
    Bytes cut(good.begin(), good.begin() + n);
    EXPECT_THROW(DecodeGif(cut, ""), Error) << n << " bytes";
  }
  // No image before the trailer.
  Bytes noImage(good.begin(), good.begin() + 13 + 3 * 4);
  noImage.push_back(0x3b);
  EXPECT_THROW(DecodeGif(noImage, ""), Error);
  // A frame far larger than the pixel limit is refused before any allocation.
  Bytes huge = MakeGif(1, 1, kColors, {At(0, 0, 1, 1, {0})});
  const size_t desc = 13 + 3 * 4;  // the image descriptor after the global table
  ASSERT_EQ(huge[desc], 0x2c);
  // Bytes 5 to 8 of the image descriptor hold its width and height, each now 0xFFFF.
  for (size_t i : {desc + 5, desc + 6, desc + 7, desc + 8}) huge[i] = 0xff;
  EXPECT_THAT(DecodeError(DecodeGif, huge), HasSubstr("too large"));
  // The signature is right, but the screen descriptor is arbitrary and the file ends soon after.
  const Bytes garbage = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_THROW(DecodeGif(garbage, ""), Error);
  EXPECT_THROW(DecodeGif(Bytes{'n', 'o', 'p', 'e'}, ""), Error);
}

}  // namespace
}  // namespace tilora
