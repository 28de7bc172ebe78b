/*
 * Tests NaturalLess, PicturesInFolder and PicturesOfDrop. NaturalLess is checked as a strict
 * ordering that compares digit runs by value and letters without regard to case, with the bytes
 * deciding only between otherwise equal names. A fixture makes a fresh temporary folder for each
 * process, and the folder tests fill it with files, sub-folders and symbolic links to check which
 * entries count as pictures, their order and the error texts for folders that cannot be opened.
 */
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
    // A strict ordering: no name is less than itself.
    EXPECT_FALSE(NaturalLess(order[i], order[i])) << order[i];
    for (size_t j = i + 1; j < order.size(); ++j) {
      // Checking both directions for every pair shows the ordering is consistent over the whole
      // list, not just in the sorted sequence.
      EXPECT_TRUE(NaturalLess(order[i], order[j])) << order[i] << " < " << order[j];
      EXPECT_FALSE(NaturalLess(order[j], order[i])) << order[j] << " < " << order[i];
    }
  }
  std::vector<std::string> shuffled = order;
  // A fixed seed gives the same shuffle on every run; sorting with NaturalLess must restore the
  // list exactly.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::sort(shuffled.begin(), shuffled.end(),
            [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  EXPECT_EQ(shuffled, order);
}

TEST(NaturalLessTest, CaseDecidesOnlyBetweenOtherwiseEqualNames) {
  // "a.jpg" before "B.jpg" shows letters compare without case; a name that is a prefix of another
  // comes first.
  EXPECT_TRUE(NaturalLess("A.jpg", "a.jpg"));  // the bytes: "A" before "a"
  EXPECT_FALSE(NaturalLess("a.jpg", "A.jpg"));
  EXPECT_TRUE(NaturalLess("a.jpg", "B.jpg"));
  EXPECT_TRUE(NaturalLess("Photo", "photos"));
}

class PicturesInFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs apart; removing first clears anything an earlier run
    // left behind.
    dir_ = fs::temp_directory_path() / ("tilora-folder-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Each file holds one byte; only its name matters.
  void Touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  fs::path dir_;
};

TEST_F(PicturesInFolderTest, ListsThePicturesDirectlyInsideInNaturalOrder) {
  // Names starting with a dot, names without a picture extension and "trailing." must be left out;
  // extensions match in any case, as "img2.PNG" shows.
  for (const char* name : {"img10.jpg", "img2.PNG", "Img1.webp", "photo.heic", ".hidden.jpg",
                           "._img3.jpg", "notes.txt", "noext", "trailing."}) {
    Touch(name);
  }
  fs::create_directories(dir_ / "album.jpg");  // a folder named like a picture
  Touch("album.jpg/inner.jpg");                // not directly inside
  // A link to a picture counts as a picture; the dangling link does not, nor does the folder
  // album.jpg or the file inside it.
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
  // Errors name the folder in quotes, followed by the system's reason.
  EXPECT_EQ(testing::ErrorText([&] { PicturesInFolder(missing); }),
            "Cannot open folder \"" + missing + "\". No such file or directory");
  Touch("file.jpg");
  const std::string file = (dir_ / "file.jpg").string();
  EXPECT_EQ(testing::ErrorText([&] { PicturesInFolder(file); }),
            "Cannot open folder \"" + file + "\". Not a directory");
}

// A drop keeps the order it was given in; folders give their pictures in natural order; only
// dropped files that are not pictures count as left out.
TEST_F(PicturesInFolderTest, ADropGivesItsPicturesAndCountsTheFilesLeftOut) {
  // "dotted.d/file" checks that a dot in a folder's name does not give the file in it an
  // extension.
  for (const char* name :
       {"b.png", "a.JPG", "notes.txt", "noext", "album/img10.jpg", "album/img2.PNG",
        "album/Img1.gif", "album/readme.txt", "album/sub/inner.png", "dotted.d/file"}) {
    fs::create_directories((dir_ / name).parent_path());
    Touch(name);
  }
  fs::create_directories(dir_ / "empty");
  fs::create_directories(dir_ / "folder.jpg");  // a folder named like a picture is a folder
  Touch("folder.jpg/in.png");
  fs::create_symlink(dir_ / "album", dir_ / "linked");

  struct Case {
    const char* what;
    std::vector<std::string> dropped;
    std::vector<std::string> pictures;
    int leftOut;
  };
  // A folder's pictures come back in natural order, not the order they were created in.
  const std::vector<std::string> album = {"album/Img1.gif", "album/img2.PNG", "album/img10.jpg"};
  // A missing dropped file with a picture extension is kept, a file dropped twice is listed twice,
  // and non-pictures inside a dropped folder are not counted as left out.
  const Case cases[] = {
      {"files in the order dropped", {"b.png", "a.JPG"}, {"b.png", "a.JPG"}, 0},
      {"non-pictures left out and counted",
       {"notes.txt", "b.png", "noext", "dotted.d/file", "a.JPG"},
       {"b.png", "a.JPG"},
       3},
      {"a folder: its pictures, not its other files, not its sub-folders", {"album"}, album, 0},
      {"a link to a folder",
       {"linked"},
       {"linked/Img1.gif", "linked/img2.PNG", "linked/img10.jpg"},
       0},
      {"an empty folder", {"empty"}, {}, 0},
      {"a folder named like a picture", {"folder.jpg"}, {"folder.jpg/in.png"}, 0},
      {"a picture that is not there yet: the build will say", {"gone.png"}, {"gone.png"}, 0},
      {"a mix",
       {"b.png", "album", "notes.txt", "b.png"},
       {"b.png", "album/Img1.gif", "album/img2.PNG", "album/img10.jpg", "b.png"},
       1},
      {"nothing", {}, {}, 0},
  };
  const std::string d = dir_.string() + "/";
  for (const Case& c : cases) {
    std::vector<std::string> dropped, expected;
    for (const std::string& name : c.dropped) dropped.push_back(d + name);
    for (const std::string& name : c.pictures) expected.push_back(d + name);
    const DroppedPictures result = PicturesOfDrop(dropped);
    EXPECT_EQ(result.pictures, expected) << c.what;
    EXPECT_EQ(result.leftOut, c.leftOut) << c.what;
  }
}

TEST_F(PicturesInFolderTest, ADroppedFolderThatCannotBeReadIsAnError) {
  fs::create_directories(dir_ / "closed");
  // With no permissions the folder cannot be listed, unless the process ignores permissions.
  fs::permissions(dir_ / "closed", fs::perms::none);
  const std::string closed = (dir_ / "closed").string();
  // This detects that case before the result is judged.
  const bool opens = ::access(closed.c_str(), R_OK) == 0;
  const std::string error = testing::ErrorText([&] { PicturesOfDrop({closed}); });
  // Restored before the skip or the check below, because GTEST_SKIP returns from the test and
  // TearDown could not otherwise remove the folder.
  fs::permissions(dir_ / "closed", fs::perms::owner_all);  // so that TearDown can remove it
  if (opens) GTEST_SKIP() << "running as root: every folder opens";
  EXPECT_EQ(error, "Cannot open folder \"" + closed + "\". Permission denied");
}

}  // namespace
}  // namespace tilora
