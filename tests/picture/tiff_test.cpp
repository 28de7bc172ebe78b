/*
 * Checks DecodeTiff against TIFF files that libtiff writes at run time from Page descriptions, and
 * against truncated, corrupted and oversized inputs. WriteTiff turns a list of pages into
 * directories of a temporary file and returns its bytes. The tests then compare decoded size,
 * pixels as 0xRRGGBB values, alpha and error text.
 */
#include <gtest/gtest.h>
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
using testing::DecodeError;
using testing::HasSubstr;
using testing::PixelsOf;
using testing::ReadBytes;

// Test files are written by libtiff itself, so each case states only the tags it varies.
struct Page {
  // The defaults describe a 2×2, 8-bit, uncompressed RGB page stored top-left first.
  uint32_t width = 2, height = 2;
  uint16_t samples = 3, bits = 8;
  uint16_t photometric = PHOTOMETRIC_RGB;
  uint16_t compression = COMPRESSION_NONE;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  uint16_t extraSample = 0xffff;   // none
  std::vector<uint16_t> colormap;  // 3 * 2^bits entries for a palette
  Bytes pixels;                    // packed rows, top-down in file order
  uint32_t rowsPerStrip = 0;       // 0: one strip
};

Bytes WriteTiff(const std::vector<Page>& pages) {
  // The file name carries the process id, so concurrent test processes use different files; the
  // file is removed once read back.
  const std::string path = ::testing::TempDir() + "tilora_tiff_" + std::to_string(getpid());
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  for (const Page& p : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // A rowsPerStrip of 0 puts the whole page in one strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip ? p.rowsPerStrip : p.height);
    if (p.extraSample != 0xffff) {
      uint16_t extra = p.extraSample;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!p.colormap.empty()) {
      // There are n = 2^bits entries per colour, and the red, green and blue tables lie back to
      // back in colormap, so 8 bits need 768 values.
      const size_t n = size_t(1) << p.bits;
      TIFFSetField(tif, TIFFTAG_COLORMAP, p.colormap.data(), p.colormap.data() + n,
                   p.colormap.data() + 2 * n);
    }
    // Partial bytes round up: the 8-pixel 1-bit fax page needs 1 byte per row, and the default RGB
    // page needs 6.
    const size_t rowBytes = (size_t(p.width) * p.samples * p.bits + 7) / 8;
    for (uint32_t y = 0; y < p.height; ++y) {
      // TIFFWriteScanline takes a writable buffer, so each row is copied out of the const page.
      Bytes row(p.pixels.begin() + y * rowBytes, p.pixels.begin() + (y + 1) * rowBytes);
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
    // Each TIFFWriteDirectory call ends one page, so pages appear in the order given.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  Bytes bytes = ReadBytes(path);
  std::filesystem::remove(path);
  return bytes;
}

const Bytes kRgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
const std::vector<uint32_t> kRgbPixels = {0xff0000, 0x00ff00, 0x0000ff, 0x0a141e};

TEST(Tiff, DecodesCompressionsPhotometricsAndDepths) {
  struct Case {
    const char* name;
    Page page;
    std::vector<uint32_t> pixels;
  };
  auto rgb = [](uint16_t compression) {
    Page p;
    p.compression = compression;
    p.pixels = kRgb;
    return p;
  };
  // The 16-bit samples 0x0000, 0xFFFF, 0x8080 and 0x4040 are written in host order and decode to
  // 00, FF, 80 and 40.
  Page grey16;
  grey16.samples = 1;
  grey16.bits = 16;
  grey16.photometric = PHOTOMETRIC_MINISBLACK;
  grey16.compression = COMPRESSION_ADOBE_DEFLATE;
  grey16.pixels = {0x00, 0x00, 0xff, 0xff, 0x80, 0x80, 0x40, 0x40};  // little-endian host
  Page palette;
  palette.samples = 1;
  palette.photometric = PHOTOMETRIC_PALETTE;
  palette.compression = COMPRESSION_PACKBITS;
  // Each table value is 16 bits and comes out as 8 bits: 0xffff as ff, 0x8080 as 80 and 0x1f1f as
  // 1f. Entry 0, left all zero, is black.
  palette.colormap.assign(3 * 256, 0);
  palette.colormap[3] = 0xffff;          // red of entry 3
  palette.colormap[256 + 7] = 0x8080;    // green of entry 7
  palette.colormap[512 + 200] = 0x1f1f;  // blue of entry 200
  palette.pixels = {3, 7, 200, 0};
  Page fax;  // 1 bit, white is zero, CCITT group 4
  fax.width = 8;
  fax.height = 2;
  fax.samples = 1;
  fax.bits = 1;
  fax.photometric = PHOTOMETRIC_MINISWHITE;
  fax.compression = COMPRESSION_CCITTFAX4;
  // MINISWHITE makes a set bit black: row 0 is black, six whites, black, and row 1 is the reverse,
  // matching the sixteen expected pixels.
  fax.pixels = {0b10000001, 0b01111110};
  Page upsideDown = rgb(COMPRESSION_NONE);
  // With BOTLEFT the first stored row is the bottom one, so the expected order begins with the
  // second stored row (blue, then 0a141e).
  upsideDown.orientation = ORIENTATION_BOTLEFT;

  const Case cases[] = {
      {"raw", rgb(COMPRESSION_NONE), kRgbPixels},
      {"lzw", rgb(COMPRESSION_LZW), kRgbPixels},
      {"deflate", rgb(COMPRESSION_ADOBE_DEFLATE), kRgbPixels},
      {"packbits", rgb(COMPRESSION_PACKBITS), kRgbPixels},
      {"grey 16", grey16, {0x000000, 0xffffff, 0x808080, 0x404040}},
      {"palette", palette, {0xff0000, 0x008000, 0x00001f, 0x000000}},
      {"fax g4",
       fax,
       {0x000000, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0x000000, 0xffffff,
        0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0xffffff}},
      {"bottom-up rows", upsideDown, {0x0000ff, 0x0a141e, 0xff0000, 0x00ff00}},
  };
  for (const Case& c : cases) {
    Picture p = DecodeTiff(WriteTiff({c.page}), "");
    EXPECT_EQ(p.Width(), int(c.page.width)) << c.name;
    EXPECT_EQ(PixelsOf(p), c.pixels) << c.name;
    EXPECT_FALSE(p.HasAlpha()) << c.name;
  }
}

TEST(Tiff, AlphaComesBackStraightForBothAlphaKinds) {
  for (uint16_t kind : {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA}) {
    Page p;
    p.width = 3;
    p.height = 1;
    p.samples = 4;
    p.extraSample = kind;
    if (kind == EXTRASAMPLE_UNASSALPHA) {
      p.pixels = {200, 100, 50, 255, 200, 100, 50, 128, 200, 100, 50, 0};
    } else {  // the same colours stored premultiplied
      p.pixels = {200, 100, 50, 255, 100, 50, 25, 128, 0, 0, 0, 0};
    }
    Picture pic = DecodeTiff(WriteTiff({p}), "");
    ASSERT_TRUE(pic.HasAlpha());
    EXPECT_EQ(pic.alpha, (std::vector<uint8_t>{255, 128, 0}));
    EXPECT_EQ(pic.pixels.Pixel(0, 0), Color(200, 100, 50));
    // The premultiplied 100, 50, 25 at alpha 128 unpremultiply to about 199.2, 99.6 and 49.8,
    // hence the tolerance of 2. The transparent pixel's colour is not checked.
    const Color half = pic.pixels.Pixel(1, 0);
    EXPECT_NEAR(half.r, 200, 2) << kind;
    EXPECT_NEAR(half.g, 100, 2) << kind;
    EXPECT_NEAR(half.b, 50, 2) << kind;
  }
}

TEST(Tiff, ShowsTheFirstPageOfSeveral) {
  Page first;
  first.pixels = kRgb;
  Page second;
  second.width = 1;
  second.height = 1;
  second.pixels = {1, 2, 3};
  // The one-pixel second page must not show: the result equals the first page's four pixels.
  Picture p = DecodeTiff(WriteTiff({first, second}), "");
  EXPECT_EQ(PixelsOf(p), kRgbPixels);
}

TEST(Tiff, HostileFilesFailCleanly) {
  Page page;
  page.compression = COMPRESSION_LZW;
  page.pixels = kRgb;
  const Bytes good = WriteTiff({page});
  // Files cut to every third length, from empty up to just below the full size, must each throw
  // Error.
  for (size_t n = 0; n < good.size(); n += 3) {
    Bytes cut(good.begin(), good.begin() + n);
    EXPECT_THROW(DecodeTiff(cut, ""), Error) << n << " bytes";
  }
  // A little-endian header whose first directory offset is 0x7FFFFFFF, far beyond the 8-byte file.
  EXPECT_THROW(DecodeTiff(Bytes{'I', 'I', 42, 0, 0xff, 0xff, 0xff, 0x7f}, ""), Error);
  // 64 bytes of 0xAB carry no valid byte-order mark.
  EXPECT_THROW(DecodeTiff(Bytes(64, 0xab), ""), Error);

  // A header that claims a picture beyond the pixel limit is refused before allocation.
  Page huge;
  // The written file holds one row of 100000 RGB pixels (300000 bytes); afterwards only the
  // ImageLength entry is patched.
  huge.width = 100000;
  huge.height = 1;
  huge.pixels.assign(300000, 0);
  Bytes file = WriteTiff({huge});
  const uint8_t height[4] = {1, 0, 0, 0};
  bool patched = false;
  // Find the ImageLength entry (tag 257, type LONG or SHORT) and make it 100000 rows.
  for (size_t i = 8; i + 12 <= file.size(); i += 2) {
    // A directory entry is 12 bytes: tag, type, count, then the value at offset 8. Tag 257 reads
    // as bytes 1, 1 in a little-endian file, and its value must currently be 1 row. The new value
    // 0x0186A0 is 100000, which makes 10^10 pixels. The scan steps by 2 because entries sit on
    // word boundaries.
    if (file[i] == 1 && file[i + 1] == 1 && file[i + 8] == height[0] && file[i + 9] == 0) {
      file[i + 2] = 4;  // LONG
      file[i + 8] = 0xa0;
      file[i + 9] = 0x86;
      file[i + 10] = 0x01;
      patched = true;
      break;
    }
  }
  ASSERT_TRUE(patched);
  EXPECT_THAT(DecodeError(DecodeTiff, file), HasSubstr("too large"));
}

TEST(Tiff, RawFaxStreamWithoutHeaderIsRejected) {
  // The corpus' headerless group 3 page: no TIFF header states its width.
  const Bytes bytes = ReadBytes(std::string(TILORA_CORPUS) + "/fax/g3test_raw_g3.fax");
  // An empty read means the corpus file is absent, and this stops the test before the message
  // check.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(DecodeError(DecodeTiff, bytes),
            "Cannot load image. Invalid or unexpected TIFF image format.");
}

TEST(Tiff, ALargePictureIsFetchedInBandsOfWholeStrips) {
  // 4096 pixels wide: a band is about 1024 rows, here 1100 (eleven strips of 100 rows), so
  // the picture arrives in three bands whose seams must not show.
  Page page;
  page.width = 4096;
  page.height = 2500;
  page.samples = 1;
  page.photometric = PHOTOMETRIC_MINISBLACK;
  page.compression = COMPRESSION_LZW;
  page.rowsPerStrip = 100;
  page.pixels.resize(size_t(page.width) * page.height);
  // value wraps modulo 256, so (1, 1) gives 10, and it changes along both axes, so a band shifted
  // by a row or a column changes pixels.
  auto value = [](uint32_t x, uint32_t y) { return uint8_t(x * 3 + y * 7); };
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 0; x < page.width; ++x) page.pixels[size_t(y) * page.width + x] = value(x, y);
  const Picture p = DecodeTiff(WriteTiff({page}), "");
  ASSERT_EQ(p.Width(), 4096);
  ASSERT_EQ(p.Height(), 2500);
  // Counting mismatches gives one failure report instead of one for each of about 10.2 million
  // pixels.
  size_t wrong = 0;
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) {
      const uint8_t v = value(uint32_t(x), uint32_t(y));
      if (p.pixels.Pixel(x, y) != Color(v, v, v)) ++wrong;
    }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace tilora
