/*
 * Drives the main window through its click handlers and simulated input, with fake dialogs,
 * clipboard and desktop standing in for the user. The tests cover layout, defaults, list editing,
 * pickers, saving and strip builds. Each test gets a new window and scratch folder from init and
 * loses them in cleanup. A build runs to its end inside Button2Click. The Form subclass's
 * ProcessMessages hook lets a test act in the middle of a build, as a user clicking would, and it
 * counts those calls over every build of the test.
 */
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/controls.h"
#include "app/result_view.h"
#include "app/spin_edit.h"
#include "app/unit1.h"
#include "fakes.h"
#include "picture/picture_loader.h"
#include "strip/image_map.h"

using namespace tilora;

namespace {

// A window whose message processing inside a build can press buttons, as a user would.
class Form : public TForm1 {
 public:
  Form(Dialogs& d, Clipboard& c, Desktop& k) : TForm1(d, c, k) {}
  std::function<void(int thumbnail)> duringBuild;
  int thumbnailsSeen = 0;
  // Runs the window's own message processing first, so queued input takes effect before the hook.
  // The counter is never reset between builds, so its numbers run on from one build to the next.
  void ProcessMessages() override {
    TForm1::ProcessMessages();
    ++thumbnailsSeen;
    if (duringBuild) duringBuild(thumbnailsSeen);
  }
};

// Gives an empty array when the file cannot be opened, so a missing file fails the startsWith and
// equality checks instead of ending the test.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Texts of the list's rows in order, which the tests join into strings such as "acbd".
QStringList Items(const QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

}  // namespace

class TestForm : public QObject, WindowFixture<Form> {
  Q_OBJECT

  void List(const QStringList& files) {
    // Queues one answer for the fake open dialog; Button1Click takes it from the queue and appends
    // the files to the list.
    dialogs->openAnswers.push_back(files);
    form->Button1Click();
  }

 private slots:
  // Every test starts from a new window and an empty scratch folder, so no list, strip or queued
  // dialog answer carries over between tests.
  void init() { CreateWindow(); }
  void cleanup() { DestroyWindow(); }

