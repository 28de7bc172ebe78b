/*
 * Drives MainWindow through its public slots, its buttons and synthetic keyboard, mouse and drag
 * events. The fixture creates a fresh window before each test and destroys it afterwards. Files
 * reach the list mostly through List, which queues an answer for the fake open dialog and then
 * calls selectFiles. A build runs inside createOrStop, and the duringBuild hook, called with a
 * count n, lets a test act in the middle of a build: stop it, drop files, save or clear the list.
 * Results are read back from the ui() widgets, the shown strip, the fake's recorded errors and
 * files written to a temporary folder.
 */
#include "app/main_window.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/controls.h"
#include "app/result_view.h"
#include "app/spin_field.h"
#include "fakes.h"
#include "picture/picture_loader.h"
#include "strip/build_strip.h"
#include "strip/image_map.h"

using namespace tilora;

namespace {

// Returns an empty array when the file cannot be opened, so startsWith checks on a missing file
// simply fail.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the texts of the list's rows in row order.
QStringList Items(const QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

// Drags data onto target as a file manager would: enter, move, drop, each event sent straight
// to target. False as soon as target refuses the data.
bool Drop(QWidget* target, const QMimeData& data) {
  const QPoint pos = target->rect().center();
  QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  // A widget that ignores the enter event gets no further drag events in a real drag, so stopping
  // here mirrors that.
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &move);
  if (!move.isAccepted()) return false;
  QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// Puts one local-file URL per path into the mime data, keeping the order of the paths.
bool DropFiles(QWidget* target, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  // File managers offer the paths as text too, which a text field would take.
  data.setText(paths.join('\n'));
  return Drop(target, data);
}

}  // namespace

// WindowFixture provides the form, dialogs, clipboard, desktop, dir, duringBuild and
// thumbnailsSeen members used below, along with CreateWindow and DestroyWindow.
class TestMainWindow : public QObject, WindowFixture {
  Q_OBJECT

  void List(const QStringList& files) {
    // Queues the files that the next open dialog returns; a later test queues std::nullopt to
    // stand for Cancel.
    dialogs->openAnswers.push_back(files);
    form->selectFiles();
  }

 private slots:
  // QtTest runs init and cleanup around each test function and around each data row, so no state
  // carries over between rows.
  void init() { CreateWindow(); }
  void cleanup() { DestroyWindow(); }

