#pragma once

#include <QColor>
#include <QFontDialog>

class QComboBox;

namespace tilora {

// Qt's font dialog with the colour choice that a text font setting needs: the sixteen basic
// colours, offered among the effects beside underline and strike-out.
class FontColorDialog : public QFontDialog {
  Q_OBJECT
 public:
  FontColorDialog(const QFont& font, const QColor& color, QWidget* parent = nullptr);
  QColor SelectedColor() const;

 private:
  QComboBox* colors_;
};

}  // namespace tilora
