// The filtered resampler and the quality thumbnail, beside decoding a JPEG of the same size.
//   TILORA_BENCH_JPEG=photo.jpg  decode that file instead of a generated 4000 x 3000 one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "picture/picture_loader.h"
#include "resample/passes.h"
#include "resample/resample.h"
#include "strip/quality_thumbnail.h"

namespace tilora {
namespace {

// Smooth shapes with some texture and grain, so that a JPEG of it decodes like a photo.
Bitmap PhotoLike(int w, int h) {
  // Seeded with a fixed value, so every run and every size gets the same grain, and so the same
  // JPEG and comparable timings.
  Bitmap b(w, h);
  std::mt19937 rng(1);
  for (int y = 0; y < h; ++y) {
    uint8_t* p = b.Row(y);
    for (int x = 0; x < w; ++x) {
      // A slow wave across the picture plus a finer diagonal texture; before grain it spans
      // roughly 128 minus 95 to 128 plus 95.
      const double base =
          128 + 70 * std::sin(x / 97.0) * std::cos(y / 131.0) + 25 * std::sin((x + 2 * y) / 13.0);
      for (int ch = 0; ch < 3; ++ch) {
        // Channel 0 gets no extra wave and channel 2 up to plus or minus 40; the grain rng() % 17
        // - 8 lies in -8 to 8.
        const double v = base + 20 * ch * std::cos(x / 211.0) + int(rng() % 17) - 8;
        // Clamped to 0..255 before rounding: 128 + 95 + 40 + 8 = 271 at the top would otherwise
        // wrap in the uint8_t cast.
        p[3 * x + ch] = uint8_t(std::lround(std::fmin(255, std::fmax(0, v))));
      }
    }
  }
  return b;
}

// Each size is generated once per process and shared by every benchmark that asks for it; the
// returned reference stays valid because later emplace calls on a std::map never move existing
// nodes.
const Bitmap& Source(int w, int h) {
  static std::map<std::pair<int, int>, Bitmap> cache;
  auto it = cache.find({w, h});
  if (it == cache.end()) it = cache.emplace(std::pair{w, h}, PhotoLike(w, h)).first;
  return it->second;
}

// Counts the Lanczos3 tap lists for resizing n samples to m for which NeedsExactSum is true (each
// true adds 1); it is called once per axis.
int ExactLists(int n, int m) {
  int exact = 0;
  for (const TapList& l : BuildTapLists(n, m, ResampleScale(n, m), FilterTable[kLanczos3Filter])) {
    exact += resample_detail::NeedsExactSum(l.taps.data(), int(l.taps.size()));
  }
  return exact;
}

void BM_Lanczos3(benchmark::State& state, int sw, int sh, int dw, int dh, ResampleEngine engine,
                 int threads) {
  // Skipped before the source is touched, so an engine the processor lacks costs no setup.
  if (!ResampleEngineAvailable(engine)) {
    state.SkipWithError("engine not available on this processor");
    return;
  }
  const Bitmap& src = Source(sw, sh);
  // Allocated once outside the loop, so only the resampling itself is timed.
  Bitmap dst(dw, dh);
  for (auto _ : state) {
    ResampleBitmap(src, dst, kLanczos3Filter, engine, threads);
    benchmark::DoNotOptimize(dst.Data());
  }
  // An iteration-invariant rate is multiplied by the iteration count and divided by the time: 4000
  // x 3000 gives 12 source megapixels per iteration.
  state.counters["src_Mpx/s"] =
      benchmark::Counter(double(sw) * sh * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["exact_lists"] = ExactLists(sw, dw) + ExactLists(sh, dh);
}

using E = ResampleEngine;
BENCHMARK_CAPTURE(BM_Lanczos3, 4000x3000_to_257x191, 4000, 3000, 257, 191, E::Auto, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Lanczos3, 4000x3000_to_257x191_avx512_1thread, 4000, 3000, 257, 191, E::Avx512,
                  1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Lanczos3, 4000x3000_to_257x191_avx2_1thread, 4000, 3000, 257, 191, E::Avx2, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The slow engines run a fixed small number of iterations instead of letting the library pick the
// count.
BENCHMARK_CAPTURE(BM_Lanczos3, 4000x3000_to_257x191_portable_1thread, 4000, 3000, 257, 191,
                  E::Portable, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Lanczos3, 4000x3000_to_257x191_reference, 4000, 3000, 257, 191, E::Reference,
                  1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Lanczos3, 1000x750_to_257x191, 1000, 750, 257, 191, E::Auto, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Lanczos3, 1000x750_to_257x191_reference, 1000, 750, 257, 191, E::Reference, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Lanczos3, enlarge_400x300_to_1200x900, 400, 300, 1200, 900, E::Auto, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Lanczos3, enlarge_400x300_to_1200x900_reference, 400, 300, 1200, 900,
                  E::Reference, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_QualityThumbnail(benchmark::State& state, int sw, int sh, int dw, int dh) {
  const Bitmap& src = Source(sw, sh);
  for (auto _ : state) {
    // Each iteration gets a fresh Picture holding a copy of the source, with the copy's cost kept
    // out of the timing.
    state.PauseTiming();
    Picture picture;
    picture.pixels = src;
    state.ResumeTiming();
    // The target rectangle is dw by dh, here 257 by 191, with its corner at 10,10.
    QualityThumbnail(picture, Rect{10, 10, 10 + dw, 10 + dh});
    benchmark::DoNotOptimize(picture.pixels.Data());
  }
}
BENCHMARK_CAPTURE(BM_QualityThumbnail, 4000x3000_to_257x191, 4000, 3000, 257, 191)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A 4000 x 3000 JPEG at quality 90 made by cjpeg from the same picture, once per run.
std::string BenchJpeg() {
  // The environment variable is checked on every call and wins over the generated file.
  if (const char* given = std::getenv("TILORA_BENCH_JPEG")) return given;
  // Empty means the file has not been made yet; after a failed cjpeg it stays empty, so a later
  // call tries again.
  static std::string path;
  if (!path.empty()) return path;
  const std::string ppm = "/tmp/tilora_bench_resample.ppm";
  const std::string jpg = "/tmp/tilora_bench_resample.jpg";
  const Bitmap& b = Source(4000, 3000);
  if (FILE* f = std::fopen(ppm.c_str(), "wb")) {
    std::fprintf(f, "P6\n%d %d\n255\n", b.Width(), b.Height());
    for (int y = 0; y < b.Height(); ++y) {
      const uint8_t* p = b.Row(y);
      for (int x = 0; x < b.Width(); ++x) {
        // Each Bitmap pixel's three bytes are written in reverse to give PPM's red, green, blue
        // order.
        const uint8_t rgb[3] = {p[3 * x + 2], p[3 * x + 1], p[3 * x]};
        std::fwrite(rgb, 1, 3, f);
      }
    }
    std::fclose(f);
  }
  const std::string command = "cjpeg -quality 90 -outfile " + jpg + " " + ppm;
  // On failure the empty path makes BM_DecodeJpeg skip, and the PPM is left in place.
  if (std::system(command.c_str()) != 0) return "";
  std::remove(ppm.c_str());
  path = jpg;
  return path;
}

void BM_DecodeJpeg(benchmark::State& state) {
  // Fetched before the loop, so writing the PPM and running cjpeg are never timed.
  const std::string path = BenchJpeg();
  if (path.empty()) {
    state.SkipWithError("no JPEG (cjpeg missing?)");
    return;
  }
  double pixels = 0;
  for (auto _ : state) {
    Picture p = LoadPicture(path);
    // Taken from the decoded picture, so the rate also holds for a file given through
    // TILORA_BENCH_JPEG.
    pixels = double(p.Width()) * p.Height();
    benchmark::DoNotOptimize(p.pixels.Data());
  }
  state.counters["src_Mpx/s"] =
      benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tilora
