// The window's commands: what happens when a button is pressed, a picker clicked, a key or
// the mouse used on the list or the strip.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/paths.h"
#include "app/result_view.h"
#include "app/spin_field.h"
#include "picture/picture_folder.h"
#include "picture/picture_loader.h"
#include "raster/error.h"
#include "raster/path.h"
#include "save/save_strip.h"
#include "strip/build_strip.h"
#include "strip/desktop_colors.h"
#include "strip/image_map.h"
#include "strip/qt_conversions.h"

namespace tilora {

void MainWindow::addFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    auto* item = new QListWidgetItem(path, ui_.fileList);
    item->setSizeHint(QSize(0, 15));
  }
}

void MainWindow::dropFiles(const QStringList& paths) {
  std::vector<std::string> dropped;
  dropped.reserve(paths.size());
  for (const QString& path : paths) dropped.push_back(ToPath(path));
  const DroppedPictures found = PicturesOfDrop(dropped);
  QStringList pictures;
  for (const std::string& picture : found.pictures) pictures << FromPath(picture);
  addFiles(pictures);
  if (found.leftOut == 0) return;
  // Never silently: the files left out are told beside the count, until the note ends or the
  // list changes again.
  ui_.countLabel->setText(
      QString("Files listed = %1 (%2 not pictures)").arg(ui_.fileList->count()).arg(found.leftOut));
  leftOutNote_->start();
}

void MainWindow::selectFiles() {
  openState_.filters = PictureFilters();
  const std::optional<QStringList> files = dialogs_.OpenFiles(this, openState_);
  if (files) addFiles(*files);
}

void MainWindow::createOrStop() {
  if (ui_.fileList->count() == 0) return;
  if (building_) {
    // Only a stop request: the running build ends after its current thumbnail.
    ui_.createButton->setText("CREATE");
    host_.RequestStop();
    return;
  }
  // Taking the focus makes a field being typed in clamp its value before it is read.
  ui_.createButton->setFocus(Qt::OtherFocusReason);
  building_ = true;
  host_.Start();
  ui_.createButton->setText("STOP");
  ui_.progressBar->setRange(0, ui_.fileList->count());
  ui_.progressBar->setValue(0);
  ui_.filePanel->hide();
  ui_.filePanelToggle->setText("<<");
  UpdateClientExtent(ui_);
  const int width = ui_.widthField->Value();
  const int cols = ui_.columnsField->Value();

  StripResult result;
  try {
    result = BuildStrip(host_, cols, width);
  } catch (...) {
    finishBuild();
    throw;
  }
  const std::optional<BuildFailure> failure = result.failure;
  ui_.resultView->SetStrip(ShownStrip::From(std::move(result)));
  UpdateClientExtent(ui_);
  if (failure) {
    // The build ended quietly at a file that failed; say where and why. The list may have
    // lost that entry meanwhile: then its place in the list is all there is to name.
    const QString where = failure->file.empty() ? QString("entry %1").arg(failure->index + 1)
                                                : FromPath(failure->file);
    ui_.currentFileLabel->setText(
        QString("Stopped at %1: %2")
            .arg(where, QString::fromStdString(MessageForUser(failure->reason))));
  }
  finishBuild();
}

void MainWindow::finishBuild() {
  building_ = false;
  ui_.createButton->setText("CREATE");
  if (closeAfterBuild_) close();
}

void MainWindow::toggleFilePanel() {
  ui_.filePanel->setVisible(ui_.filePanel->isHidden());
  ui_.filePanelToggle->setText(ui_.filePanel->isHidden() ? "<<" : ">>");
  UpdateClientExtent(ui_);
}

void MainWindow::clearFiles() {
  ui_.fileList->clear();
}

void MainWindow::moveFileUp() {
  MoveItemUp(ui_.fileList);
}

void MainWindow::moveFileDown() {
  MoveItemDown(ui_.fileList);
}

