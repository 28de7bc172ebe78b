/*
 * Keeps hints in a dynamic property on each widget and, through an application-wide event filter,
 * schedules one zero-delay step after mouse activity; that step finds the widget under the cursor,
 * walks up its parents to the nearest hint, and puts the hint's long part into the window title
 * when it has changed.
 */
#include "app/hint_line.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace tilora {

namespace {
constexpr const char* kHintProperty = "tiloraHint";
}

void SetHint(QWidget* widget, const QString& hint) {
  widget->setProperty(kHintProperty, hint);
}

QString HintOf(const QWidget* widget) {
  return widget->property(kHintProperty).toString();
}

QString LongHint(const QString& hint) {
  const int bar = hint.indexOf('|');
  // For example "Open|Opens a file" gives "Opens a file", and "a|b|c" gives "b|c".
  return bar < 0 ? hint : hint.mid(bar + 1);
}

QString HintFor(const QWidget* under) {
  // A null widget, or a chain with no hint, gives an empty string.
  for (const QWidget* w = under; w; w = w->parentWidget()) {
    const QString hint = HintOf(w);
    if (!hint.isEmpty()) return LongHint(hint);
  }
  return QString();
}

HintLine::HintLine(QWidget* window) : QObject(window), window_(window) {
  // Installed on the application so that mouse events of every widget are seen, not just the
  // window's.
  qApp->installEventFilter(this);
}

void HintLine::Update(const QWidget* under) {
  const QString hint = HintFor(under);
  // An unchanged hint leaves the title alone.
  if (hint == current_) return;
  current_ = hint;
  window_->setWindowTitle(current_);
}

bool HintLine::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverMove:
    case QEvent::MouseButtonRelease:
      // Any burst of mouse events queues a single step.
      if (!pending_) {
        // A zero timer runs once the queued events have been handled: the idle step.
        pending_ = true;
        QTimer::singleShot(0, this, &HintLine::IdleStep);
      }
      break;
    default:
      break;
  }
  // Always false: events go on to their receivers untouched.
  return false;
}

void HintLine::IdleStep() {
  // Cleared first, so mouse events during Update schedule a fresh step.
  pending_ = false;
  Update(QApplication::widgetAt(QCursor::pos()));
}

}  // namespace tilora
