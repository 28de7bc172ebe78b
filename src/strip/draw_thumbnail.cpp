#include "strip/draw_thumbnail.h"

#include <optional>

#include "raster/path.h"
#include "strip/build_strip.h"
#include "strip/clip_shape.h"
#include "strip/quality_thumbnail.h"
#include "strip/text.h"

namespace tilora {

namespace {

ImageStyle PickStyle(ImageStyle style, std::mt19937& generator) {
  if (style != ImageStyle::Random) return style;
  // "Random" draws one of the three clip shapes anew for every thumbnail.
  std::uniform_int_distribution<int> pick(0, 2);
  return static_cast<ImageStyle>(pick(generator));
}

std::optional<Mask> ClipShapeOf(ImageStyle style, const Rect& rect, int cell) {
  switch (style) {
    case ImageStyle::Rectangle:
      return RectangleShape(rect);
    case ImageStyle::Rounded:
      return RoundedShape(rect, cell < 100 ? 10 : 15);
    case ImageStyle::Ellipse:
      return EllipseShape(rect);
    default:
      return std::nullopt;  // the 3D styles draw over the whole rectangle
  }
}

// Copies the quality thumbnail at its own size; a key colour's exact pixels are left out.
void DrawQuality(Bitmap& strip, const Picture& thumb, const Rect& rect, const Mask* clip) {
  if (!thumb.keyColor) {
    DrawAt(strip, rect.left, rect.top, thumb.pixels, thumb.Alpha(), clip);
    return;
  }
  const Color key = *thumb.keyColor;
  const Rect placed{rect.left, rect.top, rect.left + thumb.Width(), rect.top + thumb.Height()};
  const Rect visible = placed.Intersected(strip.Bounds());
  for (int y = visible.top; y < visible.bottom; ++y)
    for (int x = visible.left; x < visible.right; ++x) {
      if (clip && !clip->Contains(x, y)) continue;
      const Color c = thumb.pixels.Pixel(x - rect.left, y - rect.top);
      if (c != key) strip.SetPixel(x, y, c);
    }
}

std::string CaptionText(const StripSettings& s, int n, const std::string& entry) {
  if (s.number && s.filename) return std::to_string(n) + ". " + FileNameOf(entry);
  if (s.number) return std::to_string(n) + ".";
  if (s.filename) return FileNameOf(entry);
  return {};
}

}  // namespace

void DrawThumbnail(Bitmap& strip, Picture& picture, Rect& rect, int cell, int n,
                   const std::string& entry, std::mt19937& generator, const StripSettings& settings,
                   const SystemColors& colors, GlyphEdges captionEdges, bool madeThumbnail) {
  const ImageStyle style = PickStyle(settings.style, generator);
  // A picture too flat or too narrow for its cell leaves no room for a thumbnail.
  if (rect.IsEmpty()) return;

  const std::optional<Mask> clip = ClipShapeOf(style, rect, cell);
  const Mask* clipMask = clip ? &*clip : nullptr;
  if (settings.preview) {
    // A metafile is played at the size of its thumbnail.
    if (picture.Unrendered()) RenderVector(picture, rect.Width(), rect.Height());
    StretchNearest(strip, rect, picture.pixels, picture.Alpha(), clipMask);
  } else {
    if (!madeThumbnail) QualityThumbnail(picture, rect);
    DrawQuality(strip, picture, rect, clipMask);
  }

  const int w = settings.frameWidth;
  if (w > 0) {
    switch (style) {
      case ImageStyle::Lowered3D:
        DrawBevel(strip, rect, colors.darkShadow3D, colors.light3D, w);
        break;
      case ImageStyle::Raised3D:
        DrawBevel(strip, rect, colors.light3D, colors.darkShadow3D, w);
        break;
      default:
        FillMask(strip, InnerBand(*clip, w), settings.frameColor.Resolve(colors));
        break;
    }
  }

  const std::string caption = CaptionText(settings, n, entry);
  if (!caption.empty()) {
    const TextFont& font = settings.captionFont;
    DrawText(strip, rect.left + 5, rect.bottom - font.height - 5, caption, font, std::nullopt,
             captionEdges);
  }
}

}  // namespace tilora
