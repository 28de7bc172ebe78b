#include "strip/text.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include "raster/error.h"

namespace tilora {

namespace {

QFont ToQFont(const TextFont& f) {
  if (!QGuiApplication::instance()) throw Error("Text drawing needs the application object");
  QFont font(QString::fromStdString(f.family));
  // The font's height is its character (em) height in pixels, without internal leading.
  font.setPixelSize(f.height > 0 ? f.height : 1);
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStrikeOut(f.strikeOut);
  return font;
}

}  // namespace

int TextAdvance(const std::string& text, const TextFont& font) {
  return QFontMetrics(ToQFont(font)).horizontalAdvance(QString::fromStdString(text));
}

int TextLineHeight(const TextFont& font) {
  QFontMetrics m(ToQFont(font));
  return m.ascent() + m.descent();
}

void DrawText(Bitmap& bitmap, int x, int y, const std::string& text, const TextFont& font,
              std::optional<Color> box) {
  if (bitmap.IsEmpty() || text.empty()) return;
  const QFont qfont = ToQFont(font);
  const QFontMetrics metrics(qfont);
  const QString s = QString::fromStdString(text);
  if (box) {
    bitmap.Fill(
        Rect{x, y, x + metrics.horizontalAdvance(s), y + metrics.ascent() + metrics.descent()},
        *box);
  }
  // The strip's rows are BGR with 4-byte padded rows: QImage draws on them in place.
  QImage image(bitmap.Data(), bitmap.Width(), bitmap.Height(), qsizetype(bitmap.Stride()),
               QImage::Format_BGR888);
  QPainter painter(&image);
  painter.setFont(qfont);
  painter.setPen(QColor(font.color.r, font.color.g, font.color.b));
  painter.drawText(QPoint(x, y + metrics.ascent()), s);
}

}  // namespace tilora
