/*
 * Tests FitToCell, which centres a picture's aspect-kept rectangle in a square cell, and
 * DrawBevel, which paints 3D rings and shrinks a rectangle.
 */
#include <gtest/gtest.h>

#include "raster/error.h"
#include "strip/build_strip.h"

namespace tilora {
namespace {

// The offsets round half to even: 13.5 becomes 14, and 32.5 and 130.5 become 32 and 130.
TEST(FitToCell, WorkedExamples) {
  struct Case {
    int w, h, cell;
    Rect expected;
  } cases[] = {
      {1600, 1200, 261, {0, 33, 261, 228}}, {1200, 1600, 261, {33, 0, 228, 261}},
      {1000, 751, 261, {0, 32, 261, 228}},  // offset 32.5: ties to even
      {100, 73, 100, {0, 14, 100, 87}},     // offset 13.5 -> 14
      {500, 500, 261, {0, 0, 261, 261}},    // a square fills the cell
      {1000, 10, 261, {0, 130, 261, 132}},  // too flat: stays as computed
      {1, 0, 261, {0, 130, 261, 130}},      // 130.5 -> 130
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitToCell(c.w, c.h, c.cell), c.expected) << c.w << "x" << c.h;
  }
}

// A cell origin is column times 261 plus 8 and row times 261 plus 8. For example, column 2, row 1
// gives (530, 269).
TEST(FitToCell, ThumbnailRectangleAfterShrinkAndMove) {
  const Rect fitted = FitToCell(1600, 1200, 261);
  EXPECT_EQ(fitted.Shrunk(2).Moved(8, 8), (Rect{10, 43, 267, 234}));
  EXPECT_EQ(fitted.Shrunk(2).Moved(261 * 2 + 8, 261 + 8), (Rect{532, 304, 789, 495}));
}

TEST(FitToCell, EmptyPictureIsAFailure) {
  EXPECT_THROW(FitToCell(0, 0, 261), Error);
}

// With width 2, the outer two rings take the first colour on the top and left and the second
// colour on the right and bottom. The top-right and bottom-left pixels of each ring take the
// second colour. Width 0 leaves the rectangle as it was.
TEST(DrawBevel, RingsTakeTheirColoursAndTheRectangleShrinks) {
  const Color a(1, 1, 1), z(2, 2, 2), bg(9, 9, 9);
  Bitmap b(6, 5, bg);
  Rect r = b.Bounds();
  DrawBevel(b, r, a, z, 2);
  EXPECT_EQ(r, (Rect{2, 2, 4, 3}));
  const char* expected[] = {
      "aaaaaz",  //
      "aaaazz",  //
      "aa..zz",  //
      "azzzzz",  //
      "zzzzzz",
  };
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const char e = expected[y][x];
      const Color want = e == 'a' ? a : e == 'z' ? z : bg;
      EXPECT_EQ(b.Pixel(x, y), want) << x << "," << y;
    }
  Rect same = b.Bounds();
  DrawBevel(b, same, a, z, 0);
  EXPECT_EQ(same, b.Bounds());
}

}  // namespace
}  // namespace tilora
