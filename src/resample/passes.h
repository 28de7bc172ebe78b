#pragma once

// The two passes over given tap lists, for the resampler itself and for tests that feed
// them constructed lists.

#include <vector>

#include "resample/resample.h"

namespace tilora::resample_detail {

// The straightforward extended-precision passes: the definition of the bytes.
void ReferencePasses(ConstPlane src, Plane dst, const std::vector<TapList>& horizontal,
                     const std::vector<TapList>& vertical);

// The same bytes through the vector kernels of engine (not Reference), over threads.
void FastPasses(ConstPlane src, Plane dst, const std::vector<TapList>& horizontal,
                const std::vector<TapList>& vertical, ResampleEngine engine, int threads);

// Whether a list's sums must be taken in extended precision rather than by fused
// multiply-adds.
bool NeedsExactSum(const Tap* taps, int count);

}  // namespace tilora::resample_detail
