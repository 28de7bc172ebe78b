/*
 * Tests DecodePhotoCd on synthetic base-resolution files. PcdFile writes the signature, a rotation
 * byte and 768 x 512 picture data at offset 0x30000, and the tests check the YCC-to-RGB
 * conversion, the four rotations and the rejection of damaged files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
namespace {

using testing::Bytes;
using testing::DecodeError;
using testing::ExpectEachRejected;

constexpr int kW = 768;
constexpr int kH = 512;
constexpr size_t kBase = 0x30000;

// A base-resolution file of neutral grey (luma 100, chroma at their zero levels) with the
// top-left 2 x 2 block in another colour.
Bytes PcdFile(int rotation, uint8_t y, uint8_t c1, uint8_t c2) {
  // Each pair of rows takes 3 * kW bytes: two luma rows of kW, then one row of kW / 2 for each
  // chroma component, shared by 2 x 2 blocks.
  Bytes b(kBase + size_t(kH / 2) * 3 * kW, 0);
  std::memcpy(b.data() + 0x800, "PCD_IPI", 7);
  b[0xe02] = uint8_t(rotation);
  for (int pair = 0; pair < kH / 2; ++pair) {
    uint8_t* p = b.data() + kBase + size_t(pair) * 3 * kW;
    std::memset(p, 100, 2 * kW);
    std::memset(p + 2 * kW, 156, kW / 2);
    std::memset(p + 2 * kW + kW / 2, 137, kW / 2);
  }
  uint8_t* first = b.data() + kBase;
  // The first two luma bytes of both rows and the first byte of each chroma row make up the
  // top-left 2 x 2 block.
  first[0] = first[1] = first[kW] = first[kW + 1] = y;
  first[2 * kW] = c1;
  first[2 * kW + kW / 2] = c2;
  return b;
}

TEST(PhotoCd, ConvertsPhotoYccToRgb) {
  // Example: luma 100 with neutral chroma gives 100 * 1.3584 = 135.84, rounded to 136; luma 188
  // gives about 255.4, clipped to 255.
  const struct {
    uint8_t y, c1, c2;
    Color rgb;
  } cases[] = {
      {100, 156, 137, {136, 136, 136}},  // zero chroma: luma scaled by 1.3584
      {0, 156, 137, {0, 0, 0}},         {188, 156, 137, {255, 255, 255}},  // overshoot is clipped
      {100, 156, 187, {227, 89, 136}},                                     // red difference
      {100, 206, 137, {136, 114, 247}},                                    // blue difference
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.c2));
    Picture p = DecodePhotoCd(PcdFile(0, c.y, c.c1, c.c2), "x.pcd");
    ASSERT_EQ(p.Width(), kW);
    ASSERT_EQ(p.Height(), kH);
    EXPECT_EQ(p.pixels.Pixel(0, 0), c.rgb);
    EXPECT_EQ(p.pixels.Pixel(1, 1), c.rgb);  // chroma covers a 2 x 2 block
    // Pixel (2, 0) lies outside the block and keeps the neutral grey.
    EXPECT_EQ(p.pixels.Pixel(2, 0), Color(136, 136, 136));
    EXPECT_FALSE(p.HasAlpha());
  }
}

TEST(PhotoCd, AppliesTheRotation) {
  const struct {
    int rotation;
    int width, height;
    int x, y;  // where the top-left block's corner pixel ends up
  } cases[] = {
      {0, kW, kH, 0, 0},
      {1, kH, kW, 0, kW - 1},  // a quarter turn anticlockwise
      {2, kW, kH, kW - 1, kH - 1},
      {3, kH, kW, kH - 1, 0},  // a quarter turn clockwise
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    // Luma 0 makes the top-left block black, so its corner can be found after the turn.
    Picture p = DecodePhotoCd(PcdFile(c.rotation, 0, 156, 137), "x.pcd");
    ASSERT_EQ(p.Width(), c.width);
    ASSERT_EQ(p.Height(), c.height);
    EXPECT_EQ(p.pixels.Pixel(c.x, c.y), kBlack);
  }
}

TEST(PhotoCd, RejectsBadFiles) {
  const Bytes good = PcdFile(0, 100, 156, 137);
  Bytes noSignature = good;
  noSignature[0x800] = 'X';
  // "short of the signature" stops three bytes into it; "no base picture" ends where the picture
  // data would begin; the last case drops one byte of that data.
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"short of the signature", Bytes(good.begin(), good.begin() + 0x803)},
      {"no signature", noSignature},
      {"no base picture", Bytes(good.begin(), good.begin() + kBase)},
      {"base picture cut short", Bytes(good.begin(), good.end() - 1)},
  };
  ExpectEachRejected(DecodePhotoCd, cases, "x.pcd");
  EXPECT_EQ(DecodeError(DecodePhotoCd, noSignature, "x.pcd"),
            "Cannot load image. Invalid or unexpected Kodak Photo-CD image format.");
}

}  // namespace
}  // namespace tilora
