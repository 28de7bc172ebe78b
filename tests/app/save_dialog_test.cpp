#include "app/save_dialog.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/hint_line.h"
#include "app/preview.h"
#include "fakes.h"

using namespace tilora;

class TestSaveDialog : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

  // Runs the dialog; while it is open, answer() plays the user.
  std::optional<QString> RunWith(SaveDialogState& state,
                                 std::function<void(SavePictureDialog&)> answer) {
    SavePictureDialog dialog;
    dialog.setDirectory(dir.path());
    QTimer::singleShot(0, &dialog, [&] { answer(dialog); });
    return dialog.Run(state);
  }

 private slots:
  void settings() {
    SavePictureDialog dialog;
    QCOMPARE(dialog.nameFilters(),
             (QStringList{"JPEG (*.jpg)", "GIF Image (*.gif)", "PNG Image (*.png)",
                          "Windows Bitmap(*.bmp)", "WebP Image (*.webp)"}));
    QCOMPARE(dialog.defaultSuffix(), QString("jpg"));
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);
    QVERIFY(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    QVERIFY(dialog.isSizeGripEnabled());
    SaveDialogState first;
    dialog.Restore(first);
    QCOMPARE(dialog.selectedNameFilter(), QString("JPEG (*.jpg)"));
  }

  // Within a run the dialog offers the name and the type chosen last; a name without an
  // extension gets ".jpg".
  void remembersNameAndType() {
    SaveDialogState state;
    auto chosen = RunWith(state, [](SavePictureDialog& d) {
      d.selectNameFilter("PNG Image (*.png)");
      d.selectFile("strip");
      QMetaObject::invokeMethod(&d, "accept");
    });
    QCOMPARE(chosen, std::optional<QString>(dir.filePath("strip.jpg")));
    QCOMPARE(state.selectedFilter, QString("PNG Image (*.png)"));

    QString offeredFilter;
    QStringList offeredFiles;
    chosen = RunWith(state, [&](SavePictureDialog& d) {
      offeredFilter = d.selectedNameFilter();
      offeredFiles = d.selectedFiles();
      d.reject();
    });
    QVERIFY(!chosen);
    QCOMPARE(offeredFilter, QString("PNG Image (*.png)"));
    QCOMPARE(offeredFiles, QStringList{dir.filePath("strip.jpg")});
    QCOMPARE(state.fileName, dir.filePath("strip.jpg"));  // Cancel forgets nothing
  }

  void previewPanel_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("label");
    QTest::newRow("picture") << "p1.png"
                             << " (40x30)";
    QTest::newRow("damaged") << "broken.png"
                             << "Picture:";
    QTest::newRow("unknown kind") << "notes.txt"
                                  << "Picture:";
    QTest::newRow("missing") << "gone.png"
                             << "Picture:";
    QTest::newRow("folder") << "."
                            << "Picture:";
  }
  void previewPanel() {
    QFETCH(QString, file);
    QFETCH(QString, label);
    MakePictures(dir, 1);
    MakeDamagedPicture(dir);
    QFile notes(dir.filePath("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("text");
    notes.close();

    PreviewPanel panel;
    panel.ShowFile(dir.filePath(file));
    QTRY_VERIFY(!panel.Loading());
    QCOMPARE(panel.Label()->text(), label);
    const bool shown = label != "Picture:";
    QCOMPARE(panel.Button()->isEnabled(), shown);
    QCOMPARE(HintOf(panel.Button()), QString("Preview"));
    QCOMPARE(panel.Pane()->Image().isNull(), !shown);
  }

  // Only the latest selection is shown, however the loads finish.
  void latestSelectionWins() {
    const QStringList pictures = MakePictures(dir, 3, QSize(64, 16));
    MakePictures(dir, 1, QSize(20, 50));  // p1.png now 20 x 50
    PreviewPanel panel;
    for (const QString& p : pictures) panel.ShowFile(p);
    panel.ShowFile(dir.filePath("p1.png"));
    QTRY_VERIFY(!panel.Loading());
    QTest::qWait(50);
    QCOMPARE(panel.Label()->text(), QString(" (20x50)"));
  }

  void previewWindow() {
    const QString big = MakePictures(dir, 1, QSize(3000, 1000)).first();
    PreviewPanel panel;
    panel.resize(200, 200);
    panel.show();
    panel.ShowFile(big);
    QTRY_VERIFY(panel.Button()->isEnabled());
    QCOMPARE(panel.Label()->text(), QString(" (3000x1000)"));

    panel.Button()->click();
    QDialog* window = panel.Window();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QString("Preview"));
    QVERIFY(window->windowFlags() & Qt::Tool);
    const QRect screen = window->screen()->availableGeometry();
    QVERIFY(window->width() <= screen.width() * 3 / 4);
    QVERIFY(window->height() <= screen.height() * 3 / 4);
    QVERIFY(qAbs(window->geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!panel.Window());

    // A double click on the picture opens it too; a small picture gets its size plus a margin.
    const QString small = MakePictures(dir, 1, QSize(120, 80)).first();
    panel.ShowFile(small);
    QTRY_COMPARE(panel.Label()->text(), QString(" (120x80)"));
    QTest::mouseDClick(panel.Pane(), Qt::LeftButton);
    QVERIFY(panel.Window());
    QCOMPARE(panel.Window()->size(), QSize(136, 96));
  }

  // A large photo is decoded only as large as the pane shows it, and again as large as the
  // window shows it; the label gives the photo's own size all along.
  void largeJpegIsDecodedOnlyAsLargeAsShown() {
    const QString photo = dir.filePath("photo.jpg");
    QImage image(4000, 3000, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(photo));
    PreviewPanel panel;
    panel.resize(200, 200);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.ShowFile(photo);
    QTRY_VERIFY(!panel.Loading());
    QCOMPARE(panel.Label()->text(), QString(" (4000x3000)"));
    // An eighth of the photo is the smallest decode and more than the pane shows.
    QCOMPARE(panel.Pane()->Image().size(), QSize(500, 375));

    panel.Button()->click();
    PreviewWindow* window = panel.Window();
    QVERIFY(window);
    QTRY_VERIFY(!panel.Loading());
    const QRect screen = window->screen()->availableGeometry();
    const QSize shown =
        QSize(4000, 3000)
            .scaled(screen.width() * 3 / 4, screen.height() * 3 / 4, Qt::KeepAspectRatio);
    const QImage larger = window->Pane()->Image();
    QVERIFY2(larger.width() >= shown.width() && larger.height() >= shown.height(),
             qPrintable(QString("%1x%2").arg(larger.width()).arg(larger.height())));
    QVERIFY(larger.width() < 4000);
    QCOMPARE(panel.Label()->text(), QString(" (4000x3000)"));
  }

  // The dialog's selection drives the panel (once the dialog has listed the folder).
  void dialogSelectionShowsInThePanel() {
    const QString picture = dir.filePath("shot.jpg");
    QImage(33, 22, QImage::Format_RGB32).save(picture);
    SavePictureDialog dialog;
    dialog.setDirectory(dir.path());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The user picks the file in the list.
    auto* list = dialog.findChild<QListView*>("listView");
    QVERIFY(list);
    list->setFocus();
    QTRY_VERIFY((list->keyboardSearch("shot"), list->currentIndex().isValid()));
    QTRY_COMPARE(dialog.Preview()->Label()->text(), QString(" (33x22)"));
    QVERIFY(dialog.Preview()->isVisibleTo(&dialog));
  }
};

QTEST_MAIN(TestSaveDialog)
#include "save_dialog_test.moc"
