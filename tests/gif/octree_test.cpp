#include "gif/octree.h"

#include <gtest/gtest.h>

#include <vector>

namespace tilora::gif {
namespace {

std::vector<Color> Quantize(const std::vector<Color>& pixels, int maxColors = 236) {
  OctreeQuantizer q(maxColors);
  for (Color c : pixels) q.Add(c);
  return q.Colors();
}

// The colour whose path through the tree is the given 24-bit number: three bits a level,
// root first. Colours of increasing paths come out of the tree in increasing order.
Color ColorOfPath(uint32_t path) {
  Color c;
  for (int level = 0; level < 8; ++level) {
    const uint32_t index = path >> (3 * (7 - level)) & 7;
    c.r |= uint8_t((index >> 2 & 1) << (7 - level));
    c.g |= uint8_t((index >> 1 & 1) << (7 - level));
    c.b |= uint8_t((index & 1) << (7 - level));
  }
  return c;
}

// Base colours of distinct level-7 nodes (their last path step is child 0); Twin(j) is the
// colour beside Base(j) in the same level-7 node (child 1: blue + 1).
Color Base(int j) {
  return ColorOfPath(uint32_t(8 * j));
}
Color Twin(int j) {
  return ColorOfPath(uint32_t(8 * j + 1));
}

TEST(Octree, GivesItsLeavesDepthFirstAsFlooredMeans) {
  const std::vector<Color> pixels = {{255, 0, 0}, {0, 0, 255}, {0, 0, 1}, {0, 255, 0},
                                     {0, 0, 0},   {0, 0, 1},   {0, 0, 1}};
  // The root's children: blue 1, green 2, red 4; (0,0,0) and (0,0,1) differ only at the last
  // level, child 0 before child 1.
  const std::vector<Color> expected = {{0, 0, 0}, {0, 0, 1}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
  EXPECT_EQ(Quantize(pixels), expected);
  EXPECT_EQ(Quantize({}), std::vector<Color>{});
  EXPECT_EQ(ColorOfPath(8 * 3 + 1), Color(0, 2, 3));  // the helper itself: path 0...0 3 1
}

TEST(Octree, The237thColourFoldsTheNewestNodeOfTheDeepestLevel) {
  // Base(0) and Twin(0) share the oldest level-7 node, Base(234) and Twin(234) the newest.
  std::vector<Color> pixels = {Base(0), Twin(0)};
  for (int j = 1; j <= 234; ++j) pixels.push_back(Base(j));
  pixels.push_back(Twin(234));  // the 237th colour
  pixels.push_back(Twin(234));  // these two land on the folded leaf
  pixels.push_back(Twin(234));

  std::vector<Color> expected = {Base(0), Twin(0)};
  for (int j = 1; j <= 233; ++j) expected.push_back(Base(j));
  // One Base(234) and three Twin(234): blue 3 / 4 rounds down to Base(234)'s blue.
  expected.push_back(Base(234));
  const std::vector<Color> got = Quantize(pixels);
  ASSERT_EQ(got.size(), 236u);
  EXPECT_EQ(got, expected);
}

TEST(Octree, FoldsSingleChildNodesUntilALeafIsSavedThenMovesUpALevel) {
  // The 237th colour opens a new level-7 node; folding the nodes of one child saves nothing,
  // so folding goes on from the newest to the oldest, Base(0) with Twin(0).
  std::vector<Color> pixels = {Base(0), Twin(0), Twin(0)};
  for (int j = 1; j <= 235; ++j) pixels.push_back(Base(j));
  // Base(0) is black, Twin(0) blue 1: the mean blue 2 / 3 rounds down to 0.
  std::vector<Color> expected = {Base(0)};
  for (int j = 1; j <= 235; ++j) expected.push_back(Base(j));
  EXPECT_EQ(Quantize(pixels), expected);

  // With level 7 used up, the next new colour folds the newest level-6 node: the one of
  // Base(232) to Base(236) (Base(j)'s level-6 node is j / 8), five leaves into one.
  pixels.push_back(Base(236));
  expected.resize(232);
  unsigned r = 0, g = 0, b = 0;
  for (int j = 232; j <= 236; ++j) r += Base(j).r, g += Base(j).g, b += Base(j).b;
  expected.push_back(Color(uint8_t(r / 5), uint8_t(g / 5), uint8_t(b / 5)));
  EXPECT_EQ(Quantize(pixels), expected);
}

TEST(Octree, NeverKeepsMoreLeavesThanAllowed) {
  OctreeQuantizer q(236);
  uint32_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1664525u + 1013904223u;
    q.Add(Color::FromRgb(state >> 8));
    ASSERT_LE(q.LeafCount(), 236);
  }
  EXPECT_EQ(int(q.Colors().size()), q.LeafCount());
}

}  // namespace
}  // namespace tilora::gif
