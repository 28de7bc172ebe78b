/*
 * Manages 24-bit pixel storage, stored blue-green-red with rows padded to four bytes, and draws
 * one bitmap onto another. Every constructor first checks the size against kMaxPixels, which keeps
 * later size_t products of width, height and stride in range. StretchNearest and DrawAt share
 * PutPixel, which copies, blends or skips each source pixel by its alpha, and both honour an
 * optional clip mask.
 */
#include "raster/bitmap.h"

#include <algorithm>
#include <cstring>

#include "raster/error.h"

namespace tilora {

void CheckPictureSize(int64_t width, int64_t height) {
  // Dividing instead of multiplying bounds width x height by kMaxPixels without overflow; a zero
  // width skips the division.
  if (width < 0 || height < 0 || width > kMaxPixels || height > kMaxPixels ||
      (width > 0 && height > kMaxPixels / width)) {
    throw Error(Format("Picture too large (%lld x %lld pixels)", static_cast<long long>(width),
                       static_cast<long long>(height)));
  }
}

Bitmap::Bitmap(int width, int height) : Bitmap(width, height, kWhite) {}

Bitmap Bitmap::ForEveryPixelWritten(int width, int height) {
  CheckPictureSize(width, height);
  Bitmap b;
  b.width_ = width;
  b.height_ = height;
  // Rows round up to a multiple of four bytes: width 5 gives 15 pixel bytes and a stride of 16.
  b.stride_ = (size_t(width) * 3 + 3) & ~size_t(3);
  b.data_.resize(b.stride_ * size_t(height));
  const size_t pixels = size_t(width) * 3;
  // Only the padding is set here; the pixel bytes stay zero from resize, for the caller to
  // overwrite.
  if (b.stride_ > pixels) {
    for (int y = 0; y < height; ++y) std::memset(b.Row(y) + pixels, 0xFF, b.stride_ - pixels);
  }
  return b;
}

Bitmap::Bitmap(int width, int height, Color fill) {
  CheckPictureSize(width, height);
  width_ = width;
  height_ = height;
  stride_ = (size_t(width) * 3 + 3) & ~size_t(3);
  if (fill.r == fill.g && fill.g == fill.b) {
    // Grey (white, in particular) is one byte value: a single pass over the memory.
    data_.assign(stride_ * size_t(height), fill.r);
  } else {
    data_.assign(stride_ * size_t(height), 0);
    // A colour whose channels differ is not one repeated byte, so the zeroed memory is painted
    // pixel by pixel.
    Fill(fill);
  }
}

void Bitmap::Fill(const Rect& r, Color c) {
  Rect a = r.Intersected(Bounds());
  if (a.IsEmpty()) return;
  for (int y = a.top; y < a.bottom; ++y) {
    uint8_t* p = Row(y) + 3 * size_t(a.left);
    for (int x = a.left; x < a.right; ++x, p += 3) {
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }
}

bool operator==(const Bitmap& a, const Bitmap& b) {
  if (a.width_ != b.width_ || a.height_ != b.height_) return false;
  if (a.width_ == 0) return true;  // no rows to compare, and no pointers to hand memcmp
  for (int y = 0; y < a.height_; ++y) {
    if (std::memcmp(a.Row(y), b.Row(y), size_t(a.width_) * 3) != 0) return false;
  }
  return true;
}

namespace {

inline void PutPixel(uint8_t* d, const uint8_t* s, AlphaView alpha, size_t index) {
  if (alpha.empty()) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    return;
  }
  uint8_t a = alpha[index];
  // Full opacity copies and zero leaves dst untouched, so only partial coverage pays for a blend.
  if (a == 255) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  } else if (a != 0) {
    d[0] = BlendChannel(s[0], d[0], a);
    d[1] = BlendChannel(s[1], d[1], a);
    d[2] = BlendChannel(s[2], d[2], a);
  }
}

}  // namespace

void StretchNearest(Bitmap& dst, const Rect& target, const Bitmap& src, AlphaView alpha,
                    const Mask* clip) {
  if (target.IsEmpty() || src.IsEmpty()) return;
  const Rect visible = target.Intersected(dst.Bounds());
  if (visible.IsEmpty()) return;
  const int64_t w = target.Width(), h = target.Height();
  const int64_t sw = src.Width(), sh = src.Height();
  std::vector<int> sxs(size_t(visible.Width()));
  for (int x = visible.left; x < visible.right; ++x) {
    // Samples at pixel centres, floor((2*dx+1)*sw / (2*w)): stretching 2 source columns over 4
    // picks 0,0,1,1; shrinking 4 over 2 picks 1,3.
    sxs[size_t(x - visible.left)] = int((2 * int64_t(x - target.left) + 1) * sw / (2 * w));
  }
  for (int y = visible.top; y < visible.bottom; ++y) {
    const int sy = int((2 * int64_t(y - target.top) + 1) * sh / (2 * h));
    const uint8_t* srow = src.Row(sy);
    uint8_t* drow = dst.Row(y);
    for (int x = visible.left; x < visible.right; ++x) {
      if (clip && !clip->Contains(x, y)) continue;
      const int sx = sxs[size_t(x - visible.left)];
      // Alpha is indexed by source pixel with the source width, not the stride, as it holds one
      // byte per pixel.
      PutPixel(drow + 3 * size_t(x), srow + 3 * size_t(sx), alpha, size_t(sy) * size_t(sw) + sx);
    }
  }
}

void DrawAt(Bitmap& dst, int x, int y, const Bitmap& src, AlphaView alpha, const Mask* clip) {
  // No scaling: the source's top-left lands at (x, y) and only the part overlapping dst is
  // visited, so a negative x skips source columns.
  const Rect placed{x, y, x + src.Width(), y + src.Height()};
  const Rect visible = placed.Intersected(dst.Bounds());
  if (visible.IsEmpty()) return;
  for (int row = visible.top; row < visible.bottom; ++row) {
    const int sy = row - y;
    const uint8_t* srow = src.Row(sy);
    uint8_t* drow = dst.Row(row);
    for (int col = visible.left; col < visible.right; ++col) {
      if (clip && !clip->Contains(col, row)) continue;
      const int sx = col - x;
      PutPixel(drow + 3 * size_t(col), srow + 3 * size_t(sx), alpha,
               size_t(sy) * size_t(src.Width()) + sx);
    }
  }
}

}  // namespace tilora
