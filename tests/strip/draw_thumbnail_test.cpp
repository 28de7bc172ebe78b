/*
 * Tests DrawThumbnail, which paints one picture into a strip at a given rectangle with a frame, a
 * clip shape, a bevel and a caption, and also tests InnerBand. Most tests go through the Draw
 * helper: a solid 160 x 120 picture is drawn onto an 800 x 269 strip filled with a known
 * background, and the pixels or the whole bitmap are then compared. The caption tests draw once
 * with captions and once without, then add the expected text to the second strip with DrawText, so
 * an equal result pins both the caption's text and its place. Draw also returns the rectangle
 * DrawThumbnail left behind, so tests can check whether a frame shrank it.
 */
#include "strip/draw_thumbnail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "strip/build_strip.h"
#include "strip/clip_shape.h"
#include "strip/text.h"

namespace tilora {
namespace {

// Distinct colours let each pixel tell whether it holds background, picture or frame. kRect
// matches the first landscape cell of a 3-column, 800-wide strip: FitToCell gives {0, 33, 261,
// 228}, which is then shrunk by 2 and moved by 8.
const Color kBack(10, 20, 30), kPic(200, 100, 50), kFrame(1, 2, 3);
const Color kLight(240, 240, 240), kDark(40, 40, 40);
const Rect kRect{10, 43, 267, 234};

// Only the pixels are set, so the picture has no alpha and every pixel is opaque.
Picture Solid(int w, int h, Color c) {
  Picture p;
  p.pixels = Bitmap(w, h, c);
  return p;
}

struct Drawn {
  Bitmap strip;
  Rect rect;
};

// Fixed bevel colours make the 3D rings easy to identify. The seed matters only for the Random
// style. Thumbnail index 1 and the path "/photos/beach.jpg" give the caption "1. beach.jpg", with
// the folder left out.
Drawn Draw(ImageStyle style, int w, Rect rect = kRect, int cell = 261,
           StripSettings s = StripSettings(), Color back = kBack, uint32_t seed = 1) {
  s.style = style;
  s.frameWidth = w;
  s.frameColor = ColorSetting::Plain(kFrame);
  SystemColors colors;
  colors.light3D = kLight;
  colors.darkShadow3D = kDark;
  Drawn d{Bitmap(800, 269, back), rect};
  Picture p = Solid(160, 120, kPic);
  std::mt19937 gen(seed);
  DrawThumbnail(d.strip, p, d.rect, cell, 1, "/photos/beach.jpg", gen, s, colors);
  return d;
}

// The caption starts 5 pixels right of the rectangle's left edge and 18 above its bottom: 15, 216
// for kRect. Raised3D with width 2 shrinks the rectangle to {12, 45, 265, 232}, which moves the
// caption to 17, 214.
TEST(DrawThumbnail, CaptionStandsAgainstTheRectangleAfterTheFrame) {
  struct Case {
    ImageStyle style;
    int w;
    int x, y;
  } cases[] = {{ImageStyle::Rectangle, 2, 15, 216}, {ImageStyle::Rounded, 2, 15, 216},
               {ImageStyle::Ellipse, 2, 15, 216},   {ImageStyle::Raised3D, 2, 17, 214},
               {ImageStyle::Lowered3D, 0, 15, 216}, {ImageStyle::Raised3D, 0, 15, 216}};
  for (const Case& c : cases) {
    StripSettings s;
    s.number = true;
    s.filename = true;
    Drawn with = Draw(c.style, c.w, kRect, 261, s);
    Drawn without = Draw(c.style, c.w);
    DrawText(without.strip, c.x, c.y, "1. beach.jpg", s.captionFont);
    EXPECT_TRUE(with.strip == without.strip) << int(c.style) << " w=" << c.w;
  }
  // Only the 3D styles shrink the rectangle by the frame width; a Rectangle frame is drawn inside
  // it and leaves it as it was.
  EXPECT_EQ(Draw(ImageStyle::Raised3D, 2).rect, (Rect{12, 45, 265, 232}));
  EXPECT_EQ(Draw(ImageStyle::Rectangle, 2).rect, kRect);
}

// A number on its own has no trailing blank, and the file name never includes its folder.
TEST(DrawThumbnail, CaptionTexts) {
  struct Case {
    bool number, filename;
    const char* text;
  } cases[] = {{true, false, "1."}, {false, true, "beach.jpg"}, {true, true, "1. beach.jpg"}};
  for (const Case& c : cases) {
    StripSettings s;
    s.number = c.number;
    s.filename = c.filename;
    Drawn with = Draw(ImageStyle::Rectangle, 0, kRect, 261, s);
    Drawn without = Draw(ImageStyle::Rectangle, 0);
    DrawText(without.strip, 15, 216, c.text, s.captionFont);
    EXPECT_TRUE(with.strip == without.strip) << c.text;
  }
}

// Lowered3D puts the dark colour on the top row and left column and the light colour on the right
// column (266) and bottom row (233). The two corners where they meet, (266, 43) and (10, 233),
// take the light colour. The rectangle then shrinks by 1 on each side.
TEST(DrawThumbnail, Lowered3DBevelPixelForPixel) {
  Drawn d = Draw(ImageStyle::Lowered3D, 1);
  for (int x = 10; x <= 265; ++x) EXPECT_EQ(d.strip.Pixel(x, 43), kDark) << x;
  for (int y = 43; y <= 232; ++y) EXPECT_EQ(d.strip.Pixel(10, y), kDark) << y;
  for (int y = 43; y <= 233; ++y) EXPECT_EQ(d.strip.Pixel(266, y), kLight) << y;
  for (int x = 10; x <= 266; ++x) EXPECT_EQ(d.strip.Pixel(x, 233), kLight) << x;
  EXPECT_EQ(d.strip.Pixel(11, 44), kPic);
  EXPECT_EQ(d.strip.Pixel(265, 232), kPic);
  EXPECT_EQ(d.rect, (Rect{11, 44, 266, 233}));
}

// With width 5, the band covers x 10..14 and 262..266 and y 43..47 and 229..233. Nothing outside
// kRect changes.
TEST(DrawThumbnail, RectangleFrameIsTheOuterBand) {
  Drawn d = Draw(ImageStyle::Rectangle, 5);
  for (int y = 40; y < 237; ++y)
    for (int x = 7; x < 270; ++x) {
      const bool inRect = x >= 10 && x < 267 && y >= 43 && y < 234;
      const bool inCore = x >= 15 && x < 262 && y >= 48 && y < 229;
      const Color want = !inRect ? kBack : inCore ? kPic : kFrame;
      ASSERT_EQ(d.strip.Pixel(x, y), want) << x << "," << y;
    }
}

TEST(DrawThumbnail, NoFrameAtWidthZero) {
  for (ImageStyle style : {ImageStyle::Rectangle, ImageStyle::Rounded, ImageStyle::Ellipse,
                           ImageStyle::Lowered3D, ImageStyle::Raised3D}) {
    Drawn d = Draw(style, 0);
    for (int y = 0; y < d.strip.Height(); ++y)
      for (int x = 0; x < d.strip.Width(); ++x) {
        const Color c = d.strip.Pixel(x, y);
        ASSERT_TRUE(c == kBack || c == kPic) << int(style) << " " << x << "," << y;
      }
    EXPECT_EQ(d.strip.Pixel(138, 138), kPic);
    const bool clipped = style == ImageStyle::Rounded || style == ImageStyle::Ellipse;
    // At (10, 43), the corner of the rectangle, the Rounded and Ellipse clips leave the background
    // showing.
    EXPECT_EQ(d.strip.Pixel(10, 43), clipped ? kBack : kPic) << int(style);
  }
}

// Pixels outside the ellipse keep the see-through colour. (20, 50) lies inside the bounding box
// but outside the curve. The band is 2 pixels thick at the top, so row 46 is already picture.
TEST(DrawThumbnail, EllipseOnTransparentLeavesTheCornersFuchsia) {
  Drawn d = Draw(ImageStyle::Ellipse, 2, kRect, 261, StripSettings(), kSeeThrough);
  for (auto [x, y] : {std::pair{10, 43}, {266, 43}, {10, 233}, {266, 233}, {20, 50}})
    EXPECT_EQ(d.strip.Pixel(x, y), kSeeThrough);
  EXPECT_EQ(d.strip.Pixel(138, 43), kFrame);  // the top of the ellipse is its band
  EXPECT_EQ(d.strip.Pixel(138, 46), kPic);
  EXPECT_EQ(d.strip.Pixel(10, 138), kFrame);
}

// The corner size depends on the cell size passed in: 10 x 10 below 100 and 15 x 15 from 100 up.
TEST(DrawThumbnail, RoundedCornersSwitchAtCell100) {
  const Rect r{10, 10, 90, 90};
  // Pixel (11, 11): inside a 10 x 10 corner, outside a 15 x 15 one.
  EXPECT_EQ(Draw(ImageStyle::Rounded, 0, r, 99).strip.Pixel(11, 11), kPic);
  EXPECT_EQ(Draw(ImageStyle::Rounded, 0, r, 100).strip.Pixel(11, 11), kBack);
  // A two-pixel band follows the curve: on the diagonal of the 15 x 15 corner.
  Drawn d = Draw(ImageStyle::Rounded, 2, r, 261);
  EXPECT_EQ(d.strip.Pixel(12, 12), kFrame);
  EXPECT_EQ(d.strip.Pixel(15, 15), kPic);
  EXPECT_EQ(d.strip.Pixel(10, 50), kFrame);
  // Along a straight side, the 2-pixel band covers columns 10 and 11, and column 12 starts the
  // picture.
  EXPECT_EQ(d.strip.Pixel(11, 50), kFrame);
  EXPECT_EQ(d.strip.Pixel(12, 50), kPic);
}

// Each shape is identified by two probes. Only the rectangle covers the corner (10, 10). The
// rounded shape covers (15, 10) on the top edge, while the ellipse covers neither. Over 300 draws,
// each shape is expected about 100 times.
TEST(DrawThumbnail, RandomGivesTheThreeShapesInRoughlyEqualNumbers) {
  std::map<std::string, int> seen;
  std::mt19937 gen(12345);
  StripSettings s;
  s.style = ImageStyle::Random;
  s.frameWidth = 0;
  const Rect r{10, 10, 110, 110};
  for (int i = 0; i < 300; ++i) {
    Bitmap strip(120, 120, kBack);
    Picture p = Solid(10, 10, kPic);
    Rect rect = r;
    DrawThumbnail(strip, p, rect, 261, i + 1, "x.png", gen, s, SystemColors());
    const bool corner = strip.Pixel(10, 10) == kPic;      // only the rectangle
    const bool nearCorner = strip.Pixel(15, 10) == kPic;  // rounded, not the ellipse
    seen[corner ? "rectangle" : nearCorner ? "rounded" : "ellipse"]++;
  }
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& [shape, count] : seen) {
    EXPECT_GT(count, 70) << shape;
    EXPECT_LT(count, 130) << shape;
  }
}

// The quick draw and the quality filter must cover exactly the same pixels. The summed channel
// difference may be at most 8.
TEST(DrawThumbnail, PreviewAndQualityCoverTheSameRectangle) {
  StripSettings quick, quality;
  quality.preview = false;
  for (ImageStyle style : {ImageStyle::Rectangle, ImageStyle::Ellipse, ImageStyle::Raised3D}) {
    Drawn a = Draw(style, 2, kRect, 261, quick);
    Drawn b = Draw(style, 2, kRect, 261, quality);
    EXPECT_EQ(a.rect, b.rect);
    // The same pixels change; only their values may differ by the filter's ringing.
    for (int y = 0; y < a.strip.Height(); ++y)
      for (int x = 0; x < a.strip.Width(); ++x) {
        const Color pa = a.strip.Pixel(x, y), pb = b.strip.Pixel(x, y);
        ASSERT_EQ(pa == kBack, pb == kBack) << int(style) << " " << x << "," << y;
        ASSERT_EQ(pa == kFrame, pb == kFrame) << int(style) << " " << x << "," << y;
        ASSERT_LE(std::abs(pa.r - pb.r) + std::abs(pa.g - pb.g) + std::abs(pa.b - pb.b), 8);
      }
  }
}

// The three rectangles have a bottom above the top, zero height, and a right edge left of the left
// edge. None of them paints anything, not even the caption that was asked for.
TEST(DrawThumbnail, DegenerateRectanglesDrawNothing) {
  for (Rect r : {Rect{10, 140, 267, 139}, Rect{10, 140, 267, 140}, Rect{20, 10, 19, 200}}) {
    for (bool preview : {true, false}) {
      StripSettings s;
      s.preview = preview;
      s.number = true;
      Drawn d = Draw(ImageStyle::Rounded, 2, r, 261, s);
      EXPECT_TRUE(d.strip == Bitmap(800, 269, kBack));
    }
  }
}

// The 2 x 1 picture is stretched over 10 x 10, so the left half comes from the alpha-0 pixel and
// keeps the background.
TEST(DrawThumbnail, TransparentPixelsLeaveTheStrip) {
  Picture p = Solid(2, 1, kPic);
  p.alpha = {0, 255};
  Bitmap strip(10, 10, kBack);
  Rect rect{0, 0, 10, 10};
  StripSettings s;
  s.style = ImageStyle::Rectangle;
  s.frameWidth = 0;
  std::mt19937 gen(1);
  DrawThumbnail(strip, p, rect, 261, 1, "a.png", gen, s, SystemColors());
  EXPECT_EQ(strip.Pixel(2, 5), kBack);
  EXPECT_EQ(strip.Pixel(7, 5), kPic);
}

// A pixel is in the band when it is in the shape and some pixel within 2 steps in x and y is
// outside the shape. This is the shape minus its erosion by a 5 x 5 square.
TEST(InnerBand, IsTheShapeLessItsErosion) {
  const Mask shape = EllipseShape(Rect{0, 0, 21, 15});
  const Mask band = InnerBand(shape, 2);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 21; ++x) {
      bool nearOutside = false;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) nearOutside |= !shape.Contains(x + dx, y + dy);
      EXPECT_EQ(band.Contains(x, y), shape.Contains(x, y) && nearOutside) << x << "," << y;
    }
}

}  // namespace
}  // namespace tilora
