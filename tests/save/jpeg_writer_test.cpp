/*
 * Checks WriteJpeg in three ways. A marker parser proves the file is a single-scan baseline JFIF
 * with no extra segments and the expected quantisation tables. A libjpeg decode proves the picture
 * comes back close to the strip. Oversized and empty strips show that libjpeg failures surface as
 * Error with libjpeg's message number. ParseJpeg checks lengths with EXPECT and stops, so a
 * malformed file fails the test rather than being read past its end.
 */
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "save/save_strip.h"
#include "save_test_util.h"

namespace tilora {
namespace {

struct Segment {
  // The byte after 0xff; the 0xff itself is not kept.
  uint8_t marker;
  std::vector<uint8_t> data;  // without the length field
};

// The marker segments before the first scan, and the number of scans.
struct JpegLayout {
  std::vector<Segment> segments;
  int scans = 0;
  // Set when a restart marker, 0xd0 to 0xd7, ends a scan's entropy-coded data.
  bool restartMarkers = false;
  // Set only when EOI is the file's last two bytes, so trailing bytes leave it false.
  bool endsWithEoi = false;
};

// Walks from just after SOI. Each segment is 0xff, a marker byte and a big-endian length that
// counts its own two bytes. So the payload is length - 2 bytes from pos + 4, and the next marker
// is at pos + 2 + length. After an SOS it skips the entropy-coded data to the next real marker.
JpegLayout ParseJpeg(const std::vector<uint8_t>& f) {
  JpegLayout layout;
  EXPECT_GE(f.size(), 4u);
  EXPECT_EQ(f[0], 0xff);
  EXPECT_EQ(f[1], 0xd8);
  size_t pos = 2;
  while (pos + 4 <= f.size() && f[pos] == 0xff) {
    uint8_t marker = f[pos + 1];
    size_t length = size_t(f[pos + 2]) << 8 | f[pos + 3];
    EXPECT_LE(pos + 2 + length, f.size());
    // Stops instead of copying past the end when a length overruns the file; the EXPECT above has
    // already failed the test.
    if (pos + 2 + length > f.size()) break;
    layout.segments.push_back(
        {marker, {f.begin() + long(pos + 4), f.begin() + long(pos + 2 + length)}});
    pos += 2 + length;
    if (marker != 0xda) continue;
    ++layout.scans;
    // Entropy-coded data runs to the next marker that is not a stuffed 0xff 0x00.
    while (pos + 1 < f.size() && !(f[pos] == 0xff && f[pos + 1] != 0)) ++pos;
    if (pos + 1 < f.size() && f[pos + 1] >= 0xd0 && f[pos + 1] <= 0xd7) {
      layout.restartMarkers = true;
    }
    // An EOI at the very end finishes the walk; any other marker goes round the loop as the next
    // segment.
    if (pos + 2 == f.size() && f[pos + 1] == 0xd9) {
      layout.endsWithEoi = true;
      break;
    }
  }
  return layout;
}

std::vector<uint8_t> Jpeg(const Bitmap& strip) {
  VectorSink out;
  WriteJpeg(out, strip);
  return out.bytes;
}

// Decodes to a strip bitmap (test side: a libjpeg failure aborts the test).
struct TestErrorManager {
  // Must stay the first member: libjpeg hands back a pointer to mgr, and error_exit casts that
  // pointer to the whole struct to reach jump.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

bool DecodeJpeg(const std::vector<uint8_t>& file, Bitmap& result) {
  jpeg_decompress_struct cinfo;
  TestErrorManager err;
  cinfo.err = jpeg_std_error(&err.mgr);
  // libjpeg's default error_exit ends the process; this one jumps back to the setjmp below
  // instead.
  err.mgr.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<TestErrorManager*>(c->err)->jump, 1);
  };
  // The jump point is set before any libjpeg call that can fail, so a failure anywhere below frees
  // the decompressor and returns false.
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
  jpeg_read_header(&cinfo, TRUE);
  // Asks libjpeg to convert to RGB, so each scanline holds r, g, b bytes.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  result = Bitmap(int(cinfo.output_width), int(cinfo.output_height));
  std::vector<JSAMPLE> row(cinfo.output_width * 3);
  // Reads one scanline at a time into a reused buffer; output_scanline advances with each read, so
  // y is taken before the call.
  while (cinfo.output_scanline < cinfo.output_height) {
    int y = int(cinfo.output_scanline);
    JSAMPLE* p = row.data();
    jpeg_read_scanlines(&cinfo, &p, 1);
    for (int x = 0; x < int(cinfo.output_width); ++x) {
      result.SetPixel(x, y, Color(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// The example tables of the JPEG standard, in row order.
constexpr uint8_t kLuminance[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                    58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                    22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                    77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                    103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
constexpr uint8_t kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Position in row order of the n-th coefficient in the file's zigzag order.
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A DQT table as stored: 8-bit precision, in zigzag order, scaled for quality 90.
std::vector<uint8_t> ExpectedTable(int id, const uint8_t* base) {
  // Each stored table starts with one byte: the precision in the high nibble (0 for 8-bit) and the
  // table id in the low nibble.
  std::vector<uint8_t> t = {uint8_t(id)};
  for (int i = 0; i < 64; ++i) {
    // Quality 90 scales the base tables to 20% with rounding, clamped to 1..255. The luminance
    // corner 16 becomes (320 + 50) / 100 = 3, and a chrominance 99 becomes (1980 + 50) / 100 = 20.
    int v = (base[kZigzag[i]] * 20 + 50) / 100;
    t.push_back(uint8_t(std::clamp(v, 1, 255)));
  }
  return t;
}

TEST(JpegWriterTest, BaselineJfifWithTheSettingsAndNothingElse) {
  Bitmap strip = testing::NoiseStrip(37, 21, 3);
  JpegLayout layout = ParseJpeg(Jpeg(strip));
  EXPECT_TRUE(layout.endsWithEoi);
  EXPECT_EQ(layout.scans, 1) << "sequential, one scan";
  EXPECT_FALSE(layout.restartMarkers);

  // Counts every marker type seen before the scan, so one map serves all the "exactly one" and
  // "none" checks.
  std::map<uint8_t, int> count;
  std::vector<std::vector<uint8_t>> tables;
  for (const Segment& s : layout.segments) {
    ++count[s.marker];
    if (s.marker == 0xdb) {
      // A DQT segment may hold several tables of 65 bytes each.
      for (size_t i = 0; i + 65 <= s.data.size(); i += 65) {
        tables.emplace_back(s.data.begin() + long(i), s.data.begin() + long(i + 65));
      }
    }
  }
  // The first segment after SOI must be APP0, holding a JFIF header with exactly these fields.
  ASSERT_EQ(layout.segments.front().marker, 0xe0);
  const std::vector<uint8_t> jfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  EXPECT_EQ(layout.segments.front().data, jfif);
  // APP1 to APP15, comments and a restart interval must all be absent, so the writer adds no
  // metadata and no restart markers.
  for (int m = 0xe1; m <= 0xef; ++m) EXPECT_EQ(count[uint8_t(m)], 0) << "APP" << m - 0xe0;
  EXPECT_EQ(count[0xfe], 0) << "COM";
  EXPECT_EQ(count[0xdd], 0) << "DRI";
  EXPECT_EQ(count[0xe0], 1);
  EXPECT_EQ(count[0xc0], 1) << "baseline SOF0";
  // SOF1, SOF2 and SOF3 would mean extended, progressive or lossless coding.
  for (uint8_t sof : {0xc1, 0xc2, 0xc3}) EXPECT_EQ(count[sof], 0);

  for (const Segment& s : layout.segments) {
    if (s.marker != 0xc0) continue;
    const std::vector<uint8_t> sof0 = {8, 0, 21, 0, 37, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    EXPECT_EQ(s.data, sof0);
  }
  // Exactly two tables, luminance as table 0 and chrominance as table 1, whether they come in one
  // DQT segment or two.
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0], ExpectedTable(0, kLuminance));
  EXPECT_EQ(tables[1], ExpectedTable(1, kChrominance));
}

TEST(JpegWriterTest, DecodesBackCloseToTheStrip) {
  // Smooth gradients with a flat fuchsia block: the transparent background stays a colour.
  Bitmap strip(96, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 96; ++x) strip.SetPixel(x, y, Color(uint8_t(x * 2), uint8_t(y * 3), 128));
  }
  // Covers the lower-left quarter, from x 0 to 48 and y 32 to 64; the pixel at (10, 50) checked
  // below lies inside it.
  strip.Fill(Rect{0, 32, 48, 64}, kSeeThrough);
  Bitmap decoded;
  ASSERT_TRUE(DecodeJpeg(Jpeg(strip), decoded));
  ASSERT_EQ(decoded.Width(), 96);
  ASSERT_EQ(decoded.Height(), 64);
  long total = 0;
  int worst = 0;  // away from the block's sharp edge, which chroma subsampling blurs
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 96; ++x) {
      Color a = strip.Pixel(x, y), b = decoded.Pixel(x, y);
      // Pixels within four of the block's top edge (y 32) and right edge (x 48) count toward the
      // average but not the worst case.
      const bool nearEdge = y >= 28 && x < 52;
      for (int d : {a.r - b.r, a.g - b.g, a.b - b.b}) {
        total += std::abs(d);
        if (!nearEdge) worst = std::max(worst, std::abs(d));
      }
    }
  }
  // The mean absolute error over all 96 * 64 * 3 channels must stay under 2.
  EXPECT_LT(double(total) / (96 * 64 * 3), 2.0);
  EXPECT_LE(worst, 8);
  // Taken well inside the block, away from its blurred edge.
  Color inside = decoded.Pixel(10, 50);
  EXPECT_NEAR(inside.r, 255, 3);
  EXPECT_NEAR(inside.g, 0, 3);
  EXPECT_NEAR(inside.b, 255, 3);
}

TEST(JpegWriterTest, LibjpegFailuresCarryItsMessageNumber) {
  try {
    VectorSink out;
    // A height of 65501 is one past the 65500 that succeeds at the end of this test. libjpeg
    // rejects it, and WriteJpeg must turn that into an Error carrying the message number.
    WriteJpeg(out, Bitmap(1, 65501));
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "JPEG error #41");
  }
  try {
    VectorSink out;
    WriteJpeg(out, Bitmap());
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "JPEG error #32");  // JERR_EMPTY_IMAGE
  }
  VectorSink out;
  WriteJpeg(out, Bitmap(1, 65500));  // the largest size libjpeg takes
  EXPECT_FALSE(out.bytes.empty());
}

}  // namespace
}  // namespace tilora
