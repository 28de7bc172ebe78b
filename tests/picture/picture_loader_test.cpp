/*
 * Tests the picture-format registry and the file loader built on it. PictureFormatList gives 53
 * registrations in a fixed order. FindPictureFormat maps a file name to one of them by its
 * extension. PictureFilters turns the registrations into open-dialog filters. LoadPicture and
 * LoadPictureForDisplay read a file through the matching decoder. The loader tests write real
 * files into a per-process temporary directory and compare the exact error text of each refusal,
 * so the message wording and the order of the checks are part of what is tested.
 */
#include "picture/picture_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "decoder_test_util.h"
#include "raster/error.h"

namespace fs = std::filesystem;

namespace tilora {
namespace {

// Loads path and returns the error text that testing::ErrorText captures from the call, so tests
// can compare whole messages.
std::string ErrorOf(const std::string& path) {
  return testing::ErrorText([&] { LoadPicture(path); });
}

TEST(PictureFormatListTest, HasTheRegistrationsInOrder) {
  const auto& list = PictureFormatList();
  // The 48 classic registrations, then today's formats from 49 on.
  ASSERT_EQ(list.size(), 53u);
  struct Row {
    size_t number;
    const char* extension;
    const char* description;
    const char* decoder;
  };
  // Spot checks only. The number is 1-based, so row n is list[n - 1]. Repeated extensions such as
  // gif (43, 47) and png (46, 48) keep separate entries.
  const Row rows[] = {
      {1, "wmf", "Metafiles", "platform metafile"},
      {4, "bmp", "Bitmaps", "platform bitmap"},
      {5, "jpeg", "JPEG Image File", "JPEG"},
      {10, "emf", "Windows enhanced meta files", "platform metafile"},
      {16, "dib", "Device independant Windows bitmaps", "platform bitmap"},
      {17, "win", "Truevision images", "GraphicEx Targa"},
      {21, "icb", "Truevision images", "GraphicEx Targa"},
      {28, "scr", "Word 5.x screen capture images", "GraphicEx PCX"},
      {29, "rpf", "Alias/Wavefront images", "GraphicEx RLA"},
      {32, "rgba", "SGI true color images with alpha", "GraphicEx SGI"},
      {42, "pcd", "Kodak Photo-CD images", "GraphicEx Kodak Photo-CD"},
      {43, "gif", "CompuServe images", "GraphicEx GIF"},
      {46, "png", "Portable network graphic images", "GraphicEx PNG"},
      {47, "gif", "GIF Image", "GIFImage"},
      {48, "png", "Portable Network Graphics", "pngimage"},
      {49, "heic", "HEIF images", "libheif"},
      {50, "heif", "HEIF images", "libheif"},
      {51, "avif", "AVIF images", "libheif"},
      {52, "webp", "WebP images", "libwebp"},
      {53, "jxl", "JPEG XL images", "libjxl"},
  };
  for (const Row& row : rows) {
    const PictureFormat& f = list[row.number - 1];
    EXPECT_EQ(f.extension, row.extension) << row.number;
    EXPECT_EQ(f.description, row.description) << row.number;
    EXPECT_EQ(f.decoderName, row.decoder) << row.number;
  }
  // Every registration has a decoder; every extension is lower case.
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_NE(list[i].decode, nullptr) << i + 1;
    for (char c : list[i].extension) EXPECT_FALSE(c >= 'A' && c <= 'Z') << list[i].extension;
  }
}

TEST(PictureFormatListTest, FortyFiveDistinctExtensionsLoad) {
  std::set<std::string> loadable;
  for (const auto& f : PictureFormatList()) {
    // An extension counts only when the lookup returns this very entry, so of the entries sharing
    // an extension only the one FindPictureFormat picks is kept, and the set drops repeats; 53
    // registrations give 45 names this way.
    if (FindPictureFormat("x." + f.extension) == &f) loadable.insert(f.extension);
  }
  // The classic 40, and heic, heif, avif, webp, jxl.
  EXPECT_EQ(loadable.size(), 45u);
}

TEST(FindPictureFormatTest, NewestRegistrationWinsAndCaseIsIgnored) {
  const auto& list = PictureFormatList();
  // Each name is paired with the 1-based registration it must find. bmp gives 7, not 4, because
  // the newest registration wins. Only the last extension of the last path component counts, so
  // "/d.png/x.tga" finds 20, while "/dir.jpg/noext" and "x.jpg.txt" find none. Matching is exact,
  // so "x.heics" and "x.web" find none. A bare ".png" still finds 48.
  struct Case {
    const char* name;
    int number;  // 0: none
  } cases[] = {
      {"a.bmp", 7},          {"A.BMP", 7},          {"photo.JPG", 12},
      {"photo.Jpeg", 14},    {"x.ico", 8},          {"x.wmf", 9},
      {"x.emf", 10},         {"x.gif", 47},         {"x.png", 48},
      {"/d.png/x.tga", 20},  {"/dir.jpg/noext", 0}, {"noext", 0},
      {"a.tar.PSD", 35},     {"trailing.", 0},      {"c:\\pics\\x.pcx", 26},
      {"weird\\dir.bmp", 7}, {"name:with.rgb", 33}, {".png", 48},
      {"x.xyz", 0},          {"x.jpg.txt", 0},      {"IMG_1.HEIC", 49},
      {"x.heif", 50},        {"x.Avif", 51},        {"x.webp", 52},
      {"x.jxl", 53},         {"x.heics", 0},        {"x.web", 0},
  };
  for (const Case& c : cases) {
    const PictureFormat* f = FindPictureFormat(c.name);
    if (c.number == 0) {
      EXPECT_EQ(f, nullptr) << c.name;
    } else {
      // Compares addresses, so the lookup must point into the list itself.
      EXPECT_EQ(f, &list[size_t(c.number) - 1]) << c.name;
    }
  }
}

// The filters joined as the classic dialog text: "description|patterns|...".
static std::string JoinedFilterText(const std::vector<FileFilter>& filters) {
  // Filters are separated by '|', each description from its patterns by '|', and patterns by ';'.
  // For example, {"GIF Image (*.gif)", {"*.gif"}} becomes "GIF Image (*.gif)|*.gif".
  std::string text;
  for (const FileFilter& f : filters) {
    if (!text.empty()) text += '|';
    text += f.description + '|';
    for (size_t i = 0; i < f.patterns.size(); ++i) text += (i ? ";" : "") + f.patterns[i];
  }
  return text;
}

TEST(PictureFiltersTest, MatchesTheRegistrations) {
  const std::vector<FileFilter> filters = PictureFilters();
  // An "All" entry comes first, then one filter per registration in reverse order: filters[1] is
  // registration 53 (jxl) and filters[53] is registration 1 (wmf).
  ASSERT_EQ(filters.size(), 54u);
  // The All list holds one pattern per registration, newest first, with duplicates such as *.png
  // and *.jpg kept.
  const std::string all =
      "*.jxl;*.webp;*.avif;*.heif;*.heic;*.png;*.gif;*.png;*.psp;*.cut;*.gif;*.pcd;*.pic;*.cel;*."
      "pbm;*.pgm;*.ppm;*.pdd;*.psd;*.bw;"
      "*.rgb;*.rgba;*.sgi;*.rla;*.rpf;*.scr;*.pcc;*.pcx;*.eps;*.fax;*.tif;*.tiff;*.icb;*.tga;"
      "*.vda;*.vst;*.win;*.dib;*.rle;*.jpeg;*.jpe;*.jpg;*.jfif;*.emf;*.wmf;*.ico;*.bmp;*.jpg;"
      "*.jpeg;*.bmp;*.ico;*.emf;*.wmf";
  EXPECT_EQ(filters[0].description, "All (" + all + ")");
  EXPECT_EQ(filters[0].patterns.size(), 53u);
  EXPECT_EQ(filters[1], (FileFilter{"JPEG XL images (*.jxl)", {"*.jxl"}}));
  EXPECT_EQ(filters[2], (FileFilter{"WebP images (*.webp)", {"*.webp"}}));
  EXPECT_EQ(filters[3], (FileFilter{"AVIF images (*.avif)", {"*.avif"}}));
  EXPECT_EQ(filters[4], (FileFilter{"HEIF images (*.heif)", {"*.heif"}}));
  EXPECT_EQ(filters[5], (FileFilter{"HEIF images (*.heic)", {"*.heic"}}));
  EXPECT_EQ(filters[6], (FileFilter{"Portable Network Graphics (*.png)", {"*.png"}}));
  EXPECT_EQ(filters[7], (FileFilter{"GIF Image (*.gif)", {"*.gif"}}));
  EXPECT_EQ(filters[53], (FileFilter{"Metafiles (*.wmf)", {"*.wmf"}}));
  for (size_t i = 1; i < filters.size(); ++i) EXPECT_EQ(filters[i].patterns.size(), 1u);

  // Joined as one text: the classic 2,218 characters, and 209 for the five later
  // registrations.
  const std::string text = JoinedFilterText(filters);
  EXPECT_EQ(text.size(), 2427u);
  // The dib and rle entries appear side by side, which checks both their order and the '|' joins
  // inside the text.
  EXPECT_NE(text.find("|Device independant Windows bitmaps (*.dib)|*.dib|Run length encoded "
                      "Windows bitmaps (*.rle)|*.rle|"),
            std::string::npos);
}

class LoadPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent test processes from sharing a directory;
    // TearDown removes it with everything written into it.
    dir_ = fs::temp_directory_path() / ("tilora-loader-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Writes bytes unchanged in binary mode under dir_ and returns the full path to hand to the
  // loader.
  std::string Write(const std::string& name, const std::string& bytes) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  fs::path dir_;
};

TEST_F(LoadPictureTest, ErrorMessages) {
  // The extension in the message keeps the case it was written in (.Xyz). A name without an
  // extension shows "(.)", even when a directory above it has a dot.
  EXPECT_EQ(ErrorOf("/nowhere/file.Xyz"), "Unknown picture file extension (.Xyz)");
  EXPECT_EQ(ErrorOf("/nowhere/noext"), "Unknown picture file extension (.)");
  EXPECT_EQ(ErrorOf("/nowhere.jpg/noext"), "Unknown picture file extension (.)");
  // The extension is checked before the file is opened.
  EXPECT_EQ(ErrorOf(Write("real.txt", "hello")), "Unknown picture file extension (.txt)");

  std::string missing = (dir_ / "missing.png").string();
  // The quoted path is followed by the system's text for the failure, here ENOENT.
  EXPECT_EQ(ErrorOf(missing), "Cannot open file \"" + missing + "\". " + std::strerror(ENOENT));

  // The directory is named .bmp so it passes the extension check and fails only at open, with the
  // text for EISDIR.
  fs::create_directories(dir_ / "folder.bmp");
  std::string folder = (dir_ / "folder.bmp").string();
  EXPECT_EQ(ErrorOf(folder), "Cannot open file \"" + folder + "\". " + std::strerror(EISDIR));
}

TEST_F(LoadPictureTest, RefusesWhatCannotBeReadWhole) {
  // A FIFO would block the open or the read for ever.
  std::string fifo = (dir_ / "pipe.png").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ErrorOf(fifo), "Cannot open file \"" + fifo + "\". Not a regular file");

