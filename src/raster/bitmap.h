#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "raster/color.h"
#include "raster/rect.h"

namespace tilora {

// Pictures larger than this are refused before any allocation (about 1.6 GB at 3 bytes a
// pixel): a damaged header or a runaway strip must give a clear error, not exhaust memory.
// A fuzzing build lowers it (-DTILORA_MAX_PIXELS=N) so that every input decodes quickly.
#ifndef TILORA_MAX_PIXELS
#define TILORA_MAX_PIXELS (int64_t(1) << 29)
#endif
inline constexpr int64_t kMaxPixels = TILORA_MAX_PIXELS;

// Throws Error when width x height is negative or beyond kMaxPixels.
void CheckPictureSize(int64_t width, int64_t height);

// A 24-bit raster: three bytes a pixel in the order blue, green, red; rows top-down; each
// row padded to a multiple of 4 bytes, so that the rows can be wrapped by QImage's
// Format_BGR888 (and written as BMP rows) without a copy.
class Bitmap {
 public:
  Bitmap() = default;
  // Every pixel white.
  Bitmap(int width, int height);
  Bitmap(int width, int height, Color fill);
  // For a decoder that writes every pixel itself: the pixels are left unset and only each
  // row's padding is white, as in a new bitmap. Saves a pass over a photo's 36 MB.
  static Bitmap ForEveryPixelWritten(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }
  size_t Stride() const { return stride_; }
  Rect Bounds() const { return {0, 0, width_, height_}; }

  uint8_t* Row(int y) { return data_.data() + size_t(y) * stride_; }
  const uint8_t* Row(int y) const { return data_.data() + size_t(y) * stride_; }
  uint8_t* Data() { return data_.data(); }
  const uint8_t* Data() const { return data_.data(); }

  Color Pixel(int x, int y) const {
    const uint8_t* p = Row(y) + 3 * size_t(x);
    return Color(p[2], p[1], p[0]);
  }
  void SetPixel(int x, int y, Color c) {
    uint8_t* p = Row(y) + 3 * size_t(x);
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
  }

  // Fills the part of r that lies on the bitmap.
  void Fill(const Rect& r, Color c);
  void Fill(Color c) { Fill(Bounds(), c); }

  friend bool operator==(const Bitmap& a, const Bitmap& b);

 private:
  int width_ = 0;
  int height_ = 0;
  size_t stride_ = 0;
  // Growing the vector leaves its bytes unset (default-initialised, not zeroed): every
  // constructor writes them itself.
  template <typename T>
  struct Unset : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = Unset<U>;
    };
    template <typename U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };
  std::vector<uint8_t, Unset<uint8_t>> data_;
};

// A set of pixels given as one byte per pixel of its bounds (non-zero: inside). Drawing
// through a mask changes only pixels inside it.
struct Mask {
  Rect bounds;
  std::vector<uint8_t> inside;

  bool Contains(int x, int y) const {
    return x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom &&
           inside[size_t(y - bounds.top) * size_t(bounds.Width()) + size_t(x - bounds.left)];
  }
};

// Per-pixel coverage of a source picture: 0 transparent, 255 opaque. Empty means opaque.
using AlphaView = std::span<const uint8_t>;

// Blends one channel: (src * a + dst * (255 - a)) / 255, rounded.
inline uint8_t BlendChannel(uint8_t src, uint8_t dst, uint8_t a) {
  unsigned v = unsigned(src) * a + unsigned(dst) * (255u - a) + 127u;
  return uint8_t((v + (v >> 8)) >> 8);
}

// Scales the whole of src into target by nearest sampling: target pixel (x, y) of a
// w x h rectangle takes source pixel ((2x + 1) * srcW / 2w, (2y + 1) * srcH / 2h), the
// source pixel under its centre. Only pixels on dst (and inside clip, if given) change;
// alpha, when given, has one byte per source pixel.
void StretchNearest(Bitmap& dst, const Rect& target, const Bitmap& src, AlphaView alpha = {},
                    const Mask* clip = nullptr);

// Draws src at its own size with its top-left corner at (x, y), honouring alpha.
void DrawAt(Bitmap& dst, int x, int y, const Bitmap& src, AlphaView alpha = {},
            const Mask* clip = nullptr);

// The colour that a strip shown or saved as transparent leaves out: its bottom-left pixel's
// (column 0, last row), which the builder never draws over on the "Transparent" background,
// so it is kSeeThrough there. Black for an empty bitmap.
inline Color TransparentColorOf(const Bitmap& strip) {
  return strip.IsEmpty() ? Color() : strip.Pixel(0, strip.Height() - 1);
}

}  // namespace tilora
