#include "picture/decoders/metafile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
namespace {

// A metafile rendered at its natural size, as the strip renders one drawn at that size.
Picture DecodeAtNaturalSize(std::span<const uint8_t> data, const std::string& path) {
  Picture p = DecodeMetafile(data, path);
  RenderAtNaturalSize(p);
  return p;
}

// Metafile text needs Qt's application object; this binary has no window of its own.
class MetafileEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { EnsureMetafileSupport(); }
};
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new MetafileEnvironment);  // gtest owns it

using testing::Bytes;
using testing::DecodeError;
using testing::HasSubstr;
using testing::ReadBytes;
using testing::U16;
using testing::U32;

// ---- WMF: records are a function and 16-bit parameters, sizes in words.
struct WmfRecord {
  int function;
  Bytes params;
};

WmfRecord W(int function, std::initializer_list<int> words) {
  WmfRecord r{function, {}};
  for (int w : words) U16(r.params, w);
  return r;
}

Bytes Wmf(const std::vector<WmfRecord>& records, bool placeable = true, int right = 40,
          int bottom = 20, int inch = 96) {
  Bytes b;
  if (placeable) {
    U32(b, 0x9AC6CDD7);
    U16(b, 0);
    for (int v : {0, 0, right, bottom}) U16(b, v);
    U16(b, inch);
    U32(b, 0);
    U16(b, 0);  // checksum: not checked
  }
  U16(b, 1);
  U16(b, 9);
  U16(b, 0x300);
  U32(b, 0);  // size: not relied on
  U16(b, 4);  // objects
  U32(b, 0);  // largest record
  U16(b, 0);
  for (const WmfRecord& r : records) {
    Bytes params = r.params;
    if (params.size() % 2) params.push_back(0);
    U32(b, int64_t(3 + params.size() / 2));
    U16(b, r.function);
    b.insert(b.end(), params.begin(), params.end());
  }
  U32(b, 3);
  U16(b, 0);
  return b;
}

WmfRecord SolidBrush(uint32_t colorRef) {
  WmfRecord r{0x02FC, {}};
  U16(r.params, 0);
  U32(r.params, colorRef);
  U16(r.params, 0);
  return r;
}
WmfRecord NullPen() {
  return W(0x02FA, {5, 0, 0, 0, 0});
}
WmfRecord Select(int slot) {
  return W(0x012D, {slot});
}
WmfRecord Rectangle(int l, int t, int r, int b) {
  return W(0x041B, {b, r, t, l});
}

// ---- EMF: 32-bit records, a header with a frame in hundredths of a millimetre.
struct EmfRecord {
  uint32_t type;
  Bytes params;
};

EmfRecord E(uint32_t type, std::initializer_list<int64_t> values) {
  EmfRecord r{type, {}};
  for (int64_t v : values) U32(r.params, v);
  return r;
}

// A reference device of 96 pixels an inch; the frame covers width x height of its pixels.
Bytes Emf(const std::vector<EmfRecord>& records, int width = 40, int height = 20) {
  Bytes b;
  U32(b, 1);
  U32(b, 108);
  for (int v : {0, 0, width - 1, height - 1}) U32(b, v);
  const auto hundredths = [](int px) { return int(std::lround(px * 2540.0 / 96.0)) - 1; };
  for (int v : {0, 0, hundredths(width), hundredths(height)}) U32(b, v);
  U32(b, 0x464D4520);
  U32(b, 0x10000);
  U32(b, 0);  // bytes: not relied on
  U32(b, int64_t(records.size() + 2));
  U16(b, 8);  // handles
  U16(b, 0);
  for (int v : {0, 0, 0}) U32(b, v);
  for (int v : {960, 960, 254, 254}) U32(b, v);  // device pixels and millimetres
  for (int v : {0, 0, 0, 0, 0}) U32(b, v);
  b.resize(108, 0);
  for (const EmfRecord& r : records) {
    U32(b, r.type);
    U32(b, int64_t(8 + r.params.size()));
    b.insert(b.end(), r.params.begin(), r.params.end());
  }
  for (int64_t v : {14, 20, 0, 0, 20}) U32(b, v);
  return b;
}

constexpr int64_t kStock = 0x80000000;

