// WebP: the samples of the corpus cover the kinds of file (lossy, lossless, alpha, animation);
// these tests cover what the corpus cannot show on its own.
#include <gtest/gtest.h>


#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"
#include "picture/orientation.h"

namespace tilora {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::Cat;
using testing::DecodeError;

Bytes Sample(const std::string& name) {
  return testing::CorpusSample("webp/" + name);
}

Bytes Le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

Bytes Chunk(const char* fourcc, const Bytes& data) {
  Bytes b = Cat(BytesOf(fourcc), Le32(uint32_t(data.size())));
  b = Cat(b, data);
  if (data.size() % 2) b.push_back(0);
  return b;
}

// A simple-format lossless file (RIFF, WEBP, one VP8L chunk) rewritten in the extended format
// with an EXIF chunk after the image, as webpmux and cameras place it.
Bytes WithExif(const Bytes& simple, const Bytes& exif, int width, int height, bool alpha) {
  const Bytes image(simple.begin() + 12, simple.end());  // the VP8L chunk, header included
  Bytes vp8x = {uint8_t(0x08 | (alpha ? 0x10 : 0)), 0, 0, 0};
  for (int v : {width - 1, height - 1}) {
    vp8x.push_back(uint8_t(v));
    vp8x.push_back(uint8_t(v >> 8));
    vp8x.push_back(uint8_t(v >> 16));
  }
  const Bytes body = Cat({BytesOf("WEBP"), Chunk("VP8X", vp8x), image, Chunk("EXIF", exif)});
  return Cat({BytesOf("RIFF"), Le32(uint32_t(body.size())), body});
}

Bytes ExifOrientationBlock(int orientation, bool withPrefix) {
  Bytes b = withPrefix ? BytesOf(std::string("Exif\0\0", 6)) : Bytes{};
  return Cat(b,
             {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(orientation),
              0,   0,   0,  0, 0, 0, 0});
}

TEST(WebpTest, TheExifOrientationTurnsPixelsAndAlphaUpright) {
  // 64x48 with alpha: a black mark at the top left, a fully transparent corner at the top right.
  const Bytes simple = Sample("pattern_alpha_lossless.webp");
  const Picture stored = DecodeWebp(simple, "");
  ASSERT_EQ(stored.Width(), 64);
  ASSERT_TRUE(stored.HasAlpha());
  for (bool prefix : {false, true}) {
    for (int o = 1; o <= 8; ++o) {
      SCOPED_TRACE(::testing::Message() << "orientation " << o << " prefix " << prefix);
      const Picture p =
          DecodeWebp(WithExif(simple, ExifOrientationBlock(o, prefix), 64, 48, true), "");
      const Picture expected = Upright(stored, o);
      EXPECT_EQ(p.pixels, expected.pixels);
      EXPECT_EQ(p.alpha, expected.alpha);
    }
  }
  // Orientation 6, a quarter clockwise: the black mark goes to the top right, the clear corner
  // to the bottom right.
  const Picture turned =
      DecodeWebp(WithExif(simple, ExifOrientationBlock(6, false), 64, 48, true), "");
  ASSERT_EQ(turned.Width(), 48);
  ASSERT_EQ(turned.Height(), 64);
  EXPECT_EQ(turned.pixels.Pixel(44, 3), kBlack);
  EXPECT_EQ(turned.alpha[size_t(60) * 48 + 44], 0);
}

TEST(WebpTest, AnAnimationGivesItsFirstFrameOnItsCanvas) {
  const Picture p = DecodeWebp(Sample("animated_3_frames.webp"), "");
  ASSERT_EQ(p.Width(), 64);
  ASSERT_EQ(p.Height(), 48);
  // The first frame is the pattern itself (the second one inverts it): black at the top left,
  // red rising to the right, green downwards, blue 128; every pixel opaque.
  EXPECT_EQ(p.pixels.Pixel(2, 2), kBlack);
  EXPECT_EQ(p.pixels.Pixel(40, 20), Color(160, 100, 128));
  EXPECT_FALSE(p.HasAlpha());
}

TEST(WebpTest, BrokenFilesGiveTheUsualMessages) {
  const Bytes lossy = Sample("pattern_lossy_q75.webp");
  const Bytes animated = Sample("animated_3_frames.webp");
  const std::string invalid = "Cannot load image. Invalid or unexpected WebP image format.";
  const std::string truncated = "Cannot load image. WebP file is truncated.";
  struct Case {
    const char* name;
    Bytes file;
    std::string message;
  } cases[] = {
      {"empty", {}, truncated},
      {"a RIFF file that is not WebP",
       BytesOf(std::string("RIFF\x14\0\0\0WAVEfmt garbage here", 28)), invalid},
      {"not even RIFF", BytesOf("this is not a picture at all, not even close"), invalid},
      {"a PNG named .webp",
       testing::ReadBytes(std::string(TILORA_CORPUS) + "/png/basn2c08_truecolour8.png"), invalid},
      {"cut in half", Bytes(lossy.begin(), lossy.begin() + long(lossy.size() / 2)), truncated},
      {"animation cut in half",
       Bytes(animated.begin(), animated.begin() + long(animated.size() / 2)), truncated},
      {"header only", Bytes(lossy.begin(), lossy.begin() + 30), truncated},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeError(DecodeWebp, c.file), c.message) << c.name;

  // Damage inside the coded picture: refused or decoded, never a crash (the fuzzer goes further).
  for (size_t at = 20; at < lossy.size(); at += 7) {
    Bytes damaged = lossy;
    damaged[at] ^= 0x5A;
    try {
      const Picture p = DecodeWebp(damaged, "");
      EXPECT_EQ(p.Width(), 64);
    } catch (const Error&) {
    }
  }
}

}  // namespace
}  // namespace tilora
