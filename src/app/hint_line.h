#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class QWidget;

namespace tilora {

// Hints are never shown as tooltips: the hint of the control under the mouse pointer
// replaces the window caption. A control without a hint shows its nearest parent's.
void SetHint(QWidget* widget, const QString& hint);
QString HintOf(const QWidget* widget);

// The long part of a hint: the text after the first "|", else the whole hint.
QString LongHint(const QString& hint);

// The hint for the pointer over this control: its own or its nearest parent's, long part.
QString HintFor(const QWidget* under);

// Keeps the caption of window on the hint under the pointer. After mouse activity, once the
// event queue has been emptied, it looks at the control under the pointer (disabled controls
// count too) and, when the hint differs from the current one, makes it the caption.
class HintLine : public QObject {
  Q_OBJECT
 public:
  explicit HintLine(QWidget* window);

  const QString& CurrentHint() const { return current_; }
  // The idle step for the control under the pointer (nullptr: none of the program's).
  void Update(const QWidget* under);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void IdleStep();

  QWidget* window_;
  QString current_;
  bool pending_ = false;
};

}  // namespace tilora
