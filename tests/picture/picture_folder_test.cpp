#include "picture/picture_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "raster/error.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace tilora {
namespace {

TEST(NaturalLessTest, SortsNamesAsPeopleCount) {
  // The expected order; every name is less than each name after it.
  const std::vector<std::string> order = {
      "2024-01-02 beach 3.jpg",
      "2024-01-02 beach 12.jpg",
      "2024-01-10 beach 1.jpg",
      "a.png",
      "a01.png",  // equal in value to a1: the bytes decide, "0" before "1"
      "a1.png",
      "a1b.png",
      "B.png",
      "c.png",
      "img2.jpg",
      "IMG10.jpg",
      "img11.jpg",
      "p99999999999999999999.jpg",  // runs longer than any integer type
      "p100000000000000000000.jpg",
      "x9",
      "x10",
      "x10a",
  };
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_FALSE(NaturalLess(order[i], order[i])) << order[i];
    for (size_t j = i + 1; j < order.size(); ++j) {
      EXPECT_TRUE(NaturalLess(order[i], order[j])) << order[i] << " < " << order[j];
      EXPECT_FALSE(NaturalLess(order[j], order[i])) << order[j] << " < " << order[i];
    }
  }
  std::vector<std::string> shuffled = order;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::sort(shuffled.begin(), shuffled.end(),
            [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  EXPECT_EQ(shuffled, order);
}

TEST(NaturalLessTest, CaseDecidesOnlyBetweenOtherwiseEqualNames) {
  EXPECT_TRUE(NaturalLess("A.jpg", "a.jpg"));  // the bytes: "A" before "a"
  EXPECT_FALSE(NaturalLess("a.jpg", "A.jpg"));
  EXPECT_TRUE(NaturalLess("a.jpg", "B.jpg"));
  EXPECT_TRUE(NaturalLess("Photo", "photos"));
}

class PicturesInFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tilora-folder-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  fs::path dir_;
};

TEST_F(PicturesInFolderTest, ListsThePicturesDirectlyInsideInNaturalOrder) {
  for (const char* name : {"img10.jpg", "img2.PNG", "Img1.webp", "photo.heic", ".hidden.jpg",
                           "._img3.jpg", "notes.txt", "noext", "trailing."}) {
    Touch(name);
  }
  fs::create_directories(dir_ / "album.jpg");  // a folder named like a picture
  Touch("album.jpg/inner.jpg");                // not directly inside
  fs::create_symlink(dir_ / "img2.PNG", dir_ / "link5.png");
  fs::create_symlink(dir_ / "gone.png", dir_ / "dangling.png");

  const std::string d = dir_.string();
  const std::vector<std::string> expected = {d + "/Img1.webp", d + "/img2.PNG", d + "/img10.jpg",
                                             d + "/link5.png", d + "/photo.heic"};
  EXPECT_EQ(PicturesInFolder(d), expected);
  EXPECT_EQ(PicturesInFolder(d + "/"), expected) << "a trailing / gives no double slash";
}

TEST_F(PicturesInFolderTest, AnEmptyFolderHasNoPicturesAndAMissingOneIsAnError) {
  EXPECT_TRUE(PicturesInFolder(dir_.string()).empty());
  const std::string missing = (dir_ / "missing").string();
  EXPECT_EQ(testing::ErrorText([&] { PicturesInFolder(missing); }),
            "Cannot open folder \"" + missing + "\". No such file or directory");
  Touch("file.jpg");
  const std::string file = (dir_ / "file.jpg").string();
  EXPECT_EQ(testing::ErrorText([&] { PicturesInFolder(file); }),
            "Cannot open folder \"" + file + "\". Not a directory");
}

}  // namespace
}  // namespace tilora