  // A runaway file is refused before it is read (the file is sparse: nothing is written).
  std::string big = Write("huge.bmp", "BM");
  // 2^30 + 1 bytes is one byte over 1 GiB.
  fs::resize_file(big, (uintmax_t(1) << 30) + 1);
  EXPECT_EQ(ErrorOf(big), "Cannot open file \"" + big + "\". The file is too large (over 1 GiB)");
}

TEST_F(LoadPictureTest, EmptyAndGarbageFilesFailWithTheDecodersMessage) {
  for (const char* name : {"empty.bmp", "empty.png", "empty.jpg", "empty.ico"}) {
    std::string message = ErrorOf(Write(name, ""));
    // rfind(prefix, 0) == 0 is a starts-with test: only the common prefix is fixed, and the rest
    // is each decoder's own wording.
    EXPECT_EQ(message.rfind("Cannot load image.", 0), 0u) << name << ": " << message;
  }
  for (const char* name : {"garbage.bmp", "garbage.png", "garbage.jpg", "garbage.ico"}) {
    // 300 copies of one byte value, the same junk for every decoder.
    std::string message = ErrorOf(Write(name, std::string(300, '\x5a')));
    EXPECT_EQ(message.rfind("Cannot load image.", 0), 0u) << name << ": " << message;
  }
}

