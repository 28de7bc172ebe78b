/*
 * Tests the main window's result view: building a strip from generated pictures, mapping a
 * Ctrl+click point to the file of the cell under it, copying the strip with Ctrl+C and clearing
 * it. Most tests use the WindowFixture window with fake dialogs, clipboard and desktop, created in
 * init and destroyed in cleanup, so each test starts with no strip. BuildSeven queues the
 * open-dialog answer before selectFiles runs, then builds with createOrStop. Tests that need the
 * real clipboard build their own MainWindow around QtClipboard.
 */
#include "app/result_view.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/spin_field.h"
#include "fakes.h"
#include "raster/error.h"
#include "strip/build_strip.h"

using namespace tilora;

class TestResultView : public QObject, WindowFixture {
  Q_OBJECT

  QStringList files;

  // Width 800, 3 columns and 7 files: cell 261, three rows.
  void BuildSeven() {
    files = MakePictures(*dir, 7);
    // The answer is queued before selectFiles so the fake dialog has files to return when it is
    // asked.
    dialogs->openAnswers.push_back(files);
    form->selectFiles();
    form->createOrStop();
    QVERIFY(form->ui().resultView->Strip());
  }
  // Press and release are sent separately with Ctrl always set; any extra modifiers are added on
  // top of it.
  void CtrlClick(QPoint p, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers more = {}) {
    QTest::mousePress(form->ui().resultView, button, Qt::ControlModifier | more, p);
    QTest::mouseRelease(form->ui().resultView, button, Qt::ControlModifier | more, p);
  }
  // Key tests need an active window, or the key events never reach the focused control.
  void ShowActive() {
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
  }

 private slots:
  void init() { CreateWindow(); }
  void cleanup() { DestroyWindow(); }

  // The rows assume 261-pixel cells that start 8 pixels in, with no gap between them. Column c
  // covers x from 8+261c to 268+261c, so (265,100) is still cell 0 and (795,10) lies past the
  // third column, which ends at 790. (300,790) falls in row 2, column 1, which gives index 7, and
  // there is no seventh file.
  void hitTest_data() {
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<int>("index");
    QTest::newRow("second") << QPoint(300, 10) << 1;
    QTest::newRow("fifth") << QPoint(300, 270) << 4;
    QTest::newRow("seventh") << QPoint(10, 530) << 6;
    QTest::newRow("first cell's right edge") << QPoint(265, 100) << 0;
    QTest::newRow("third, last column") << QPoint(790, 10) << 2;
    QTest::newRow("first pixel of the first cell") << QPoint(8, 8) << 0;
    QTest::newRow("last pixel of the first cell") << QPoint(268, 268) << 0;
    QTest::newRow("left margin") << QPoint(4, 100) << -1;
    QTest::newRow("top margin") << QPoint(100, 7) << -1;
    QTest::newRow("right of the last column") << QPoint(795, 10) << -1;
    QTest::newRow("empty cell") << QPoint(300, 790) << -1;
  }
  void hitTest() {
    QFETCH(QPoint, click);
    QFETCH(int, index);
    const StripGrid grid{261, 3, 8, 7};
    QCOMPARE(grid.CellAt(click.x(), click.y()), index);
  }

  void ctrlClickOpensTheFileOfTheCell_data() { hitTest_data(); }
  void ctrlClickOpensTheFileOfTheCell() {
    QFETCH(QPoint, click);
    QFETCH(int, index);
    BuildSeven();
    CtrlClick(click);
    // A negative index means the click missed every cell, so nothing may be opened.
    QCOMPARE(desktop->opened, index < 0 ? QStringList() : QStringList{files[index]});
  }

  void whichClicksCount() {
    BuildSeven();
    QTest::mouseClick(form->ui().resultView, Qt::LeftButton, {}, QPoint(300, 10));  // no Ctrl
    QVERIFY(desktop->opened.isEmpty());
    // A right button, or Shift and Alt added to Ctrl, still opens the file, so files[1] is
    // expected twice. The plain click above opened nothing.
    CtrlClick(QPoint(300, 10), Qt::RightButton);
    CtrlClick(QPoint(300, 10), Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier);
    QCOMPARE(desktop->opened, (QStringList{files[1], files[1]}));
  }

  // The strip keeps the columns and the files it was built with.
  void laterChangesDoNotMoveTheCells() {
    BuildSeven();
    // Neither change is applied to the built strip.
    form->ui().columnsField->SetText("4");
    delete form->ui().fileList->takeItem(0);
    // In the old three-column grid, (10,270) is row 1, column 0, which is index 3.
    CtrlClick(QPoint(10, 270));
    QCOMPARE(desktop->opened, QStringList{files[3]});
    form->createOrStop();  // the next build uses them
    // With four columns and files[1..6], the same point is index 4 of the list, which is files[5].
    CtrlClick(QPoint(10, 270));
    QCOMPARE(desktop->opened.last(), files[5]);
  }