  // Every control at its place with its caption.
  void layout_data() {
    // Places are QWidget::geometry, relative to each control's parent, so small offsets such as
    // FramBx at (77, 1) are inside a container, not the window.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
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
  }
  void layout() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    auto* w = form->findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), place);
    // Each cast that matches overwrites text; a control matching none compares as the empty
    // caption its row expects.
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* p = qobject_cast<ClickPanel*>(w)) text = p->Caption();
    QCOMPARE(text, caption);
  }

  void defaults() {
    QCOMPARE(form->windowTitle(), QString("Tilora"));
    QCOMPARE(form->ShapeGrp->ItemIndex(), 1);
    QCOMPARE(form->ShapeGrp->Item(1)->text(), QString("Rounded "));
    QCOMPARE(form->BackGrp->ItemIndex(), 0);
    QCOMPARE(form->EdgeGrp->ItemIndex(), 1);
    QCOMPARE(form->SpinEdit1->Value(), 800);
    QCOMPARE(form->SpinEdit2->Value(), 3);
    QCOMPARE(form->FramBx->Value(), 2);
    QVERIFY(form->Preview->isChecked());
    QVERIFY(!form->bNumber->isChecked() && !form->bFilename->isChecked());
    QVERIFY(!form->SaveMap->isChecked());
    QCOMPARE(form->Label2->text(), QString("."));
    QCOMPARE(form->Label3->text(), QString("Files listed"));
    QVERIFY(form->Label4->isHidden());
    QCOMPARE(form->ProgressBar1->maximum(), 100);
    QCOMPARE(form->FramColor->FontColor(), QColor(160, 160, 164));
    QVERIFY(form->Image1->Transparent());
    // No build has run yet, so the cell is the empty Rect.
    QCOMPARE(form->CellRect(), Rect());
    // What the builder reads equals the shared defaults, so window and command line agree.
    const StripSettings s = form->Settings();
    QVERIFY(s.backgroundColor == StripSettings().backgroundColor);
    QVERIFY(s.frameColor == StripSettings().frameColor);
    QVERIFY(s.captionFont == TextFont());
    QCOMPARE(int(s.style), int(ImageStyle::Rounded));
    QCOMPARE(s.frameWidth, 2);
  }

  // With no files the handler changes nothing: the button keeps CREATE, the bar keeps its maximum
  // of 100, the file panel stays visible and no ProcessMessages call is counted.
  void createWithAnEmptyListChangesNothing() {
    form->Button2Click();
    QCOMPARE(form->Button2->text(), QString("CREATE"));
    QCOMPARE(form->ProgressBar1->maximum(), 100);
    QVERIFY(!form->Panel1->isHidden());
    QCOMPARE(form->Button3->text(), QString(">>"));
    QVERIFY(!form->Image1->Strip());
    QCOMPARE(form->thumbnailsSeen, 0);
  }

  void createShowsTheStrip() {
    const QStringList files = MakePictures(*dir, 4);
    List(files);
    form->Button2Click();
    QVERIFY(!form->Building());
    QCOMPARE(form->Button2->text(), QString("CREATE"));
    QVERIFY(form->Panel1->isHidden());
    QCOMPARE(form->Button3->text(), QString("<<"));
    // The bar's maximum becomes the number of files, and the bar reaches it with one step per
    // thumbnail.
    QCOMPARE(form->ProgressBar1->maximum(), 4);
    QCOMPARE(form->ProgressBar1->value(), 4);
    QCOMPARE(form->Label2->text(), files.last());
    // The expected cell widths here and below all equal (strip width − 16) / columns, rounded
    // down: (800 − 16) / 3 = 261.
    QCOMPARE(form->CellRect(), (Rect{0, 0, 261, 261}));
    const ShownStrip* strip = form->Image1->Strip();
    QVERIFY(strip);
    QCOMPARE(strip->bitmap.Width(), 800);
    // Four files in three columns make two rows; each row takes the cell height plus 4, and the
    // strip adds 4 more: 2 × 265 + 4 = 534, the height Image1 also takes.
    QCOMPARE(strip->bitmap.Height(), 2 * (261 + 4) + 4);
    QCOMPARE(int(strip->mapEntries.size()), 4);
    QCOMPARE(form->Image1->size(), QSize(800, 534));
    QVERIFY(dialogs->errors.isEmpty());

    // A second build starts from an empty map and a progress bar at 0.
    form->duringBuild = [this](int n) {
      // The counter runs on from the four calls of the first build, so call 5 falls in the second
      // build, where the bar must read 1 and not carry on from 4.
      if (n == 5) QCOMPARE(form->ProgressBar1->value(), 1);
    };
    form->Button2Click();
    // Four entries and not eight, because the map was emptied before the second build.
    QCOMPARE(int(form->Image1->Strip()->mapEntries.size()), 4);
  }

  // The spin fields are read by CREATE after it took the focus: clamped, or the minimum.
  void createReadsTheSpinFields_data() {
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("cols");
    QTest::addColumn<int>("stripWidth");
    QTest::addColumn<int>("cell");
    // Worked through (width − 16) / columns: an empty width reads as the minimum 200, so (200 −
    // 16) / 3 = 61; 2500 clamps to 2000, giving 661; columns of 0 and of "x" both become 1, giving
    // 784.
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
    // The window must be shown and active so the real mouse click moves the focus from the spin
    // field to CREATE before the field is read.
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    form->SpinEdit1->Edit()->setFocus();
    form->SpinEdit1->SetText(width);
    form->SpinEdit2->Edit()->setFocus();
    form->SpinEdit2->SetText(cols);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    QVERIFY(form->Image1->Strip());
    QCOMPARE(form->Image1->Strip()->bitmap.Width(), stripWidth);
    QCOMPARE(form->CellRect().right, cell);
  }

  void stopDuringABuild() {
    List(MakePictures(*dir, 6));
    // At the second call STOP is pressed and then CREATE at once; the second press must only
    // repeat the stop request and must not start a nested build.
    form->duringBuild = [this](int n) {
      QVERIFY(form->Building());
      QCOMPARE(form->Button2->text(), QString("STOP"));
      if (n == 2) {
        form->Button2->click();  // STOP
        QCOMPARE(form->Button2->text(), QString("CREATE"));
        form->Button2->click();  // CREATE again at once: still only a stop request
        QVERIFY(form->Building());
      }
    };
    form->Button2Click();
    QCOMPARE(form->thumbnailsSeen, 2);  // no second build ran inside the first
    QVERIFY(!form->Building());
    QCOMPARE(form->Button2->text(), QString("CREATE"));
    // The bar and the map stop at the two thumbnails drawn, while the strip keeps the height
    // planned for all six files.
    QCOMPARE(form->ProgressBar1->value(), 2);
    QCOMPARE(int(form->Image1->Strip()->mapEntries.size()), 2);
    QCOMPARE(form->Image1->Strip()->bitmap.Height(), 2 * 265 + 4);  // rows planned for six
  }

  // The real message loop runs inside a build: a queued click stops it.
  void stopThroughTheMessageLoop() {
    List(MakePictures(*dir, 5));
    // The zero-delay timer queues the click, which is delivered only when the build lets the event
    // loop run; the build is expected to end with one map entry.
    QTimer::singleShot(0, form->Button2, &QPushButton::click);
    form->Button2Click();
    QCOMPARE(int(form->Image1->Strip()->mapEntries.size()), 1);
  }

  void aFailingFileEndsTheBuildAndSaysWhere() {
    QStringList files = MakePictures(*dir, 3);
    const QString broken = MakeDamagedPicture(*dir);
    // The damaged file goes second, so the first picture is drawn and the build stops at the
    // broken one.
    files.insert(1, broken);
    List(files);
    form->Button2Click();
    // A failing picture raises no error dialog; the status label names the file and the reason
    // instead, and the part of the strip drawn so far stays shown.
    QVERIFY(dialogs->errors.isEmpty());
    QVERIFY(form->Image1->Strip());
    QCOMPARE(int(form->Image1->Strip()->mapEntries.size()), 1);
    QVERIFY2(form->Label2->text().startsWith("Stopped at " + broken + ": "),
             qPrintable(form->Label2->text()));
  }

  void aFailureBeforeTheThumbnailsIsShown() {
    List(MakePictures(*dir, 2));
    form->Button2Click();
    const ShownStrip* before = form->Image1->Strip();
    // The file is never created; the build fails on its extension alone.
    dialogs->openAnswers.push_back(QStringList{dir->filePath("back.xyz")});
    form->Panel2Click();
    QCOMPARE(form->Panel2->Caption(), QString("back.xyz"));
    // Index 1 of BackGrp matches BackgroundMode::Graphic, so the next build reads the chosen
    // graphic.
    form->BackGrp->SetItemIndex(1);
    form->Button2->click();
    QCOMPARE(dialogs->errors, QStringList{"Unknown picture file extension (.xyz)"});
    QCOMPARE(form->Button2->text(), QString("CREATE"));
    QVERIFY(!form->Building());
    // The same strip object stays on display, since the failure came before any new strip could
    // replace it.
    QCOMPARE(form->Image1->Strip(), before);
  }

  void selectAppendsAndCounts() {
    // The paths need not exist, because Select only stores them in the list.
    List({"/a/one.jpg", "/a/two.png", "/a/three.gif"});
    QCOMPARE(form->Label3->text(), QString("Files listed = 3"));
    List({"/a/one.jpg", "/a/two.png", "/a/three.gif"});
    QCOMPARE(form->ListBox1->count(), 6);
    // Select appends: choosing the same three names again doubles the list, and duplicates are
    // kept.
    QCOMPARE(form->Label3->text(), QString("Files listed = 6"));
    // The dialog got the file types built from the format list, "All" first.
    QCOMPARE(dialogs->openStates.first().filters, PictureFilters());
    QCOMPARE(int(dialogs->openStates.first().filters.size()), 49);
    // and offers the name it returned last.
    QCOMPARE(dialogs->openStates.last().fileName, QString("/a/one.jpg"));

    // A nullopt answer stands for Cancel, so both the list and the count stay as they were.
    dialogs->openAnswers.push_back(std::nullopt);  // Cancel
    form->Button1Click();
    QCOMPARE(form->ListBox1->count(), 6);
    QCOMPARE(form->Label3->text(), QString("Files listed = 6"));

    form->Button4Click();  // Clear all keeps the count shown
    QCOMPARE(form->ListBox1->count(), 0);
    QCOMPARE(form->Label3->text(), QString("Files listed = 6"));
  }

  void moveUpAndDown_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("selectedAfter");
    // A move swaps the selected row with its neighbour and keeps it selected: up from index 2
    // turns abcd into acbd with index 1 selected. At either end, or with no selection, nothing
    // changes.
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
    if (selected >= 0) form->ListBox1->item(selected)->setSelected(true);
    up ? form->Button5Click() : form->Button6Click();
    QCOMPARE(Items(form->ListBox1).join(""), order);
    const auto sel = form->ListBox1->selectedItems();
    QCOMPARE(sel.isEmpty() ? -1 : form->ListBox1->row(sel.first()), selectedAfter);
  }

  void deleteAndTheDelKey_data() {
    QTest::addColumn<int>("how");  // 0 the button, else the Del key with these modifiers
    QTest::addColumn<int>("modifiers");
    QTest::newRow("button") << 0 << 0;
    QTest::newRow("Del") << 1 << 0;
    // Del deletes even with Shift or Ctrl held.
    QTest::newRow("Shift+Del") << 1 << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Del") << 1 << int(Qt::ControlModifier);
  }
  void deleteAndTheDelKey() {
    QFETCH(int, how);
    QFETCH(int, modifiers);
    List({"a", "b", "c"});
    auto press = [&] {
      if (how == 0) {
        form->Button7Click();
      } else {
        QTest::keyClick(form->ListBox1, Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
      }
    };
    // Each press of the three runs through the same checks, so every way of deleting is held to
    // the same rules.
    press();  // nothing selected: nothing happens
    QCOMPARE(Items(form->ListBox1).join(""), QString("abc"));
    form->ListBox1->item(1)->setSelected(true);
    press();
    QCOMPARE(Items(form->ListBox1).join(""), QString("ac"));
    // Deletion clears the selection, so the next press removes nothing; the label still reads 3,
    // as deleting does not update the count.
    QVERIFY(form->ListBox1->selectedItems().isEmpty());
    press();  // and nothing is selected afterwards
    QCOMPARE(Items(form->ListBox1).join(""), QString("ac"));
    QCOMPARE(form->Label3->text(), QString("Files listed = 3"));
  }

  void doubleClickOpensTheSelectedFile() {
    // A double-click opens nothing with an empty list, and nothing with rows but no selection.
    form->ListBox1DblClick();  // empty list
    List({"/pics/a b#1.jpg", "/pics/c.png"});
    form->ListBox1DblClick();  // nothing selected
    QVERIFY(desktop->opened.isEmpty());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    const QRect first = form->ListBox1->visualItemRect(form->ListBox1->item(0));
    // A real click selects the first row before the double-click; the path, with its space and #,
    // reaches the desktop unchanged.
    QTest::mouseClick(form->ListBox1->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(form->ListBox1->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(desktop->opened, QStringList{"/pics/a b#1.jpg"});
  }

  void filePanelToggle() {
    form->Button3Click();
    // Button3 hides and shows the file panel, and its arrow flips with it.
    QVERIFY(form->Panel1->isHidden());
    QCOMPARE(form->Button3->text(), QString("<<"));
    form->Button3Click();
    QVERIFY(!form->Panel1->isHidden());
    QCOMPARE(form->Button3->text(), QString(">>"));
  }

  void pickers() {
    // Cancel changes nothing.
    form->FramColorClick();
    // colorAnswer is still empty, so the picker answers Cancel.
    QCOMPARE(dialogs->colorAsked, QColor(160, 160, 164));
    QCOMPARE(form->FramColor->FontColor(), QColor(160, 160, 164));
    // The background colour starts at the desktop background colour.
    form->BackColorClick();
    // The picker starts at the host's desktop colour, because the default background setting is
    // the system desktop colour.
    const Color desktopColor = form->Colors().desktop;
    QCOMPARE(dialogs->colorAsked, QColor(desktopColor.r, desktopColor.g, desktopColor.b));

    // One answer serves both pickers that follow, and each of them stores a plain colour setting.
    dialogs->colorAnswer = QColor(10, 20, 30);
    form->BackColorClick();
    QCOMPARE(form->BackColor->FontColor(), QColor(10, 20, 30));
    QVERIFY(form->Settings().backgroundColor == ColorSetting::Plain(Color(10, 20, 30)));
    form->FramColorClick();
    QVERIFY(form->Settings().frameColor == ColorSetting::Plain(Color(10, 20, 30)));

    TextFont font;
    font.family = "DejaVu Serif";
    font.height = 20;
    font.bold = true;
    font.color = Color(200, 0, 0);
    dialogs->fontAnswer = font;
    form->Panel3Click();
    // The font dialog is offered the default TextFont, which is where the caption font starts.
    QVERIFY(dialogs->fontAsked == TextFont());
    QVERIFY(form->Settings().captionFont == font);
    // Panel3 shows the chosen font at its pixel height and in its colour.
    QCOMPARE(form->Panel3->font().pixelSize(), 20);
    QCOMPARE(form->Panel3->FontColor(), QColor(200, 0, 0));

    // The background graphic: first file of the shared open dialog; Cancel keeps it.
    dialogs->openAnswers.push_back(QStringList{"/pics/tile.png", "/pics/other.png"});
    form->Panel2Click();
    QCOMPARE(form->BackgroundGraphicFile(), std::string("/pics/tile.png"));
    QCOMPARE(form->Panel2->Caption(), QString("tile.png"));
    // OpenState is shared with Select; until Select has run, its filter list is empty.
    QVERIFY(form->OpenState().filters.empty());  // no Select yet: every file listed
    // The open queue is now empty, so this second call answers Cancel and the graphic stays;
    // choosing a graphic does not switch the background mode.
    form->Panel2Click();
    QCOMPARE(form->BackgroundGraphicFile(), std::string("/pics/tile.png"));
    QCOMPARE(form->Settings().background, BackgroundMode::Color);
  }

  void saveWithAndWithoutTheMap() {
    // No strip is shown, so Save returns before opening the dialog.
    form->Button8Click();  // nothing shown: no dialog
    QCOMPARE(dialogs->saveCalls, 0);

    List(MakePictures(*dir, 3));
    form->Button2Click();
    const QString plain = dir->filePath("plain.png");
    dialogs->saveAnswers.push_back(plain);
    form->Button8Click();
    QVERIFY(ReadAll(plain).startsWith("\x89PNG"));
    // SaveMap is off, so no map file is written beside the picture.
    QVERIFY(!QFile::exists(dir->filePath("plain.html")));

    const QString mapped = dir->filePath("mapped.bmp");
    dialogs->saveAnswers.push_back(mapped);
    form->SaveMap->setChecked(true);
    form->Button8Click();
    // The extension picks the format: a .bmp name gives a file starting with BM.
    QVERIFY(ReadAll(mapped).startsWith("BM"));
    const ShownStrip* strip = form->Image1->Strip();
    // The map goes beside the picture, with .html in place of the extension; 800 × 269 is the
    // strip's size, one row of three, 265 + 4.
    QCOMPARE(
        ReadAll(dir->filePath("mapped.html")),
        QByteArray::fromStdString(MapFileText(mapped.toStdString(), 800, 269, strip->mapEntries)));
    // The second save was offered the first one's name.
    QCOMPARE(dialogs->saveStates.last().fileName, plain);

    dialogs->saveAnswers.push_back(std::nullopt);  // Cancel: nothing at all
    form->Button8Click();
    // The three source pictures plus plain.png, mapped.bmp and mapped.html make six files.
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
        // Only the first usable file of each folder is taken, one per extension, 40 in all.
        break;
      }
    }
    QCOMPARE(files.size(), 40);
    List(files);
    // Eight columns give (800 − 16) / 8 = 98-wide cells and 40 / 8 = 5 rows, so the strip is 5 ×
    // (98 + 4) + 4 high.
    form->SpinEdit2->SetText("8");
    form->Button2Click();
    // A stop would leave "Stopped at" followed by the file and reason in the label, which the
    // failure message prints.
    QVERIFY2(!form->Label2->text().startsWith("Stopped at"), qPrintable(form->Label2->text()));
    QCOMPARE(int(form->Image1->Strip()->mapEntries.size()), 40);
    QCOMPARE(form->Image1->Strip()->bitmap.Height(), 5 * (98 + 4) + 4);
  }

  // A transparent strip saved as GIF is shown with its transparency applied afresh.
  void saveAsGifKeepsTheViewTransparent() {
    List(MakePictures(*dir, 2));
    // Index 2 selects the transparent background.
    form->BackGrp->SetItemIndex(2);
    form->Button2Click();
    QVERIFY(form->Image1->Transparent());
    const QString gif = dir->filePath("t.gif");
    dialogs->saveAnswers.push_back(gif);
    form->Button8Click();
    QVERIFY(ReadAll(gif).startsWith("GIF89a"));
    QVERIFY(form->Image1->Transparent());
    // Saving as GIF leaves the strip's own pixels see-through; (0, 268) is in the bottom margin of
    // the 269-high strip.
    QCOMPARE(form->Image1->Strip()->bitmap.Pixel(0, 268), kSeeThrough);
  }

  // A save during a build writes the strip on display with that strip's own area lines.
  void saveDuringABuildKeepsPictureAndMapTogether() {
    List(MakePictures(*dir, 3));
    form->Button2Click();
    const MapEntries firstLines = form->Image1->Strip()->mapEntries;
    // The new width applies only to the next build; the strip on display stays 800 wide until that
    // build replaces it.
    form->SpinEdit1->SetText("400");
    const QString path = dir->filePath("during.png");
    form->SaveMap->setChecked(true);
    // The first build made three calls, so call 4 is the first of the second build, while the old
    // strip is still shown.
    form->duringBuild = [&](int n) {
      if (n == 4) {
        dialogs->saveAnswers.push_back(path);
        form->Button8Click();
      }
    };
    form->Button2Click();
    // The map written matches the old strip's lines and size, not those of the strip being built;
    // afterwards the new strip is 400 wide.
    QCOMPARE(ReadAll(dir->filePath("during.html")),
             QByteArray::fromStdString(MapFileText(path.toStdString(), 800, 269, firstLines)));
    QCOMPARE(form->Image1->Strip()->bitmap.Width(), 400);
  }

  void failuresShowTheirMessage_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("unwritable picture") << "save"
                                        << "Cannot create file \"%1\". ";
    QTest::newRow("clipboard") << "copy"
                               << "Cannot open clipboard.";
  }
  void failuresShowTheirMessage() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    List(MakePictures(*dir, 1));
    form->Button2Click();
    // The folder does not exist, so creating the picture fails.
    const QString target = dir->filePath("no/such/folder/a.png");
    if (kind == "save") {
      form->SaveMap->setChecked(true);
      dialogs->saveAnswers.push_back(target);
      form->Button8->click();
      QCOMPARE(dialogs->errors.size(), 1);
      QVERIFY2(dialogs->errors.first().startsWith(message.arg(target)),
               qPrintable(dialogs->errors.first()));
      QVERIFY(dialogs->errors.first().endsWith("."));
      // Once the picture fails, no map file is written either.
      QVERIFY(!QFile::exists(dir->filePath("no/such/folder/a.html")));
    } else {
      clipboard->fail = true;
      form->show();
      QVERIFY(QTest::qWaitForWindowActive(form));
      form->ListBox1->setFocus();
      // Ctrl+C on the focused list is the copy command; the clipboard's Error reaches the user
      // through ShowError.
      QTest::keyClick(form->ListBox1, Qt::Key_C, Qt::ControlModifier);
      QCOMPARE(dialogs->errors, QStringList{message});
    }
  }
};

// QTEST_MAIN makes the application object that the window and text drawing need, then runs each
// private slot as a test.
QTEST_MAIN(TestForm)
#include "form_test.moc"
