/*
 * Tests the SpinField widget with Qt Test data-driven slots: each `_data` slot fills a table, and
 * the slot of the same name fetches one row at a time, builds a fresh field and checks what it
 * reads, shows or signals. A field is built from a minimum, a maximum, a step and an initial
 * value, its text is set directly, and it is then driven by focus changes, button clicks, arrow
 * keys or raw key events. Focus tests show a top-level window and wait until it is active before
 * moving focus between the field and a sibling line edit.
 */
#include "app/spin_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using tilora::SpinField;

class TestSpinField : public QObject {
  Q_OBJECT

 private slots:
  // Value() reads the typed text as it stands, even outside 200..2000; text that is not a whole
  // number fitting in an int, such as one past 2147483647, reads as 200.
  void readsUnclamped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("default") << "800" << 800;
    QTest::newRow("above the maximum while typing") << "5000" << 5000;
    QTest::newRow("below the minimum") << "20" << 20;
    QTest::newRow("signed") << "+300" << 300;
    QTest::newRow("negative") << "-7" << -7;
    QTest::newRow("empty") << "" << 200;
    QTest::newRow("lone sign") << "-" << 200;
    QTest::newRow("decimal") << "3.5" << 200;
    QTest::newRow("beyond 32 bits") << "2147483648" << 200;
    QTest::newRow("32-bit maximum") << "2147483647" << 2147483647;
  }
  void readsUnclamped() {
    QFETCH(QString, text);
    QFETCH(int, value);
    // The fallback 200 in the table is the same as the minimum this field is built with.
    SpinField spin(200, 2000, 10, 800);
    spin.SetText(text);
    QCOMPARE(spin.Value(), value);
  }

  // Leaving the field clamps a number to the nearer bound; text that is no number stays.
  void clampsOnLeave_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    // 2500 is above the maximum 2000 and becomes 2000; 20 is below the minimum 200 and becomes
    // 200.
    QTest::newRow("too wide") << "2500"
                              << "2000";
    QTest::newRow("too narrow") << "20"
                                << "200";
    QTest::newRow("in range") << "640"
                              << "640";
    QTest::newRow("no number") << "abc"
                               << "abc";
    QTest::newRow("empty") << ""
                           << "";
  }
  void clampsOnLeave() {
    QFETCH(QString, typed);
    QFETCH(QString, after);
    // The field needs a sibling that can take focus, so that moving focus to it counts as leaving
    // the field.
    QWidget window;
    auto* spin = new SpinField(200, 2000, 10, 800, &window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    // Until the window is active, the later setFocus calls would not be real focus changes.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Focus enters the field before the text is set, so the focus move that follows leaves a field
    // holding the typed text.
    spin->Edit()->setFocus();
    spin->SetText(typed);
    other->setFocus();
    QCOMPARE(spin->Text(), after);
  }

  // Only the focus moving on inside the window leaves the field: another window taking the
  // activation, or a menu opening, keeps the number as typed until the field is really left.
  void keepsTheTypedNumberWhileTheWindowIsInactive_data() {
    QTest::addColumn<bool>("menu");
    QTest::newRow("another window activated") << false;
    QTest::newRow("a menu opens") << true;
  }
  void keepsTheTypedNumberWhileTheWindowIsInactive() {
    QFETCH(bool, menu);
    QWidget window;
    auto* spin = new SpinField(200, 2000, 10, 800, &window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    spin->Edit()->setFocus();
    spin->SetText("2500");
    QWidget elsewhere;
    QMenu popup;
    popup.addAction("Item");
    // The popup must become the active popup widget, or the row would not test the menu case at
    // all.
    if (menu) {
      popup.popup(QPoint(0, 0));
      QVERIFY(QTest::qWaitForWindowExposed(&popup));
      QCOMPARE(QApplication::activePopupWidget(), &popup);
    } else {
      elsewhere.show();
      elsewhere.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    }
    // While the window is inactive or the popup is open, the text, the focus widget and the
    // unclamped value 2500 are all unchanged.
    QCOMPARE(spin->Text(), QString("2500"));
    QCOMPARE(window.focusWidget(), spin->Edit());
    QCOMPARE(spin->Value(), 2500);

    popup.close();
    elsewhere.close();
    // Both intruders are closed and the window is reactivated, so that focus can return to the
    // field before it is really left.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Focus comes back through events after activation, so this polls instead of checking once.
    QTRY_VERIFY(spin->Edit()->hasFocus());
    other->setFocus(Qt::TabFocusReason);
    // Only this move within the window counts as leaving, and it clamps 2500 to 2000.
    QCOMPARE(spin->Text(), QString("2000"));
  }

  // The buttons and the arrow keys step from the value read and clamp the result.
  void steps_data() {
    QTest::addColumn<int>("minValue");
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<int>("increment");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("after");
    QTest::newRow("width up") << 200 << 2000 << 10 << "800" << 1 << "810";
    QTest::newRow("width down") << 200 << 2000 << 10 << "800" << -1 << "790";
    QTest::newRow("up at the maximum") << 200 << 2000 << 10 << "2000" << 1 << "2000";
    // From 5000 a step up gives 5010, which is clamped to 2000; from 205 a step down gives 195,
    // which is clamped to 200.
    QTest::newRow("up from beyond") << 200 << 2000 << 10 << "5000" << 1 << "2000";
    QTest::newRow("down near the minimum") << 200 << 2000 << 10 << "205" << -1 << "200";
    // Text that is no number reads as 200, so a step up gives 210.
    QTest::newRow("up from no number") << 200 << 2000 << 10 << "x" << 1 << "210";
    QTest::newRow("frame down to 0") << 0 << 5 << 1 << "1" << -1 << "0";
    QTest::newRow("frame down at 0") << 0 << 5 << 1 << "0" << -1 << "0";
  }
  void steps() {
    QFETCH(int, minValue);
    QFETCH(int, maxValue);
    QFETCH(int, increment);
    QFETCH(QString, text);
    QFETCH(int, direction);
    QFETCH(QString, after);
    // Each row runs twice on a fresh field that starts at its minimum: once by clicking a button
    // and once by pressing an arrow key in the edit. Both paths must give the same text.
    for (int way = 0; way < 2; ++way) {
      SpinField spin(minValue, maxValue, increment, minValue);
      spin.SetText(text);
      if (way == 0) {
        QTest::mouseClick(direction > 0 ? spin.UpButton() : spin.DownButton(), Qt::LeftButton);
      } else {
        QTest::keyClick(spin.Edit(), direction > 0 ? Qt::Key_Up : Qt::Key_Down);
      }
      QCOMPARE(spin.Text(), after);
    }
  }

  // Both buttons auto-repeat: the first repeat comes after 400 ms and the next ones every 100 ms.
  void buttonsRepeatAfter400Then100Ms() {
    SpinField spin(0, 5, 1, 2);
    for (QToolButton* b : {spin.UpButton(), spin.DownButton()}) {
      QVERIFY(b->autoRepeat());
      QCOMPARE(b->autoRepeatDelay(), 400);
      QCOMPARE(b->autoRepeatInterval(), 100);
    }
  }

  // Letters, the blank, the comma and Return are refused; digits, signs, the period, the editing
  // keys, Ctrl+V and the arrows pass.
  void typingFilter_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("digit") << int(Qt::Key_7) << "7" << 0 << true;
    QTest::newRow("plus") << int(Qt::Key_Plus) << "+" << 0 << true;
    QTest::newRow("minus") << int(Qt::Key_Minus) << "-" << 0 << true;
    QTest::newRow("decimal separator") << int(Qt::Key_Period) << "." << 0 << true;
    QTest::newRow("letter") << int(Qt::Key_A) << "a" << 0 << false;
    QTest::newRow("blank") << int(Qt::Key_Space) << " " << 0 << false;
    QTest::newRow("comma") << int(Qt::Key_Comma) << "," << 0 << false;
    QTest::newRow("enter") << int(Qt::Key_Return) << "\r" << 0 << false;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << "\b" << 0 << true;
    QTest::newRow("delete") << int(Qt::Key_Delete) << "\x7f" << 0 << true;
    QTest::newRow("paste") << int(Qt::Key_V) << "\x16" << int(Qt::ControlModifier) << true;
    QTest::newRow("left arrow") << int(Qt::Key_Left) << "" << 0 << true;
  }
  void typingFilter() {
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(bool, accepted);
    SpinField spin(200, 2000, 10, 800);
    QSignalSpy refused(&spin, &SpinField::KeyRefused);
    // A hand-built event sent straight to the edit lets each row pick the text apart from the key
    // code, and no window has to be shown.
    QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(spin.Edit(), &event);
    // A refused key emits KeyRefused exactly once, and an accepted key never emits it.
    QCOMPARE(refused.count(), accepted ? 0 : 1);
  }

  void typedDigitsReachTheText() {
    SpinField spin(1, 12, 1, 3);
    spin.SetText("");
    // The keys are typed one at a time into an empty field: the x is refused and dropped, while
    // both digits reach the edit.
    QTest::keyClicks(spin.Edit(), "1x2");
    QCOMPARE(spin.Text(), QString("12"));
  }
};

QTEST_MAIN(TestSpinField)
#include "spin_field_test.moc"
