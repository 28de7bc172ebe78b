#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/bitmap.h"
#include "resample/filters.h"
#include "resample/tap_list.h"

namespace tilora {

// Resizes src to dst's current size with the filter FilterTable[filterIndex] (1 to 7), in two
// passes: rows to the destination width into an intermediate, then its columns to the
// destination height. Every destination pixel is overwritten. Errors, checked in this order
// and raised before any destination pixel is written: "Source bitmap too small" for a source
// under 1 pixel wide or high, then "Division by zero" when the horizontal, then the vertical,
// scale is 0 (a 1-pixel destination from a longer source, or a 0-pixel one from a 1-pixel
// source).
void ResampleBitmap(const Bitmap& src, Bitmap& dst, int filterIndex);

// Ways of computing the same bytes. Reference is the plain extended-precision
// implementation; the others are the fast path (vectorised fused multiply-adds over
// threads) for one instruction set. Auto picks the best the processor offers.
enum class ResampleEngine { Auto, Reference, Portable, Avx2, Avx512 };

bool ResampleEngineAvailable(ResampleEngine engine);

// A raster of bytes with `channels` interleaved bytes a pixel, each resampled on its own
// (a Bitmap is 3 channels, an alpha plane 1).
struct ConstPlane {
  const uint8_t* data = nullptr;
  size_t stride = 0;
  int width = 0;
  int height = 0;
  int channels = 3;
};
struct Plane {
  uint8_t* data = nullptr;
  size_t stride = 0;
  int width = 0;
  int height = 0;
  int channels = 3;
};

ConstPlane PlaneOf(const Bitmap& bitmap);
Plane PlaneOf(Bitmap& bitmap);

// threads: 0 for as many as the work pool runs (WorkerCount); 1 keeps everything on the
// caller's thread.
void ResamplePlane(ConstPlane src, Plane dst, int filterIndex,
                   ResampleEngine engine = ResampleEngine::Auto, int threads = 0);
void ResampleBitmap(const Bitmap& src, Bitmap& dst, int filterIndex, ResampleEngine engine,
                    int threads = 0);

// One destination byte: sum = float(sum + b * weight) over the taps in order, b being the
// byte at base[index * step], with the product and the addition in extended precision;
// then 255 above 255, 0 below 0, else rounded to nearest with ties to even.
uint8_t ExactTapByte(const uint8_t* base, ptrdiff_t step, const Tap* taps, int count);

}  // namespace tilora
