// The kernels for any processor: one pixel at a time with std::fma, which rounds the exact
// b * weight + sum once, as the vector kernels do.
#include <cmath>

#include "resample/kernels.h"

namespace tilora::resample_detail {

namespace {

// Clamps first, then rounds to nearest with ties to even in the default mode, so 2.5 gives 2 and
// 3.5 gives 4, as the vector kernels' Round does.
uint8_t ToByte(float sum) {
  if (sum > 255) return 255;
  if (sum < 0) return 0;
  return uint8_t(std::nearbyint(sum));
}

// step is channels along a row or the intermediate's stride down a column; each std::fma rounds
// the exact product plus sum once.
uint8_t FusedTapByte(const uint8_t* base, ptrdiff_t step, const Tap* taps, int count) {
  float sum = 0.0f;
  for (int k = 0; k < count; ++k) {
    sum = std::fma(float(base[taps[k].index * step]), taps[k].weight, sum);
  }
  return ToByte(sum);
}

// Lists that NeedsExactSum flagged are summed by the extended-precision ExactTapByte instead.
uint8_t TapByte(const uint8_t* base, ptrdiff_t step, const TapTable& taps, int i) {
  const Tap* t = taps.taps + taps.start[i];
  const int n = taps.start[i + 1] - taps.start[i];
  return taps.exact[i] ? ExactTapByte(base, step, t, n) : FusedTapByte(base, step, t, n);
}

// One pixel at a time needs no scratch, so FastPasses' scratch limit never passes these kernels
// over.
size_t HorizontalScratch(int, int) {
  return 0;
}

// Writes one output pixel of channels bytes per horizontal list into each row from rowBegin up to
// rowEnd.
void Horizontal(const uint8_t* src, size_t srcStride, int, int channels, int rowBegin, int rowEnd,
                TapTable taps, uint8_t* dst, size_t dstStride, float*) {
  for (int y = rowBegin; y < rowEnd; ++y) {
    const uint8_t* row = src + size_t(y) * srcStride;
    uint8_t* out = dst + size_t(y) * dstStride;
    for (int i = 0; i < taps.count; ++i) {
      for (int ch = 0; ch < channels; ++ch) {
        out[size_t(i) * channels + ch] = TapByte(row + ch, channels, taps, i);
      }
    }
  }
}

void Vertical(const uint8_t* inter, size_t interStride, int rowBytes, int rowBegin, int rowEnd,
              TapTable taps, uint8_t* dst, size_t dstStride) {
  for (int i = rowBegin; i < rowEnd; ++i) {
    uint8_t* out = dst + size_t(i) * dstStride;
    for (int x = 0; x < rowBytes; ++x) out[x] = TapByte(inter + x, ptrdiff_t(interStride), taps, i);
  }
}

}  // namespace

// A rowBlock of 1 lets FastPasses split the horizontal pass at any row.
extern const KernelSet kPortableKernels = {1, HorizontalScratch, Horizontal, Vertical};

}  // namespace tilora::resample_detail
