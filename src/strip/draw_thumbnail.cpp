#include "strip/draw_thumbnail.h"

namespace tilora {

// The quick draw: the whole picture scaled into its rectangle by nearest sampling, drawn
// with its transparency.
void DrawThumbnail(Bitmap& strip, Picture& picture, Rect& rect, int, int, const std::string&,
                   std::mt19937&, const StripSettings&, const SystemColors&) {
  if (rect.IsEmpty()) return;
  StretchNearest(strip, rect, picture.pixels, picture.Alpha());
}

}  // namespace tilora
