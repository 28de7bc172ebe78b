#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "raster/bitmap.h"
#include "raster/color.h"

namespace tilora::gif {

// Octree colour quantizer: every colour is a path of 8 levels (child = red, green and blue
// bit 7 - level), leaves at level 8. Whenever there are more leaves than allowed, the newest
// node of the deepest level that still has unreduced nodes is folded into one leaf.
class OctreeQuantizer {
 public:
  explicit OctreeQuantizer(int maxColors);

  void Add(Color c);
  // Every pixel, rows from the top, each row from the left.
  void AddPixels(const Bitmap& bitmap);

  int LeafCount() const { return leafCount_; }
  // Leaves depth-first, children 0 to 7; each the floor of its sums over its pixel count.
  std::vector<Color> Colors() const;

 private:
  static constexpr int kLevels = 8;
  static constexpr int32_t kNone = -1;

  struct Node {
    std::array<int32_t, 8> child;
    int32_t next;  // the next node in its level's reducible list
    uint32_t count;
    uint64_t red, green, blue;
    bool leaf;
  };

  int32_t NewNode(int level);
  void FreeNode(int32_t n);
  bool ReduceOnce();
  void CollectColors(int32_t n, std::vector<Color>& out) const;

  int maxColors_;
  int leafCount_ = 0;
  std::vector<Node> nodes_;
  int32_t freeList_ = kNone;
  std::array<int32_t, kLevels> reducible_;
  int32_t root_;
  // The leaf of the previous pixel, so that runs of one colour skip the walk down; a
  // reduction may fold it away, so every reduction forgets it.
  uint32_t lastRgb_ = 0;
  int32_t lastLeaf_ = kNone;
};

}  // namespace tilora::gif
