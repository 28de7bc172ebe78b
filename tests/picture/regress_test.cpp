// Inputs that once crashed or hung a decoder (mostly found by the fuzzers) are replayed here:
// each must give a picture or an Error, nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"
#include "picture/picture_loader.h"
#include "raster/error.h"

namespace fs = std::filesystem;

namespace tilora {
namespace {

// tests/data/<family>/regress/ holds the family's files; the family names the decoder.
const std::map<std::string, DecodeFunction> kFamilies = {
    {"bmp", DecodeBmp},
    {"icon", DecodeIcon},
    {"metafile", DecodeMetafile},
    {"jpeg", DecodeJpeg},
    {"targa", DecodeTarga},
    {"tiff", DecodeTiff},
    {"eps", DecodeEps},
    {"pcx", DecodePcx},
    {"rla", DecodeRla},
    {"sgi", DecodeSgi},
    {"photoshop", DecodePhotoshop},
    {"portable_map", DecodePortableMap},
    {"autodesk", DecodeAutodesk},
    {"photo_cd", DecodePhotoCd},
    {"dr_halo", DecodeDrHalo},
    {"paint_shop_pro", DecodePaintShopPro},
    {"gif", DecodeGif},
    {"png", DecodePng},
    {"heif", DecodeHeif},
    {"webp", DecodeWebp},
    {"jxl", DecodeJxl},
};

// Walks every family directory under TILORA_TEST_DATA that has a regress subdirectory; a family
// missing from kFamilies fails the test. Each file goes to its family's decoder. A picture must
// have a positive size and, when it has alpha, one alpha byte per pixel. An Error must carry a
// non-empty message. Any other exception fails the test.
TEST(RegressTest, EveryKeptInputGivesAPictureOrAnError) {
  const fs::path data = TILORA_TEST_DATA;
  size_t replayed = 0;
  for (const auto& family : fs::directory_iterator(data)) {
    const fs::path regress = family.path() / "regress";
    if (!fs::is_directory(regress)) continue;
    const std::string name = family.path().filename().string();
    auto decoder = kFamilies.find(name);
    ASSERT_NE(decoder, kFamilies.end()) << "no decoder family named " << name;
    for (const auto& file : fs::directory_iterator(regress)) {
      SCOPED_TRACE(file.path().string());
      const testing::Bytes bytes = testing::ReadBytes(file.path());
      try {
        Picture p = decoder->second(bytes, file.path().string());
        EXPECT_GT(p.Width(), 0);
        EXPECT_GT(p.Height(), 0);
        if (p.HasAlpha()) {
          EXPECT_EQ(p.alpha.size(), size_t(p.Width()) * size_t(p.Height()));
        }
      } catch (const Error& e) {
        EXPECT_STRNE(e.what(), "");
      }
      ++replayed;
    }
  }
  // Records how many files were replayed as a test property, since the loop also passes when there
  // are none.
  RecordProperty("replayed", int(replayed));
}

}  // namespace
}  // namespace tilora
