#include <gtest/gtest.h>
#include <stdlib.h>
#include <tiffio.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::DecodeError;
using testing::ReadBytes;

// A 2 x 1 RGB TIFF: red, blue.
Bytes TinyTiff() {
  const std::string path = ::testing::TempDir() + "tilora_eps_" + std::to_string(getpid());
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  uint8_t row[] = {255, 0, 0, 0, 0, 255};
  TIFFWriteScanline(tif, row, 0, 0);
  TIFFClose(tif);
  Bytes bytes = ReadBytes(path);
  std::filesystem::remove(path);
  return bytes;
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The binary EPS header (30 bytes), then the PostScript, then the TIFF preview.
Bytes BinaryEps(const Bytes& ps, const Bytes& tiff) {
  Bytes b(30, 0);
  b[0] = 0xC5, b[1] = 0xD0, b[2] = 0xD3, b[3] = 0xC6;
  Put32(b, 4, 30);
  Put32(b, 8, uint32_t(ps.size()));
  Put32(b, 20, tiff.empty() ? 0 : uint32_t(30 + ps.size()));
  Put32(b, 24, uint32_t(tiff.size()));
  b[28] = b[29] = 0xff;  // no checksum
  b.insert(b.end(), ps.begin(), ps.end());
  b.insert(b.end(), tiff.begin(), tiff.end());
  return b;
}

// A red 6 x 4 point box on a 10 x 8 point page whose bounding box starts at (100, 200).
const char kRedBox[] =
    "%!PS-Adobe-3.0 EPSF-3.0\n"
    "%%BoundingBox: 100 200 110 208\n"
    "%%EndComments\n"
    "1 0 0 setrgbcolor 102 202 6 4 rectfill\n"
    "showpage\n";

bool HaveGhostscript() {
  return system("command -v gs >/dev/null 2>&1") == 0;
}

std::string MessageOf(const Bytes& file) {
  return DecodeError(DecodeEps, file);
}

TEST(Eps, BinaryHeaderShowsItsTiffPreview) {
  Picture p = DecodeEps(BinaryEps(BytesOf("%!PS\nthis would not render\n"), TinyTiff()), "");
  ASSERT_EQ(p.Width(), 2);
  ASSERT_EQ(p.Height(), 1);
  EXPECT_EQ(p.pixels.Pixel(0, 0), Color(255, 0, 0));
  EXPECT_EQ(p.pixels.Pixel(1, 0), Color(0, 0, 255));
  EXPECT_EQ(p.format, "EPS");
}

TEST(Eps, PostScriptIsRenderedAtItsBoundingBox) {
  if (!HaveGhostscript()) GTEST_SKIP() << "gs is not installed";
  for (const Bytes& file : {BytesOf(kRedBox), BinaryEps(BytesOf(kRedBox), {})}) {
    Picture p = DecodeEps(file, "");
    ASSERT_EQ(p.Width(), 10);
    ASSERT_EQ(p.Height(), 8);
    EXPECT_EQ(p.pixels.Pixel(0, 0), clWhite);
    EXPECT_EQ(p.pixels.Pixel(4, 4), Color(255, 0, 0));  // inside the box
    EXPECT_EQ(p.pixels.Pixel(9, 7), clWhite);
  }
  // Broken PostScript is an invalid file, not a blank page.
  EXPECT_EQ(MessageOf(BytesOf("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nnosuchop\n")),
            "Cannot load image. Invalid or unexpected EPS image format.");
  // -dSAFER: the file may not read other files.
  EXPECT_NE(MessageOf(BytesOf("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                              "(/etc/passwd) (r) file pop\n")),
            "(no error)");
}

TEST(Eps, MissingGhostscriptIsAClearError) {
  const char* old = getenv("PATH");
  const std::string saved = old ? old : "";
  setenv("PATH", "/nonexistent", 1);
  const std::string message = MessageOf(BytesOf(kRedBox));
  setenv("PATH", saved.c_str(), 1);
  EXPECT_NE(message.find("Ghostscript (gs)"), std::string::npos) << message;
}

TEST(Eps, HostileFilesFailCleanly) {
  EXPECT_EQ(MessageOf({}), "Cannot load image. Invalid or unexpected EPS image format.");
  EXPECT_EQ(MessageOf(BytesOf("GIF89a")),
            "Cannot load image. Invalid or unexpected EPS image format.");
  // A preview or PostScript section reaching past the end of the file.
  Bytes outside = BinaryEps(BytesOf("%!PS\n"), TinyTiff());
  Put32(outside, 24, 0xfffffff0);
  EXPECT_NE(MessageOf(outside).find("truncated"), std::string::npos);
  Bytes noPs = BinaryEps(BytesOf("%!PS\n"), {});
  Put32(noPs, 4, 0xffffff00);
  EXPECT_NE(MessageOf(noPs).find("truncated"), std::string::npos);
  // Every truncation of the header is an error.
  const Bytes good = BinaryEps(BytesOf("%!PS\n"), TinyTiff());
  for (size_t n = 0; n < 40; ++n)
    EXPECT_NE(MessageOf(Bytes(good.begin(), good.begin() + n)), "(no error)");
  // A bounding box beyond the pixel limit is refused before gs renders it.
  EXPECT_NE(MessageOf(BytesOf("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 900000 900000\n"))
                .find("too large"),
            std::string::npos);
}

}  // namespace
}  // namespace tilora
