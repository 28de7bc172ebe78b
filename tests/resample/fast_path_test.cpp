// The vector kernels against the extended-precision reference, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "raster/error.h"
#include "resample/passes.h"
#include "resample/resample.h"

namespace tilora {
namespace {

std::vector<ResampleEngine> FastEngines() {
  std::vector<ResampleEngine> out;
  for (ResampleEngine e :
       {ResampleEngine::Portable, ResampleEngine::Avx2, ResampleEngine::Avx512}) {
    if (ResampleEngineAvailable(e)) out.push_back(e);
  }
  return out;
}

// Pictures of several kinds: noise, hard black-and-white edges (the lobes clamp), smooth
// ramps, and flat areas with sparse spikes.
std::vector<uint8_t> RandomBytes(size_t count, int kind, std::mt19937& rng) {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i) {
    switch (kind) {
      case 0:
        out[i] = uint8_t(rng());
        break;
      case 1:
        out[i] = (rng() & 1) ? 255 : 0;
        break;
      case 2:
        out[i] = uint8_t(i * 7 / 3);
        break;
      default:
        out[i] = rng() % 13 == 0 ? uint8_t(rng()) : 128;
        break;
    }
  }
  return out;
}

struct Case {
  int sw, sh, dw, dh, channels, filter;
};

std::string Describe(const Case& c, ResampleEngine engine, int threads) {
  return std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" +
         std::to_string(c.dh) + " channels " + std::to_string(c.channels) + " filter " +
         std::to_string(c.filter) + " engine " + std::to_string(int(engine)) + " threads " +
         std::to_string(threads);
}

void ExpectSameAsReference(const Case& c, int kind, std::mt19937& rng) {
  const size_t srcStride = size_t(c.sw) * c.channels + 5;  // an odd stride on purpose
  const std::vector<uint8_t> src = RandomBytes(srcStride * size_t(c.sh), kind, rng);
  const ConstPlane in{src.data(), srcStride, c.sw, c.sh, c.channels};
  const size_t dstStride = size_t(c.dw) * c.channels + 3;
  std::vector<uint8_t> want(dstStride * size_t(c.dh), 77);
  std::string wantError;
  try {
    ResamplePlane(in, {want.data(), dstStride, c.dw, c.dh, c.channels}, c.filter,
                  ResampleEngine::Reference);
  } catch (const Error& e) {
    wantError = e.what();
  }
  for (ResampleEngine engine : FastEngines()) {
    for (int threads : {1, 3}) {
      std::vector<uint8_t> got(want.size(), 77);
      std::string gotError;
      try {
        ResamplePlane(in, {got.data(), dstStride, c.dw, c.dh, c.channels}, c.filter, engine,
                      threads);
      } catch (const Error& e) {
        gotError = e.what();
      }
      ASSERT_EQ(gotError, wantError) << Describe(c, engine, threads);
      ASSERT_TRUE(got == want) << Describe(c, engine, threads);
    }
  }
}

TEST(FastPath, MatchesTheReferenceOnRandomPicturesSizesAndFilters) {
  std::mt19937 rng(20261215);
  auto size = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
  for (int iteration = 0; iteration < 400; ++iteration) {
    Case c;
    c.filter = 1 + iteration % 7;
    c.channels = iteration % 5 == 4 ? 1 : 3;
    // Mostly moderate sizes, some strong shrinking, some tiny sources and destinations.
    switch (iteration % 4) {
      case 0:
        c = {size(1, 90), size(1, 90), size(1, 90), size(1, 90), c.channels, c.filter};
        break;
      case 1:
        c = {size(60, 400), size(40, 200), size(2, 30), size(2, 30), c.channels, c.filter};
        break;
      case 2:
        c = {size(1, 12), size(1, 12), size(1, 140), size(1, 70), c.channels, c.filter};
        break;
      default:
        c = {size(1, 6), size(1, 80), size(1, 6), size(1, 80), c.channels, c.filter};
        break;
    }
    ExpectSameAsReference(c, iteration % 4 == 3 ? 1 : int(rng() % 4), rng);
    if (HasFatalFailure()) return;
  }
}

TEST(FastPath, MatchesTheReferenceOnThumbnailShapedJobs) {
  std::mt19937 rng(4);
  for (const Case& c : {Case{1200, 900, 257, 191, 3, 6}, Case{640, 480, 96, 72, 3, 6},
                        Case{300, 200, 257, 191, 3, 6}, Case{500, 375, 61, 47, 1, 6},
                        Case{777, 333, 100, 43, 3, 5}, Case{777, 333, 100, 43, 3, 7},
                        // Enlarging rows longer than the kernels' ring of pixels.
                        Case{333, 20, 700, 45, 3, 6}, Case{333, 20, 700, 45, 1, 5},
                        // A row so long that its span outgrows the vector kernels' scratch.
                        Case{200000, 2, 3, 2, 3, 6}}) {
    ExpectSameAsReference(c, 0, rng);
  }
}

// A one-row picture through horizontal lists given by hand (vertical: the row itself), or
// the same as one column through vertical lists.
uint8_t ThroughList(const std::vector<Tap>& taps, const std::vector<uint8_t>& bytes, bool vertical,
                    ResampleEngine engine) {
  const int n = int(bytes.size());
  TapList list;
  list.room = int(taps.size());
  list.taps = taps;
  TapList identity;
  identity.room = 1;
  identity.taps = {{0, 1.0f}};
  uint8_t out = 0;
  const ConstPlane src{bytes.data(), vertical ? 1 : bytes.size(), vertical ? 1 : n,
                       vertical ? n : 1, 1};
  const Plane dst{&out, 1, 1, 1, 1};
  if (engine == ResampleEngine::Reference) {
    resample_detail::ReferencePasses(src, dst, {vertical ? identity : list},
                                     {vertical ? list : identity});
  } else {
    resample_detail::FastPasses(src, dst, {vertical ? identity : list},
                                {vertical ? list : identity}, engine, 1);
  }
  return out;
}

TEST(FastPath, TheDoubleRoundingCornersGiveTheDefinedBytes) {
  const struct {
    const char* what;
    std::vector<Tap> taps;
    std::vector<uint8_t> bytes;
    uint8_t expected;
  } cases[] = {
      // sum 2^-70, then + 97 * 172961 * 2^-24 = 1 + 2^-24: the extended sum drops 2^-70
      // and the tie goes to 1; a fused multiply-add would make 1 + 2^-23. Subtracting 0.5
      // leaves 0.5 (rounds to 0) against 0.5 + 2^-23 (rounds to 1).
      {"tiny running sum",
       {{0, std::ldexp(1.0f, -70)}, {1, std::ldexp(172961.0f, -24)}, {2, -0.5f}},
       {1, 97, 1},
       0},
      // sum 1, then + 205 * 10475530 * 2^-55 = 2^-24 + 2^-54: just above the midpoint, so
      // 1 + 2^-23 (a double would round to the midpoint and then to 1).
      {"just above a midpoint",
       {{0, 1.0f}, {1, std::ldexp(10475530.0f, -55)}, {2, -0.5f}},
       {1, 205, 1},
       1},
  };
  for (const auto& c : cases) {
    for (bool vertical : {false, true}) {
      EXPECT_EQ(ThroughList(c.taps, c.bytes, vertical, ResampleEngine::Reference), c.expected)
          << c.what;
      for (ResampleEngine engine : FastEngines()) {
        EXPECT_EQ(ThroughList(c.taps, c.bytes, vertical, engine), c.expected)
            << c.what << " engine " << int(engine) << (vertical ? " vertical" : "");
      }
    }
  }
}

TEST(FastPath, OnlyListsWithWidelySpreadWeightsAreSummedExactly) {
  const std::vector<Tap> tiny = {{0, std::ldexp(1.0f, -70)}, {1, std::ldexp(172961.0f, -24)}};
  EXPECT_TRUE(resample_detail::NeedsExactSum(tiny.data(), 2));
  // A tiny weight after the large ones cannot meet a tiny running sum.
  const std::vector<Tap> tinyLast = {{1, std::ldexp(172961.0f, -24)}, {0, std::ldexp(1.0f, -70)}};
  EXPECT_FALSE(resample_detail::NeedsExactSum(tinyLast.data(), 2));
  // Same-size Lanczos3: weights of about 2^-26 beside 1.
  const std::vector<TapList> same = BuildTapLists(50, 50, 1.0f, FilterTable[6]);
  for (const TapList& l : same) {
    EXPECT_FALSE(resample_detail::NeedsExactSum(l.taps.data(), int(l.taps.size())));
  }
}

}  // namespace
}  // namespace tilora
