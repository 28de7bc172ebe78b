#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "raster/work_pool.h"
#include "resample/kernels.h"
#include "resample/passes.h"

namespace tilora {

namespace rd = resample_detail;

bool ResampleEngineAvailable(ResampleEngine engine) {
  switch (engine) {
    case ResampleEngine::Auto:
    case ResampleEngine::Reference:
    case ResampleEngine::Portable:
      return true;
    case ResampleEngine::Avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case ResampleEngine::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma");
  }
  return false;
}

namespace resample_detail {

// Why a fused multiply-add gives the defined bytes, and when it might not.
//
// The definition adds each tap as sum = float(sum + b * weight), the product and the sum in
// extended precision (64-bit significand). b * weight is exact there (8 + 24 bits), so the
// only difference from a single-precision fused multiply-add, which rounds the exact
// x = s + p (s the running sum, p = b * weight) once, is the double rounding: first to 64
// bits, then to 24. Rounding is monotonic and every float midpoint is an extended number,
// so the two agree unless the first rounding lands exactly on a float midpoint M that x is
// not: 0 < |x - M| <= half an extended ulp of M = 2^(E - 64), E = exponent of M.
//
// - If p's last set bit were at or below 2^(E - 64), p (at most 32 significant bits) would
//   be below 2^(E - 32), so the float s would lie within about 2^(E - 32) of M; but no
//   float lies closer than 2^(E - 24) to a midpoint.
// - So x - M = s + (p - M) with p - M a multiple of more than 2^(E - 64). If s's last bit
//   were above 2^(E - 64) too, the non-zero x - M would be larger than that; so s's last
//   bit is at most 2^(E - 64), which makes |s| < 2^(E - 40), p carries x, and p - M, a
//   multiple of about 2^(E - 31) or 2^(E - 24), must be 0: p is the midpoint and
//   0 < |s| <= 2^(E - 64). A running sum that is not zero but some 2^63 times smaller
//   than the product is the only way.
//
// Every weight before tap k is a multiple of q = 2^(emin - 23), the last place of the
// smallest of them (exponent emin), and so is every running sum before k (rounding a
// multiple of q to a float keeps it one): a non-zero sum is at least q. And E <= e(w_k) + 8 (b <=
// 255). The bad case thus needs e(w_k) - emin >= 33. Lists where no weight is 2^32 times larger
// than one before it take the fused multiply-adds; the others (a tiny weight at the start
// of the window and a normal one after it: the far tails of B-Spline, Mitchell, Bell,
// Hermite and, very rarely, Lanczos3) are summed in extended precision.
//
// Example: sum 2^-70, b = 97, weight 172961 * 2^-24 gives 1 by the definition and
// 1 + 2^-23 by a fused multiply-add. Double precision would be no cure: sum 1, b = 205,
// weight 10475530 * 2^-55 gives 1 + 2^-23 as defined and by a fused multiply-add, but 1
// through a double.
bool NeedsExactSum(const Tap* taps, int count) {
  int eMin = std::numeric_limits<int>::max();
  for (int k = 0; k < count; ++k) {
    const int e = std::ilogb(taps[k].weight);
    if (k > 0 && e - eMin >= 32) return true;  // one step of margin below 33
    eMin = std::min(eMin, e);
  }
  return false;
}

namespace {

struct PackedTaps {
  std::vector<Tap> taps;
  std::vector<int32_t> start;
  std::vector<uint8_t> exact;
  std::vector<int32_t> reach;
  int span = 1;

