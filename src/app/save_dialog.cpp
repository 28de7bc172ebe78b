#include "app/save_dialog.h"

#include <QGridLayout>
#include <QLineEdit>

#include "app/preview.h"

namespace tilora {

QStringList SaveFileTypes() {
  return NameFilters({{"JPEG (*.jpg)", {"*.jpg"}},
                      {"GIF Image (*.gif)", {"*.gif"}},
                      {"PNG Image (*.png)", {"*.png"}},
                      {"Windows Bitmap(*.bmp)", {"*.bmp"}},
                      {"WebP Image (*.webp)", {"*.webp"}}});
}

SavePictureDialog::SavePictureDialog(QWidget* parent)
    : QFileDialog(parent), preview_(new PreviewPanel) {
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setOption(QFileDialog::DontConfirmOverwrite);
  setOption(QFileDialog::DontUseNativeDialog);
  setNameFilters(SaveFileTypes());
  setDefaultSuffix("jpg");
  setSizeGripEnabled(true);
  // Qt's own dialog lays out its file list in row 1 of a grid; the panel goes to its right.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->addWidget(preview_, 1, grid->columnCount(), 1, 1);
  } else if (layout()) {
    layout()->addWidget(preview_);
  }
  connect(this, &QFileDialog::currentChanged, preview_, &PreviewPanel::ShowFile);
  // A name typed or set in the name field is previewed as well, once it names a file.
  if (auto* nameEdit = findChild<QLineEdit*>("fileNameEdit")) {
    connect(nameEdit, &QLineEdit::textChanged, this, [this](const QString& name) {
      if (!name.isEmpty()) preview_->ShowFile(directory().absoluteFilePath(name));
    });
  }
}

void SavePictureDialog::Restore(const SaveDialogState& state) {
  selectNameFilter(state.selectedFilter.isEmpty() ? SaveFileTypes().first() : state.selectedFilter);
  if (!state.fileName.isEmpty()) selectFile(state.fileName);
}

std::optional<QString> SavePictureDialog::Run(SaveDialogState& state) {
  Restore(state);
  if (exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  state.fileName = files.first();
  state.selectedFilter = selectedNameFilter();
  return state.fileName;
}

}  // namespace tilora
