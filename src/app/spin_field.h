#pragma once

#include <QWidget>

#include "strip/strip_settings.h"

class QLineEdit;
class QToolButton;

namespace tilora {

// A numeric spin field: an edit field with up and down buttons at its right end.
// Its value is the integer in its text, unclamped while typing; text that is not an integer
// reads as the minimum. Moving the focus to another control of the window clamps a number to
// the range (the window losing activation, or a menu opening, leaves it as typed); the buttons and
// the Up/Down keys step by the increment and clamp; typing accepts digits, signs and the decimal
// separator only.
class SpinField : public QWidget {
  Q_OBJECT
 public:
  SpinField(int minValue, int maxValue, int increment, int value, QWidget* parent = nullptr);
  explicit SpinField(const SettingRange& range, QWidget* parent = nullptr);

  int Value() const;
  void SetValue(int value);  // clamped, written as text
  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }

  QString Text() const;
  void SetText(const QString& text);

  QLineEdit* Edit() const { return edit_; }
  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }

  // Adds direction x the increment to the value read, clamped.
  void Step(int direction);

  // Whether the typing filter lets a typed character through.
  static bool IsValidChar(QChar c);

 signals:
  void KeyRefused();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int Clamp(int v) const;

  int min_, max_, increment_;
  QLineEdit* edit_;
  QToolButton* up_;
  QToolButton* down_;
};

}  // namespace tilora
