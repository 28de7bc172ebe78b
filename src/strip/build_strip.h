#pragma once

#include <optional>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "raster/bitmap.h"
#include "strip/image_map.h"
#include "strip/strip_host.h"

namespace tilora {

// Where a build ended early because a file failed.
struct BuildFailure {
  int index = 0;       // the list position the builder asked for
  std::string file;    // that list entry; empty when the list no longer had it
  std::string reason;  // the error's message
};

// The cells of a strip: squares of cell x cell pixels, cols to a row, the first one margin
// pixels right of and below the strip's top-left corner; count of them hold a thumbnail.
struct StripGrid {
  static constexpr int kMargin = 8;
  int cell = 0;
  int cols = 1;
  int margin = kMargin;
  int count = 0;

  // The index of the thumbnail whose cell holds the point (x, y) of the strip, or -1: the
  // margins, the room right of the last column and the empty cells belong to no thumbnail.
  int CellAt(int x, int y) const;
  friend bool operator==(const StripGrid&, const StripGrid&) = default;
};

// A finished build. The area lines travel with the strip they describe, so that a map
// written later always matches the picture saved with it.
struct StripResult {
  Bitmap bitmap;
  bool transparent = false;
  MapEntries mapEntries;
  StripGrid grid;                  // grid.count: thumbnails drawn
  std::vector<std::string> files;  // the list entries drawn, in cell order
  std::optional<BuildFailure> failure;
};

// Builds one strip of cols columns, W pixels wide, from the host's live file list.
// A failing thumbnail ends the build quietly (result.failure says where); a failure before
// the thumbnails (the strip too large, the background graphic unloadable) is thrown.
StripResult BuildStrip(StripHost& host, int cols, int width);

// The largest rectangle of the picture's aspect ratio in the square (0, 0, cell, cell),
// centred on the short side (offset rounded half to even). Throws for a 0 x 0 picture.
Rect FitToCell(int pictureWidth, int pictureHeight, int cell);

// Covers the bitmap with copies of the graphic at its natural size, row by row from (0, 0).
void TileGraphic(Bitmap& bitmap, const Picture& graphic);

// w one-pixel rings inside rect: top-left colour a, bottom-right colour z; rect shrinks by w.
void DrawBevel(Bitmap& bitmap, Rect& rect, Color a, Color z, int w);

}  // namespace tilora
