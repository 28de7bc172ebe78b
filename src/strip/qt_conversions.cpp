/*
 * Converts fonts, colours and bitmaps between the core types and Qt's. Bitmaps are wrapped in
 * place as BGR888 or copied to RGB32.
 */
#include "strip/qt_conversions.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace tilora {

namespace {

double ScreenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen, 96 dots per inch is assumed.
  return screen ? screen->logicalDotsPerInchY() : 96.0;
}

}  // namespace

QFont ToQFont(const TextFont& font) {
  QFont f(QString::fromStdString(font.family));
  // Qt needs a positive pixel size, so a zero or negative height becomes 1.
  f.setPixelSize(font.height > 0 ? font.height : 1);
  f.setBold(font.bold);
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  f.setStrikeOut(font.strikeOut);
  return f;
}

TextFont FromQFont(const QFont& font, const QColor& color) {
  TextFont f;
  f.family = font.family().toStdString();
  // Example: a 12-point font at 96 dpi gives 12 × 96 / 72 = 16 pixels.
  f.height = font.pixelSize() > 0 ? font.pixelSize()
                                  : int(std::lround(font.pointSizeF() * ScreenDpi() / 72.0));
  // Any weight from DemiBold up counts as bold.
  f.bold = font.weight() >= QFont::DemiBold;
  f.italic = font.italic();
  f.underline = font.underline();
  f.strikeOut = font.strikeOut();
  f.color = FromQColor(color);
  return f;
}

QColor ToQColor(Color c) {
  return QColor(c.r, c.g, c.b);
}

Color FromQColor(const QColor& c) {
  return Color(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
}

QImage BitmapView(Bitmap& bitmap) {
  if (bitmap.IsEmpty()) return QImage();
  // The rows are blue, green, red, padded to 4 bytes: exactly Qt's BGR888 with that stride.
  return QImage(bitmap.Data(), bitmap.Width(), bitmap.Height(), qsizetype(bitmap.Stride()),
                QImage::Format_BGR888);
}

// Built on const data, the QImage treats the buffer as read-only, so any write goes to a copy.
QImage BitmapView(const Bitmap& bitmap) {
  if (bitmap.IsEmpty()) return QImage();
  return QImage(bitmap.Data(), bitmap.Width(), bitmap.Height(), qsizetype(bitmap.Stride()),
                QImage::Format_BGR888);
}

QImage ToQImage(const Bitmap& bitmap) {
  // The conversion copies the pixels, so the result outlives the bitmap.
  return BitmapView(bitmap).convertToFormat(QImage::Format_RGB32);
}

}  // namespace tilora
