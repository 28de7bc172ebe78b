#include "app/preview.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

#include "app/hint_line.h"
#include "picture/picture_loader.h"
#include "strip/qt_conversions.h"

namespace tilora {

namespace {

// Large enough for three quarters of any screen; a bigger picture is scaled down once.
constexpr int kPreviewLimit = 2048;
constexpr int kWindowMargin = 16;

const QScreen* ScreenOf(const QWidget* widget) {
  const QScreen* screen = widget ? widget->screen() : nullptr;
  return screen ? screen : QGuiApplication::primaryScreen();
}

// The most of the screen a preview window takes.
QSize ThreeQuartersOf(const QScreen& screen) {
  const QRect available = screen.availableGeometry();
  return QSize(available.width() * 3 / 4, available.height() * 3 / 4);
}

QImage ToQImage(const Picture& picture) {
  const Bitmap& pixels = picture.pixels;
  const QImage image = BitmapView(pixels);
  if (!picture.HasAlpha()) return image.convertToFormat(QImage::Format_RGB32);
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
    const uint8_t* alpha = picture.alpha.data() + size_t(y) * size_t(argb.width());
    for (int x = 0; x < argb.width(); ++x) row[x] = (row[x] & 0xFFFFFFu) | (QRgb(alpha[x]) << 24);
  }
  return argb;
}

}  // namespace

