// WriteGifFile on a photo-sized strip: the octree pass, the cached mapping and LZW.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "gif/gif_writer.h"
#include "raster/bitmap.h"
#include "raster/byte_sink.h"

namespace tilora {
namespace {

// Smooth colour waves with grain: many colours, few long runs, like a sheet of photos.
Bitmap PhotoLikeStrip(int width, int height) {
  Bitmap strip(width, height);
  uint32_t state = 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int grain = int(state >> 27) - 16;
      auto channel = [&](double v) { return uint8_t(std::clamp(int(v) + grain, 0, 255)); };
      strip.SetPixel(x, y,
                     Color(channel(128 + 120 * std::sin(x / 37.0) * std::cos(y / 53.0)),
                           channel(128 + 120 * std::sin((x + y) / 71.0)),
                           channel(128 + 120 * std::cos(x / 29.0 - y / 41.0))));
    }
  }
  return strip;
}

// Counts the bytes without keeping them, so the sink costs nothing.
class CountingSink : public ByteSink {
 public:
  void Write(const void*, size_t size) override { bytes += size; }
  size_t bytes = 0;
};

void BM_WriteGifFile(benchmark::State& state) {
  const Bitmap strip = PhotoLikeStrip(2000, 2000);
  const bool transparent = state.range(0) != 0;
  size_t bytes = 0;
  for (auto _ : state) {
    CountingSink sink;
    WriteGifFile(sink, strip, transparent, TransparentColorOf(strip));
    bytes = sink.bytes;
  }
  state.counters["file_bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations() * int64_t(strip.Width()) * strip.Height());
}
BENCHMARK(BM_WriteGifFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tilora
