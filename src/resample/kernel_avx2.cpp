// The kernels for processors with AVX2 and FMA: 8 float lanes.
#include <immintrin.h>

#include "resample/kernels.h"

namespace tilora::resample_detail {

namespace {

struct Vec {
  using F = __m256;
  static constexpr int kVectors = 2;  // a block's rows of one channel, in vectors
  static constexpr int kLanes = 8;
  static F Zero() { return _mm256_setzero_ps(); }
  static F Set1(float v) { return _mm256_set1_ps(v); }
  static F Load(const float* p) { return _mm256_loadu_ps(p); }
  static F Fma(F a, F b, F c) { return _mm256_fmadd_ps(a, b, c); }
  static F LoadBytes(const uint8_t* p) {
    return _mm256_cvtepi32_ps(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  }
  // Clamped to 0 .. 255, then rounded to nearest with ties to even (the default mode).
  static __m256i Round(F v) {
    return _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(v, Zero()), Set1(255.0f)));
  }
  static void StoreInts(int32_t* p, F v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), Round(v));
  }
  // 16 bytes as 16 floats.
  static void StoreColumn16(float* p, __m128i bytes) {
    _mm256_storeu_ps(p, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)));
    _mm256_storeu_ps(p + 8, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8))));
  }
  static void StoreBytes(uint8_t* p, F v) {
    const __m256i i = Round(v);
    const __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(w, w));
  }
};

}  // namespace

#include "resample/kernel_body.inc"

extern const KernelSet kAvx2Kernels = {kBlock, HorizontalScratch, Horizontal, Vertical};

}  // namespace tilora::resample_detail
