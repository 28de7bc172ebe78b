#include "strip/quality_thumbnail.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "resample/resample.h"

namespace tilora {

void QualityThumbnail(Picture& picture, const Rect& rect) {
  if (picture.Unrendered()) {
    // A metafile played at the thumbnail's size is its best thumbnail: nothing to resample.
    RenderVector(picture, rect.Width(), rect.Height());
    picture.vector.reset();
    return;
  }
  // The picture's own pixels are its bitmap, whatever the format of its file.
  Bitmap source = std::move(picture.pixels);
  std::vector<uint8_t> sourceAlpha = std::move(picture.alpha);
  picture.pixels = Bitmap();
  picture.alpha.clear();
  picture.vector.reset();
  // An alpha plane that is opaque throughout says nothing; resampling it would only turn
  // 255 into the slightly lower sums of the unnormalised weights and let the strip show
  // through.
  const bool opaque =
      std::all_of(sourceAlpha.begin(), sourceAlpha.end(), [](uint8_t a) { return a == 255; });
  const bool resampleAlpha = !picture.keyColor && !opaque;

  // The thumbnail starts as the picture cut or padded to the rectangle at the top-left
  // corner: white, and opaque, where the picture does not reach. That is what shows when
  // the resampler refuses the sizes.
  const int width = std::max(0, rect.Width());
  const int height = std::max(0, rect.Height());
  Bitmap thumb(width, height);
  std::vector<uint8_t> alpha;
  if (resampleAlpha) alpha.assign(size_t(width) * size_t(height), 255);
  const int keepW = std::min(width, source.Width());
  const int keepH = std::min(height, source.Height());
  for (int y = 0; y < keepH && keepW > 0; ++y) {
    std::memcpy(thumb.Row(y), source.Row(y), size_t(keepW) * 3);
    if (resampleAlpha) {
      std::memcpy(alpha.data() + size_t(y) * size_t(width),
                  sourceAlpha.data() + size_t(y) * size_t(source.Width()), size_t(keepW));
    }
  }

  try {
    ResampleBitmap(source, thumb, kLanczos3Filter);
    if (resampleAlpha) {
      const ConstPlane from{sourceAlpha.data(), size_t(source.Width()), source.Width(),
                            source.Height(), 1};
      const Plane to{alpha.data(), size_t(width), width, height, 1};
      ResamplePlane(from, to, kLanczos3Filter);
    }
  } catch (const std::exception&) {
    // The resampler writes nothing when it fails; the cut picture stays.
  }

  picture.pixels = std::move(thumb);
  picture.alpha = std::move(alpha);
}

}  // namespace tilora
