#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
namespace {

using testing::Bytes;
using testing::DecodeError;
using testing::ExpectEachRejected;
using testing::Pixels;
using testing::ReadBytes;

const std::string kData = std::string(TILORA_TEST_DATA) + "/cut/";

// halo.cut (4 x 2): a run of two 1s, literal 78 and 200; then literal 0, 2, 255 and a run of
// five 3s that is cut at the line's end. halo.pal: entry i is (i, 255 - i, i / 2) in 512-byte
// blocks. CAPS.CUT is the same picture beside CAPS.PAL: three entries of 6-bit values.
TEST(DrHalo, TakesThePaletteBesideThePicture) {
  const struct {
    const char* name;
    std::string path;
    const char* pixels;
  } cases[] = {
      {"halo.pal, entries past the first block", kData + "halo.cut",
       "01FE00 01FE00 4EB127 C83764 / 00FF00 02FD01 FF007F 03FC01 / "},
      {"CAPS.PAL, indices past its last entry are black", kData + "CAPS.CUT",
       "FF0000 FF0000 000000 000000 / 000000 00FF55 000000 000000 / "},
      {"no palette: grey ramp", kData + "no_such_picture.cut",
       "010101 010101 4E4E4E C8C8C8 / 000000 020202 FFFFFF 030303 / "},
  };
  const Bytes picture = ReadBytes(kData + "halo.cut");
  ASSERT_FALSE(picture.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p = DecodeDrHalo(picture, c.path);
    EXPECT_EQ(Pixels(p), c.pixels);
    EXPECT_FALSE(p.HasAlpha());
  }
}

TEST(DrHalo, RejectsBadFiles) {
  const Bytes good = ReadBytes(kData + "halo.cut");
  Bytes lineTooLong = good;
  lineTooLong[6] = 200;  // first line's byte count
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"header cut short", {4, 0, 2}},
      {"zero width", {0, 0, 2, 0, 0, 0, 1, 0, 0}},
      {"lines missing", Bytes(good.begin(), good.begin() + 14)},
      {"line longer than the file", lineTooLong},
      {"run without its value", {2, 0, 1, 0, 0, 0, 1, 0, 0x83}},
      {"huge picture", {0xff, 0xff, 0xff, 0xff, 0, 0}},
      {"large picture, short file", {0x20, 0x4e, 0x20, 0x4e, 0, 0, 1, 0, 0}},
  };
  ExpectEachRejected(DecodeDrHalo, cases, kData + "x.cut");
  EXPECT_EQ(DecodeError(DecodeDrHalo, Bytes{0, 0, 2, 0, 0, 0}, kData + "x.cut"),
            "Cannot load image. Invalid or unexpected Dr. Halo image format.");
}

}  // namespace
}  // namespace tilora
