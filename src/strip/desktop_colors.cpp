/*
 * Reads the 3D light and dark-shadow colours from the application palette.
 */
#include "strip/desktop_colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace tilora {

SystemColors DesktopSystemColors() {
  SystemColors colors;
  // Without an application object there is no palette, so the defaults of SystemColors stand.
  if (!QGuiApplication::instance()) return colors;
  const QPalette palette = QGuiApplication::palette();
  auto toColor = [](const QColor& c) {
    return Color(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
  };
  colors.light3D = toColor(palette.color(QPalette::Active, QPalette::Midlight));
  colors.darkShadow3D = toColor(palette.color(QPalette::Active, QPalette::Shadow));
  return colors;
}

}  // namespace tilora
