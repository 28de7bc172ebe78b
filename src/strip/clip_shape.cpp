#include "strip/clip_shape.h"

#include <algorithm>

namespace tilora {

namespace {

Mask EmptyMaskOver(const Rect& rect, uint8_t value) {
  Mask m;
  m.bounds = rect.IsEmpty() ? Rect{} : rect;
  m.inside.assign(size_t(m.bounds.Width()) * size_t(m.bounds.Height()), value);
  return m;
}

// Inside test for an axis-aligned ellipse of centre (cx, cy) and radii (rx, ry), on pixel
// centres; exact in integers by working in doubled coordinates.
bool InEllipse(int64_t x2, int64_t y2, int64_t cx2, int64_t cy2, int64_t rx2, int64_t ry2) {
  const int64_t dx = x2 - cx2, dy = y2 - cy2;
  // (dx/rx)^2 + (dy/ry)^2 <= 1
  return dx * dx * ry2 * ry2 + dy * dy * rx2 * rx2 <= rx2 * rx2 * ry2 * ry2;
}

}  // namespace

Mask RectangleShape(const Rect& rect) {
  return EmptyMaskOver(rect, 1);
}

Mask EllipseShape(const Rect& rect) {
  Mask m = EmptyMaskOver(rect, 0);
  if (rect.IsEmpty()) return m;
  const int64_t cx2 = int64_t(rect.left) + rect.right, cy2 = int64_t(rect.top) + rect.bottom;
  const int64_t rx2 = rect.Width(), ry2 = rect.Height();
  const int w = rect.Width();
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x)
      m.inside[size_t(y - rect.top) * size_t(w) + size_t(x - rect.left)] =
          InEllipse(2 * int64_t(x) + 1, 2 * int64_t(y) + 1, cx2, cy2, rx2, ry2);
  return m;
}

Mask RoundedShape(const Rect& rect, int e) {
  Mask m = EmptyMaskOver(rect, 1);
  if (rect.IsEmpty()) return m;
  // A corner never takes more than half of a side.
  const int ew = std::min(e, rect.Width()), eh = std::min(e, rect.Height());
  const int w = rect.Width();
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      // The corner's ellipse spans ew x eh pixels, touching the two sides of its corner.
      int64_t cx2, cy2;
      if (x < rect.left + ew / 2) {
        cx2 = 2 * int64_t(rect.left) + ew;
      } else if (x >= rect.right - ew / 2) {
        cx2 = 2 * int64_t(rect.right) - ew;
      } else {
        continue;
      }
      if (y < rect.top + eh / 2) {
        cy2 = 2 * int64_t(rect.top) + eh;
      } else if (y >= rect.bottom - eh / 2) {
        cy2 = 2 * int64_t(rect.bottom) - eh;
      } else {
        continue;
      }
      m.inside[size_t(y - rect.top) * size_t(w) + size_t(x - rect.left)] =
          InEllipse(2 * int64_t(x) + 1, 2 * int64_t(y) + 1, cx2, cy2, ew, eh);
    }
  }
  return m;
}

Mask InnerBand(const Mask& shape, int w) {
  Mask band = shape;
  if (w <= 0 || shape.bounds.IsEmpty()) {
    std::fill(band.inside.begin(), band.inside.end(), 0);
    return band;
  }
  // The band is the shape less its erosion by a (2w+1)-pixel square; pixels beyond the
  // bounds count as outside. Erode rows, then columns.
  const int W = shape.bounds.Width(), H = shape.bounds.Height();
  auto at = [W](std::vector<uint8_t>& v, int x, int y) -> uint8_t& {
    return v[size_t(y) * size_t(W) + size_t(x)];
  };
  std::vector<uint8_t> src = shape.inside, rows(src.size()), core(src.size());
  for (int y = 0; y < H; ++y) {
    // Distance to the nearest outside pixel along the row, both ways.
    int run = 0;
    std::vector<int> left(static_cast<size_t>(W)), right(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x) left[size_t(x)] = run = at(src, x, y) ? run + 1 : 0;
    run = 0;
    for (int x = W - 1; x >= 0; --x) right[size_t(x)] = run = at(src, x, y) ? run + 1 : 0;
    for (int x = 0; x < W; ++x) at(rows, x, y) = left[size_t(x)] > w && right[size_t(x)] > w;
  }
  for (int x = 0; x < W; ++x) {
    std::vector<int> up(static_cast<size_t>(H)), down(static_cast<size_t>(H));
    int run = 0;
    for (int y = 0; y < H; ++y) up[size_t(y)] = run = at(rows, x, y) ? run + 1 : 0;
    run = 0;
    for (int y = H - 1; y >= 0; --y) down[size_t(y)] = run = at(rows, x, y) ? run + 1 : 0;
    for (int y = 0; y < H; ++y) at(core, x, y) = up[size_t(y)] > w && down[size_t(y)] > w;
  }
  for (size_t i = 0; i < band.inside.size(); ++i) band.inside[i] = src[i] && !core[i];
  return band;
}

void FillMask(Bitmap& bitmap, const Mask& mask, Color c) {
  const Rect visible = mask.bounds.Intersected(bitmap.Bounds());
  for (int y = visible.top; y < visible.bottom; ++y)
    for (int x = visible.left; x < visible.right; ++x)
      if (mask.Contains(x, y)) bitmap.SetPixel(x, y, c);
}

}  // namespace tilora
