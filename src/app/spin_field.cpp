#include "app/spin_field.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

namespace tilora {

namespace {

constexpr int kButtonWidth = 15;

}  // namespace

SpinField::SpinField(int minValue, int maxValue, int increment, int value, QWidget* parent)
    : QWidget(parent),
      min_(minValue),
      max_(maxValue),
      increment_(increment),
      edit_(new QLineEdit(this)),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)) {
  edit_->setTextMargins(0, 0, kButtonWidth, 0);
  edit_->installEventFilter(this);
  for (QToolButton* button : {up_, down_}) {
    button->setArrowType(button == up_ ? Qt::UpArrow : Qt::DownArrow);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(400);
    button->setAutoRepeatInterval(100);
    button->setIconSize(QSize(6, 6));
    // Pressing a button puts the keyboard into the field, as the field's own buttons should.
    connect(button, &QToolButton::pressed, this, [this] {
      if (!edit_->hasFocus()) edit_->setFocus(Qt::MouseFocusReason);
    });
  }
  connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
  setFocusProxy(edit_);
  SetText(QString::number(value));
}

SpinField::SpinField(const SettingRange& range, QWidget* parent)
    : SpinField(range.min, range.max, range.step, range.initial, parent) {}

int SpinField::Value() const {
  bool ok = false;
  const int v = edit_->text().toInt(&ok, 10);
  return ok ? v : min_;
}

void SpinField::SetValue(int value) {
  SetText(QString::number(Clamp(value)));
}

QString SpinField::Text() const {
  return edit_->text();
}

void SpinField::SetText(const QString& text) {
  edit_->setText(text);
}

int SpinField::Clamp(int v) const {
  return v < min_ ? min_ : v > max_ ? max_ : v;
}

void SpinField::Step(int direction) {
  const long long next = (long long)Value() + (long long)direction * increment_;
  SetValue(int(next < min_ ? min_ : next > max_ ? max_ : next));
}

bool SpinField::IsValidChar(QChar c) {
  if (c.isDigit() && c.unicode() < 128) return true;
  if (c == '+' || c == '-') return true;
  if (QLocale().decimalPoint() == QString(c)) return true;
  // Control characters pass (Backspace, Ctrl+V, Ctrl+X...), all but Enter.
  return c.unicode() < 32 && c != '\r' && c != '\n';
}

bool SpinField::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::FocusOut) {
    // The field is left only when the focus moves on inside the window; when the window
    // loses activation or a menu pops up, the field keeps the focus within its window.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
    bool ok = false;
    const int v = edit_->text().toInt(&ok, 10);
    if (ok && Clamp(v) != v) SetText(QString::number(Clamp(v)));
  } else if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
      Step(key->key() == Qt::Key_Up ? +1 : -1);
      return true;
    }
    // Shortcuts (Ctrl+V pastes, Ctrl+X cuts) and keys that type nothing pass as they are.
    const QString text = key->text();
    if (key->modifiers() & Qt::ControlModifier) return false;
    if (text.size() != 1 || text[0].unicode() == 0x7f) return false;  // Del edits, types nothing
    if (!IsValidChar(text[0])) {
      QApplication::beep();
      emit KeyRefused();
      return true;
    }
  }
  return false;
}

void SpinField::resizeEvent(QResizeEvent*) {
  edit_->setGeometry(rect());
  const int half = height() / 2;
  up_->setGeometry(width() - kButtonWidth - 1, 1, kButtonWidth, half - 1);
  down_->setGeometry(width() - kButtonWidth - 1, half, kButtonWidth, height() - half - 1);
}

}  // namespace tilora