void MainWindow::deleteSelectedFile() {
  const QList<QListWidgetItem*> selected = ui_.fileList->selectedItems();
  if (selected.isEmpty()) return;
  delete ui_.fileList->takeItem(ui_.fileList->row(selected.first()));
  ui_.fileList->clearSelection();
  ui_.fileList->setCurrentItem(nullptr);
}

void MainWindow::openSelectedFile() {
  const QList<QListWidgetItem*> selected = ui_.fileList->selectedItems();
  if (selected.isEmpty()) return;
  openFile(selected.first()->text());
}

void MainWindow::openFile(const QString& path) {
  if (!desktop_.OpenFile(path)) {
    throw Error(Format("Cannot open \"%s\".", ToPath(path).c_str()));
  }
}

void MainWindow::saveStrip() {
  if (!ui_.resultView->Strip() || ui_.resultView->Strip()->bitmap.IsEmpty()) return;
  const std::optional<QString> path = dialogs_.SavePicture(this, saveState_);
  if (!path) return;
  // The strip shown now, with its own map entries: the map always describes this picture.
  const std::shared_ptr<const ShownStrip> strip = ui_.resultView->SharedStrip();
  if (!strip || strip->bitmap.IsEmpty()) return;
  const std::string file = ToPath(*path);
  // The picture and its map are saved as one unit: both or neither.
  std::optional<CompanionFile> map;
  if (ui_.saveMapBox->isChecked()) {
    map = CompanionFile{MapFilePath(file), MapFileText(file, strip->bitmap.Width(),
                                                       strip->bitmap.Height(), strip->mapEntries)};
  }
  SaveStripAs(file, strip->bitmap, strip->transparent, map);
  if (SaveFormatFor(file) == SaveFormat::Gif && ui_.resultView->Transparent()) {
    // After a GIF the view shows the strip with its transparency applied afresh.
    ui_.resultView->SetTransparent(false);
    ui_.resultView->SetTransparent(true);
  }
}

void MainWindow::clearImage() {
  ui_.resultView->Clear();
}

void MainWindow::copyStrip() {
  const ShownStrip* strip = ui_.resultView->Strip();
  if (!strip || strip->bitmap.IsEmpty()) return;
  clipboard_.SetImage(ToQImage(strip->bitmap));
}

void MainWindow::openFileAt(QPoint pos, Qt::KeyboardModifiers modifiers) {
  if (!(modifiers & Qt::ControlModifier)) return;
  const ShownStrip* strip = ui_.resultView->Strip();
  if (!strip) return;
  const int index = strip->grid.CellAt(pos.x(), pos.y());
  if (index < 0 || index >= int(strip->files.size())) return;
  openFile(FromPath(strip->files[size_t(index)]));
}

void MainWindow::pickTextFont() {
  const std::optional<TextFont> font = dialogs_.PickFont(this, picked_.captionFont);
  if (!font) return;
  picked_.captionFont = *font;
  ui_.fontPanel->setFont(ToQFont(picked_.captionFont));
  ui_.fontPanel->SetFontColor(ToQColor(picked_.captionFont.color));
}

void MainWindow::pickFrameColor() {
  const std::optional<QColor> color = dialogs_.PickColor(this, ToQColor(picked_.frameColor));
  if (!color) return;
  picked_.frameColor = FromQColor(*color);
  ui_.frameColorPanel->SetFontColor(*color);
}

void MainWindow::pickBackgroundColor() {
  const std::optional<QColor> color =
      dialogs_.PickColor(this, ToQColor(picked_.backgroundColor.Resolve(DesktopSystemColors())));
  if (!color) return;
  picked_.backgroundColor = ColorSetting::Plain(FromQColor(*color));
  ui_.backgroundColorPanel->SetFontColor(*color);
}

void MainWindow::pickBackgroundGraphic() {
  // The open dialog of Select, with its settings as they stand.
  const std::optional<QStringList> files = dialogs_.OpenFiles(this, openState_);
  if (!files || files->isEmpty()) return;
  picked_.backgroundGraphicFile = ToPath(files->first());
  ui_.backgroundGraphicPanel->SetCaption(FromPath(FileNameOf(picked_.backgroundGraphicFile)));
}

}  // namespace tilora
