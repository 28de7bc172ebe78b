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

static double ScreenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->logicalDotsPerInchY() : 96.0;
}

QFont ToQFont(const TextFont& font) {
  QFont f(QString::fromStdString(font.family));
  f.setPixelSize(font.height);
  f.setBold(font.bold);
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  f.setStrikeOut(font.strikeOut);
  return f;
}

TextFont FromQFont(const QFont& font, const QColor& color) {
  TextFont f;
  f.family = font.family().toStdString();
  f.height = font.pixelSize() > 0 ? font.pixelSize()
                                  : int(std::lround(font.pointSizeF() * ScreenDpi() / 72.0));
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
  start.setPointSizeF(initial.height * 72.0 / ScreenDpi());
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

void QtClipboard::SetImage(const QImage& image) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) throw Error("Cannot open clipboard");
  auto* data = new QMimeData;
  data->setImageData(image);
  data->setData("image/png", ImageBytes(image, "PNG"));
  data->setData("image/bmp", ImageBytes(image, "BMP"));
  clipboard->setMimeData(data, QClipboard::Clipboard);
  // On X11 the selection can be refused; elsewhere Qt cannot tell.
  if (QGuiApplication::platformName() == "xcb" && !clipboard->ownsClipboard()) {
    throw Error("Cannot open clipboard");
  }
}

void QtDesktop::OpenFile(const QString& path) {
  // A file URL: the path reaches the desktop as a file, never as a command or an option.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

}  // namespace tilora
