#pragma once

#include <QFileDialog>
#include <optional>

#include "app/services.h"

namespace tilora {
class PreviewPanel;
}

namespace tilora {

// The file types Save offers, JPEG first. Only the extension of the chosen name decides the
// format; the type chosen here is remembered and offered again.
QStringList SaveFileTypes();

// The save dialog: four file types, default extension "jpg", no overwrite question, one file,
// resizable, with a preview panel at the right of its file list.
class SavePictureDialog : public QFileDialog {
  Q_OBJECT
 public:
  explicit SavePictureDialog(QWidget* parent = nullptr);
  // Starts from the remembered name and type; on OK remembers them and returns the name.
  void Restore(const SaveDialogState& state);
  std::optional<QString> Run(SaveDialogState& state);
  PreviewPanel* Preview() const { return preview_; }

 private:
  PreviewPanel* preview_;
};

}  // namespace tilora
