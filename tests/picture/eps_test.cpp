#include <gtest/gtest.h>
#include <stdlib.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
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
    EXPECT_EQ(p.pixels.Pixel(0, 0), kWhite);
    EXPECT_EQ(p.pixels.Pixel(4, 4), Color(255, 0, 0));  // inside the box
    EXPECT_EQ(p.pixels.Pixel(9, 7), kWhite);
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

// A folder that the test hands to the decoder as TMPDIR, holding a secret and a victim: the
// one folder that -dSAFER used to open to the file.
class HostileEps : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveGhostscript()) GTEST_SKIP() << "gs is not installed";
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("tilora_eps_probe_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "secret.txt") << "secret\n";
    std::ofstream(dir_ / "victim.txt") << "victim\n";
    const char* old = getenv("TMPDIR");
    oldTmp_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (dir_.empty()) return;
    if (oldTmp_) {
      setenv("TMPDIR", oldTmp_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(dir_);
  }
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A 10 x 10 point EPS that runs attempt (where "T/" stands for the folder) and paints the page
  // red when it did not fail.
  std::string Probe(const std::string& attempt) const {
    std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n";
    std::string code = attempt;
    for (size_t at; (at = code.find("T/")) != std::string::npos;)
      code.replace(at, 1, dir_.string());
    ps += "{ " + code + " } stopped not { 1 0 0 setrgbcolor 0 0 10 10 rectfill } if\n";
    return ps + "showpage\n";
  }

  std::filesystem::path dir_;
  std::optional<std::string> oldTmp_;
};

TEST_F(HostileEps, FilesOutsideItsPrivateFolderAreOutOfReach) {
  // Each attempt leaves true on the stack when it got through.
  const std::vector<std::pair<const char*, std::string>> attempts = {
      {"read", "(T/secret.txt) (r) file 100 string readline pop pop true"},
      {"write", "(T/created.txt) (w) file closefile true"},
      {"delete", "(T/victim.txt) deletefile true"},
      {"rename", "(T/victim.txt) (T/renamed.txt) renamefile true"},
      {"status", "(T/secret.txt) status { pop pop pop pop true } { false } ifelse"},
      {"list", "/n 0 def (T/*) { pop /n n 1 add def } 256 string filenameforall n 0 gt"},
      {"list the working folder",
       "/n 0 def (*) { pop /n n 1 add def } 256 string filenameforall n 0 gt"},
  };
  for (const auto& [name, attempt] : attempts) {
    SCOPED_TRACE(name);
    const std::string ps = Probe(attempt + " not { nosuchop } if");
    try {
      Picture p = DecodeEps(BytesOf(ps), "");
      ASSERT_EQ(p.Width(), 10);
      EXPECT_EQ(p.pixels.Pixel(5, 5), kWhite) << "the attempt got through";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Cannot load image. Invalid or unexpected EPS image format.");
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"secret.txt", "victim.txt"}));
  }
}

TEST_F(HostileEps, PageStaysAtItsBoundingBox) {
  // The page is fixed before the file runs: setpagedevice can neither enlarge it nor raise
  // its resolution, so the page stays 10 x 10 pixels and costs nothing.
  for (const char* change : {"<< /PageSize [30000 30000] >> setpagedevice",
                             "<< /PageSize [20000 20000] /ImagingBBox null >> setpagedevice",
                             "<< /HWResolution [7200 7200] >> setpagedevice",
                             "<< /PageSize [30000 30000] /Policies << /PageSize 0 >> >> "
                             "setpagedevice"}) {
    SCOPED_TRACE(change);
    const std::string ps = std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n") +
                           change + "\n0 0 1 setrgbcolor 0 0 5 5 rectfill\nshowpage\n";
    try {
      Picture p = DecodeEps(BytesOf(ps), "");
      EXPECT_EQ(p.Width(), 10);
      EXPECT_EQ(p.Height(), 10);
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Cannot load image. Invalid or unexpected EPS image format.");
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"secret.txt", "victim.txt"}));
  }
}

TEST_F(HostileEps, PrivateFolderIsRemovedWhateverTheOutcome) {
  // A good page, broken PostScript, and a page that ends in an error after it was drawn.
  for (const std::string& ps :
       {std::string(kRedBox),
        std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                    "nosuchop\n"),
        std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nshowpage nosuchop\n")}) {
    try {
      DecodeEps(BytesOf(ps), "");
    } catch (const Error&) {
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"secret.txt", "victim.txt"}));
  }
}

}  // namespace
}  // namespace tilora
