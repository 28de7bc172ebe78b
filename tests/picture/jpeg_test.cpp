#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "picture/decoders/decoders.h"
#include "test_util.h"

namespace tilora {
namespace {

using testing::ErrorText;
using testing::ReadTestFile;

const Color kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// An EXIF block holding only an orientation tag, as an APP1 segment placed after SOI.
std::vector<uint8_t> WithOrientation(std::vector<uint8_t> jpeg, int orientation, bool bigEndian) {
  std::vector<uint8_t> tiff;
  auto u16 = [&](unsigned v) {
    if (bigEndian) {
      tiff.insert(tiff.end(), {uint8_t(v >> 8), uint8_t(v)});
    } else {
      tiff.insert(tiff.end(), {uint8_t(v), uint8_t(v >> 8)});
    }
  };
  auto u32 = [&](unsigned v) {
    if (bigEndian) {
      u16(v >> 16), u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF), u16(v >> 16);
    }
  };
  u16(bigEndian ? 0x4D4D : 0x4949);
  u16(42);
  u32(8);
  u16(2);  // entries: an unrelated tag first, then the orientation
  u16(0x010F), u16(2), u32(4), u32(0x414D5300);
  u16(0x0112), u16(3), u32(1), u16(unsigned(orientation)), u16(0);
  u32(0);
  std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  segment[2] = uint8_t((segment.size() - 2) >> 8);
  segment[3] = uint8_t(segment.size() - 2);
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

// The colour at the centre of each quarter of the picture: top-left, top-right, bottom-left,
// bottom-right.
std::array<Color, 4> Quarters(const Picture& p) {
  int w = p.Width(), h = p.Height();
  return {p.pixels.Pixel(w / 4, h / 4), p.pixels.Pixel(3 * w / 4, h / 4),
          p.pixels.Pixel(w / 4, 3 * h / 4), p.pixels.Pixel(3 * w / 4, 3 * h / 4)};
}

MATCHER_P(NearColor, expected, "") {
  return std::abs(arg.r - expected.r) <= 8 && std::abs(arg.g - expected.g) <= 8 &&
         std::abs(arg.b - expected.b) <= 8;
}

TEST(JpegTest, ExifOrientationTurnsThePictureUpright) {
  // Stored 32 x 16: red, green over blue, white.
  const auto stored = ReadTestFile("jpeg/quadrants_red_green_blue_white.jpg");
  struct Case {
    int orientation;
    int width, height;
    std::array<Color, 4> quarters;
  } cases[] = {
      {1, 32, 16, {kRed, kGreen, kBlue, kWhite}}, {2, 32, 16, {kGreen, kRed, kWhite, kBlue}},
      {3, 32, 16, {kWhite, kBlue, kGreen, kRed}}, {4, 32, 16, {kBlue, kWhite, kRed, kGreen}},
      {5, 16, 32, {kRed, kBlue, kGreen, kWhite}}, {6, 16, 32, {kBlue, kRed, kWhite, kGreen}},
      {7, 16, 32, {kWhite, kGreen, kBlue, kRed}}, {8, 16, 32, {kGreen, kWhite, kRed, kBlue}},
      {0, 32, 16, {kRed, kGreen, kBlue, kWhite}}, {9, 32, 16, {kRed, kGreen, kBlue, kWhite}},
  };
  for (const Case& c : cases) {
    for (bool bigEndian : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << "orientation " << c.orientation << " big endian " << bigEndian);
      Picture p = DecodeJpeg(WithOrientation(stored, c.orientation, bigEndian), "");
      ASSERT_EQ(p.Width(), c.width);
      ASSERT_EQ(p.Height(), c.height);
      auto q = Quarters(p);
      for (int i = 0; i < 4; ++i) EXPECT_THAT(q[size_t(i)], NearColor(c.quarters[size_t(i)])) << i;
      EXPECT_FALSE(p.HasAlpha());
    }
  }
}

TEST(JpegTest, ProgressiveDecodesLikeBaseline) {
  Picture baseline = DecodeJpeg(ReadTestFile("jpeg/quadrants_red_green_blue_white.jpg"), "");
  Picture progressive = DecodeJpeg(ReadTestFile("jpeg/quadrants_progressive.jpg"), "");
  EXPECT_EQ(Quarters(progressive), Quarters(baseline));
}

TEST(JpegTest, BadFilesGiveClearErrors) {
  const auto good = ReadTestFile("jpeg/quadrants_red_green_blue_white.jpg");
  const std::string invalid = "Cannot load image. Invalid or unexpected JPEG image format.";
  const std::string truncated = "Cannot load image. JPEG file is truncated.";

  EXPECT_EQ(ErrorText([&] { DecodeJpeg({}, ""); }), truncated);
  EXPECT_EQ(
      ErrorText([&] { DecodeJpeg(std::vector<uint8_t>(good.begin(), good.begin() + 2), ""); }),
      truncated);
  EXPECT_EQ(ErrorText([&] {
              DecodeJpeg(std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), "");
            }),
            truncated);
  EXPECT_EQ(ErrorText([&] { DecodeJpeg(std::vector<uint8_t>(500, 0x5A), ""); }), invalid);

  // A frame header claiming 65000 x 65000 pixels is refused before any pixel is allocated.
  auto huge = good;
  for (size_t i = 0; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = 0xFD, huge[i + 6] = 0xE8, huge[i + 7] = 0xFD, huge[i + 8] = 0xE8;
      break;
    }
  }
  EXPECT_EQ(ErrorText([&] { DecodeJpeg(huge, ""); }).rfind("Picture too large", 0), 0u);
}

TEST(JpegTest, EndlessScansAreRefused) {
  // Repeating the last scan of a progressive file over and over is tolerated by libjpeg with
  // a warning, and each repeat costs a full pass over the picture.
  const auto progressive = ReadTestFile("jpeg/quadrants_progressive.jpg");
  size_t lastScan = 0;
  for (size_t i = 0; i + 1 < progressive.size(); ++i) {
    if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA) lastScan = i;
  }
  ASSERT_GT(lastScan, 0u);
  std::vector<uint8_t> bomb(progressive.begin(), progressive.end() - 2);
  for (int i = 0; i < 1500; ++i)
    bomb.insert(bomb.end(), progressive.begin() + long(lastScan), progressive.end() - 2);
  bomb.insert(bomb.end(), {0xFF, 0xD9});
  EXPECT_EQ(ErrorText([&] { DecodeJpeg(bomb, ""); }),
            "Cannot load image. JPEG file has too many scans.");
}

TEST(JpegTest, DataEndingAtAMarkerBeforeThePictureIsCompleteIsTruncated) {
  // A progressive header claiming 23170 x 23170 with one small picture's scans behind it:
  // it used to load as a grey picture, holding its coefficients and the picture at once.
  // Its coefficients are only reserved, never filled, before it is refused.
  const auto file = ReadTestFile("jpeg/regress/header_only_23170_progressive.jpg");
  EXPECT_EQ(ErrorText([&] { DecodeJpeg(file, ""); }), "Cannot load image. JPEG file is truncated.");
}

}  // namespace
}  // namespace tilora