  // Every control at its place with its caption.
  void layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    // Each place is relative to the widget's parent, so nested controls such as FramBx and
    // SpinEdit2 have small offsets, and Panel1 starts at x = -1.
    QTest::newRow("Image1") << "Image1" << QRect(9, 216, 313, 193) << "";
    QTest::newRow("Panel1") << "Panel1" << QRect(-1, 208, 585, 246) << "";
    QTest::newRow("Panel4") << "Panel4" << QRect(0, 0, 672, 209) << "";
    QTest::newRow("Button1") << "Button1" << QRect(17, 9, 75, 25) << "Select";
    QTest::newRow("Button4") << "Button4" << QRect(99, 9, 73, 25) << "Clear all";
    QTest::newRow("Button5") << "Button5" << QRect(179, 9, 73, 25) << "Move up";
    QTest::newRow("Button6") << "Button6" << QRect(259, 9, 73, 25) << "Move down";
    QTest::newRow("Button7") << "Button7" << QRect(339, 9, 73, 25) << "Delete";
    QTest::newRow("Label1") << "Label1" << QRect(429, 12, 69, 16) << "Image Width";
    QTest::newRow("SpinEdit1") << "SpinEdit1" << QRect(506, 9, 53, 26) << "";
    QTest::newRow("ListBox1") << "ListBox1" << QRect(16, 40, 545, 169) << "";
    QTest::newRow("Button9") << "Button9" << QRect(480, 213, 81, 23) << "Clear image";
    QTest::newRow("ShapeGrp") << "ShapeGrp" << QRect(10, 10, 383, 64) << "Image style";
    QTest::newRow("Panel5") << "Panel5" << QRect(280, 35, 110, 27) << "";
    QTest::newRow("FramBx") << "FramBx" << QRect(77, 1, 32, 23) << "";
    QTest::newRow("GroupBox1") << "GroupBox1" << QRect(397, 10, 91, 65) << "Added text";
    QTest::newRow("bNumber") << "bNumber" << QRect(10, 19, 67, 17) << "Number";
    QTest::newRow("bFilename") << "bFilename" << QRect(10, 37, 75, 21) << "Filename";
    QTest::newRow("GroupBox2") << "GroupBox2" << QRect(492, 10, 56, 65) << "Cols";
    QTest::newRow("SpinEdit2") << "SpinEdit2" << QRect(6, 24, 43, 24) << "";
    QTest::newRow("Button8") << "Button8" << QRect(558, 17, 96, 36) << "Save";
    QTest::newRow("SaveMap") << "SaveMap" << QRect(558, 59, 96, 17) << "Save map file";
    QTest::newRow("BackGrp") << "BackGrp" << QRect(9, 77, 292, 45) << "Background";
    QTest::newRow("EdgeGrp") << "EdgeGrp" << QRect(310, 77, 239, 45) << "Background edge style";
    QTest::newRow("Button2") << "Button2" << QRect(558, 85, 96, 36) << "CREATE";
    QTest::newRow("Panel3") << "Panel3" << QRect(9, 129, 127, 25) << "Text font";
    QTest::newRow("FramColor") << "FramColor" << QRect(146, 129, 127, 25) << "   Frame color";
    QTest::newRow("BackColor") << "BackColor" << QRect(283, 129, 127, 25) << "Background color";
    QTest::newRow("Panel2") << "Panel2" << QRect(421, 129, 127, 25) << "Background graphic";
    QTest::newRow("Preview") << "Preview" << QRect(576, 132, 70, 21) << "Preview";
    QTest::newRow("Button3") << "Button3" << QRect(609, 160, 49, 21) << ">>";
    QTest::newRow("ProgressBar1") << "ProgressBar1" << QRect(10, 165, 540, 11) << "";
    QTest::newRow("Label4") << "Label4" << QRect(592, 400, 39, 16) << "Label4";
    QTest::newRow("Label3") << "Label3" << QRect(15, 215, 200, 16) << "Files listed";
    QTest::newRow("Label2") << "Label2" << QRect(16, 179, 534, 16) << ".";
  }
  void layout() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    // The lookup is by object name, so renaming a widget fails its row at QVERIFY.
    auto* w = form->findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), place);
    QString text;
    // The caption is taken from whichever of the four widget kinds matches. A widget of none of
    // them keeps an empty text, which is why its row expects "".
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* p = qobject_cast<PickerPanel*>(w)) text = p->Caption();
    QCOMPARE(text, caption);
  }

  void defaults() {
    QCOMPARE(form->windowTitle(), QString("Tilora"));
    QCOMPARE(form->ui().shapeGroup->ItemIndex(), 1);
    // The trailing space in "Rounded " is part of the compared text.
    QCOMPARE(form->ui().shapeGroup->Item(1)->text(), QString("Rounded "));
    QCOMPARE(form->ui().backgroundGroup->ItemIndex(), 0);
    QCOMPARE(form->ui().edgeGroup->ItemIndex(), 1);
    QCOMPARE(form->ui().widthField->Value(), 800);
    QCOMPARE(form->ui().columnsField->Value(), 3);
    QCOMPARE(form->ui().frameWidthField->Value(), 2);
    QVERIFY(form->ui().previewBox->isChecked());
    QVERIFY(!form->ui().numberBox->isChecked() && !form->ui().fileNameBox->isChecked());
    QVERIFY(!form->ui().saveMapBox->isChecked());
    QCOMPARE(form->ui().currentFileLabel->text(), QString("."));
    QCOMPARE(form->ui().countLabel->text(), QString("Files listed"));
    QVERIFY(form->ui().creditFontLabel->isHidden());
    QCOMPARE(form->ui().progressBar->maximum(), 100);
    QCOMPARE(form->ui().frameColorPanel->FontColor(), QColor(160, 160, 164));
    QVERIFY(form->ui().resultView->Transparent());
    // Before any build the cell rectangle is the empty Rect.
    QCOMPARE(form->cellRect(), Rect());
    // What the builder reads equals the shared defaults, so window and command line agree.
    const StripSettings s = form->stripSettings();
    QVERIFY(s.backgroundColor == StripSettings().backgroundColor);
    QVERIFY(s.frameColor == StripSettings().frameColor);
    QVERIFY(s.captionFont == TextFont());
    QCOMPARE(int(s.style), int(ImageStyle::Rounded));
    QCOMPARE(s.frameWidth, 2);
  }

  // The labels keep their places and sizes whatever they say.
  void labelsKeepTheirSizes() {
    // The places are taken before the build so that the changed texts can be checked against them.
    QLabel* count = form->ui().countLabel;
    QLabel* current = form->ui().currentFileLabel;
    const QRect countPlace = count->geometry(), currentPlace = current->geometry();
    const QStringList files = MakePictures(*dir, 2);
    List(files);
    form->createOrStop();
    // After a build the current-file label holds the path of the last file built.
    QCOMPARE(current->text(), files.last());
    QCOMPARE(count->text(), QString("Files listed = 2"));
    QCOMPARE(count->geometry(), countPlace);
    QCOMPARE(current->geometry(), currentPlace);
  }

  // A panel without a font of its own draws its caption in its parent's colour.
  void panelCaptionsTakeTheirParentsColour() {
    // The settings panel's window-text colour is the grey, and the background-graphic panel, which
    // has no font of its own, reports that same grey.
    const QColor grey(128, 128, 128);
    QCOMPARE(form->ui().settingsPanel->palette().color(QPalette::WindowText), grey);
    QCOMPARE(form->ui().backgroundGraphicPanel->FontColor(), grey);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // The caption's darkest pixels are the grey, never black.
    const QImage panel = form->ui().backgroundGraphicPanel->grab().toImage();
    // The scan skips 3 pixels at each border and keeps the lowest grey value found. A black
    // caption would give about 0, while the grey (128, 128, 128) gives 128, hence the accepted
    // range of 100 to 140.
    int darkest = 255;
    for (int y = 3; y < panel.height() - 3; ++y)
      for (int x = 3; x < panel.width() - 3; ++x)
        darkest = std::min(darkest, qGray(panel.pixel(x, y)));
    QVERIFY2(darkest >= 100 && darkest <= 140, qPrintable(QString::number(darkest)));
  }

  // 688 x 508 is the window's size with its frame.
  void outerSize() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // The frame geometry includes the window decoration, so this size counts the window manager's
    // frame.
    QCOMPARE(form->frameGeometry().size(), QSize(688, 508));
  }

  // After a build the strip lies under the shown file panel, which covers it as a panel does:
  // the window as rendered has no strip pixel inside the panel.
  void theFilePanelCoversTheStrip() {
    // The colour is chosen so that any pixel of exactly this value can be counted as strip.
    const QColor stripColour(1, 254, 3);
    dialogs->colorAnswer = stripColour;
    form->pickBackgroundColor();
    List(MakePictures(*dir, 9));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // The build hides the file panel, and toggling it shows the panel again over the strip.
    form->createOrStop();
    QVERIFY(form->ui().filePanel->isHidden());
    form->toggleFilePanel();
    QVERIFY(!form->ui().filePanel->isHidden());
    const QImage shown = form->grab().toImage();
    QWidget* panel = form->ui().filePanel;
    // This is the panel's rectangle in window coordinates, clipped to the grabbed image so that
    // pixel reads stay inside it.
    const QRect inside =
        QRect(panel->mapTo(form, QPoint(0, 0)), panel->size()).intersected(shown.rect());
    QVERIFY(!inside.isEmpty());
    auto stripPixels = [&](const QRect& area) {
      int n = 0;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
          n += shown.pixelColor(x, y) == stripColour;
      return n;
    };
    QCOMPARE(stripPixels(inside), 0);
    // Right of the panel the strip shows, so the render does hold it.
    const QRect beside(inside.right() + 10, inside.top() + 20, 40, 40);
    QVERIFY(stripPixels(beside.intersected(shown.rect())) > 0);
  }

  // Picture files given when the program starts are listed and counted; nothing is built.
  void filesGivenAtStartAreListed() {
    // Listing files from the start does not build: the bar's maximum stays at 100 and no thumbnail
    // is counted.
    form->addFiles({"/pics/a.jpg", "/pics/b.png"});
    QCOMPARE(Items(form->ui().fileList), (QStringList{"/pics/a.jpg", "/pics/b.png"}));
    QCOMPARE(form->ui().countLabel->text(), QString("Files listed = 2"));
    QVERIFY(!form->ui().resultView->Strip());
    QCOMPARE(form->ui().progressBar->maximum(), 100);
    QCOMPARE(thumbnailsSeen, 0);
  }

  // When the list loses the entry the build asked for, the label says which entry it was.
  void aListShortenedDuringABuildIsNamed() {
    List(MakePictures(*dir, 5));
    // At n == 2 two thumbnails are done, and clearing the list removes the third entry, index 2.
    // The label numbers entries from 1 ("entry 3") and gives the zero-based index in parentheses.
    duringBuild = [this](int n) {
      if (n == 2) form->clearFiles();
    };
    form->createOrStop();
    QCOMPARE(int(form->ui().resultView->Strip()->mapEntries.size()), 2);
    QCOMPARE(form->ui().currentFileLabel->text(),
             QString("Stopped at entry 3: List index out of bounds (2)"));
    // The shortened list is reported only in the label, not through an error dialog.
    QVERIFY(dialogs->errors.isEmpty());
  }

  // Tab visits every control in reading order; each has a name a screen reader can say.
  void tabReachesEveryControlInReadingOrder() {
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    // The expected order runs through the settings panel first and then through the file panel's
    // controls.
    const QStringList order = {"ShapeGrp", "FramBx",    "bNumber",   "bFilename", "SpinEdit2",
                               "Button8",  "SaveMap",   "BackGrp",   "EdgeGrp",   "Button2",
                               "Panel3",   "FramColor", "BackColor", "Panel2",    "Preview",
                               "Button3",  "Button1",   "Button4",   "Button5",   "Button6",
                               "Button7",  "SpinEdit1", "ListBox1",  "Button9"};
    // Walks up from the focused widget to the listed control it belongs to, since focus lands on
    // children such as a radio button or a spin field's edit. An unlisted widget yields an empty
    // name.
    auto controlOf = [&](QWidget* w) {
      for (; w && w != form; w = w->parentWidget()) {
        if (order.contains(w->objectName())) return w->objectName();
      }
      return QString();
    };
    // Starts on item 1 of the shape group, the item checked by default.
    form->ui().shapeGroup->Item(1)->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // The loop allows at most 60 Tab presses and ends once it has recorded as many controls as are
    // listed. Consecutive stops inside one control count once, so a group that takes several Tabs
    // is recorded a single time.
    for (int i = 0; i < 60 && visited.size() < order.size(); ++i) {
      QWidget* focus = QApplication::focusWidget();
      QVERIFY(focus);
      QVERIFY2(!QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name).isEmpty(),
               qPrintable(controlOf(focus)));
      const QString control = controlOf(focus);
      if (visited.isEmpty() || visited.last() != control) visited << control;
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    // The exact comparison also fails when Tab reaches an unlisted widget, recorded as an empty
    // name, or visits a control twice.
    QCOMPARE(visited, order);
  }

  // Space or Enter on a picker panel opens its dialog.
  void pickerPanelsOpenFromTheKeyboard_data() {
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("key");
    QTest::newRow("font, Space") << "Panel3" << int(Qt::Key_Space);
    QTest::newRow("frame colour, Enter") << "FramColor" << int(Qt::Key_Return);
    QTest::newRow("background colour, keypad Enter") << "BackColor" << int(Qt::Key_Enter);
    QTest::newRow("background graphic, Space") << "Panel2" << int(Qt::Key_Space);
  }
  void pickerPanelsOpenFromTheKeyboard() {
    QFETCH(QString, panel);
    QFETCH(int, key);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    auto* picker = form->findChild<PickerPanel*>(panel);
    picker->setFocus(Qt::TabFocusReason);
    // All three answers are queued before the key, so whichever dialog the panel opens has one;
    // each row checks only its own panel's effect.
    dialogs->fontAnswer = TextFont{"DejaVu Serif", 20};
    dialogs->colorAnswer = QColor(1, 2, 3);
    dialogs->openAnswers.push_back(QStringList{"/pics/tile.png"});
    QTest::keyClick(picker, Qt::Key(key));
    if (panel == "Panel3")
      QCOMPARE(form->stripSettings().captionFont.family, std::string("DejaVu Serif"));
    if (panel == "FramColor") QCOMPARE(picker->FontColor(), QColor(1, 2, 3));
    if (panel == "BackColor") QCOMPARE(picker->FontColor(), QColor(1, 2, 3));
    if (panel == "Panel2") QCOMPARE(picker->Caption(), QString("tile.png"));
  }

  // A file the desktop cannot open is reported, from the list and from the strip alike.
  void aFileThatCannotBeOpenedIsReported() {
    const QStringList files = MakePictures(*dir, 2);
    List(files);
    form->createOrStop();
    // The files become unopenable only after the build. The first is then opened by
    // double-clicking its row, and the second by Ctrl+clicking the strip at (300, 10), which this
    // test expects to fall on the second thumbnail.
    desktop->unopenable << files[0] << files[1];
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // The build hid the panel, so it is shown for the list clicks and hidden again so the strip
    // can be clicked.
    form->toggleFilePanel();
    const QRect first = form->ui().fileList->visualItemRect(form->ui().fileList->item(0));
    // The single click selects the row first; the double click then opens the selected file.
    QTest::mouseClick(form->ui().fileList->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(form->ui().fileList->viewport(), Qt::LeftButton, {}, first.center());
    form->toggleFilePanel();
    QTest::mouseClick(form->ui().resultView, Qt::LeftButton, Qt::ControlModifier, QPoint(300, 10));
    QCOMPARE(dialogs->errors, (QStringList{QString("Cannot open \"%1\".").arg(files[0]),
                                           QString("Cannot open \"%1\".").arg(files[1])}));
    QVERIFY(desktop->opened.isEmpty());
  }

  // A strip on the "Transparent" background, saved as PNG: every pixel is either exactly the
  // see-through colour or carries none of it blended in; captions leave no pink fringes.
  void aTransparentStripSavesWithoutFringes() {
    QStringList files;
    for (int i = 0; i < 3; ++i) {
      // The pictures are narrow, 20 by 120, with long names, so their captions are wider than the
      // thumbnails and are drawn over the see-through background.
      QImage image(20, 120, QImage::Format_RGB32);
      image.fill(QColor(0, 160, 0));
      files << dir->filePath(QString("a_caption_much_wider_than_its_thumbnail_%1.png").arg(i));
      image.save(files.last());
    }
    List(files);
    // Item 2 of the background group is the "Transparent" background.
    form->ui().backgroundGroup->SetItemIndex(2);
    form->ui().numberBox->setChecked(true);
    form->ui().fileNameBox->setChecked(true);
    form->createOrStop();
    const QString png = dir->filePath("t.png");
    dialogs->saveAnswers.push_back(png);
    form->saveStrip();
    const QImage saved = QImage(png).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!saved.isNull());
    int fringes = 0, text = 0;
    for (int y = 0; y < saved.height(); ++y)
      for (int x = 0; x < saved.width(); ++x) {
        const QColor p = saved.pixelColor(x, y);
        // Pixels of exactly (255, 0, 255) are skipped. Any remaining pixel whose red equals its
        // blue and exceeds its green has that colour blended in; the green (0, 160, 0), black and
        // neutral greys never match.
        if (p == QColor(255, 0, 255)) continue;
        fringes += p.red() == p.blue() && p.red() > p.green();
        text += p == QColor(Qt::black);
      }
    QCOMPARE(fringes, 0);
    QVERIFY(text > 100);  // the captions are drawn
  }

  void createWithAnEmptyListChangesNothing() {
    // With an empty list the button, bar, panel, toggle and strip all keep their initial state.
    form->createOrStop();
    QCOMPARE(form->ui().createButton->text(), QString("CREATE"));
    QCOMPARE(form->ui().progressBar->maximum(), 100);
    QVERIFY(!form->ui().filePanel->isHidden());
    QCOMPARE(form->ui().filePanelToggle->text(), QString(">>"));
    QVERIFY(!form->ui().resultView->Strip());
    QCOMPARE(thumbnailsSeen, 0);
  }

  void createShowsTheStrip() {
    const QStringList files = MakePictures(*dir, 4);
    List(files);
    // Four files in 3 columns take 2 rows. With the 261-pixel cell that gives a height of 2 × (261
    // + 4) + 4 = 534, matching the view's 800 by 534, and the bar's maximum equals the file count.
    form->createOrStop();
    QVERIFY(!form->isBuilding());
    QCOMPARE(form->ui().createButton->text(), QString("CREATE"));
    QVERIFY(form->ui().filePanel->isHidden());
    QCOMPARE(form->ui().filePanelToggle->text(), QString("<<"));
    QCOMPARE(form->ui().progressBar->maximum(), 4);
    QCOMPARE(form->ui().progressBar->value(), 4);
    QCOMPARE(form->ui().currentFileLabel->text(), files.last());
    QCOMPARE(form->cellRect(), (Rect{0, 0, 261, 261}));
    const ShownStrip* strip = form->ui().resultView->Strip();
    QVERIFY(strip);
    QCOMPARE(strip->bitmap.Width(), 800);
    QCOMPARE(strip->bitmap.Height(), 2 * (261 + 4) + 4);
    QCOMPARE(int(strip->mapEntries.size()), 4);
    QCOMPARE(form->ui().resultView->size(), QSize(800, 534));
    QVERIFY(dialogs->errors.isEmpty());

    // A second build starts from an empty map and a progress bar at 0.
    duringBuild = [this](int n) {
      // The check runs at n == 5, which this test takes as the first thumbnail of the second
      // build. A value of 1 there shows that the bar restarted from 0.
      if (n == 5) QCOMPARE(form->ui().progressBar->value(), 1);
    };
    form->createOrStop();
    // Four entries rather than eight show that the map was cleared before the second build.
    QCOMPARE(int(form->ui().resultView->Strip()->mapEntries.size()), 4);
  }

  // The spin fields are read by CREATE after it took the focus: clamped, or the minimum.
  void createReadsTheSpinFields_data() {
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("cols");
    QTest::addColumn<int>("stripWidth");
    QTest::addColumn<int>("cell");
    // An empty width gives the 200-pixel strip and 2500 is clamped to 2000. A column count of 0
    // and one of "x" both give the same 784-pixel cell.
    QTest::newRow("empty width") << ""
                                 << "3" << 200 << 61;
    QTest::newRow("too wide") << "2500"
                              << "3" << 2000 << 661;
    QTest::newRow("no columns") << "800"
                                << "0" << 800 << 784;
    QTest::newRow("not a number") << "800"
                                  << "x" << 800 << 784;
  }
  void createReadsTheSpinFields() {
    QFETCH(QString, width);
    QFETCH(QString, cols);
    QFETCH(int, stripWidth);
    QFETCH(int, cell);
    List(MakePictures(*dir, 1));
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    // Each edit gets the focus before its text is set. The real mouse click on CREATE then moves
    // the focus away, so the fields are read after they lose it.
    form->ui().widthField->Edit()->setFocus();
    form->ui().widthField->SetText(width);
    form->ui().columnsField->Edit()->setFocus();
    form->ui().columnsField->SetText(cols);
    QTest::mouseClick(form->ui().createButton, Qt::LeftButton);
    QVERIFY(form->ui().resultView->Strip());
    QCOMPARE(form->ui().resultView->Strip()->bitmap.Width(), stripWidth);
    // The cell's right edge stands for the cell width.
    QCOMPARE(form->cellRect().right, cell);
  }

  void stopDuringABuild() {
    List(MakePictures(*dir, 6));
    // Each call checks that the build is still running and that the button reads STOP.
    duringBuild = [this](int n) {
      QVERIFY(form->isBuilding());
      QCOMPARE(form->ui().createButton->text(), QString("STOP"));
      if (n == 2) {
        form->ui().createButton->click();  // STOP
        QCOMPARE(form->ui().createButton->text(), QString("CREATE"));
        form->ui().createButton->click();  // CREATE again at once: still only a stop request
        QVERIFY(form->isBuilding());
      }
    };
    form->createOrStop();
    QCOMPARE(thumbnailsSeen, 2);  // no second build ran inside the first
    QVERIFY(!form->isBuilding());
    QCOMPARE(form->ui().createButton->text(), QString("CREATE"));
    QCOMPARE(form->ui().progressBar->value(), 2);
    QCOMPARE(int(form->ui().resultView->Strip()->mapEntries.size()), 2);
    // Six files in 3 columns plan 2 rows, 2 × 265 + 4 = 534, even though only two thumbnails were
    // drawn.
    QCOMPARE(form->ui().resultView->Strip()->bitmap.Height(), 2 * 265 + 4);  // rows planned for six
  }

  // The real message loop runs inside a build: a queued click stops it.
  void stopThroughTheMessageLoop() {
    List(MakePictures(*dir, 5));
    // The zero-delay timer puts the click in the event queue. It can only run if the build
    // processes events while it works.
    QTimer::singleShot(0, form->ui().createButton, &QPushButton::click);
    form->createOrStop();
    // Handled after the first thumbnail, or while the first picture still decoded.
    QVERIFY(form->ui().resultView->Strip()->mapEntries.size() <= 1);
    QVERIFY(!form->isBuilding());
  }

  // Messages are processed while a picture decodes: STOP does not wait for it to be drawn.
  void stopWhileAPictureDecodes() {
    if (QStandardPaths::findExecutable("gs").isEmpty()) QSKIP("gs is not installed");
    // Ghostscript counts for the better part of a second before it paints.
    const QString slow = dir->filePath("slow.eps");
    QFile eps(slow);
    QVERIFY(eps.open(QIODevice::WriteOnly));
    // After its long loop the EPS fills its 40 by 30 box with red. The 50 ms timer clicks STOP
    // while Ghostscript is still busy, so no thumbnail is made and the shown strip has an empty
    // map.
    eps.write(
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 30\n0 1 3000000 { pop } for\n"
        "1 0 0 setrgbcolor 0 0 40 30 rectfill\n");
    eps.close();
    List(QStringList{slow} + MakePictures(*dir, 3));
    QTimer::singleShot(50, form->ui().createButton, &QPushButton::click);
    form->createOrStop();
    QVERIFY(!form->isBuilding());
    QCOMPARE(thumbnailsSeen, 0);
    QCOMPARE(form->ui().progressBar->value(), 0);
    QCOMPARE(int(form->ui().resultView->Strip()->mapEntries.size()), 0);
  }

  void aFailingFileEndsTheBuildAndSaysWhere() {
    QStringList files = MakePictures(*dir, 3);
    // The damaged picture sits at index 1, so exactly one thumbnail is made before the failure.
    // The failure is reported in the label, starting "Stopped at <path>: ", and no error dialog
    // appears.
    const QString broken = MakeDamagedPicture(*dir);
    files.insert(1, broken);
    List(files);
    form->createOrStop();
    QVERIFY(dialogs->errors.isEmpty());
    QVERIFY(form->ui().resultView->Strip());
    QCOMPARE(int(form->ui().resultView->Strip()->mapEntries.size()), 1);
    QVERIFY2(form->ui().currentFileLabel->text().startsWith("Stopped at " + broken + ": "),
             qPrintable(form->ui().currentFileLabel->text()));
  }

  void aFailureBeforeTheThumbnailsIsShown() {
    List(MakePictures(*dir, 2));
    form->createOrStop();
    const ShownStrip* before = form->ui().resultView->Strip();
    // back.xyz is never written; its extension alone is rejected. Item 1 of the background group
    // makes the build use the graphic.
    dialogs->openAnswers.push_back(QStringList{dir->filePath("back.xyz")});
    form->pickBackgroundGraphic();
    QCOMPARE(form->ui().backgroundGraphicPanel->Caption(), QString("back.xyz"));
    form->ui().backgroundGroup->SetItemIndex(1);
    form->ui().createButton->click();
    // A failure before the thumbnails goes to an error dialog, and the strip shown before stays
    // shown, as the unchanged pointer proves.
    QCOMPARE(dialogs->errors,
             QStringList{QString("Cannot load the background graphic \"%1\". Unknown picture "
                                 "file extension (.xyz)")
                             .arg(dir->filePath("back.xyz"))});
    QCOMPARE(form->ui().createButton->text(), QString("CREATE"));
    QVERIFY(!form->isBuilding());
    QCOMPARE(form->ui().resultView->Strip(), before);
  }

  void selectAppendsAndCounts() {
    List({"/a/one.jpg", "/a/two.png", "/a/three.gif"});
    QCOMPARE(form->ui().countLabel->text(), QString("Files listed = 3"));
    // Selecting the same three files again appends them as duplicates, giving six rows.
    List({"/a/one.jpg", "/a/two.png", "/a/three.gif"});
    QCOMPARE(form->ui().fileList->count(), 6);
    QCOMPARE(form->ui().countLabel->text(), QString("Files listed = 6"));
    // The dialog got the file types built from the format list, "All" first.
    QCOMPARE(dialogs->openStates.first().filters, PictureFilters());
    QCOMPARE(int(dialogs->openStates.first().filters.size()), 54);
    // and offers the name it returned last.
    QCOMPARE(dialogs->openStates.last().fileName, QString("/a/one.jpg"));

    // A cancelled dialog leaves the list and the count unchanged.
    dialogs->openAnswers.push_back(std::nullopt);  // Cancel
    form->selectFiles();
    QCOMPARE(form->ui().fileList->count(), 6);
    QCOMPARE(form->ui().countLabel->text(), QString("Files listed = 6"));
  }

  // The count tells the truth after every change of the list, by any command.
  void theCountFollowsTheList() {
    QCOMPARE(form->ui().countLabel->text(), QString("Files listed"));
    List({"a", "b", "c", "d"});
    // Each step pairs an action with the count expected after it. The steps run in order on one
    // list, so each count depends on the steps before it: 4, 3, 2, 2, 0, 3.
    struct Step {
      const char* what;
      std::function<void()> change;
      int count;
    };
    const Step steps[] = {
        {"Delete button",
         [&] {
           form->ui().fileList->item(0)->setSelected(true);
           form->ui().deleteButton->click();
         },
         3},
        {"Del key",
         [&] {
           form->ui().fileList->item(0)->setSelected(true);
           QTest::keyClick(form->ui().fileList, Qt::Key_Delete);
         },
         2},
        {"Move up",
         [&] {
           form->ui().fileList->item(1)->setSelected(true);
           form->ui().moveUpButton->click();
         },
         2},
        {"Clear all", [&] { form->ui().clearAllButton->click(); }, 0},
        {"files given at start",
         [&] {
           form->addFiles({"x", "y", "z"});
         },
         3},
    };
    for (const Step& step : steps) {
      step.change();
      QCOMPARE(form->ui().fileList->count(), step.count);
      // The step's name in the failure message shows which command left a wrong count.
      QVERIFY2(form->ui().countLabel->text() == QString("Files listed = %1").arg(step.count),
               step.what);
    }
  }

  // Where a drop can land: the window, the file list, and a field that takes dropped text.
  QWidget* DropTarget(const QString& where) {
    // A list widget receives drops on its viewport. The line edit takes dropped text, which is why
    // DropFiles also sets text.
    if (where == "list") return form->ui().fileList->viewport();
    if (where == "field") return form->ui().widthField->Edit();
    return form;
  }

  void droppedFilesAreAppendedInTheirOrder_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("on the window") << "window";
    QTest::newRow("on the file list") << "list";
    QTest::newRow("on a field") << "field";
  }
  void droppedFilesAreAppendedInTheirOrder() {
    QFETCH(QString, where);
    QWidget* target = DropTarget(where);
    QVERIFY(target);
    const QStringList files = MakePictures(*dir, 4);
    List({files[0]});
    // The field's text is kept to show afterwards that the drop inserted no paths into it.
    const QString fieldText = form->ui().widthField->Edit()->text();
    // The drop is in the order 3, 1, 2, so a sorted result would fail; the list must keep the
    // dropped order.
    QVERIFY(DropFiles(target, {files[3], files[1], files[2]}));
    QCOMPARE(Items(form->ui().fileList), (QStringList{files[0], files[3], files[1], files[2]}));
    QCOMPARE(form->ui().countLabel->text(), QString("Files listed = 4"));
    // The drop went to the list only: no field took the paths as text.
    QCOMPARE(form->ui().widthField->Edit()->text(), fieldText);
    QVERIFY(dialogs->errors.isEmpty());
  }

  // A folder gives the pictures directly inside it, in the order people count, and nothing of
  // its other files or sub-folders; those were not dropped one by one, so nothing is told.
  void aDroppedFolderAddsItsPicturesInNaturalOrder() {
    // The album holds empty files with mixed-case names, a text file and a subfolder, so the
    // picture files are kept by their names alone.
    QDir(dir->path()).mkpath("album/sub");
    for (const char* name : {"img10.png", "img2.PNG", "Img1.jpg", "notes.txt", "sub/inner.png"}) {
      QFile file(dir->filePath(QString("album/") + name));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString album = dir->filePath("album");
    QVERIFY(DropFiles(form->ui().fileList->viewport(), {album}));
    // Img1, img2 and img10 compare by number, with 1 before 2 before 10, and without regard to
    // case.
    QCOMPARE(Items(form->ui().fileList),
             (QStringList{album + "/Img1.jpg", album + "/img2.PNG", album + "/img10.png"}));
    QCOMPARE(form->ui().countLabel->text(), QString("Files listed = 3"));
  }

  // Files that are not pictures are never added silently: the count tells them for a moment,
  // in the label's own place and size, then the plain count returns.
  void droppedNonPicturesAreLeftOutAndTold() {
    QLabel* count = form->ui().countLabel;
    const QRect place = count->geometry();
    const QStringList pictures = MakePictures(*dir, 2);
    const QString notes = dir->filePath("notes.txt"), bare = dir->filePath("README");
    // notes.txt and README (which has no extension) are never created. Both are counted as
    // non-pictures, while the two pictures are listed in their dropped order.
    QVERIFY(DropFiles(form, {notes, pictures[0], bare, pictures[1]}));
    QCOMPARE(Items(form->ui().fileList), pictures);
    QCOMPARE(count->text(), QString("Files listed = 2 (2 not pictures)"));
    QCOMPARE(count->geometry(), place);

    // The note's timer is found by its object name and must be a running single-shot timer of
    // kLeftOutNoteMs.
    auto* note = form->findChild<QTimer*>("leftOutNote");
    QVERIFY(note && note->isActive() && note->isSingleShot());
    QCOMPARE(note->interval(), MainWindow::kLeftOutNoteMs);
    note->setInterval(0);  // let the moment pass now
    // QTRY_COMPARE keeps processing events until the timer fires and the label returns to the
    // plain count.
    QTRY_COMPARE(count->text(), QString("Files listed = 2"));

    // Only non-pictures: the list stays, the note still tells them.
    QVERIFY(DropFiles(form, {notes}));
    QCOMPARE(count->text(), QString("Files listed = 2 (1 not pictures)"));
    QCOMPARE(form->ui().fileList->count(), 2);
  }

  // Any change of the list after the note shows the plain count at once.
  void aChangeOfTheListEndsTheNote() {
    const QStringList pictures = MakePictures(*dir, 2);
    QVERIFY(DropFiles(form, {pictures[0], dir->filePath("notes.txt")}));
    QCOMPARE(form->ui().countLabel->text(), QString("Files listed = 1 (1 not pictures)"));
    // Adding files stops the note's timer and shows the plain count at once.
    form->addFiles({pictures[1]});
    QCOMPARE(form->ui().countLabel->text(), QString("Files listed = 2"));
    QVERIFY(!form->findChild<QTimer*>("leftOutNote")->isActive());
    // and the ended note does not come back later either.
    QVERIFY(DropFiles(form, {dir->filePath("other.doc")}));
    form->clearFiles();
    QCOMPARE(form->ui().countLabel->text(), QString("Files listed = 0"));
    QVERIFY(!form->findChild<QTimer*>("leftOutNote")->isActive());
  }

  // Only local files are taken; anything else is refused, on the window as on the list.
  void dragsWithoutLocalFilesAreRefused_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("kind");
    // Two targets times three kinds of data make six rows.
    for (const char* where : {"window", "list"}) {
      for (const char* kind : {"text", "web address", "nothing"}) {
        QTest::addRow("%s on the %s", kind, where) << where << kind;
      }
    }
  }
  void dragsWithoutLocalFilesAreRefused() {
    QFETCH(QString, where);
    QFETCH(QString, kind);
    QMimeData data;
    // The "nothing" row leaves the mime data empty.
    if (kind == "text") data.setText(dir->filePath("p1.png"));
    if (kind == "web address") data.setUrls({QUrl("https://example.org/p1.png")});
    // The refusal must come at the enter or move event; the list stays empty and the label keeps
    // its initial text.
    QVERIFY(!Drop(DropTarget(where), data));
    QCOMPARE(form->ui().fileList->count(), 0);
    QCOMPARE(form->ui().countLabel->text(), QString("Files listed"));
  }

  // A folder that cannot be read is said, as any failed command is; the window goes on.
  void aFolderThatCannotBeReadIsReported() {
    const QString closed = dir->filePath("closed");
    QVERIFY(QDir(dir->path()).mkdir("closed"));
    // Read permission is checked before it is restored. Permissions are restored before any
    // QVERIFY or QSKIP can end the test, so the temporary folder can still be removed.
    QFile::setPermissions(closed, QFileDevice::Permissions());
    const bool opens = QDir(closed).isReadable();
    const bool dropped = DropFiles(form, {closed});
    QFile::setPermissions(closed,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (opens) QSKIP("running as root: every folder opens");
    // The drop is accepted, and the unreadable folder is reported through the error dialog with
    // the system's reason.
    QVERIFY(dropped);
    QCOMPARE(dialogs->errors,
             QStringList{QString("Cannot open folder \"%1\". Permission denied").arg(closed)});
    QCOMPARE(form->ui().fileList->count(), 0);
  }

  // Dropping during a build is allowed, as Select is: the list grows and the build goes on.
  void dropDuringABuild() {
    const QStringList files = MakePictures(*dir, 5);
    List(files.mid(0, 3));
    bool dropped = false, building = false;
    // At the first thumbnail (n == 1) the two remaining pictures and a non-picture are dropped.
    // The test records whether the build was running at that moment.
    duringBuild = [&](int n) {
      if (n != 1) return;
      building = form->isBuilding();
      dropped = DropFiles(form, files.mid(3) << dir->filePath("notes.txt"));
    };
    form->createOrStop();
    QVERIFY(building && dropped);
    QVERIFY(!form->isBuilding());
    QCOMPARE(Items(form->ui().fileList), files);
    QCOMPARE(form->ui().countLabel->text(), QString("Files listed = 5 (1 not pictures)"));
    QVERIFY(dialogs->errors.isEmpty());
  }

  void moveUpAndDown_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("selectedAfter");
    // -1 stands for no selection. Moving the first row up or the last row down leaves the order,
    // and the selection follows the moved row.
    QTest::newRow("up from the third") << 2 << true << "acbd" << 1;
    QTest::newRow("up from the first") << 0 << true << "abcd" << 0;
    QTest::newRow("up without a selection") << -1 << true << "abcd" << -1;
    QTest::newRow("down from the second") << 1 << false << "acbd" << 2;
    QTest::newRow("down from the last") << 3 << false << "abcd" << 3;
    QTest::newRow("down without a selection") << -1 << false << "abcd" << -1;
  }
  void moveUpAndDown() {
    QFETCH(int, selected);
    QFETCH(bool, up);
    QFETCH(QString, order);
    QFETCH(int, selectedAfter);
    List({"a", "b", "c", "d"});
    if (selected >= 0) form->ui().fileList->item(selected)->setSelected(true);
    up ? form->moveFileUp() : form->moveFileDown();
    QCOMPARE(Items(form->ui().fileList).join(""), order);
    const auto sel = form->ui().fileList->selectedItems();
    QCOMPARE(sel.isEmpty() ? -1 : form->ui().fileList->row(sel.first()), selectedAfter);
  }

  void deleteAndTheDelKey_data() {
    QTest::addColumn<int>("how");  // 0 the button, else the Del key with these modifiers
    QTest::addColumn<int>("modifiers");
    QTest::newRow("button") << 0 << 0;
    QTest::newRow("Del") << 1 << 0;
    QTest::newRow("Shift+Del") << 1 << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Del") << 1 << int(Qt::ControlModifier);
  }
  void deleteAndTheDelKey() {
    QFETCH(int, how);
    QFETCH(int, modifiers);
    List({"a", "b", "c"});
    auto press = [&] {
      if (how == 0) {
        form->deleteSelectedFile();
      } else {
        QTest::keyClick(form->ui().fileList, Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
      }
    };
    press();  // nothing selected: nothing happens
    QCOMPARE(Items(form->ui().fileList).join(""), QString("abc"));
    form->ui().fileList->item(1)->setSelected(true);
    press();
    QCOMPARE(Items(form->ui().fileList).join(""), QString("ac"));
    // After a delete nothing is selected, so the third press changes nothing.
    QVERIFY(form->ui().fileList->selectedItems().isEmpty());
    press();  // and nothing is selected afterwards
    QCOMPARE(Items(form->ui().fileList).join(""), QString("ac"));
    QCOMPARE(form->ui().countLabel->text(), QString("Files listed = 2"));
  }

  void doubleClickOpensTheSelectedFile() {
    // Neither an empty list nor a list without a selection may open anything.
    form->openSelectedFile();  // empty list
    // The opened path must arrive exactly as listed, space and '#' included.
    List({"/pics/a b#1.jpg", "/pics/c.png"});
    form->openSelectedFile();  // nothing selected
    QVERIFY(desktop->opened.isEmpty());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    const QRect first = form->ui().fileList->visualItemRect(form->ui().fileList->item(0));
    QTest::mouseClick(form->ui().fileList->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(form->ui().fileList->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(desktop->opened, QStringList{"/pics/a b#1.jpg"});
  }

  void filePanelToggle() {
    // The panel starts shown, so the first toggle hides it. The button reads ">>" while the panel
    // is shown and "<<" while it is hidden.
    form->toggleFilePanel();
    QVERIFY(form->ui().filePanel->isHidden());
    QCOMPARE(form->ui().filePanelToggle->text(), QString("<<"));
    form->toggleFilePanel();
    QVERIFY(!form->ui().filePanel->isHidden());
    QCOMPARE(form->ui().filePanelToggle->text(), QString(">>"));
  }

  void pickers() {
    // Cancel changes nothing.
    form->pickFrameColor();
    // colorAsked is the colour the dialog was opened with: the frame colour (160, 160, 164).
    QCOMPARE(dialogs->colorAsked, QColor(160, 160, 164));
    QCOMPARE(form->ui().frameColorPanel->FontColor(), QColor(160, 160, 164));
    // The background colour starts at the desktop background colour.
    form->pickBackgroundColor();
    // The background colour dialog opens with the desktop colour from systemColors().
    const Color desktopColor = form->systemColors().desktop;
    QCOMPARE(dialogs->colorAsked, QColor(desktopColor.r, desktopColor.g, desktopColor.b));

    dialogs->colorAnswer = QColor(10, 20, 30);
    form->pickBackgroundColor();
    QCOMPARE(form->ui().backgroundColorPanel->FontColor(), QColor(10, 20, 30));
    QVERIFY(form->stripSettings().backgroundColor == ColorSetting::Plain(Color(10, 20, 30)));
    // The frame picker gets the same queued answer and stores it as a plain colour setting.
    form->pickFrameColor();
    QVERIFY(form->stripSettings().frameColor == ColorSetting::Plain(Color(10, 20, 30)));

    TextFont font;
    font.family = "DejaVu Serif";
    font.height = 20;
    font.bold = true;
    font.color = Color(200, 0, 0);
    dialogs->fontAnswer = font;
    form->pickTextFont();
    // The font dialog opens with the default TextFont. The panel then shows the chosen font's
    // pixel height and colour.
    QVERIFY(dialogs->fontAsked == TextFont());
    QVERIFY(form->stripSettings().captionFont == font);
    QCOMPARE(form->ui().fontPanel->font().pixelSize(), 20);
    QCOMPARE(form->ui().fontPanel->FontColor(), QColor(200, 0, 0));

    // The background graphic: first file of the shared open dialog; Cancel keeps it.
    dialogs->openAnswers.push_back(QStringList{"/pics/tile.png", "/pics/other.png"});
    form->pickBackgroundGraphic();
    QCOMPARE(form->backgroundGraphicFile(), std::string("/pics/tile.png"));
    QCOMPARE(form->ui().backgroundGraphicPanel->Caption(), QString("tile.png"));
    QVERIFY(form->openDialogState().filters.empty());  // no Select yet: every file listed
    // No answer is queued for this call, so it acts as Cancel. Choosing a graphic does not switch
    // the background mode away from Color.
    form->pickBackgroundGraphic();
    QCOMPARE(form->backgroundGraphicFile(), std::string("/pics/tile.png"));
    QCOMPARE(form->stripSettings().background, BackgroundMode::Color);
  }

  void saveWithAndWithoutTheMap() {
    form->saveStrip();  // nothing shown: no dialog
    QCOMPARE(dialogs->saveCalls, 0);

    List(MakePictures(*dir, 3));
    form->createOrStop();
    const QString plain = dir->filePath("plain.png");
    dialogs->saveAnswers.push_back(plain);
    form->saveStrip();
    // The file's format follows its extension: the PNG signature here and "BM" for the .bmp. With
    // the map box unchecked, no .html is written.
    QVERIFY(ReadAll(plain).startsWith("\x89PNG"));
    QVERIFY(!QFile::exists(dir->filePath("plain.html")));

    const QString mapped = dir->filePath("mapped.bmp");
    dialogs->saveAnswers.push_back(mapped);
    form->ui().saveMapBox->setChecked(true);
    form->saveStrip();
    QVERIFY(ReadAll(mapped).startsWith("BM"));
    const ShownStrip* strip = form->ui().resultView->Strip();
    // The map is written next to the picture with the same base name. Its text must equal
    // MapFileText for an 800-wide, 269-high strip: one row of three, 261 + 4 + 4.
    QCOMPARE(
        ReadAll(dir->filePath("mapped.html")),
        QByteArray::fromStdString(MapFileText(mapped.toStdString(), 800, 269, strip->mapEntries)));
    // The second save was offered the first one's name.
    QCOMPARE(dialogs->saveStates.last().fileName, plain);

    dialogs->saveAnswers.push_back(std::nullopt);  // Cancel: nothing at all
    form->saveStrip();
    // Three pictures from MakePictures plus plain.png, mapped.bmp and mapped.html make six files;
    // the cancelled save adds none.
    QCOMPARE(QDir(dir->path()).entryList({"*.png", "*.bmp", "*.html", "*.jpg"}).size(), 3 + 3);
  }

  // One sample of every loadable extension, drawn by the window in one strip.
  void buildsAStripOfEveryExtension() {
    const QStringList extensions = {"bmp", "bw",  "cel", "cut",  "dib", "emf",  "eps", "fax",
                                    "gif", "icb", "ico", "jfif", "jpe", "jpeg", "jpg", "pbm",
                                    "pcc", "pcd", "pcx", "pdd",  "pgm", "pic",  "png", "ppm",
                                    "psd", "psp", "rgb", "rgba", "rla", "rle",  "rpf", "scr",
                                    "sgi", "tga", "tif", "tiff", "vda", "vst",  "win", "wmf"};
    QStringList files;
    for (const QString& ext : extensions) {
      // Pass over the two corpus files that are not pictures of their extension's format.
      const QStringList names = QDir(QString(TILORA_CORPUS) + "/" + ext).entryList(QDir::Files);
      for (const QString& name : names) {
        if (name.contains("flc") || name.contains("raw_g3") ||
            name.endsWith(".pal", Qt::CaseInsensitive)) {
          continue;
        }
        files << QString(TILORA_CORPUS) + "/" + ext + "/" + name;
        break;
      }
    }
    QCOMPARE(files.size(), 40);
    List(files);
    form->ui().columnsField->SetText("8");
    form->createOrStop();
    QVERIFY2(!form->ui().currentFileLabel->text().startsWith("Stopped at"),
             qPrintable(form->ui().currentFileLabel->text()));
    QCOMPARE(int(form->ui().resultView->Strip()->mapEntries.size()), 40);
    // Forty thumbnails in 8 columns take 5 rows.
    QCOMPARE(form->ui().resultView->Strip()->bitmap.Height(), 5 * (98 + 4) + 4);
  }

  // A transparent strip saved as GIF is shown with its transparency applied afresh.
  void saveAsGifKeepsTheViewTransparent() {
    List(MakePictures(*dir, 2));
    form->ui().backgroundGroup->SetItemIndex(2);
    form->createOrStop();
    QVERIFY(form->ui().resultView->Transparent());
    const QString gif = dir->filePath("t.gif");
    dialogs->saveAnswers.push_back(gif);
    form->saveStrip();
    QVERIFY(ReadAll(gif).startsWith("GIF89a"));
    QVERIFY(form->ui().resultView->Transparent());
    // The bottom-left pixel (0, 268) of the 269-high strip must still be kSeeThrough after the GIF
    // save.
    QCOMPARE(form->ui().resultView->Strip()->bitmap.Pixel(0, 268), kSeeThrough);
  }

  // A save during a build writes the strip on display with that strip's own area lines.
  void saveDuringABuildKeepsPictureAndMapTogether() {
    List(MakePictures(*dir, 3));
    form->createOrStop();
    // The first strip's map lines are copied before the second build, which uses a width of 400.
    const MapEntries firstLines = form->ui().resultView->Strip()->mapEntries;
    form->ui().widthField->SetText("400");
    const QString path = dir->filePath("during.png");
    form->ui().saveMapBox->setChecked(true);
    duringBuild = [&](int n) {
      // n == 4 falls inside the second build, after the first build's three thumbnails. The save
      // writes the strip still shown, 800 by 269, with that strip's own lines.
      if (n == 4) {
        dialogs->saveAnswers.push_back(path);
        form->saveStrip();
      }
    };
    form->createOrStop();
    QCOMPARE(ReadAll(dir->filePath("during.html")),
             QByteArray::fromStdString(MapFileText(path.toStdString(), 800, 269, firstLines)));
    // Once the second build finishes, its 400-wide strip is shown.
    QCOMPARE(form->ui().resultView->Strip()->bitmap.Width(), 400);
  }

  void failuresShowTheirMessage_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // Only the start of the message is compared, with %1 filled in by the path. The system's
    // reason follows, and the message must end with a period.
    QTest::newRow("unwritable picture") << "save"
                                        << "Cannot create file \"%1\". ";
    QTest::newRow("clipboard") << "copy"
                               << "Cannot open clipboard.";
  }
  void failuresShowTheirMessage() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    List(MakePictures(*dir, 1));
    form->createOrStop();
    // The folder does not exist, so creating the file fails. Although the map box is checked, no
    // .html is written either.
    const QString target = dir->filePath("no/such/folder/a.png");
    if (kind == "save") {
      form->ui().saveMapBox->setChecked(true);
      dialogs->saveAnswers.push_back(target);
      form->ui().saveButton->click();
      QCOMPARE(dialogs->errors.size(), 1);
      QVERIFY2(dialogs->errors.first().startsWith(message.arg(target)),
               qPrintable(dialogs->errors.first()));
      QVERIFY(dialogs->errors.first().endsWith("."));
      QVERIFY(!QFile::exists(dir->filePath("no/such/folder/a.html")));
    } else {
      clipboard->fail = true;
      form->show();
      QVERIFY(QTest::qWaitForWindowActive(form));
      form->ui().fileList->setFocus();
      // Ctrl+C on the focused list copies. With the clipboard set to fail, the only error is
      // "Cannot open clipboard."
      QTest::keyClick(form->ui().fileList, Qt::Key_C, Qt::ControlModifier);
      QCOMPARE(dialogs->errors, QStringList{message});
    }
  }
};

QTEST_MAIN(TestMainWindow)
#include "main_window_test.moc"