  explicit PackedTaps(const std::vector<TapList>& lists) {
    size_t total = 0;
    for (const TapList& l : lists) total += l.taps.size();
    taps.reserve(total);
    start.reserve(lists.size() + 1);
    start.push_back(0);
    int32_t reachSoFar = 0;
    for (const TapList& l : lists) {
      taps.insert(taps.end(), l.taps.begin(), l.taps.end());
      start.push_back(int32_t(taps.size()));
      exact.push_back(NeedsExactSum(l.taps.data(), int(l.taps.size())));
      int32_t r = 0, low = std::numeric_limits<int32_t>::max();
      for (const Tap& t : l.taps) {
        r = std::max(r, t.index);
        low = std::min(low, t.index);
      }
      reach.push_back(r);
      reachSoFar = std::max(reachSoFar, r);
      if (!l.taps.empty()) span = std::max(span, reachSoFar - low + 1);
    }
  }
  TapTable View() const {
    return {taps.data(), start.data(), exact.data(), reach.data(), int(exact.size()), span};
  }
};

const KernelSet& KernelsFor(ResampleEngine engine) {
  switch (engine) {
    case ResampleEngine::Avx512:
      if (ResampleEngineAvailable(engine)) return kAvx512Kernels;
      break;
    case ResampleEngine::Avx2:
      if (ResampleEngineAvailable(engine)) return kAvx2Kernels;
      break;
    default:
      break;
  }
  return kPortableKernels;
}

// Below this many multiply-adds a pass stays on one thread: handing parts over costs more.
constexpr double kWorkPerThread = 1 << 20;

int ThreadsFor(double work, int requested, int jobs) {
  int n = requested > 0 ? requested : WorkerCount();
  if (requested <= 0) n = std::min(n, int(std::max(1.0, work / kWorkPerThread)));
  return std::max(1, std::min(n, jobs));
}

}  // namespace

void FastPasses(ConstPlane src, Plane dst, const std::vector<TapList>& horizontal,
                const std::vector<TapList>& vertical, ResampleEngine engine, int threads) {
  const PackedTaps h(horizontal);
  const PackedTaps v(vertical);
  const KernelSet* chosen = &KernelsFor(engine);
  // The vector kernels' scratch grows with the filter's span; a row shrunk to a handful of
  // pixels from a hundred thousand or more would need too much of it.
  if (chosen->horizontalScratch(h.span, src.channels) > (size_t(16) << 20)) {
    chosen = &kPortableKernels;
  }
  const KernelSet& kernels = *chosen;
  const int c = src.channels;
  const int rowBytes = dst.width * c;
  const size_t interStride = size_t(rowBytes);
  // Not zeroed: the horizontal pass writes every byte of it.
  const std::unique_ptr<uint8_t[]> inter(new uint8_t[interStride * size_t(src.height)]);

  // Horizontal pass: whole blocks of source rows per thread, each with its own scratch.
  {
    const int blocks = (src.height + kernels.rowBlock - 1) / kernels.rowBlock;
    const double work = double(h.taps.size()) * src.height * c;
    const int parts = ThreadsFor(work, threads, blocks);
    const size_t scratchSize = kernels.horizontalScratch(h.span, c);
    std::vector<std::vector<float>> scratch(static_cast<size_t>(parts));
    for (auto& s : scratch) s.resize(scratchSize);
    RunParts(parts, [&](int p) {
      const int b0 = int(int64_t(blocks) * p / parts), b1 = int(int64_t(blocks) * (p + 1) / parts);
      const int y0 = b0 * kernels.rowBlock, y1 = std::min(src.height, b1 * kernels.rowBlock);
      if (y0 < y1) {
        kernels.horizontal(src.data, src.stride, src.width, c, y0, y1, h.View(), inter.get(),
                           interStride, scratch[size_t(p)].data());
      }
    });
  }
  // Vertical pass: bands of destination rows per thread.
  {
    const double work = double(v.taps.size()) * rowBytes;
    const int parts = ThreadsFor(work, threads, dst.height);
    RunParts(parts, [&](int p) {
      const int y0 = int(int64_t(dst.height) * p / parts);
      const int y1 = int(int64_t(dst.height) * (p + 1) / parts);
      kernels.vertical(inter.get(), interStride, rowBytes, y0, y1, v.View(), dst.data, dst.stride);
    });
  }
}

}  // namespace resample_detail

}  // namespace tilora
