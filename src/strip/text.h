#pragma once

#include <optional>
#include <string>

#include "raster/bitmap.h"
#include "strip/strip_settings.h"

namespace tilora {

// Text on the strip, drawn with Qt's font engine straight onto the strip's rows. A
// QGuiApplication must exist (the command line makes one on the offscreen platform).

// The advance width of text in font, in pixels.
int TextAdvance(const std::string& text, const TextFont& font);
// The height of the font's line box: ascent plus descent.
int TextLineHeight(const TextFont& font);

// How glyph edges meet what lies beneath. On a see-through strip a blended edge pixel would
// be neither the see-through colour nor the text's, and show as a coloured fringe wherever
// the strip is shown transparent; there every pixel is either left alone or fully painted.
enum class GlyphEdges { Smooth, Hard };

// Draws text (UTF-8) with the top-left corner of its line box at (x, y). With box set the
// line box is filled with that colour first; otherwise only the glyphs are painted.
void DrawText(Bitmap& bitmap, int x, int y, const std::string& text, const TextFont& font,
              std::optional<Color> box = std::nullopt, GlyphEdges edges = GlyphEdges::Smooth);

}  // namespace tilora
