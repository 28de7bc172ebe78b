#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>

class QLabel;
class QPushButton;

namespace tilora {

// A picture for a preview: scaled down to a size a window can show, with its real size.
struct PreviewPicture {
  QImage image;  // null when the file is missing or the picture loader cannot open it
  QSize size;    // the picture's own size, upright
  // Decoded smaller than the picture for the area it was loaded for: loading it again for a
  // larger area gives a larger image.
  bool reduced = false;
};

// Loads a file with the picture loader for a preview shown in an area of shownIn device
// pixels; a JPEG is decoded only as large as that area needs. No image is larger than the
// preview's limit of 2048 pixels a side, which an empty area asks for. Never throws.
PreviewPicture LoadPreview(const QString& path, QSize shownIn);

// Draws image scaled to fit area with its proportions kept, centred.
QRect FitCentred(QSize image, const QRect& area);

// The picture shown in a preview: scaled to fit, centred; "(None)" when there is none.
class PreviewPicturePane : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewPicturePane(QWidget* parent = nullptr);
  void SetImage(const QImage& image);
  const QImage& Image() const { return image_; }

 signals:
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QImage image_;
};

// The sizeable tool window "Preview": the picture scaled to fit and centred on a panel of the
// window colour, sized to the picture plus a margin and to at most three quarters of the
// screen, centred on the screen; Esc closes it.
class PreviewWindow : public QDialog {
  Q_OBJECT
 public:
  PreviewWindow(const QImage& image, QSize pictureSize, QWidget* parent = nullptr);
  PreviewPicturePane* Pane() const { return pane_; }

 private:
  PreviewPicturePane* pane_;
};

// The save dialog's preview panel: the selected file's picture, its size " (%dx%d)" and a
// button that opens it in a preview window. Pictures load off the dialog's thread, so a huge
// or broken file never blocks the dialog; only the latest selection's result is shown. A JPEG
// is decoded only as large as the pane shows it, and again larger when the window needs it.
class PreviewPanel : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewPanel(QWidget* parent = nullptr);

  void ShowFile(const QString& path);
  // True while a picture is being loaded, for the pane or for the window.
  bool Loading() const { return loading_ || enlarging_ == *generation_; }

  QLabel* Label() const { return label_; }
  QPushButton* Button() const { return button_; }
  PreviewPicturePane* Pane() const { return pane_; }
  // The preview window opened last, if it is still open.
  PreviewWindow* Window() const { return window_; }

  void OpenWindow();

 private:
  void Show(const PreviewPicture& picture);
  void LoadForWindow(QSize shownIn);

  QLabel* label_;
  QPushButton* button_;
  PreviewPicturePane* pane_;
  QString path_;
  QImage image_;  // the picture the window opens with
  QSize fullSize_;
  bool reduced_ = false;
  QPointer<PreviewWindow> window_;  // cleared by Qt when the window closes and deletes itself
  bool loading_ = false;
  int enlarging_ = -1;  // the selection whose larger image for the window is on its way
  std::shared_ptr<std::atomic<int>> generation_;
};

}  // namespace tilora
