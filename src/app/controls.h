#pragma once

#include <QColor>
#include <QFrame>
#include <QGroupBox>
#include <QList>
#include <optional>

class QRadioButton;

namespace tilora {

// A panel with a raised bevel and a centred caption drawn in the panel's own font and
// colour, so that a font or colour setting held by the panel previews itself. A click
// anywhere on it, or Space or Enter while it has the focus, opens its picker.
class PickerPanel : public QFrame {
  Q_OBJECT
 public:
  explicit PickerPanel(QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  // The caption's colour: the panel's own once set, else its text colour, which it takes
  // from its parent like any control without a font of its own.
  QColor FontColor() const;
  void SetFontColor(const QColor& color);

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString caption_;
  std::optional<QColor> color_;
  bool pressed_ = false;
};

// A group box of radio buttons in columns, filled column by column; exactly one item is
// selected.
class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  RadioGroup(const QStringList& items, int columns, int itemIndex, QWidget* parent = nullptr);

  int ItemIndex() const;
  void SetItemIndex(int index);
  int Count() const { return int(buttons_.size()); }
  QRadioButton* Item(int index) const { return buttons_[index]; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QList<QRadioButton*> buttons_;
  int columns_;
};

}  // namespace tilora
