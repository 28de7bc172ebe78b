#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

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
// x = sum + b * weight once, is the double rounding: first to 64 bits, then to 24. Rounding
// is monotonic and every float midpoint is an extended number, so the two agree unless the
// first rounding lands exactly on a float midpoint M that x is not, i.e.
// 0 < |x - M| <= half an extended ulp of M = 2^(e(M) - 64), e() being the binary exponent.
//
// Every weight of a list is a multiple of q = 2^(e(wmin) - 23), the last place of its
// smallest weight, so every product and, by induction, every rounded running sum is an
// integer multiple of q (a multiple of q smaller than 2^24 q is itself a float). M is a
// multiple of 2^(e(M) - 24). So a non-zero x - M is at least min(q, 2^(e(M) - 24)), and
// the bad case needs q <= 2^(e(M) - 64). The running sums, and so M, stay below
// 2 * 255 * sum|w| for lists of up to 2^20 taps (each step grows the bound by less than
// 2^-23). A list whose q exceeds 2^(e(that bound) + 1 - 64) therefore gives the same bytes
// by fused multiply-adds; the others, with weights spread over more than about 2^32
// (the far tails of B-Spline, Mitchell, Bell, Hermite and, very rarely, Lanczos3), are
// summed in extended precision. Example of the bad case: sum 2^-70, b = 97,
// weight 172961 * 2^-24 gives 1 by the definition and 1 + 2^-23 by a fused multiply-add.
// Double precision would be no cure: sum 1, b = 205, weight 10475530 * 2^-55 gives
// 1 + 2^-23 as defined and by a fused multiply-add, but 1 through a double.
bool NeedsExactSum(const Tap* taps, int count) {
  if (count == 0) return false;
  if (count > (1 << 20)) return true;
  double sumAbs = 0;
  float minAbs = std::numeric_limits<float>::infinity();
  for (int k = 0; k < count; ++k) {
    const float a = std::fabs(taps[k].weight);
    sumAbs += a;
    minAbs = std::min(minAbs, a);
  }
  const int eMin = std::ilogb(minAbs);
  const int eBound = std::ilogb(2 * 255 * sumAbs) + 1;
  return !(eMin - 23 > eBound - 64);
}

namespace {

struct PackedTaps {
  std::vector<Tap> taps;
  std::vector<int32_t> start;
  std::vector<uint8_t> exact;
  std::vector<int32_t> reach;

  explicit PackedTaps(const std::vector<TapList>& lists) {
    size_t total = 0;
    for (const TapList& l : lists) total += l.taps.size();
    taps.reserve(total);
    start.reserve(lists.size() + 1);
    start.push_back(0);
    for (const TapList& l : lists) {
      taps.insert(taps.end(), l.taps.begin(), l.taps.end());
      start.push_back(int32_t(taps.size()));
      exact.push_back(NeedsExactSum(l.taps.data(), int(l.taps.size())));
      int32_t r = 0;
      for (const Tap& t : l.taps) r = std::max(r, t.index);
      reach.push_back(r);
    }
  }
  TapTable View() const {
    return {taps.data(), start.data(), exact.data(), reach.data(), int(exact.size())};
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

// Runs work(part) for part = 0 .. parts - 1, on new threads but for part 0, which runs on
// the caller's. A thread that cannot be started leaves its part to the caller.
template <typename Work>
void RunParts(int parts, const Work& work) {
  std::vector<std::thread> threads;
  std::vector<int> leftOver;
  for (int p = 1; p < parts; ++p) {
    try {
      threads.emplace_back(work, p);
    } catch (const std::system_error&) {
      leftOver.push_back(p);
    }
  }
  work(0);
  for (int p : leftOver) work(p);
  for (std::thread& t : threads) t.join();
}

// Below this many multiply-adds a pass stays on one thread: starting one costs more.
constexpr double kWorkPerThread = 1 << 20;

int ThreadsFor(double work, int requested, int jobs) {
  int n = requested > 0 ? requested : int(std::max(1u, std::thread::hardware_concurrency()));
  if (requested <= 0) n = std::min(n, int(std::max(1.0, work / kWorkPerThread)));
  return std::max(1, std::min(n, jobs));
}

}  // namespace

void FastPasses(ConstPlane src, Plane dst, const std::vector<TapList>& horizontal,
                const std::vector<TapList>& vertical, ResampleEngine engine, int threads) {
  const KernelSet& kernels = KernelsFor(engine);
  const int c = src.channels;
  const int rowBytes = dst.width * c;
  const size_t interStride = size_t(rowBytes);
  std::vector<uint8_t> inter(interStride * size_t(src.height));

  const PackedTaps h(horizontal);
  const PackedTaps v(vertical);

  // Horizontal pass: whole blocks of source rows per thread, each with its own scratch.
  {
    const int blocks = (src.height + kernels.rowBlock - 1) / kernels.rowBlock;
    const double work = double(h.taps.size()) * src.height * c;
    const int parts = ThreadsFor(work, threads, blocks);
    const size_t scratchSize = kernels.horizontalScratch(src.width * c);
    std::vector<std::vector<float>> scratch(static_cast<size_t>(parts));
    for (auto& s : scratch) s.resize(scratchSize);
    RunParts(parts, [&](int p) {
      const int b0 = int(int64_t(blocks) * p / parts), b1 = int(int64_t(blocks) * (p + 1) / parts);
      const int y0 = b0 * kernels.rowBlock, y1 = std::min(src.height, b1 * kernels.rowBlock);
      if (y0 < y1) {
        kernels.horizontal(src.data, src.stride, src.width, c, y0, y1, h.View(), inter.data(),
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
      kernels.vertical(inter.data(), interStride, rowBytes, y0, y1, v.View(), dst.data, dst.stride);
    });
  }
}

}  // namespace resample_detail

}  // namespace tilora
