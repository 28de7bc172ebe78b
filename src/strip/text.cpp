/*
 * Measures and paints strip text with Qt: every call converts the TextFont through DrawingFont,
 * which throws without an application object, and DrawText paints through a QImage view over the
 * Bitmap's rows, so the glyphs land in the bitmap itself.
 */
#include "strip/text.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include "raster/error.h"
#include "strip/qt_conversions.h"

namespace tilora {

namespace {

QFont DrawingFont(const TextFont& f) {
  if (!QGuiApplication::instance()) throw Error("Text drawing needs the application object");
  return ToQFont(f);
}

}  // namespace

int TextAdvance(const std::string& text, const TextFont& font) {
  return QFontMetrics(DrawingFont(font)).horizontalAdvance(QString::fromStdString(text));
}

int TextLineHeight(const TextFont& font) {
  QFontMetrics m(DrawingFont(font));
  return m.ascent() + m.descent();
}

void DrawText(Bitmap& bitmap, int x, int y, const std::string& text, const TextFont& font,
              std::optional<Color> box, GlyphEdges edges) {
  // Returns before the font check, so empty text or an empty bitmap never throws.
  if (bitmap.IsEmpty() || text.empty()) return;
  QFont qfont = DrawingFont(font);
  if (edges == GlyphEdges::Hard) qfont.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(qfont);
  const QString s = QString::fromStdString(text);
  if (box) {
    bitmap.Fill(
        Rect{x, y, x + metrics.horizontalAdvance(s), y + metrics.ascent() + metrics.descent()},
        *box);
  }
  QImage image = BitmapView(bitmap);
  QPainter painter(&image);
  if (edges == GlyphEdges::Hard) painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setFont(qfont);
  painter.setPen(ToQColor(font.color));
  // drawText takes the baseline, so y plus the ascent puts the line box top at y, level with the
  // filled box.
  painter.drawText(QPoint(x, y + metrics.ascent()), s);
}

}  // namespace tilora