PreviewPicture LoadPreview(const QString& path, QSize shownIn) {
  PreviewPicture result;
  if (path.isEmpty() || !QFileInfo(path).isFile()) return result;
  const QSize limit(kPreviewLimit, kPreviewLimit);
  const QSize box = shownIn.isEmpty() ? limit : shownIn.boundedTo(limit);
  try {
    ReducedPicture shown =
        LoadPictureForDisplay(QFile::encodeName(path).toStdString(), box.width(), box.height());
    Picture& picture = shown.picture;
    if (shown.fullWidth <= 0 || shown.fullHeight <= 0) return result;
    result.size = QSize(shown.fullWidth, shown.fullHeight);
    if (picture.Unrendered()) {
      // A metafile is played at the size the preview shows it.
      QSize played = result.size;
      if (played.width() > kPreviewLimit || played.height() > kPreviewLimit)
        played.scale(kPreviewLimit, kPreviewLimit, Qt::KeepAspectRatio);
      RenderVector(picture, std::max(1, played.width()), std::max(1, played.height()));
    } else {
      result.reduced = picture.Width() < shown.fullWidth || picture.Height() < shown.fullHeight;
    }
    QImage image = ToQImage(picture);
    if (image.width() > kPreviewLimit || image.height() > kPreviewLimit) {
      image =
          image.scaled(kPreviewLimit, kPreviewLimit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    result.image = image;
  } catch (const std::exception&) {
    // A picture that cannot be shown shows as none.
    return PreviewPicture();
  }
  return result;
}

QRect FitCentred(QSize image, const QRect& area) {
  if (image.isEmpty() || area.isEmpty()) return QRect();
  const QSize size = image.scaled(area.size(), Qt::KeepAspectRatio);
  return QRect(area.left() + (area.width() - size.width()) / 2,
               area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
}

PreviewPicturePane::PreviewPicturePane(QWidget* parent) : QWidget(parent) {}

void PreviewPicturePane::SetImage(const QImage& image) {
  image_ = image;
  update();
}

void PreviewPicturePane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (image_.isNull()) {
    painter.drawText(rect(), Qt::AlignCenter, "(None)");
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(FitCentred(image_.size(), rect()), image_);
}

void PreviewPicturePane::mouseDoubleClickEvent(QMouseEvent*) {
  if (!image_.isNull()) emit doubleClicked();
}

PreviewPanel::PreviewPanel(QWidget* parent)
    : QWidget(parent),
      label_(new QLabel("Picture:")),
      button_(new QPushButton("Preview")),
      pane_(new PreviewPicturePane),
      generation_(std::make_shared<std::atomic<int>>(0)) {
  SetHint(button_, "Preview");
  button_->setEnabled(false);
  pane_->setMinimumSize(150, 150);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(label_, 1);
  top->addWidget(button_);
  layout->addLayout(top);
  layout->addWidget(pane_, 1);
  connect(button_, &QPushButton::clicked, this, &PreviewPanel::OpenWindow);
  connect(pane_, &PreviewPicturePane::doubleClicked, this, &PreviewPanel::OpenWindow);
}

void PreviewPanel::ShowFile(const QString& path) {
  // The list and the name field both report a selection; one load is enough.
  if (path == path_ && loading_) return;
  path_ = path;
  const int generation = ++*generation_;
  Show(PreviewPicture());
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    loading_ = false;
    return;
  }
  loading_ = true;
  // What the pane shows the picture in, in device pixels; before its first layout the pane
  // has only its minimum size.
  const QSize shownIn = pane_->size().expandedTo(pane_->minimumSize()) * pane_->devicePixelRatioF();
  auto* watcher = new QFutureWatcher<PreviewPicture>(this);
  connect(watcher, &QFutureWatcher<PreviewPicture>::finished, this, [this, watcher, generation] {
    watcher->deleteLater();
    if (generation != *generation_) return;  // a later selection is on its way
    loading_ = false;
    Show(watcher->result());
  });
  // A selection that has moved on by the time its load starts is not loaded at all.
  std::shared_ptr<std::atomic<int>> latest = generation_;
  watcher->setFuture(QtConcurrent::run([path, shownIn, generation, latest] {
    return generation == *latest ? LoadPreview(path, shownIn) : PreviewPicture();
  }));
}

void PreviewPanel::Show(const PreviewPicture& picture) {
  image_ = picture.image;
  reduced_ = picture.reduced;
  pane_->SetImage(picture.image);
  if (picture.image.isNull()) {
    label_->setText("Picture:");
    button_->setEnabled(false);
  } else {
    label_->setText(QString::asprintf(" (%dx%d)", picture.size.width(), picture.size.height()));
    button_->setEnabled(true);
  }
  fullSize_ = picture.size;
}

void PreviewPanel::OpenWindow() {
  if (image_.isNull()) return;
  if (window_) window_->close();
  // A window of its own over the dialog, not a child of the panel.
  auto* window = new PreviewWindow(image_, fullSize_, this->window());
  window->setAttribute(Qt::WA_DeleteOnClose);
  window_ = window;
  window->show();

  // The picture decoded for the pane may be too small for the window: the window shows it
  // until one as large as the window shows it has been decoded.
  if (!reduced_ || enlarging_ == *generation_) return;
  const QScreen* screen = ScreenOf(window);
  if (!screen) return;
  const QSize shownIn = ThreeQuartersOf(*screen) * screen->devicePixelRatio();
  const QSize needed =
      fullSize_.scaled(shownIn.boundedTo(QSize(kPreviewLimit, kPreviewLimit)), Qt::KeepAspectRatio)
          .boundedTo(fullSize_);
  if (image_.width() < needed.width() || image_.height() < needed.height()) LoadForWindow(shownIn);
}

void PreviewPanel::LoadForWindow(QSize shownIn) {
  const int generation = *generation_;
  enlarging_ = generation;
  auto* watcher = new QFutureWatcher<PreviewPicture>(this);
  connect(watcher, &QFutureWatcher<PreviewPicture>::finished, this, [this, watcher, generation] {
    watcher->deleteLater();
    if (enlarging_ == generation) enlarging_ = -1;
    if (generation != *generation_) return;  // the selection has moved on
    const PreviewPicture larger = watcher->result();
    // A file changed or gone since keeps the picture that is shown.
    if (larger.image.isNull() || larger.size != fullSize_) return;
    image_ = larger.image;
    reduced_ = larger.reduced;
    if (window_) window_->Pane()->SetImage(image_);
  });
  watcher->setFuture(
      QtConcurrent::run([path = path_, shownIn] { return LoadPreview(path, shownIn); }));
}

PreviewWindow::PreviewWindow(const QImage& image, QSize pictureSize, QWidget* parent)
    : QDialog(parent, Qt::Tool), pane_(new PreviewPicturePane) {
  setWindowTitle("Preview");
  setSizeGripEnabled(true);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  pane_->SetImage(image);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kWindowMargin / 2, kWindowMargin / 2, kWindowMargin / 2,
                             kWindowMargin / 2);
  layout->addWidget(pane_);

  QSize size =
      (pictureSize.isEmpty() ? image.size() : pictureSize) + QSize(kWindowMargin, kWindowMargin);
  if (const QScreen* screen = ScreenOf(parent)) {
    size = size.boundedTo(ThreeQuartersOf(*screen));
    resize(size);
    move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
  } else {
    resize(size);
  }
}

}  // namespace tilora
