/*
 * Tests ExifOrientation and Upright. Exif builds a minimal TIFF-structured block in either byte
 * order, optionally behind the six-byte Exif prefix, whose second entry carries the orientation.
 * ExifOrientation must read values 1 to 8 from it and give 1 for any block it cannot use. Upright
 * is checked on a 3 x 2 picture whose red and alpha both hold the pixel's index, so a turn that
 * moves colour but not alpha shows up.
 */
#include "picture/orientation.h"

#include <gtest/gtest.h>

#include "decoder_test_util.h"

namespace tilora {
namespace {

using testing::Bytes;

// An EXIF block (TIFF structure) with one entry: the orientation as a SHORT.
Bytes Exif(int orientation, bool bigEndian, bool withPrefix, uint16_t type = 3,
           uint32_t count = 1) {
  Bytes b;
  auto u16 = [&](unsigned v) {
    if (bigEndian) {
      b.push_back(uint8_t(v >> 8));
      b.push_back(uint8_t(v));
    } else {
      b.push_back(uint8_t(v));
      b.push_back(uint8_t(v >> 8));
    }
  };
  auto u32 = [&](uint32_t v) {
    if (bigEndian) {
      u16(v >> 16);
      u16(v & 0xffff);
    } else {
      u16(v & 0xffff);
      u16(v >> 16);
    }
  };
  // b is still empty here; giving std::string the length 6 keeps the two trailing zero bytes,
  // which a plain C string would drop.
  if (withPrefix) b = testing::BytesOf(std::string("Exif\0\0", 6));
  b.push_back(bigEndian ? 'M' : 'I');
  b.push_back(bigEndian ? 'M' : 'I');
  // TIFF header: byte-order mark, the value 42, then offset 8 to the first directory, which
  // therefore starts right after these eight bytes.
  u16(42);
  u32(8);
  u16(2);  // two entries: another tag first
  // The first entry (tag 0x010F, type 2, count 4) makes the reader step over an entry before it
  // reaches the orientation.
  u16(0x010F);
  u16(2);
  u32(4);
  u32(0);
  u16(0x0112);
  u16(type);
  u32(count);
  // A SHORT fills the first two bytes of the four-byte value field; u16(0) pads the rest, and the
  // final u32(0) ends the directory chain.
  u16(unsigned(orientation));
  u16(0);
  u32(0);
  return b;
}

TEST(ExifOrientationTest, ReadsTheOrientationEntryOrGivesOne) {
  for (bool bigEndian : {false, true}) {
    for (bool prefix : {false, true}) {
      for (int o = 1; o <= 8; ++o) {
        EXPECT_EQ(ExifOrientation(Exif(o, bigEndian, prefix)), o)
            << o << " big endian " << bigEndian << " prefix " << prefix;
      }
    }
  }
  // Basis for the truncated case: dropping its last 8 bytes removes the next-directory offset and
  // the orientation's value field.
  const Bytes good = Exif(6, false, false);
  struct Case {
    const char* name;
    Bytes exif;
  } cases[] = {
      {"empty", {}},
      {"out of range", Exif(9, false, false)},
      {"zero", Exif(0, true, false)},
      {"a LONG, not a SHORT", Exif(6, false, false, 4)},
      {"two values", Exif(6, false, false, 3, 2)},
      {"cut inside the entry", Bytes(good.begin(), good.end() - 8)},
      {"no byte order", testing::BytesOf("XX*\0")},
  };
  // Every unusable block must return 1 rather than throw.
  for (const Case& c : cases) EXPECT_EQ(ExifOrientation(c.exif), 1) << c.name;
}

TEST(UprightTest, AlphaTurnsWithThePixels) {
  // Every pixel's red is its index, and so is its alpha: after any turn they must still agree.
  Picture stored;
  stored.pixels = Bitmap(3, 2);
  for (int i = 0; i < 6; ++i) {
    // Pixel i sits at column i % 3, row i / 3; i * 40 tops out at 200, so red and alpha fit a byte
    // and stay distinct.
    stored.pixels.SetPixel(i % 3, i / 3, Color(uint8_t(i * 40), 7, 9));
    stored.alpha.push_back(uint8_t(i * 40));
  }
  // The stored pixel at the top left of the upright picture, for orientations 1 to 8.
  const int topLeft[] = {0, 2, 5, 3, 0, 3, 5, 2};
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    // For example, orientation 3, a half turn, puts stored pixel 5 (bottom right) at the top left,
    // and orientation 6 puts stored pixel 3, the bottom left, there.
    const Picture p = Upright(stored, o);
    // Orientations 5 to 8 swap the axes, so the 3 x 2 picture comes out 2 x 3.
    ASSERT_EQ(p.Width(), o >= 5 ? 2 : 3);
    ASSERT_EQ(p.Height(), o >= 5 ? 3 : 2);
    ASSERT_EQ(p.alpha.size(), 6u);
    EXPECT_EQ(p.pixels.Pixel(0, 0).r, topLeft[o - 1] * 40);
    for (int y = 0; y < p.Height(); ++y) {
      for (int x = 0; x < p.Width(); ++x) {
        // Alpha is row-major in the output's width, so this proves it was moved by the same
        // mapping as the pixels.
        EXPECT_EQ(p.alpha[size_t(y * p.Width() + x)], p.pixels.Pixel(x, y).r) << x << "," << y;
      }
    }
  }
  // Values outside 1 to 8 leave the pixels as stored.
  for (int o : {0, 9, -1}) EXPECT_EQ(Upright(stored, o).pixels, stored.pixels) << o;
}

}  // namespace
}  // namespace tilora