  void beforeAnyBuildNothingHappens() {
    ShowActive();
    CtrlClick(QPoint(10, 10));
    form->ui().fileList->setFocus();
    QTest::keyClick(form->ui().fileList, Qt::Key_C, Qt::ControlModifier);
    form->clearImage();
    form->saveStrip();
    QVERIFY(desktop->opened.isEmpty());
    QVERIFY(clipboard->images.isEmpty());
    QCOMPARE(dialogs->saveCalls, 0);
    // This is the view's size while it holds no strip.
    QCOMPARE(form->ui().resultView->size(), QSize(313, 193));
  }

  void clearImageEmptiesTheViewOnly() {
    BuildSeven();
    // Three rows of 261 plus an 8-pixel margin above and below give 799. The width is the 800 the
    // strip was built at.
    QCOMPARE(form->ui().resultView->size(), QSize(800, 799));
    const QPoint place = form->ui().resultView->pos();
    form->ui().clearImageButton->click();
    QVERIFY(!form->ui().resultView->Strip());
    // Clearing keeps the view's size, its position and the file list, so only the picture goes
    // away.
    QCOMPARE(form->ui().resultView->size(), QSize(800, 799));
    QCOMPARE(form->ui().resultView->pos(), place);
    QCOMPARE(form->ui().fileList->count(), 7);
    QCOMPARE(form->cellRect(), (Rect{0, 0, 261, 261}));
    ShowActive();
    form->ui().fileList->setFocus();
    QTest::keyClick(form->ui().fileList, Qt::Key_C, Qt::ControlModifier);
    CtrlClick(QPoint(300, 10));
    form->saveStrip();
    QVERIFY(clipboard->images.isEmpty());
    QVERIFY(desktop->opened.isEmpty());
    QCOMPARE(dialogs->saveCalls, 0);
  }

  void ctrlCCopiesFromAnyControl_data() {
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("copies");
    QTest::newRow("Ctrl+C") << int(Qt::ControlModifier) << 1;
    QTest::newRow("Ctrl+Shift+C") << int(Qt::ControlModifier | Qt::ShiftModifier) << 1;
    QTest::newRow("Ctrl+Alt+C") << int(Qt::ControlModifier | Qt::AltModifier) << 1;
    QTest::newRow("C alone") << 0 << 0;
    QTest::newRow("Shift+C") << int(Qt::ShiftModifier) << 0;
  }
  void ctrlCCopiesFromAnyControl() {
    QFETCH(int, modifiers);
    QFETCH(int, copies);
    BuildSeven();
    ShowActive();
    // Both the list and the width field's editor copy the strip, so each key combination that
    // copies yields two images.
    for (QWidget* w : {static_cast<QWidget*>(form->ui().fileList),
                       static_cast<QWidget*>(form->ui().widthField->Edit())}) {
      w->setFocus();
      QTest::keyClick(w, Qt::Key_C, Qt::KeyboardModifiers(modifiers));
    }
    QCOMPARE(clipboard->images.size(), 2 * copies);
    if (copies) {
      const QImage copied = clipboard->images.first();
      QCOMPARE(copied.size(), QSize(800, 799));
      // The copy has no alpha channel.
      QCOMPARE(copied.hasAlphaChannel(), false);
    }
  }

  // A text field with selected text copies that text, as any text field does; the strip is
  // left alone then.
  void aFieldWithSelectedTextCopiesItsText() {
    BuildSeven();
    ShowActive();
    QLineEdit* edit = form->ui().widthField->Edit();
    edit->setFocus();
    edit->selectAll();
    // The clipboard is cleared first, so the text compared below cannot be left over from an
    // earlier test.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->images.size(), 0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("800"));
  }

