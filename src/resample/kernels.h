#pragma once

// The fast path's kernels, one set per instruction set. Each set is compiled in a file of
// its own with that set's compiler flags; the files use no standard-library templates, so
// no inline function compiled for a wider instruction set can be shared with another file.

#include <cstddef>
#include <cstdint>

#include "resample/tap_list.h"

namespace tilora::resample_detail {

// A direction's tap lists laid out flat: list i holds taps[start[i] .. start[i + 1]).
// exact[i] marks a list that the fused multiply-add cannot be trusted with (see
// NeedsExactSum); its bytes come from ExactTapByte.
struct TapTable {
  const Tap* taps;
  const int32_t* start;
  const uint8_t* exact;
  const int32_t* reach;  // the largest index list i reads
  int count;
  // Lists are taken in order, each once every index up to its reach is at hand; span is
  // the most source pixels that must be at hand together for that: over all lists, the
  // largest reach so far minus the list's smallest index, plus 1.
  int span;
};

struct KernelSet {
  // Rows of the source handled together by the horizontal pass.
  int rowBlock;
  // Floats of scratch the horizontal pass needs for lists of the given span.
  size_t (*horizontalScratch)(int span, int channels);
  // Rows [rowBegin, rowEnd) of src (srcWidth pixels of `channels` bytes) through the
  // horizontal lists into the same rows of dst. rowBegin is a multiple of rowBlock.
  void (*horizontal)(const uint8_t* src, size_t srcStride, int srcWidth, int channels, int rowBegin,
                     int rowEnd, TapTable taps, uint8_t* dst, size_t dstStride, float* scratch);
  // Destination rows [rowBegin, rowEnd), each rowBytes bytes, from the rows of inter that
  // the vertical lists name.
  void (*vertical)(const uint8_t* inter, size_t interStride, int rowBytes, int rowBegin, int rowEnd,
                   TapTable taps, uint8_t* dst, size_t dstStride);
};

}  // namespace tilora::resample_detail

namespace tilora {
// Defined with the reference implementation (resample.h).
uint8_t ExactTapByte(const uint8_t* base, ptrdiff_t step, const Tap* taps, int count);
}  // namespace tilora

namespace tilora::resample_detail {

extern const KernelSet kPortableKernels;
extern const KernelSet kAvx2Kernels;
extern const KernelSet kAvx512Kernels;

}  // namespace tilora::resample_detail