std::vector<EmfRecord> GreenBoxEmf(std::initializer_list<EmfRecord> before, int l, int t, int r,
                                   int btm) {
  std::vector<EmfRecord> recs(before);
  recs.push_back(E(39, {1, 0, 0x00ff00, 0}));  // solid green brush in slot 1
  recs.push_back(E(37, {1}));
  recs.push_back(E(37, {kStock | 8}));  // NULL_PEN
  recs.push_back(E(43, {l, t, r, btm}));
  return recs;
}

int Coverage(const Picture& p) {
  int n = 0;
  for (uint8_t a : p.alpha) n += a != 0;
  return n;
}

TEST(Metafile, PlaceableWmfFillsItsBoundsAndScales) {
  const Bytes file =
      Wmf({SolidBrush(0x0000ff), Select(0), NullPen(), Select(1), Rectangle(10, 5, 30, 15)});
  Picture p = DecodeAtNaturalSize(file, "");
  ASSERT_EQ(p.Width(), 40);
  ASSERT_EQ(p.Height(), 20);
  ASSERT_TRUE(p.vector);
  EXPECT_EQ(p.pixels.Pixel(20, 10), Color(255, 0, 0));
  EXPECT_EQ(p.alpha[10 * 40 + 20], 255);
  EXPECT_EQ(p.alpha[2 * 40 + 2], 0);  // nothing drawn there

  // Drawn at twice the size, the same shape covers twice the pixels each way.
  Bitmap big;
  std::vector<uint8_t> alpha;
  p.vector->Render(80, 40, big, alpha);
  EXPECT_EQ(big.Pixel(40, 20), Color(255, 0, 0));
  EXPECT_EQ(alpha[size_t(12 * 80 + 22)], 255);
  EXPECT_EQ(alpha[size_t(8 * 80 + 18)], 0);
}

TEST(Metafile, PlainWmfTakesItsSizeFromTheWindowInTwips) {
  // 1440 x 720 twips: one inch by half an inch, 96 x 48 pixels.
  const Bytes file = Wmf({W(0x020B, {0, 0}), W(0x020C, {720, 1440}), SolidBrush(0x0000ff),
                          Select(0), NullPen(), Select(1), Rectangle(720, 0, 1440, 720)},
                         false);
  Picture p = DecodeAtNaturalSize(file, "");
  ASSERT_EQ(p.Width(), 96);
  ASSERT_EQ(p.Height(), 48);
  EXPECT_EQ(p.pixels.Pixel(70, 24), Color(255, 0, 0));
  EXPECT_EQ(p.alpha[24 * 96 + 20], 0);
  // Without any window record there is no size to draw at.
  EXPECT_THROW(DecodeAtNaturalSize(Wmf({Rectangle(0, 0, 5, 5)}, false), ""), Error);
}

TEST(Metafile, WmfStateObjectsTextAndBitmaps) {
  // Save/restore brings back the brush; a deleted object's slot is reused.
  Picture saved = DecodeAtNaturalSize(
      Wmf({SolidBrush(0x0000ff), SolidBrush(0xff0000), NullPen(), Select(2), Select(0),
           W(0x001E, {}), Select(1), W(0x0127, {-1}), Rectangle(0, 0, 20, 20), W(0x01F0, {1}),
           SolidBrush(0x00ff00), Select(1), Rectangle(20, 0, 40, 20)}),
      "");
  EXPECT_EQ(saved.pixels.Pixel(5, 10), Color(255, 0, 0));
  EXPECT_EQ(saved.pixels.Pixel(35, 10), Color(0, 255, 0));

  // Text: a font 16 units high, black on a transparent background, at the top left.
  WmfRecord font{0x02FB, {}};
  for (int v : {-16, 0, 0, 0, 700}) U16(font.params, v);
  for (int i = 0; i < 8; ++i) font.params.push_back(0);
  for (char c : std::string("Arial")) font.params.push_back(uint8_t(c));
  font.params.push_back(0);
  WmfRecord text{0x0521, {}};
  U16(text.params, 2);
  text.params.push_back('H');
  text.params.push_back('I');
  U16(text.params, 2);  // y
  U16(text.params, 2);  // x
  Picture written = DecodeAtNaturalSize(Wmf({font, Select(0), W(0x0102, {1}), text}), "");
  int dark = 0, darkOutside = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      if (written.alpha[size_t(y * 40 + x)] > 128) (x < 22 ? dark : darkOutside)++;
    }
  }
  EXPECT_GT(dark, 20);
  EXPECT_EQ(darkOutside, 0);

  // StretchDIB: a 2 x 2 bottom-up 24-bit bitmap over the whole picture.
  WmfRecord dib{0x0F43, {}};
  U32(dib.params, 0x00CC0020);
  for (int v : {0, 2, 2, 0, 0, 20, 40, 0, 0}) U16(dib.params, v);
  U32(dib.params, 40);
  U32(dib.params, 2);
  U32(dib.params, 2);
  U16(dib.params, 1);
  U16(dib.params, 24);
  for (int i = 0; i < 6; ++i) U32(dib.params, 0);
  // Bottom row first: blue, green; then the top row: red, white. Rows pad to 4 bytes.
  for (int v : {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0}) {
    dib.params.push_back(uint8_t(v));
  }
  Picture bitmap = DecodeAtNaturalSize(Wmf({dib}), "");
  EXPECT_EQ(bitmap.pixels.Pixel(5, 3), Color(255, 0, 0));
  EXPECT_EQ(bitmap.pixels.Pixel(35, 3), Color(255, 255, 255));
  EXPECT_EQ(bitmap.pixels.Pixel(5, 17), Color(0, 0, 255));
  EXPECT_EQ(bitmap.pixels.Pixel(35, 17), Color(0, 255, 0));
}

