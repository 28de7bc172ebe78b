#include "app/save_dialog.h"

namespace tilora {

QStringList SaveFileTypes() {
  return DialogFilters(
      "JPEG (*.jpg)|*.jpg|GIF Image (*.gif)|*.gif|PNG Image (*.png)|*.png|"
      "Windows Bitmap(*.bmp)|*.bmp");
}

SavePictureDialog::SavePictureDialog(QWidget* parent) : QFileDialog(parent) {
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setOption(QFileDialog::DontConfirmOverwrite);
  setOption(QFileDialog::DontUseNativeDialog);
  setNameFilters(SaveFileTypes());
  setDefaultSuffix("jpg");
  setSizeGripEnabled(true);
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
