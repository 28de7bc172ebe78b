/*
 * Tests the hint that the window shows in its title. LongHint returns the text after the first bar
 * of a hint. HintLine::Update takes a widget and sets the title from that widget's hint. Real
 * pointer moves over the shown window drive the same update through the idle step. A last test
 * requires every widget to have an empty tooltip. Each window test builds its own MainWindow from
 * fake dialogs, clipboard and desktop.
 */
#include "app/hint_line.h"

#include <QCheckBox>
#include <QCursor>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/spin_field.h"
#include "fakes.h"

using namespace tilora;

class TestHintLine : public QObject {
  Q_OBJECT

 private slots:
  // The rows cover a hint with no bar, which comes back whole, a split at the first bar only
  // ("a|b|c" gives "b|c"), and the empty hint.
  void longPart_data() {
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("longPart");
    QTest::newRow("plain") << "Graphic width"
                           << "Graphic width";
    QTest::newRow("short and long") << "Width|The strip's width"
                                    << "The strip's width";
    QTest::newRow("only the first bar") << "a|b|c"
                                        << "b|c";
    QTest::newRow("empty") << ""
                           << "";
  }
  void longPart() {
    QFETCH(QString, hint);
    QFETCH(QString, longPart);
    QCOMPARE(LongHint(hint), longPart);
  }

  // The caption follows the control under the pointer, through the parents' hints.
  void captionFollowsThePointer() {
    FakeDialogs dialogs;
    FakeClipboard clipboard;
    FakeDesktop desktop;
    MainWindow form(dialogs, clipboard, desktop);
    QCOMPARE(form.windowTitle(), QString("Tilora"));
    HintLine* hints = form.hintLine();

    // The first update finds no hint and keeps the title as built; the same call made after a
    // hinted control does clear the title.
    hints->Update(form.ui().createButton);            // no hint anywhere above CREATE
    QCOMPARE(form.windowTitle(), QString("Tilora"));  // still the first hint, empty
    hints->Update(form.ui().shapeGroup->Item(3));
    QCOMPARE(form.windowTitle(), QString("Thumbnail image styles"));
    hints->Update(form.ui().createButton);
    QCOMPARE(form.windowTitle(), QString());
    // A spin field's arrow button and its edit box both show the field's hint, so the parts of a
    // field inherit it.
    hints->Update(form.ui().frameWidthField->UpButton());
    QCOMPARE(form.windowTitle(), QString("Frame width - 0 = no frame"));
    hints->Update(form.ui().columnsField->Edit());
    QCOMPARE(form.windowTitle(), QString("Number of thumbnail columns"));
    hints->Update(form.ui().widthField->DownButton());
    QCOMPARE(form.windowTitle(), QString("Graphic width"));
    hints->Update(form.ui().fileNameBox);
    QCOMPARE(form.windowTitle(), QString("Add number and/or filename to image"));
    // The list's viewport ends with an empty title rather than keeping the hint shown before it.
    hints->Update(form.ui().fileList->viewport());
    QCOMPARE(form.windowTitle(), QString());
    hints->Update(form.ui().frameColorPanel);
    QCOMPARE(form.windowTitle(), QString("Select thumbnail frame colour."));
    hints->Update(nullptr);  // outside the program's windows
    QCOMPARE(form.windowTitle(), QString());
  }

  // Disabled controls count, and moving the real pointer drives the idle step.
  void pointerMovesDriveTheCaption() {
    FakeDialogs dialogs;
    FakeClipboard clipboard;
    FakeDesktop desktop;
    MainWindow form(dialogs, clipboard, desktop);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The preview box is disabled to show that a disabled control still yields its hint.
    // QTRY_COMPARE polls because the title changes in the idle step, not during the move itself.
    form.ui().previewBox->setEnabled(false);
    QTest::mouseMove(form.ui().previewBox, QPoint(5, 5));
    QTRY_COMPARE(form.windowTitle(), QString("Preview quicker but poorer quality"));
    QTest::mouseMove(form.ui().saveButton, QPoint(5, 5));
    QTRY_COMPARE(form.windowTitle(), QString());
    QTest::mouseMove(form.ui().edgeGroup->Item(2), QPoint(3, 3));
    QTRY_COMPARE(form.windowTitle(), QString("Edge style for graphic"));
  }

  void noTooltipsAnywhere() {
    FakeDialogs dialogs;
    FakeClipboard clipboard;
    FakeDesktop desktop;
    MainWindow form(dialogs, clipboard, desktop);
    // The object name in the failure message identifies the widget that still carries a tooltip.
    for (QWidget* w : form.findChildren<QWidget*>()) {
      QVERIFY2(w->toolTip().isEmpty(), qPrintable(w->objectName()));
    }
  }
};

QTEST_MAIN(TestHintLine)
#include "hint_line_test.moc"