// Only the JPEG registrations decode smaller; every picture tells its own size.
TEST_F(LoadPictureTest, ForDisplayDecodesAJpegOnlyAsLargeAsShown) {
  // The quadrant JPEG is 32x16, and the PNG is made the same size, so every case checks fullWidth
  // and fullHeight against 32x16.
  const auto quadrants = testing::ReadTestFile("jpeg/quadrants_red_green_blue_white.jpg");
  const std::string jpeg(quadrants.begin(), quadrants.end());
  testing::PngLayout png;
  png.width = 32, png.height = 16;
  const auto pngBytes = testing::EncodePng(png);
  // The JPEG pixels shrink to the box: 32x16 fitted in 4x2 is 4x2, and in 8x8 it is 8x4. A 64x64
  // box gives the full 32x16, with no enlargement. The PNG stays 32x16 whatever the box.
  struct Case {
    const char* name;
    std::string bytes;
    int boxWidth, boxHeight;
    int width, height;  // of the pixels
  } cases[] = {
      {"photo.jpg", jpeg, 4, 2, 4, 2},
      {"photo.JPE", jpeg, 8, 8, 8, 4},
      {"photo.jfif", jpeg, 64, 64, 32, 16},
      {"photo.png", {pngBytes.begin(), pngBytes.end()}, 4, 2, 32, 16},
  };
  for (const Case& c : cases) {
    ReducedPicture shown = LoadPictureForDisplay(Write(c.name, c.bytes), c.boxWidth, c.boxHeight);
    EXPECT_EQ(shown.picture.Width(), c.width) << c.name;
    EXPECT_EQ(shown.picture.Height(), c.height) << c.name;
    EXPECT_EQ(shown.fullWidth, 32) << c.name;
    EXPECT_EQ(shown.fullHeight, 16) << c.name;
  }
  // The same refusals as a whole load.
  for (const std::string& path : {(dir_ / "x.xyz").string(), (dir_ / "missing.jpg").string(),
                                  Write("garbage.jpg", std::string(300, '\x5a'))}) {
    // A display load must fail with exactly the text that a whole load gives for the same path.
    EXPECT_EQ(testing::ErrorText([&] { LoadPictureForDisplay(path, 10, 10); }), ErrorOf(path));
  }
}

}  // namespace
}  // namespace tilora
