#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "raster/bitmap.h"
#include "strip/build_strip.h"
#include "strip/image_map.h"

namespace tilora {

// A strip as it is shown, with everything that belongs to it: its transparent flag, its map
// entries, its grid of cells and the files drawn in them, so that Save, Ctrl+C and Ctrl+click
// always act on this strip and not on a later build's settings.
struct ShownStrip {
  Bitmap bitmap;
  bool transparent = false;
  MapEntries mapEntries;
  StripGrid grid;
  std::vector<std::string> files;  // the files drawn, in cell order

  static std::shared_ptr<const ShownStrip> From(StripResult result);
};

// The result view: shows the strip at its own size from its top-left corner, takes the size
// of each non-empty strip, and leaves the strip's transparent colour out when its transparent
// flag is on, so that the window shows through.
class ResultView : public QWidget {
  Q_OBJECT
 public:
  explicit ResultView(QWidget* parent = nullptr);

  void SetStrip(std::shared_ptr<const ShownStrip> strip);
  void Clear();  // empty; keeps the size
  const ShownStrip* Strip() const { return strip_.get(); }
  std::shared_ptr<const ShownStrip> SharedStrip() const { return strip_; }
  bool Transparent() const { return transparent_; }
  // Hands the flag to the picture anew: the transparent colour is read again and the view
  // repainted.
  void SetTransparent(bool on);

 signals:
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::shared_ptr<const ShownStrip> strip_;
  QImage image_;
  bool transparent_ = true;
};

}  // namespace tilora
