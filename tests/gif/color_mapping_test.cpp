#include "gif/color_mapping.h"

#include <gtest/gtest.h>

#include "gif/palette.h"

namespace tilora::gif {
namespace {

// A palette of far-off white (all in one cache cell, which entry 0 keeps) with a few
// colours set where a case needs them.
Palette WhitePalette(std::initializer_list<std::pair<int, Color>> entries) {
  Palette p;
  p.fill(kWhite);
  for (auto [i, c] : entries) p[size_t(i)] = c;
  return p;
}

TEST(Palette, PutsTheStaticColoursAroundTheQuantizersColours) {
  const std::vector<Color> found = {{1, 2, 3}, {4, 5, 6}};
  const Palette p = BuildPalette(found);
  EXPECT_EQ(p[0], Color(0, 0, 0));
  EXPECT_EQ(p[8], Color(192, 220, 192));
  EXPECT_EQ(p[9], Color(166, 202, 240));
  EXPECT_EQ(p[10], found[0]);
  EXPECT_EQ(p[11], found[1]);
  for (int i = 12; i < 246; ++i) EXPECT_EQ(p[size_t(i)], kUnusedEntryColor) << i;
  EXPECT_EQ(p[246], Color(255, 251, 240));
  EXPECT_EQ(p[247], Color(160, 160, 164));
  EXPECT_EQ(p[253], kSeeThrough);
  EXPECT_EQ(p[255], kWhite);

  std::vector<Color> many(300, Color(9, 9, 9));
  const Palette full = BuildPalette(many);
  EXPECT_EQ(full[245], Color(9, 9, 9));
  EXPECT_EQ(full[246], Color(255, 251, 240));
}

TEST(ColorMapper, NearestIsTheSmallestSumOfDifferencesLowestEntryOnTies) {
  struct Case {
    const char* what;
    Palette palette;
    Color pixel;
    int expected;
  };
  const Case cases[] = {
      // Entry 3 is 90 away by sums, entry 5 100 (but nearer in straight-line distance).
      {"sum of differences", WhitePalette({{3, {90, 0, 0}}, {5, {50, 50, 0}}}), {0, 0, 0}, 3},
      {"tie", WhitePalette({{3, {10, 0, 0}}, {5, {0, 10, 0}}}), {0, 0, 0}, 3},
      {"tie, order swapped", WhitePalette({{3, {0, 10, 0}}, {5, {10, 0, 0}}}), {0, 0, 0}, 3},
      {"white ties with every entry", WhitePalette({}), {255, 255, 255}, 0},
  };
  for (const Case& c : cases) {
    ColorMapper mapper(c.palette);
    EXPECT_EQ(mapper.Nearest(c.pixel), c.expected) << c.what;
    EXPECT_EQ(mapper.Map(c.pixel), c.expected) << c.what;
  }
}

TEST(ColorMapper, APaletteColoursCellBelongsToTheLowerEntry) {
  // Entries 3 and 5 share the cell of (8..15, 8..15, 8..15): a pixel of exactly entry 5's
  // colour still gets entry 3, without a search.
  ColorMapper mapper(WhitePalette({{3, {8, 8, 8}}, {5, {9, 9, 9}}}));
  EXPECT_EQ(mapper.Nearest(Color(9, 9, 9)), 5);
  EXPECT_EQ(mapper.Map(Color(9, 9, 9)), 3);
}

TEST(ColorMapper, TheFirstLookUpDecidesForItsCell) {
  ColorMapper mapper(WhitePalette({{3, {0, 0, 10}}, {5, {10, 0, 0}}}));
  EXPECT_EQ(mapper.Map(Color(0, 0, 7)), 3);
  EXPECT_EQ(mapper.Nearest(Color(7, 0, 0)), 5);
  EXPECT_EQ(mapper.Map(Color(7, 0, 0)), 3);  // same cell as (0, 0, 7)
}

TEST(MapPixels, VisitsTheRowsInSerpentineOrder) {
  // Row 0 runs left to right, so its left pixel claims cell A; row 1 runs right to left, so
  // its right pixel claims cell B.
  const Palette palette =
      WhitePalette({{3, {0, 0, 10}}, {5, {10, 0, 0}}, {6, {100, 100, 110}}, {7, {110, 100, 100}}});
  Bitmap strip(2, 2);
  strip.SetPixel(0, 0, Color(0, 0, 7));        // cell A, nearest 3
  strip.SetPixel(1, 0, Color(7, 0, 0));        // cell A, nearest 5
  strip.SetPixel(0, 1, Color(104, 104, 111));  // cell B, nearest 6
  strip.SetPixel(1, 1, Color(111, 104, 104));  // cell B, nearest 7
  EXPECT_EQ(MapPixels(strip, palette), (std::vector<uint8_t>{3, 3, 7, 7}));
}

}  // namespace
}  // namespace tilora::gif
