/*
 * Checks how BuildTapLists turns a source length n, a target length m and the scale from
 * ResampleScale into one TapList per target pixel. Each TapList holds (source index, weight) taps
 * and a room. Two triangle-filter cases are traced tap by tap, one enlarging and one shrinking.
 * ReflectIndex is checked for how taps past either edge fold back. A final sweep over every filter
 * from index 1 on, and several awkward sizes, checks the bounds every list must keep.
 */
#include "resample/tap_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace tilora {
namespace {

using Taps = std::vector<std::pair<int, float>>;

// Flattens a list to (index, weight) pairs in tap order, so a whole list compares with one
// EXPECT_EQ.
Taps TapsOf(const TapList& list) {
  Taps out;
  for (const Tap& t : list.taps) out.push_back({t.index, t.weight});
  return out;
}

const FilterEntry& Triangle() {
  return FilterTable[2];
}

TEST(TapLists, TriangleEnlargingFourToSeven) {
  // The expected scales here and in ScaleOfEachDirection agree with (m - 1) / (n - 1), and with m
  // / n when n is 1; for 4 to 7 that is 6 / 3 = 2.
  const float s = ResampleScale(4, 7);
  EXPECT_EQ(s, 2.0f);
  const std::vector<TapList> lists = BuildTapLists(4, 7, s, Triangle());
  // At scale 2, target i sits over source i / 2. Even targets fall on a pixel and take it whole;
  // odd ones fall halfway and split 0.5 / 0.5 between its two neighbours.
  const std::vector<Taps> expected = {
      {{0, 1}}, {{0, 0.5f}, {1, 0.5f}}, {{1, 1}}, {{1, 0.5f}, {2, 0.5f}},
      {{2, 1}}, {{2, 0.5f}, {3, 0.5f}}, {{3, 1}}};
  ASSERT_EQ(lists.size(), expected.size());
  for (size_t i = 0; i < lists.size(); ++i) {
    EXPECT_EQ(TapsOf(lists[i]), expected[i]) << i;
    EXPECT_EQ(lists[i].room, 3) << i;
  }
}

TEST(TapLists, TriangleShrinkingSevenToFourReflectsTheEdgesDifferently) {
  // Here the scale is 3 / 6 = 0.5, so target i is centred on source 2i. The triangle widens to
  // reach one pixel either side, giving weights 0.25, 0.5, 0.25.
  const float s = ResampleScale(7, 4);
  EXPECT_EQ(s, 0.5f);
  const std::vector<TapList> lists = BuildTapLists(7, 4, s, Triangle());
  // Pixel 1 enters the first list twice (the start reflects about pixel 0's centre), pixel
  // 6 the last list twice (the end reflects about the last pixel's outer edge).
  const std::vector<Taps> expected = {{{1, 0.25f}, {0, 0.5f}, {1, 0.25f}},
                                      {{1, 0.25f}, {2, 0.5f}, {3, 0.25f}},
                                      {{3, 0.25f}, {4, 0.5f}, {5, 0.25f}},
                                      {{5, 0.25f}, {6, 0.5f}, {6, 0.25f}}};
  ASSERT_EQ(lists.size(), expected.size());
  for (size_t i = 0; i < lists.size(); ++i) {
    EXPECT_EQ(TapsOf(lists[i]), expected[i]) << i;
    EXPECT_EQ(lists[i].room, 5) << i;
  }
}

TEST(TapLists, ScaleOfEachDirection) {
  EXPECT_EQ(ResampleScale(1, 5), 5.0f);  // a one-pixel source: m / n
  EXPECT_EQ(ResampleScale(1, 1), 1.0f);
  EXPECT_EQ(ResampleScale(1, 0), 0.0f);
  EXPECT_EQ(ResampleScale(5, 1), 0.0f);
  EXPECT_LT(ResampleScale(5, 0), 0.0f);
}

// ReflectIndex folds j into [0, n). Below 0 it mirrors about pixel 0's centre, so -1 becomes 1. At
// n or above it mirrors about the outer edge, j to 2n - 1 - j, so 5 becomes 4 and 6 becomes 3 for
// n = 5. Past one fold it clamps: (4, 2) gives 2 * 2 - 1 - 4 = -1, which clamps to 0.
TEST(TapLists, ReflectIndex) {
  const struct {
    int64_t j;
    int n;
    int32_t expected;
  } cases[] = {
      {0, 5, 0},
      {4, 5, 4},
      {-1, 5, 1},
      {-2, 5, 2},
      {5, 5, 4},
      {6, 5, 3},
      // Beyond one reflection: clamped to the nearest edge pixel.
      {-2, 2, 1},
      {-3, 2, 1},
      {4, 2, 0},
      {3, 1, 0},
      {-2, 1, 0},
      {1, 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ReflectIndex(c.j, c.n), c.expected) << c.j << " " << c.n;
}

// These are the bounds any list must keep: no zero-weight tap, every index inside the source, and
// no more taps than its room. (1, 6) takes the one-pixel-source scale and (13, 13) the identity
// scale.
TEST(TapLists, WeightsAreNeverZeroAndListsStayWithinTheirRoom) {
  // Sizes with awkward scales, all filters, both directions of scaling.
  for (size_t f = 1; f < FilterTable.size(); ++f) {
    for (auto [n, m] :
         {std::pair{7, 3}, {1000, 3}, {999, 7}, {3, 1000}, {2, 9}, {1, 6}, {13, 13}}) {
      for (const TapList& list : BuildTapLists(n, m, ResampleScale(n, m), FilterTable[f])) {
        EXPECT_LE(int(list.taps.size()), list.room);
        for (const Tap& t : list.taps) {
          EXPECT_NE(t.weight, 0.0f);
          EXPECT_GE(t.index, 0);
          EXPECT_LT(t.index, n);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tilora
