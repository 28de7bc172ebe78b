#include "resample/resample.h"

#include <cmath>
#include <memory>
#include <mutex>

#include "raster/error.h"
#include "resample/passes.h"

namespace tilora {

namespace {

using Extended = long double;

uint8_t ToByte(float sum) {
  if (sum > 255) return 255;
  if (sum < 0) return 0;
  return uint8_t(std::nearbyint(sum));  // ties to even in the default rounding mode
}

using SharedLists = std::shared_ptr<const std::vector<TapList>>;

// Photos from one camera share their size, so most thumbnails of a folder need the very tap
// lists of the one before, and building them (a sine or two a tap, in extended precision)
// costs a good part of a resample. The last few sets are kept for any thread to reuse.
SharedLists TapListsFor(int n, int m, float scale, int filterIndex) {
  struct Entry {
    int n, m, filterIndex;
    float scale;
    SharedLists lists;
  };
  struct Recent {
    std::mutex mutex;
    std::vector<Entry> entries;  // the newest last
  };
  constexpr size_t kKept = 8;
  constexpr size_t kMostTaps = size_t(1) << 18;  // 2 MiB of taps a set
  // Never destroyed: a thread may still be resampling while the process ends.
  static Recent* const recent = new Recent;
  {
    const std::lock_guard<std::mutex> lock(recent->mutex);
    for (const Entry& e : recent->entries) {
      if (e.n == n && e.m == m && e.filterIndex == filterIndex && e.scale == scale) return e.lists;
    }
  }
  SharedLists lists = std::make_shared<const std::vector<TapList>>(
      BuildTapLists(n, m, scale, FilterTable[size_t(filterIndex)]));
  size_t taps = 0;
  for (const TapList& l : *lists) taps += l.taps.size();
  if (taps <= kMostTaps) {
    const std::lock_guard<std::mutex> lock(recent->mutex);
    if (recent->entries.size() == kKept) recent->entries.erase(recent->entries.begin());
    recent->entries.push_back(Entry{n, m, filterIndex, scale, lists});
  }
  return lists;
}

}  // namespace

uint8_t ExactTapByte(const uint8_t* base, ptrdiff_t step, const Tap* taps, int count) {
  float sum = 0.0f;
  for (int k = 0; k < count; ++k) {
    sum = float(Extended(sum) + Extended(base[taps[k].index * step]) * Extended(taps[k].weight));
  }
  return ToByte(sum);
}

namespace resample_detail {

void ReferencePasses(ConstPlane src, Plane dst, const std::vector<TapList>& horizontal,
                     const std::vector<TapList>& vertical) {
  const int c = src.channels;
  const size_t interStride = size_t(dst.width) * size_t(c);
  std::vector<uint8_t> inter(interStride * size_t(src.height));
  for (int y = 0; y < src.height; ++y) {
    const uint8_t* row = src.data + size_t(y) * src.stride;
    for (int i = 0; i < dst.width; ++i) {
      const TapList& list = horizontal[size_t(i)];
      for (int ch = 0; ch < c; ++ch) {
        inter[size_t(y) * interStride + size_t(i) * c + ch] =
            ExactTapByte(row + ch, c, list.taps.data(), int(list.taps.size()));
      }
    }
  }
  // Column by column through the intermediate, stepping by its row distance.
  for (size_t x = 0; x < interStride; ++x) {
    for (int i = 0; i < dst.height; ++i) {
      const TapList& list = vertical[size_t(i)];
      dst.data[size_t(i) * dst.stride + x] = ExactTapByte(inter.data() + x, ptrdiff_t(interStride),
                                                          list.taps.data(), int(list.taps.size()));
    }
  }
}

}  // namespace resample_detail

ConstPlane PlaneOf(const Bitmap& bitmap) {
  return {bitmap.Data(), bitmap.Stride(), bitmap.Width(), bitmap.Height(), 3};
}

Plane PlaneOf(Bitmap& bitmap) {
  return {bitmap.Data(), bitmap.Stride(), bitmap.Width(), bitmap.Height(), 3};
}

void ResamplePlane(ConstPlane src, Plane dst, int filterIndex, ResampleEngine engine, int threads) {
  if (filterIndex < 1 || filterIndex >= int(FilterTable.size())) {
    throw Error(Format("Unknown filter index %d", filterIndex));
  }
  if (src.width < 1 || src.height < 1) throw Error("Source bitmap too small");
  const float sx = ResampleScale(src.width, dst.width);
  const float sy = ResampleScale(src.height, dst.height);
  // The vertical scale is checked here too, not after the horizontal pass: the caller
  // cannot tell the difference, as the destination is untouched either way.
  if (sx == 0 || sy == 0) throw Error("Division by zero");
  if (dst.width <= 0 || dst.height <= 0) return;
  const SharedLists horizontal = TapListsFor(src.width, dst.width, sx, filterIndex);
  const SharedLists vertical = TapListsFor(src.height, dst.height, sy, filterIndex);
  if (engine == ResampleEngine::Auto) {
    engine = ResampleEngineAvailable(ResampleEngine::Avx512) ? ResampleEngine::Avx512
             : ResampleEngineAvailable(ResampleEngine::Avx2) ? ResampleEngine::Avx2
                                                             : ResampleEngine::Portable;
  }
  if (engine == ResampleEngine::Reference) {
    resample_detail::ReferencePasses(src, dst, *horizontal, *vertical);
  } else {
    resample_detail::FastPasses(src, dst, *horizontal, *vertical, engine, threads);
  }
}

void ResampleBitmap(const Bitmap& src, Bitmap& dst, int filterIndex, ResampleEngine engine,
                    int threads) {
  ResamplePlane(PlaneOf(src), PlaneOf(dst), filterIndex, engine, threads);
}

void ResampleBitmap(const Bitmap& src, Bitmap& dst, int filterIndex) {
  ResampleBitmap(src, dst, filterIndex, ResampleEngine::Auto, 0);
}

}  // namespace tilora
