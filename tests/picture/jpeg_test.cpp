#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
// clang-format off: jpeglib.h needs stdio.h first
#include <jpeglib.h>
// clang-format on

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

// A baseline JPEG of width x height whose pixel (x, y) is colorAt(x, y).
std::vector<uint8_t> EncodeJpeg(int width, int height,
                                const std::function<Color(int, int)>& colorAt) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Color c = colorAt(x, y);
      row[size_t(x) * 3] = c.r, row[size_t(x) * 3 + 1] = c.g, row[size_t(x) * 3 + 2] = c.b;
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> file(out, out + size);
  std::free(out);
  return file;
}

// A grid of 4 x 3 flat colours, each a twelfth of the picture, so that every scale keeps them.
const Color kGrid[3][4] = {
    {kRed, kGreen, kBlue, kWhite},
    {Color(0, 0, 0), Color(255, 255, 0), Color(0, 255, 255), Color(255, 0, 255)},
    {Color(128, 128, 128), Color(255, 128, 0), Color(0, 128, 255), Color(128, 0, 64)},
};

std::vector<uint8_t> GridJpeg(int width, int height) {
  return EncodeJpeg(width, height,
                    [&](int x, int y) { return kGrid[y * 3 / height][x * 4 / width]; });
}

// Each cell of the grid at its centre in a decode of GridJpeg.
void ExpectGrid(const Picture& p) {
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      const int x = (2 * column + 1) * p.Width() / 8, y = (2 * row + 1) * p.Height() / 6;
      EXPECT_THAT(p.pixels.Pixel(x, y), NearColor(kGrid[row][column]))
          << "cell " << column << "," << row;
    }
  }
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
      const auto file = WithOrientation(stored, c.orientation, bigEndian);
      Picture p = DecodeJpeg(file, "");
      ASSERT_EQ(p.Width(), c.width);
      ASSERT_EQ(p.Height(), c.height);
      auto q = Quarters(p);
      for (int i = 0; i < 4; ++i) EXPECT_THAT(q[size_t(i)], NearColor(c.quarters[size_t(i)])) << i;
      EXPECT_FALSE(p.HasAlpha());

      // Decoded at a quarter for an upright box of a quarter, turned the same way, with the
      // whole picture's upright size.
      ReducedPicture r = DecodeJpegReduced(file, c.width / 4, c.height / 4);
      ASSERT_EQ(r.picture.Width(), c.width / 4);
      ASSERT_EQ(r.picture.Height(), c.height / 4);
      EXPECT_EQ(r.fullWidth, c.width);
      EXPECT_EQ(r.fullHeight, c.height);
      q = Quarters(r.picture);
      for (int i = 0; i < 4; ++i) EXPECT_THAT(q[size_t(i)], NearColor(c.quarters[size_t(i)])) << i;
    }
  }
}

// The smallest scale M/8 whose output still covers the picture fitted into the box, and the
// colours where they belong at that scale.
TEST(JpegTest, ReducedDecodeTakesTheSmallestScaleThatCoversTheBox) {
  const auto photo = GridJpeg(4000, 3000);
  const auto odd = GridJpeg(1001, 601);
  struct Case {
    const std::vector<uint8_t>* file;
    int boxWidth, boxHeight;
    int width, height;  // of the decode
  } cases[] = {
      {&photo, 400, 300, 500, 375},      // 1/8 is larger than asked
      {&photo, 500, 375, 500, 375},      // exactly 1/8
      {&photo, 600, 450, 1000, 750},     // 2/8
      {&photo, 1000, 750, 1000, 750},    // exactly 2/8
      {&photo, 1001, 750, 1000, 750},    // a box wider than the picture: its height decides
      {&photo, 1001, 751, 1500, 1125},   // 3/8
      {&photo, 400, 3000, 500, 375},     // a narrow box: its width decides
      {&photo, 2048, 2048, 2500, 1875},  // 5/8 for the preview window's limit
      {&photo, 3501, 2626, 4000, 3000},  // more than 7/8 is the whole picture
      {&photo, 4000, 3000, 4000, 3000}, {&photo, 8000, 8000, 4000, 3000},  // never enlarged
      {&photo, 0, 0, 500, 375},    // a box of nothing: the smallest
      {&odd, 126, 76, 126, 76},    // 1/8 rounds up: 1001/8 is 125.125
      {&odd, 127, 127, 251, 151},  // 126 is short of 127: 2/8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "box " << c.boxWidth << "x" << c.boxHeight);
    ReducedPicture r = DecodeJpegReduced(*c.file, c.boxWidth, c.boxHeight);
    EXPECT_EQ(r.picture.Width(), c.width);
    EXPECT_EQ(r.picture.Height(), c.height);
    EXPECT_EQ(r.fullWidth, c.file == &photo ? 4000 : 1001);
    EXPECT_EQ(r.fullHeight, c.file == &photo ? 3000 : 601);
    EXPECT_EQ(r.picture.format, "JPEG");
    ExpectGrid(r.picture);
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
  // A frame header claiming 65000 x 65000 pixels is refused before any pixel is allocated,
  // whatever scale it would be decoded at.
  auto huge = good;
  for (size_t i = 0; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = 0xFD, huge[i + 6] = 0xE8, huge[i + 7] = 0xFD, huge[i + 8] = 0xE8;
      break;
    }
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::string message;
  } cases[] = {
      {"empty", {}, truncated},
      {"the start marker only", {good.begin(), good.begin() + 2}, truncated},
      {"half the file", {good.begin(), good.begin() + long(good.size() / 2)}, truncated},
      {"no JPEG at all", std::vector<uint8_t>(500, 0x5A), invalid},
      {"too large", huge, "Picture too large (65000 x 65000 pixels)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorText([&] { DecodeJpeg(c.file, ""); }), c.message) << c.name;
    EXPECT_EQ(ErrorText([&] { DecodeJpegReduced(c.file, 1, 1); }), c.message) << c.name;
  }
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
