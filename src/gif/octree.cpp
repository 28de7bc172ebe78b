/*
 * Builds a palette by octree quantization. Pixels are added one at a time into a tree held in the
 * nodes_ vector, and freed slots are reused through a free list. Per-level reducible lists choose
 * which interior node folds into a leaf whenever the leaf count passes the limit. Colors then
 * averages each leaf.
 */
#include "gif/octree.h"

namespace tilora::gif {

OctreeQuantizer::OctreeQuantizer(int maxColors) : maxColors_(maxColors) {
  reducible_.fill(kNone);
  root_ = NewNode(0);
}

int32_t OctreeQuantizer::NewNode(int level) {
  int32_t n;
  if (freeList_ != kNone) {
    n = freeList_;
    freeList_ = nodes_[size_t(n)].next;
  } else {
    n = int32_t(nodes_.size());
    nodes_.emplace_back();
  }
  Node& node = nodes_[size_t(n)];
  node.child.fill(kNone);
  node.count = 0;
  node.red = node.green = node.blue = 0;
  // Interior nodes go to the front of their level's reducible list, so ReduceOnce takes the newest
  // first.
  node.leaf = level == kLevels;
  node.next = kNone;
  if (node.leaf) {
    ++leafCount_;
  } else {
    node.next = reducible_[size_t(level)];
    reducible_[size_t(level)] = n;
  }
  return n;
}

void OctreeQuantizer::FreeNode(int32_t n) {
  nodes_[size_t(n)].next = freeList_;
  freeList_ = n;
}

void OctreeQuantizer::Add(Color c) {
  const uint32_t rgb = c.Rgb();
  int32_t n = lastLeaf_;
  if (n == kNone || rgb != lastRgb_) {
    n = root_;
    for (int level = 0; !nodes_[size_t(n)].leaf; ++level) {
      const int shift = 7 - level;
      // For example, red 200, green 100, blue 50 at level 0 read bit 7 of each: 1, 0, 0, giving
      // child 4.
      const int index =
          ((c.r >> shift) & 1) << 2 | ((c.g >> shift) & 1) << 1 | ((c.b >> shift) & 1);
      int32_t next = nodes_[size_t(n)].child[size_t(index)];
      if (next == kNone) {
        next = NewNode(level + 1);  // may move nodes_: index again below
        nodes_[size_t(n)].child[size_t(index)] = next;
      }
      n = next;
    }
  }
  Node& leaf = nodes_[size_t(n)];
  ++leaf.count;
  leaf.red += c.r;
  leaf.green += c.g;
  leaf.blue += c.b;
  lastRgb_ = rgb;
  lastLeaf_ = n;

  // Reduction repeats until the leaf count is within maxColors_ or no interior node is left to
  // fold.
  while (leafCount_ > maxColors_ && ReduceOnce()) {
    lastLeaf_ = kNone;
  }
}

void OctreeQuantizer::AddPixels(const Bitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* p = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 3) Add(Color(p[2], p[1], p[0]));
  }
}

bool OctreeQuantizer::ReduceOnce() {
  int level = kLevels - 1;
  while (level > 0 && reducible_[size_t(level)] == kNone) --level;
  const int32_t n = reducible_[size_t(level)];
  if (n == kNone) return false;
  reducible_[size_t(level)] = nodes_[size_t(n)].next;

  // The deepest unreduced level is this one, so every child is a leaf already.
  Node& node = nodes_[size_t(n)];
  int children = 0;
  for (int32_t& c : node.child) {
    if (c == kNone) continue;
    const Node& leaf = nodes_[size_t(c)];
    node.count += leaf.count;
    node.red += leaf.red;
    node.green += leaf.green;
    node.blue += leaf.blue;
    FreeNode(c);
    c = kNone;
    ++children;
  }
  node.leaf = true;
  // The folded node becomes one leaf in place of its children: folding three leaves lowers the
  // count by two.
  leafCount_ -= children - 1;
  return true;
}

std::vector<Color> OctreeQuantizer::Colors() const {
  std::vector<Color> out;
  out.reserve(size_t(leafCount_));
  CollectColors(root_, out);
  return out;
}

void OctreeQuantizer::CollectColors(int32_t n, std::vector<Color>& out) const {
  const Node& node = nodes_[size_t(n)];
  if (node.leaf) {
    // A leaf without pixels yields no colour, so the result can hold fewer colours than LeafCount.
    if (node.count > 0) {
      out.emplace_back(uint8_t(node.red / node.count), uint8_t(node.green / node.count),
                       uint8_t(node.blue / node.count));
    }
    return;
  }
  for (int32_t c : node.child) {
    if (c != kNone) CollectColors(c, out);
  }
}

}  // namespace tilora::gif
