/*
 * Saves strips through SaveStripAs into a temporary directory for each test process and reads the
 * files back. One case checks that the names x.gif, x.GIF and x.gifx all give GIF89a files in
 * which key-coloured pixels are transparent. The other checks that a strip too tall for GIF throws
 * and leaves both the earlier file and the directory unchanged.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "gif_decode.h"
#include "raster/error.h"
#include "save/save_strip.h"

namespace fs = std::filesystem;

namespace tilora {
namespace {

class SaveAsGif : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test runs apart in the shared temporary directory.
    dir_ = fs::temp_directory_path() / ("tilora-gif-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  // Removes the directory and every file written in it after each test.
  void TearDown() override { fs::remove_all(dir_); }

  static std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

TEST_F(SaveAsGif, GifExtensionsInAnyCaseWriteATransparentGif) {
  Bitmap strip(30, 20, kSeeThrough);
  strip.Fill(Rect{5, 5, 25, 15}, Color(20, 140, 60));
  for (const char* name : {"x.gif", "x.GIF", "x.gifx"}) {
    const fs::path path = dir_ / name;
    SaveStripAs(path.string(), strip, true);
    const std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), 6u) << name;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a") << name;
    // The bottom-left pixel, fuchsia, is the transparent colour.
    const testing::DecodedGif gif = testing::DecodeGif(bytes);
    ASSERT_EQ(gif.indices.size(), 600u) << name;
    // Pixel 0 lies outside the filled rectangle, so it is the key colour and must carry the
    // transparent index.
    EXPECT_EQ(gif.transparentIndex, gif.indices[0]) << name;
    // Pixel 5 * 30 + 5 is (5, 5), the rectangle's corner.
    EXPECT_EQ(gif.ColorAt(5 * 30 + 5), Color(20, 140, 60)) << name;
  }
}

TEST_F(SaveAsGif, AStripTooTallForAGifLeavesTheEarlierFileAlone) {
  const fs::path path = dir_ / "tall.gif";
  std::ofstream(path) << "earlier";
  EXPECT_THROW(SaveStripAs(path.string(), Bitmap(1, 65536), false), Error);
  EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  // The earlier file is the only entry, so no temporary or partial file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tilora
