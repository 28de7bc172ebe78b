/*
 * Turns a build's result into a shared ShownStrip and paints it in ResultView. The painted image
 * is rebuilt from the strip's bitmap whenever the strip or its transparent flag changes, and mouse
 * presses go out as MouseDown.
 */
#include "app/result_view.h"

#include <QMouseEvent>
#include <QPainter>

#include "strip/qt_conversions.h"

namespace tilora {

namespace {

QImage DisplayImage(const Bitmap& bitmap, bool transparent) {
  QImage image = ToQImage(bitmap);
  // A null image or an opaque strip is shown as converted; otherwise each pixel equal to the
  // bitmap's transparent colour is set to 0, fully transparent.
  if (!transparent || image.isNull()) return image;
  image = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = ToQColor(TransparentColorOf(bitmap)).rgb();
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (row[x] == key) row[x] = 0;
    }
  }
  return image;
}

}  // namespace

std::shared_ptr<const ShownStrip> ShownStrip::From(StripResult result) {
  auto shown = std::make_shared<ShownStrip>();
  shown->bitmap = std::move(result.bitmap);
  shown->transparent = result.transparent;
  shown->mapEntries = std::move(result.mapEntries);
  shown->grid = result.grid;
  shown->files = std::move(result.files);
  return shown;
}

ResultView::ResultView(QWidget* parent) : QWidget(parent) {}

void ResultView::SetStrip(std::shared_ptr<const ShownStrip> strip) {
  strip_ = std::move(strip);
  // Each new strip brings its own flag, replacing any value set earlier by SetTransparent.
  transparent_ = strip_ && strip_->transparent;
  image_ = strip_ ? DisplayImage(strip_->bitmap, transparent_) : QImage();
  // An empty image leaves the view at its previous size.
  if (!image_.isNull()) resize(image_.size());
  update();
}

void ResultView::SetTransparent(bool on) {
  transparent_ = on;
  // Rebuilds the image from the same bitmap without resizing the view.
  image_ = strip_ ? DisplayImage(strip_->bitmap, transparent_) : QImage();
  update();
}

void ResultView::Clear() {
  strip_.reset();
  image_ = QImage();
  update();
}

void ResultView::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, image_);
}

void ResultView::mousePressEvent(QMouseEvent* event) {
  emit MouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

}  // namespace tilora
