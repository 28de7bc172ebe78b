/*
 * Checks how BuildColorTable turns mapped palette indices into the table a GIF image carries.
 * Without transparency the palette passes through unchanged. With it, entries are reordered by how
 * many pixels use them, the indices are rewritten to the new order, and pixels of the key colour
 * move to a black entry appended at the end. When all 256 entries are already used, no entry can
 * be appended, and the table comes back sorted and without a transparent index.
 */
#include "gif/color_table.h"

#include <gtest/gtest.h>

#include <numeric>

namespace tilora::gif {
namespace {

// Each entry has its own colour (red i, green 255 - i), so any reordering shows up when tables are
// compared.
Palette NumberedPalette() {
  Palette p;
  for (int i = 0; i < 256; ++i) p[size_t(i)] = Color(uint8_t(i), uint8_t(255 - i), 7);
  return p;
}

// The result is never below 1, so one entry still takes 1 bit; 5 entries need 3 bits because 2
// bits hold only 4, and 129 entries need 8.
TEST(ColorTable, BitsAreTheSmallestPowerOfTwoThatHoldsTheEntries) {
  const std::pair<size_t, int> cases[] = {{1, 1},  {2, 1},   {3, 2},   {4, 2},  {5, 3},
                                          {65, 7}, {128, 7}, {129, 8}, {256, 8}};
  for (auto [entries, bits] : cases) EXPECT_EQ(BitsFor(entries), bits) << entries;
}

TEST(ColorTable, WithoutTransparencyIsThePaletteAsItStands) {
  const Palette palette = NumberedPalette();
  std::vector<uint8_t> indices = {9, 9, 200};
  // Every pixel here is the key colour, yet with transparency off nothing is replaced: the indices
  // stay as they are and there is no transparent index.
  const Bitmap strip(3, 1, kSeeThrough);
  const ColorTable table = BuildColorTable(palette, indices, strip, false, kSeeThrough);
  EXPECT_EQ(table.entries, std::vector<Color>(palette.begin(), palette.end()));
  EXPECT_EQ(indices, (std::vector<uint8_t>{9, 9, 200}));
  EXPECT_EQ(table.transparentIndex, -1);
  EXPECT_FALSE(table.sorted);
}

TEST(ColorTable, TransparencyOrdersByUseAndAppendsTheTransparentEntry) {
  const Palette palette = NumberedPalette();
  // Uses: entry 5 once, 20 three times, 7 three times, 250 twice (the fuchsia pixels).
  std::vector<uint8_t> indices = {5, 20, 7, 250, 20, 7, 250, 7, 20};
  // Pixels count row by row, so (0, 1) is pixel 3 and (0, 2) is pixel 6; both held entry 250.
  Bitmap strip(3, 3, kWhite);
  strip.SetPixel(0, 1, kSeeThrough);         // pixel 3
  strip.SetPixel(0, 2, kSeeThrough);         // pixel 6
  strip.SetPixel(2, 2, Color(255, 0, 254));  // near fuchsia: not transparent
  const ColorTable table = BuildColorTable(palette, indices, strip, true, kSeeThrough);

  // Equal uses keep palette order (7 before 20); entry 250 stays though nothing uses it now.
  const std::vector<Color> expected = {palette[7], palette[20], palette[250], palette[5], kBlack};
  EXPECT_EQ(table.entries, expected);
  EXPECT_EQ(table.transparentIndex, 4);
  EXPECT_FALSE(table.sorted);
  // Traced: pixel 0's entry 5 is fourth by use, so it becomes 3; entry 20 becomes 1 and entry 7
  // becomes 0; both key pixels take the appended entry 4.
  EXPECT_EQ(indices, (std::vector<uint8_t>{3, 1, 0, 4, 1, 0, 4, 0, 1}));
}

TEST(ColorTable, AllEntriesUsedGivesASortedTableWithoutTransparency) {
  const Palette palette = NumberedPalette();
  std::vector<uint8_t> indices(256);
  std::iota(indices.begin(), indices.end(), 0);
  // Every entry is now used, so a transparent entry would need a 257th slot; none is added,
  // although every pixel of the strip is the key colour.
  indices.push_back(200);  // entry 200 used twice comes first
  const Bitmap strip(257, 1, kSeeThrough);
  const ColorTable table = BuildColorTable(palette, indices, strip, true, kSeeThrough);
  ASSERT_EQ(table.entries.size(), 256u);
  EXPECT_TRUE(table.sorted);
  EXPECT_EQ(table.transparentIndex, -1);
  EXPECT_EQ(table.entries[0], palette[200]);
  EXPECT_EQ(table.entries[1], palette[0]);
  // Only entry 200 moved to the front, so entries 0 to 199 each shift up by one place while
  // entries from 201 on keep their places.
  EXPECT_EQ(table.entries[200], palette[199]);
  EXPECT_EQ(table.entries[201], palette[201]);
  EXPECT_EQ(indices[0], 1);
  EXPECT_EQ(indices[200], 0);
  EXPECT_EQ(indices[256], 0);
}

}  // namespace
}  // namespace tilora::gif
