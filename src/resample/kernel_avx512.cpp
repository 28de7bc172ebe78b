// The kernels for processors with AVX-512: 16 float lanes.
#include <immintrin.h>

#include "resample/kernels.h"

namespace tilora::resample_detail {

namespace {

struct Vec {
  using F = __m512;
  static constexpr int kVectors = 1;  // a block's rows of one channel, in vectors
  static constexpr int kLanes = 16;
  static F Zero() { return _mm512_setzero_ps(); }
  static F Set1(float v) { return _mm512_set1_ps(v); }
  static F Load(const float* p) { return _mm512_loadu_ps(p); }
  static F Fma(F a, F b, F c) { return _mm512_fmadd_ps(a, b, c); }
  static F LoadBytes(const uint8_t* p) {
    return _mm512_cvtepi32_ps(
        _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
  }
  // Clamped to 0 .. 255, then rounded to nearest with ties to even (the default mode).
  static __m512i Round(F v) {
    return _mm512_cvtps_epi32(_mm512_min_ps(_mm512_max_ps(v, Zero()), Set1(255.0f)));
  }
  static void StoreInts(int32_t* p, F v) { _mm512_storeu_si512(p, Round(v)); }
  // 16 bytes as 16 floats.
  static void StoreColumn16(float* p, __m128i bytes) {
    _mm512_storeu_ps(p, _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(bytes)));
  }
  static void StoreBytes(uint8_t* p, F v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_cvtepi32_epi8(Round(v)));
  }
};

}  // namespace

#include "resample/kernel_body.inc"

extern const KernelSet kAvx512Kernels = {kBlock, HorizontalScratch, Horizontal, Vertical};

}  // namespace tilora::resample_detail