TEST(Metafile, EmfMappingWorldTransformAndPaths) {
  struct Case {
    const char* name;
    std::vector<EmfRecord> records;
  };
  // Each draws a green box over the right half's middle: x 20..40, y 5..15.
  const Case cases[] = {
      {"device units", GreenBoxEmf({}, 20, 5, 40, 15)},
      {"anisotropic window",
       GreenBoxEmf({E(17, {8}), E(9, {400, 200}), E(11, {40, 20})}, 200, 50, 400, 150)},
      {"world transform",
       GreenBoxEmf({E(35, {0x40000000, 0, 0, 0x40000000, 0, 0})}, 10, 2, 20, 7)},  // 2.0f
      {"metric map mode, y up",
       GreenBoxEmf({E(17, {2}), E(12, {0, 20})}, 53, 40, 106, 13)},  // 0.1 mm units
  };
  for (const Case& c : cases) {
    Picture p = DecodeAtNaturalSize(Emf(c.records), "");
    ASSERT_EQ(p.Width(), 40) << c.name;
    ASSERT_EQ(p.Height(), 20) << c.name;
    EXPECT_EQ(p.pixels.Pixel(30, 10), Color(0, 255, 0)) << c.name;
    EXPECT_EQ(p.alpha[10 * 40 + 10], 0) << c.name;
    EXPECT_EQ(p.alpha[2 * 40 + 30], 0) << c.name;
  }

  // A path bracket: nothing drawn until FillPath, then the triangle.
  EmfRecord triangle{86, {}};  // POLYGON16
  for (int v : {0, 0, 0, 0}) U32(triangle.params, v);
  U32(triangle.params, 3);
  for (int v : {0, 0, 40, 0, 0, 20}) U16(triangle.params, v);
  Picture path =
      DecodeAtNaturalSize(Emf({E(39, {1, 0, 0x0000ff, 0}), E(37, {1}), E(37, {kStock | 8}),
                               E(59, {}), triangle, E(60, {}), E(62, {0, 0, 0, 0})}),
                          "");
  EXPECT_EQ(path.pixels.Pixel(3, 3), Color(255, 0, 0));
  EXPECT_EQ(path.alpha[18 * 40 + 38], 0);

  // Segments that continue from the current position make one figure, filled as a whole.
  Picture figure =
      DecodeAtNaturalSize(Emf({E(39, {1, 0, 0x0000ff, 0}), E(37, {1}), E(37, {kStock | 8}),
                               E(59, {}), E(27, {5, 5}), E(54, {35, 5}), E(54, {35, 15}),
                               E(54, {5, 15}), E(61, {}), E(60, {}), E(62, {0, 0, 0, 0})}),
                          "");
  EXPECT_EQ(figure.pixels.Pixel(20, 10), Color(255, 0, 0));
  EXPECT_EQ(figure.alpha[2 * 40 + 20], 0);
}

