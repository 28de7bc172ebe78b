#include "strip/build_strip.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <random>

#include "picture/picture_loader.h"
#include "raster/error.h"
#include "raster/path.h"
#include "raster/work_pool.h"
#include "strip/decode_ahead.h"
#include "strip/draw_thumbnail.h"
#include "strip/quality_thumbnail.h"
#include "strip/text.h"

namespace tilora {

namespace {

constexpr const char* kCreditText = "Created with Tilora";

// Decoded pixels waiting for the builder, besides the picture being drawn: three 12-megapixel
// photos.
constexpr size_t kDecodeBudgetBytes = size_t(128) << 20;

// offset = cell / 2 - b / 2 in floating point, rounded half to even.
int CentringOffset(int cell, int b) {
  return static_cast<int>(std::nearbyint(cell / 2.0 - b / 2.0));
}

void PaintBackground(Bitmap& strip, const StripSettings& settings, const SystemColors& colors,
                     bool& transparent) {
  Rect edge = strip.Bounds();
  switch (settings.background) {
    case BackgroundMode::Color:
      strip.Fill(settings.backgroundColor.Resolve(colors));
      break;
    case BackgroundMode::Graphic: {
      // Without a chosen graphic the strip stays white and has no edge.
      if (settings.backgroundGraphic.empty()) return;
      try {
        Picture graphic = LoadPicture(settings.backgroundGraphic);
        // Tiles are drawn at the graphic's natural size, of which the strip shows at most
        // its own size.
        RenderTile(graphic, strip.Width(), strip.Height());
        TileGraphic(strip, graphic);
      } catch (const std::exception& e) {
        // The graphic was chosen long before this build: say which file failed.
        throw Error(Format("Cannot load the background graphic \"%s\". %s",
                           settings.backgroundGraphic.c_str(), e.what()));
      }
      break;
    }
    case BackgroundMode::Transparent:
      strip.Fill(kSeeThrough);
      transparent = true;
      return;
  }
  switch (settings.edge) {
    case EdgeStyle::ThreeD:
      DrawBevel(strip, edge, colors.light3D, colors.darkShadow3D, 2);
      break;
    case EdgeStyle::Plain: {
      const Color frame = settings.frameColor.Resolve(colors);
      DrawBevel(strip, edge, frame, frame, 1);
      break;
    }
    case EdgeStyle::None:
      break;
  }
}

DecodedPicture Decode(const StripHost& host, const std::string& file) {
  DecodedPicture decoded;
  decoded.picture = host.Load(file);
  decoded.width = decoded.picture.Width();
  decoded.height = decoded.picture.Height();
  decoded.decodedBytes = PixelBytes(decoded.picture);
  return decoded;
}

// A quality thumbnail depends only on the picture and the size of its rectangle, which the
// cell fixes: a worker makes it right after the decode, and the builder only places it.
// Metafiles (played back through the toolkit's painter) and pictures that fit no rectangle
// are left to the builder, which then fails or draws nothing exactly as it would have.
void MakeQualityThumbnail(const StripHost& host, const std::string& file, int cell,
                          DecodedPicture& decoded) {
  if (decoded.picture.Unrendered() || decoded.width <= 0 || decoded.height <= 0) return;
  const Rect rect = FitToCell(decoded.width, decoded.height, cell).Shrunk(2);
  if (rect.IsEmpty()) return;
  try {
    QualityThumbnail(decoded.picture, rect);
    decoded.qualityThumbnail = true;
  } catch (const std::exception&) {
    // The picture was spent on the attempt; the builder gets it whole and tries again.
    decoded = Decode(host, file);
  }
}

void DrawCreditLine(Bitmap& strip, const StripSettings& settings, const SystemColors& colors,
                    GlyphEdges edges) {
  const TextFont font = CreditFont();
  const int x = strip.Width() - TextAdvance(kCreditText, font) - 10;
  const int y = strip.Height() - font.height - 5;
  std::optional<Color> box;
  if (settings.background == BackgroundMode::Transparent) {
    box = settings.backgroundColor.Resolve(colors);
  }
  DrawText(strip, x, y, kCreditText, font, box, edges);
}

}  // namespace

int StripGrid::CellAt(int x, int y) const {
  if (cell <= 0 || cols <= 0) return -1;
  const int dx = x - margin, dy = y - margin;
  if (dx < 0 || dy < 0) return -1;
  const int c = dx / cell, r = dy / cell;
  if (c >= cols) return -1;
  const long long index = (long long)r * cols + c;
  return index < count ? int(index) : -1;
}

Rect FitToCell(int pictureWidth, int pictureHeight, int cell) {
  const int64_t w = pictureWidth, h = pictureHeight;
  if (w <= 0 && h <= 0) throw Error("Cannot fit an empty picture (division by zero)");
  Rect rect;
  if (w > h) {
    const int b = static_cast<int>(h * cell / w);
    const int offset = CentringOffset(cell, b);
    rect.right = cell;
    rect.top = offset;
    rect.bottom = b + offset;
  } else {
    const int b = static_cast<int>(w * cell / h);
    const int offset = CentringOffset(cell, b);
    rect.bottom = cell;
    rect.left = offset;
    rect.right = b + offset;
  }
  return rect;
}

void TileGraphic(Bitmap& bitmap, const Picture& graphic) {
  // Steps of 0 would never end: an empty graphic is a picture that failed to load.
  if (graphic.Width() <= 0 || graphic.Height() <= 0) {
    throw Error("Cannot load image. The background graphic has no pixels.");
  }
  for (int y = 0; y < bitmap.Height(); y += graphic.Height()) {
    for (int x = 0; x < bitmap.Width(); x += graphic.Width()) {
      DrawAt(bitmap, x, y, graphic.pixels, graphic.Alpha());
    }
  }
}

void DrawBevel(Bitmap& bitmap, Rect& rect, Color a, Color z, int w) {
  for (int k = 0; k < w; ++k) {
    const int l = rect.left + k, t = rect.top + k, r = rect.right - k, b = rect.bottom - k;
    bitmap.Fill(Rect{l, t, r - 1, t + 1}, a);  // top row, l .. r-2
    bitmap.Fill(Rect{l, t, l + 1, b - 1}, a);  // left column, t .. b-2
    bitmap.Fill(Rect{r - 1, t, r, b}, z);      // right column, t .. b-1
    bitmap.Fill(Rect{l, b - 1, r, b}, z);      // bottom row, l .. r-1
  }
  if (w > 0) rect = rect.Shrunk(w);
}

StripResult BuildStrip(StripHost& host, int cols, int width) {
  if (cols < 1) cols = 1;
  StripResult result;
  const StripSettings startSettings = host.Settings();
  const SystemColors startColors = host.Colors();

  const int margin = StripGrid::kMargin;
  const int cell = (width - 2 * margin) / cols;
  result.grid = StripGrid{cell, cols, margin, 0};
  host.SetCellRect(Rect{0, 0, cell, cell});
  if (cell <= 0)
    throw Error(Format("A strip %d pixels wide has no room for %d columns", width, cols));

  const int count = host.FileCount();
  const int rows = (count + cols - 1) / cols;
  const int64_t height = int64_t(rows) * (cell + 4) + 4;
  CheckPictureSize(width, height);
  result.bitmap = Bitmap(width, int(height));
  result.transparent = false;
  PaintBackground(result.bitmap, startSettings, startColors, result.transparent);
  const GlyphEdges edges = result.transparent ? GlyphEdges::Hard : GlyphEdges::Smooth;

  std::mt19937 generator(host.RandomSeed());
  // Pictures are decoded on the work pool, as many at once as it has threads, while the
  // builder draws the one before; the grid's cells bound how far ahead it looks.
  // For a quality build the workers make the thumbnails too: the builder's thread then has
  // little more to do than place them.
  const bool quality = !startSettings.preview;
  DecodeAhead ahead(
      [&host, quality, cell](const std::string& file) {
        DecodedPicture decoded = Decode(host, file);
        if (quality) MakeQualityThumbnail(host, file, cell, decoded);
        return decoded;
      },
      WorkerCount(), kDecodeBudgetBytes);
  const int cells = rows * cols;
  int i = 0;
  std::string current;
  try {
    for (int r = 0; r < rows; ++r) {
      bool done = false;
      for (int c = 0; c < cols; ++c) {
        if (i == host.FileCount()) {
          done = true;
          break;
        }
        current.clear();
        current = host.FileAt(i);
        ahead.Need(i, current);
        const int end = std::min(host.FileCount(), cells);
        int next = i + 1;
        while (next < end && ahead.Ahead(next, host.FileAt(next))) ++next;
        // The window stays usable while a large picture decodes; STOP ends the wait.
        std::optional<DecodedPicture> loaded = ahead.Take(i, [&host] {
          host.ProcessMessages();
          return !host.StopRequested();
        });
        if (!loaded) {
          done = true;
          break;
        }
        DecodedPicture decoded = std::move(*loaded);
        loaded.reset();
        const StripSettings settings = host.Settings();
        // The quick draw was chosen since the decode began: it needs the whole picture.
        if (decoded.qualityThumbnail && settings.preview) decoded = Decode(host, current);
        host.SetCurrentFile(current);
        Rect rect = FitToCell(decoded.width, decoded.height, cell)
                        .Shrunk(2)
                        .Moved(cell * c + margin, cell * r + margin);
        result.mapEntries.push_back(MapEntry{rect, FileNameOf(current)});
        DrawThumbnail(result.bitmap, decoded.picture, rect, cell, i + 1, current, generator,
                      settings, host.Colors(), edges, decoded.qualityThumbnail);
        result.files.push_back(current);
        ++i;
        result.grid.count = i;
        host.StepProgress();
        host.ProcessMessages();
        if (host.StopRequested()) {
          done = true;
          break;
        }
      }
      if (done) break;
    }
  } catch (const std::exception& e) {
    // A failing thumbnail ends the build quietly; what was drawn stays.
    result.failure = BuildFailure{i, current, e.what()};
  }
  // Decodes no longer needed are taken back; none runs on once the build has returned.
  ahead.Cancel();

  DrawCreditLine(result.bitmap, host.Settings(), host.Colors(), edges);
  return result;
}

}  // namespace tilora