  // With the real clipboard: Ctrl+C from every control that takes the focus leaves the strip
  // on the clipboard, and nothing of the control's own (the list's copy would leave a path).
  void ctrlCPutsTheStripOnTheSystemClipboard() {
    QtClipboard system;
    MainWindow window(*dialogs, system, *desktop);
    files = MakePictures(*dir, 4);
    window.addFiles(files);
    window.ui().fileList->item(1)->setSelected(true);
    window.ui().fileList->setCurrentRow(1);
    window.createOrStop();
    window.toggleFilePanel();  // the file panel's controls take the focus too
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QList<QWidget*> controls;
    for (QWidget* w : window.findChildren<QWidget*>()) {
      // Widgets with a focus proxy are skipped because they pass the focus on, and the check that
      // the focus stayed would then fail.
      if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && !w->focusProxy()) controls << w;
    }
    QVERIFY(controls.size() >= 30);
    for (QWidget* w : controls) {
      w->setFocus(Qt::OtherFocusReason);
      QCOMPARE(QApplication::focusWidget(), w);
      // Text is set first so a stale image cannot pass. If the check fails, its message shows
      // whatever text the control put there instead.
      QGuiApplication::clipboard()->setText("before");
      QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
      const QImage copied = QGuiApplication::clipboard()->image();
      QVERIFY2(copied.size() == QSize(800, 534),
               qPrintable(w->objectName() + " " + QGuiApplication::clipboard()->text()));
    }
    QVERIFY(dialogs->errors.isEmpty());
  }

  // A large strip (96 photos at width 2000) is copied whole, or the window says that the
  // clipboard refused it; the clipboard never silently keeps what it had.
  void aLargeStripIsCopiedOrRefusedAloud() {
    QtClipboard system;
    MainWindow window(*dialogs, system, *desktop);
    auto strip = std::make_shared<ShownStrip>();
    // A single odd last pixel shows whether the whole bitmap reached the clipboard.
    strip->bitmap = Bitmap(2000, 21284, Color(10, 20, 30));
    strip->bitmap.SetPixel(1999, 21283, Color(200, 100, 0));
    window.ui().resultView->SetStrip(strip);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.ui().createButton->setFocus();
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(window.ui().createButton, Qt::Key_C, Qt::ControlModifier);
    const QImage copied = QGuiApplication::clipboard()->image();
    // The system clipboard may refuse an image this large, so either outcome passes as long as it
    // is reported.
    if (dialogs->errors.isEmpty()) {
      QCOMPARE(copied.size(), QSize(2000, 21284));
      QCOMPARE(copied.pixelColor(1999, 21283), QColor(200, 100, 0));
    } else {
      QCOMPARE(dialogs->errors,
               QStringList{"Cannot put the strip of 2000 x 21284 pixels on the clipboard."});
    }
  }

  // A transparent strip shows the window through its fuchsia; the copy keeps the fuchsia.
  void transparentStrip() {
    files = MakePictures(*dir, 2);
    dialogs->openAnswers.push_back(files);
    form->selectFiles();
    // Item 2 selects a transparent background, which the Transparent() check below confirms.
    form->ui().backgroundGroup->SetItemIndex(2);
    form->createOrStop();
    QVERIFY(form->ui().resultView->Transparent());
    const QColor window = form->ui().resultView->palette().color(QPalette::Window);
    const QImage shown = form->ui().resultView->grab().toImage();
    // The margins show the window's own colour rather than the strip's fill.
    QCOMPARE(shown.pixelColor(3, 3), window);
    QCOMPARE(shown.pixelColor(0, shown.height() - 1), window);
    QVERIFY(shown.pixelColor(30, 130) != window);  // a thumbnail
    ShowActive();
    form->ui().fileList->setFocus();
    QTest::keyClick(form->ui().fileList, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->images.size(), 1);
    // The copy keeps the fuchsia fill at the margin.
    QCOMPARE(clipboard->images.first().pixelColor(3, 3), QColor(255, 0, 255));

    // Item 0 gives an opaque strip, and its margin no longer matches the window colour.
    form->ui().backgroundGroup->SetItemIndex(0);  // an opaque strip is shown as it is
    form->createOrStop();
    QVERIFY(!form->ui().resultView->Transparent());
    QVERIFY(form->ui().resultView->grab().toImage().pixelColor(3, 3) != window);
  }

  // The real clipboard service offers PNG and BMP bytes of the image.
  void systemClipboardGetsPngAndBmp() {
    // A 5x3 image with one distinct pixel shows whether the pixel order survives the round trip.
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    image.setPixelColor(1, 2, QColor(10, 20, 30));
    QtClipboard clip;
    clip.SetImage(image);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    for (const char* format : {"PNG", "BMP"}) {
      const QString type = QString("image/") + QString(format).toLower();
      QVERIFY2(data->hasFormat(type), qPrintable(type));
      const QImage back = QImage::fromData(data->data(type), format);
      // The decoded image may come back in another pixel format, so it is converted to RGB32
      // before the comparison.
      QCOMPARE(back.convertToFormat(QImage::Format_RGB32), image);
    }
  }
};

QTEST_MAIN(TestResultView)
#include "result_view_test.moc"
