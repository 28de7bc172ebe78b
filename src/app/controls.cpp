/*
 * Two Qt controls: a bevelled, focusable caption panel that emits clicked on a left press and
 * release inside it or on Space, Return or Enter, and a group box that lays out its radio buttons
 * column by column, made mutually exclusive by one QButtonGroup whose ids are the item indexes.
 */
#include "app/controls.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace tilora {

PickerPanel::PickerPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setFocusPolicy(Qt::StrongFocus);
}

QColor PickerPanel::FontColor() const {
  // Until SetFontColor is called the palette's window text colour is used.
  return color_ ? *color_ : palette().color(QPalette::WindowText);
}

void PickerPanel::SetCaption(const QString& caption) {
  caption_ = caption;
  setAccessibleName(caption);
  update();
}

void PickerPanel::SetFontColor(const QColor& color) {
  color_ = color;
  update();
}

void PickerPanel::paintEvent(QPaintEvent* event) {
  // The bevel is drawn first, so the caption and focus rectangle are painted over it.
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(FontColor());
  painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
  if (hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // The focus rectangle sits 2 pixels inside the contents, clear of the bevel.
    option.rect = contentsRect().adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

void PickerPanel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Auto-repeat is ignored, so holding the key gives one click; the key is consumed either
      // way.
      if (!event->isAutoRepeat()) emit clicked();
      return;
    default:
      QFrame::keyPressEvent(event);
  }
}

void PickerPanel::mousePressEvent(QMouseEvent* event) {
  // Only a left press arms the click; any other button disarms it.
  pressed_ = event->button() == Qt::LeftButton;
}

void PickerPanel::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the panel cancels the click, so dragging off it never opens the picker.
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click) emit clicked();
}

RadioGroup::RadioGroup(const QStringList& items, int columns, int itemIndex, QWidget* parent)
    : QGroupBox(parent), columns_(columns) {
  auto* group = new QButtonGroup(this);
  for (const QString& item : items) {
    auto* button = new QRadioButton(item, this);
    group->addButton(button, int(buttons_.size()));
    buttons_ << button;
  }
  // itemIndex must lie in 0..Count()-1; there is no range check.
  SetItemIndex(itemIndex);
}

int RadioGroup::ItemIndex() const {
  for (int i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i]->isChecked()) return i;
  }
  // -1 when no button is checked.
  return -1;
}

void RadioGroup::SetItemIndex(int index) {
  buttons_[index]->setChecked(true);
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  // Column by column, like the classic radio group: items per column rounded up.
  const int perColumn = (int(buttons_.size()) + columns_ - 1) / columns_;
  const int top = QFontMetrics(font()).height() + 2;
  const int columnWidth = (width() - 10) / columns_;
  const int rowHeight = perColumn > 0 ? (height() - top - 4) / perColumn : 0;
  for (int i = 0; i < buttons_.size(); ++i) {
    // With 3 per column, item 4 lands in column 1, row 1; with no buttons the loop never runs, so
    // the zero perColumn is never divided by.
    const int column = i / perColumn, row = i % perColumn;
    buttons_[i]->setGeometry(8 + column * columnWidth, top + row * rowHeight, columnWidth,
                             rowHeight);
  }
}

}  // namespace tilora
