#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <exception>

#include "app/controls.h"
#include "app/hint_line.h"
#include "app/result_view.h"
#include "app/spin_field.h"
#include "raster/error.h"
#include "strip/desktop_colors.h"
#include "strip/qt_conversions.h"

namespace tilora {

namespace {

void MoveItem(QListWidget* list, int step) {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  if (selected.isEmpty()) return;
  const int i = list->row(selected.first());
  if (i + step < 0 || i + step >= list->count()) return;
  QListWidgetItem* item = list->takeItem(i);
  list->insertItem(i + step, item);
  list->setCurrentItem(item);
  item->setSelected(true);
  list->scrollToItem(item);
}

// The local files of dragged data, in the order given; other URLs are not ours to fetch.
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  return files;
}

}  // namespace

void MoveItemUp(QListWidget* list) {
  MoveItem(list, -1);
}

void MoveItemDown(QListWidget* list) {
  MoveItem(list, +1);
}

MainWindow::MainWindow(Dialogs& dialogs, Clipboard& clipboard, Desktop& desktop, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      clipboard_(clipboard),
      desktop_(desktop),
      ui_(CreateWindowControls(this)),
      host_(ui_, picked_) {
  setObjectName("Form1");
  setWindowTitle("Tilora");
  // Until it is shown, the window knows no frame: its inner size is the outer one.
  resize(kOuterSize);

  ui_.fontPanel->setFont(ToQFont(picked_.captionFont));
  ui_.fontPanel->SetFontColor(ToQColor(picked_.captionFont.color));
  ui_.frameColorPanel->SetFontColor(ToQColor(picked_.frameColor));
  ui_.backgroundColorPanel->SetFontColor(
      ToQColor(picked_.backgroundColor.Resolve(DesktopSystemColors())));

  host_.afterMessages = [this](int thumbnails) { emit thumbnailDrawn(thumbnails); };
  // Made before the list's signals reach showFileCount, which ends the note.
  leftOutNote_ = new QTimer(this);
  leftOutNote_->setObjectName("leftOutNote");
  leftOutNote_->setSingleShot(true);
  leftOutNote_->setInterval(kLeftOutNoteMs);
  connect(leftOutNote_, &QTimer::timeout, this, &MainWindow::showFileCount);
  connectCommands();
  hintLine_ = new HintLine(this);
  // Files and folders may be dropped anywhere on the window; the controls pass drags on to it.
  setAcceptDrops(true);
  // The window sees key presses before the focused control, and the list's own events.
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  // The list empties its model while Qt deletes the children, after this object is gone.
  ui_.fileList->model()->disconnect(this);
}

void MainWindow::connectCommands() {
  auto command = [this](auto* sender, auto signal, void (MainWindow::*slot)()) {
    connect(sender, signal, this, [this, slot] { guarded([this, slot] { (this->*slot)(); }); });
  };
  command(ui_.selectButton, &QPushButton::clicked, &MainWindow::selectFiles);
  command(ui_.createButton, &QPushButton::clicked, &MainWindow::createOrStop);
  command(ui_.filePanelToggle, &QPushButton::clicked, &MainWindow::toggleFilePanel);
  command(ui_.clearAllButton, &QPushButton::clicked, &MainWindow::clearFiles);
  command(ui_.moveUpButton, &QPushButton::clicked, &MainWindow::moveFileUp);
  command(ui_.moveDownButton, &QPushButton::clicked, &MainWindow::moveFileDown);
  command(ui_.deleteButton, &QPushButton::clicked, &MainWindow::deleteSelectedFile);
  command(ui_.saveButton, &QPushButton::clicked, &MainWindow::saveStrip);
  command(ui_.clearImageButton, &QPushButton::clicked, &MainWindow::clearImage);
  command(ui_.fontPanel, &PickerPanel::clicked, &MainWindow::pickTextFont);
  command(ui_.frameColorPanel, &PickerPanel::clicked, &MainWindow::pickFrameColor);
  command(ui_.backgroundColorPanel, &PickerPanel::clicked, &MainWindow::pickBackgroundColor);
  command(ui_.backgroundGraphicPanel, &PickerPanel::clicked, &MainWindow::pickBackgroundGraphic);
  connect(ui_.resultView, &ResultView::MouseDown, this,
          [this](Qt::MouseButton, Qt::KeyboardModifiers modifiers, QPoint pos) {
            guarded([&] { openFileAt(pos, modifiers); });
          });
  // "Files listed = N" follows every change of the list, whichever command made it.
  QAbstractItemModel* files = ui_.fileList->model();
  connect(files, &QAbstractItemModel::rowsInserted, this, &MainWindow::showFileCount);
  connect(files, &QAbstractItemModel::rowsRemoved, this, &MainWindow::showFileCount);
  connect(files, &QAbstractItemModel::modelReset, this, &MainWindow::showFileCount);
}

template <typename F>
void MainWindow::guarded(F&& command) {
  try {
    command();
  } catch (const std::exception& e) {
    dialogs_.ShowError(this, QString::fromStdString(MessageForUser(e.what())));
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != this && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this && handleDrag(event)) {
    return true;
  }
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    // The window sees every key before the focused control, once: at its first receiver.
    QWidget* focus = QApplication::focusWidget();
    if (widget->window() == this && widget == (focus ? focus : this)) {
      if (handleCopyKey(*key)) return true;
    }
    if (watched == ui_.fileList && key->key() == Qt::Key_Delete) {
      guarded([this] { deleteSelectedFile(); });
    }
    return false;
  }
  if (watched == ui_.fileList->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    guarded([this] { openSelectedFile(); });
  }
  return QWidget::eventFilter(watched, event);
}

bool MainWindow::handleDrag(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
      dragEnterEvent(static_cast<QDragEnterEvent*>(event));
      break;
    case QEvent::DragMove:
      dragMoveEvent(static_cast<QDragMoveEvent*>(event));
      break;
    case QEvent::Drop:
      dropEvent(static_cast<QDropEvent*>(event));
      break;
    default:
      return false;
  }
  // Text and other data stay with the control: a field still takes dropped text.
  return event->isAccepted();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  dragMoveEvent(event);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (LocalFiles(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  if (files.isEmpty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  guarded([&] { dropFiles(files); });
}

bool MainWindow::handleCopyKey(const QKeyEvent& key) {
  if (!(key.modifiers() & Qt::ControlModifier) || key.key() != Qt::Key_C) return false;
  // A text field with selected text copies that text, as any text field does.
  if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
    if (edit->hasSelectedText()) return false;
  }
  const ShownStrip* strip = ui_.resultView->Strip();
  if (!strip || strip->bitmap.IsEmpty()) return false;
  guarded([this] { copyStrip(); });
  // Taken here: the focused control's own copy (the file list's path) would replace the strip.
  return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A build is never cut short by closing: the window goes when the build has returned.
  if (building_) {
    closeAfterBuild_ = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

bool MainWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // The window's size is its outer size. Its frame is known only once it is shown, and on
  // X11 often only once the window manager has framed it, by the first activation.
  const QEvent::Type type = event->type();
  if (!outerSizeSettled_ && (type == QEvent::Show || type == QEvent::WindowActivate)) {
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(kOuterSize - frame);
    outerSizeSettled_ = type == QEvent::WindowActivate;
  }
  return handled;
}

void MainWindow::showFileCount() {
  leftOutNote_->stop();
  ui_.countLabel->setText(QString("Files listed = %1").arg(ui_.fileList->count()));
}

}  // namespace tilora
