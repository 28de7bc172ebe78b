#include "app/services.h"

#include <QBuffer>
#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include "app/font_dialog.h"
#include "app/save_dialog.h"
#include "raster/error.h"
#include "strip/qt_conversions.h"

namespace tilora {

QStringList NameFilters(const std::vector<FileFilter>& filters) {
  QStringList lines;
  for (const FileFilter& filter : filters) {
    QString text = QString::fromStdString(filter.description);
    QStringList patterns;
    for (const std::string& pattern : filter.patterns) patterns << QString::fromStdString(pattern);
    // A description that already ends in its patterns shows them once, blank-separated.
    const QString tail = "(" + patterns.join(';') + ")";
    if (text.endsWith(tail)) {
      text.chop(tail.size());
    } else {
      text += ' ';
    }
    lines << text + "(" + patterns.join(' ') + ")";
  }
  return lines;
}

QByteArray ImageBytes(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

std::optional<QStringList> QtDialogs::OpenFiles(QWidget* parent, OpenDialogState& state) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setSizeGripEnabled(true);
  if (!state.filters.empty()) {
    dialog.setNameFilters(NameFilters(state.filters));
    if (!state.selectedFilter.isEmpty()) dialog.selectNameFilter(state.selectedFilter);
  }
  if (!state.fileName.isEmpty()) dialog.selectFile(state.fileName);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  state.selectedFilter = dialog.selectedNameFilter();
  state.fileName = files.first();
  return files;
}

std::optional<QString> QtDialogs::SavePicture(QWidget* parent, SaveDialogState& state) {
  SavePictureDialog dialog(parent);
  return dialog.Run(state);
}

std::optional<TextFont> QtDialogs::PickFont(QWidget* parent, const TextFont& initial) {
  // The dialog speaks points; the setting is a character height in pixels.
  QFont start = ToQFont(initial);
  const QScreen* screen = QGuiApplication::primaryScreen();
  start.setPointSizeF(initial.height * 72.0 / (screen ? screen->logicalDotsPerInchY() : 96.0));
  FontColorDialog dialog(start, ToQColor(initial.color), parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return FromQFont(dialog.selectedFont(), dialog.SelectedColor());
}

std::optional<QColor> QtDialogs::PickColor(QWidget* parent, const QColor& initial) {
  // The custom colours are kept as they stood at the last OK.
  std::vector<QColor> custom;
  for (int i = 0; i < QColorDialog::customCount(); ++i)
    custom.push_back(QColorDialog::customColor(i));
  QColorDialog dialog(initial, parent);
  if (dialog.exec() != QDialog::Accepted) {
    for (int i = 0; i < int(custom.size()); ++i) QColorDialog::setCustomColor(i, custom[size_t(i)]);
    return std::nullopt;
  }
  return dialog.selectedColor();
}

void QtDialogs::ShowError(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, "Tilora", message, QMessageBox::Ok, parent);
  box.exec();
}

namespace {

// The strip's image offered in the formats other programs ask for. PNG and BMP bytes are made
// only when a program asks for them: a strip of 2000 x 21284 pixels would otherwise be encoded
// twice, some 300 MB, on every Ctrl+C.
class StripMimeData : public QMimeData {
 public:
  explicit StripMimeData(const QImage& image) : image_(image) {}
  QStringList formats() const override {
    return {"application/x-qt-image", "image/png", "image/bmp"};
  }
  bool hasFormat(const QString& type) const override { return formats().contains(type); }

 protected:
  QVariant retrieveData(const QString& type, QMetaType) const override {
    if (type == "image/png") return ImageBytes(image_, "PNG");
    if (type == "image/bmp") return ImageBytes(image_, "BMP");
    if (type == "application/x-qt-image") return image_;
    return {};
  }

 private:
  QImage image_;
};

}  // namespace

void QtClipboard::SetImage(const QImage& image) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) throw Error("Cannot open clipboard");
  auto* data = new StripMimeData(image);
  clipboard->setMimeData(data, QClipboard::Clipboard);
  // On X11 the selection can be refused; elsewhere Qt cannot tell.
  if (QGuiApplication::platformName() == "xcb" && !clipboard->ownsClipboard()) {
    throw Error("Cannot open clipboard");
  }
  // A platform that took the data but cannot hand the picture back has refused it, which
  // happens with very large strips: say so rather than leave the old clipboard silently.
  const QMimeData* held = clipboard->mimeData(QClipboard::Clipboard);
  if (!held || !held->hasImage()) {
    throw Error(Format("Cannot put the strip of %d x %d pixels on the clipboard.", image.width(),
                       image.height()));
  }
}

bool QtDesktop::OpenFile(const QString& path) {
  // A file URL: the path reaches the desktop as a file, never as a command or an option.
  const QFileInfo file(path);
  if (!file.exists()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

}  // namespace tilora