TEST(Metafile, HostileFilesFailCleanlyOrDrawWhatIsThere) {
  const Bytes wmf =
      Wmf({SolidBrush(0x0000ff), Select(0), NullPen(), Select(1), Rectangle(10, 5, 30, 15)});
  const Bytes emf = Emf(GreenBoxEmf({}, 20, 5, 40, 15));
  // Any truncation: an error or a picture, never a crash or a read past the end.
  for (const Bytes* file : {&wmf, &emf}) {
    for (size_t n = 0; n < file->size(); ++n) {
      try {
        DecodeAtNaturalSize(Bytes(file->begin(), file->begin() + n), "");
      } catch (const Error&) {
      }
    }
  }
  EXPECT_THROW(DecodeAtNaturalSize(Bytes{}, ""), Error);
  EXPECT_THROW(DecodeAtNaturalSize(Bytes(64, 0x5a), ""), Error);

  // Bounds far beyond the pixel limit are refused before anything is drawn.
  EXPECT_THAT(DecodeError(DecodeMetafile, Wmf({}, true, 32767, 32767, 1)), HasSubstr("too large"));

  // Records that lie about their contents are skipped; the rest still draws.
  Picture p = DecodeAtNaturalSize(
      Wmf({W(0x0324, {30000, 1, 1}),  // a polygon of 30000 points holding one
           W(0x0538, {65535}),        // a polypolygon without its counts
           W(0x012D, {60000}),        // an object that does not exist
           W(0x0127, {-5}),           // a restore without a save
           SolidBrush(0x0000ff), Select(0), NullPen(), Select(1), Rectangle(10, 5, 30, 15)}),
      "");
  EXPECT_EQ(p.pixels.Pixel(20, 10), Color(255, 0, 0));
  EmfRecord lying = E(86, {0, 0, 0, 0, 0x7fffffff});  // POLYGON16 claiming 2^31 points
  Picture q = DecodeAtNaturalSize(
      Emf(GreenBoxEmf({lying, E(37, {0xfffff}), E(34, {-3})}, 20, 5, 40, 15)), "");
  EXPECT_EQ(q.pixels.Pixel(30, 10), Color(0, 255, 0));
  // Endless overdraw: once the file has painted the picture many times over, the rest is
  // not played (each rectangle costs 800 pixels; the budget is at least 2^26).
  std::vector<WmfRecord> overdraw = {SolidBrush(0x0000ff), Select(0), NullPen(), Select(1)};
  overdraw.insert(overdraw.end(), 90000, Rectangle(0, 0, 40, 20));
  overdraw.push_back(SolidBrush(0xff0000));
  overdraw.push_back(Select(2));
  overdraw.push_back(Rectangle(0, 0, 40, 20));
  EXPECT_EQ(DecodeAtNaturalSize(Wmf(overdraw), "").pixels.Pixel(20, 10), Color(255, 0, 0));

  // A record whose size runs past the end ends the picture without an error.
  Bytes cut = emf;
  cut.resize(cut.size() - 20);
  cut[cut.size() - 20] = 0xff;  // the rectangle's size field
  EXPECT_NO_THROW(DecodeAtNaturalSize(cut, ""));
}

TEST(Metafile, CorpusSamplesHaveTheirNaturalSizeAndDrawSomething) {
  struct Sample {
    const char* file;
    int width, height;
  };
  const Sample samples[] = {
      {"wmf/drawing.wmf", 110, 110},
      {"wmf/eg_text.wmf", 600, 300},
      {"wmf/libuemf_ref_bitmaps_text.wmf", 1123, 794},
      {"wmf/p0000001_nonplaceable.wmf", 320, 119},
      {"emf/drawing.emf", 110, 110},
      {"emf/test-013_bitmap_text.emf", 554, 663},
      {"emf/test-023_simple.emf", 229, 135},
      {"emf/test-068_emfplus_dual.emf", 777, 553},
  };
  for (const Sample& s : samples) {
    Picture p = DecodeAtNaturalSize(ReadBytes(std::string(TILORA_CORPUS) + "/" + s.file), s.file);
    EXPECT_NEAR(p.Width(), s.width, 1) << s.file;
    EXPECT_NEAR(p.Height(), s.height, 1) << s.file;
    EXPECT_GT(Coverage(p), p.Width() * p.Height() / 100) << s.file;
  }
}

}  // namespace
}  // namespace tilora
