/*
 * The program's main window: it lays out the file list, the strip settings and the result view at
 * fixed pixel positions, and turns each button, panel and key into a command. Each command runs
 * inside Guarded, so an exception ends that command with an error box and leaves the window
 * running. CREATE passes the window itself to BuildStrip, which reads the file list and settings
 * through FileAt, FileCount, Settings, Colors and RandomSeed. It reports back through
 * SetCurrentFile, StepProgress, SetCellRect and ProcessMessages, and the finished strip goes to
 * Image1 as a ShownStrip. Dialogs, the clipboard and the desktop are reached only through the
 * injected services.
 */
#include "app/unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <chrono>
#include <exception>

#include "app/controls.h"
#include "app/hint_line.h"
#include "app/result_view.h"
#include "app/spin_edit.h"
#include "picture/picture_loader.h"
#include "raster/error.h"
#include "save/save_strip.h"
#include "strip/build_strip.h"
#include "strip/desktop_colors.h"
#include "strip/image_map.h"

namespace tilora {

namespace {

// Most captions are drawn in this grey; a few controls are set to white or black instead.
const QColor kGreyText(128, 128, 128);

// Where "Arial Unicode MS" is missing, the window falls back to Arial's metrics, which its
// captions were laid out for (fontconfig's own choice would be a wider face).
QFont PixelFont(const QString& family, int pixels, bool italic = false) {
  QFont font(family);
  font.setFamilies({family, "Arial", "Liberation Sans"});
  font.setPixelSize(pixels);
  font.setItalic(italic);
  return font;
}

// Setting all three roles lets labels, buttons and edit fields pick up the colour, whichever role
// each one paints its text with.
void SetTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    palette.setColor(role, color);
  }
  widget->setPalette(palette);
}

// The widget keeps its own type on the way out, so a call such as Place(new QLabel(...), ...) can
// be stored straight into a QLabel member.
template <typename W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(name);
  widget->setGeometry(left, top, width, height);
  return widget;
}

// Paths reach the core in the file system's own encoding.
std::string ToPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}
// The reverse of ToPath: it turns a core path back into the text shown in the list and the labels.
QString FromPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// Both large panels use this raised one-pixel bevel, with a 12-pixel grey font that their children
// inherit.
QWidget* BevelPanel(QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setLineWidth(1);
  panel->setFont(PixelFont("Arial Unicode MS", 12));
  SetTextColor(panel, kGreyText);
  return panel;
}

}  // namespace

// Only the first selected item moves. Row 0 stays where it is. takeItem drops the item's current
// and selected state, so both are set again after the insert. Example: the item at row 3 goes to
// row 2 and stays selected.
void MoveItemUp(QListWidget* list) {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  if (selected.isEmpty()) return;
  const int i = list->row(selected.first());
  if (i <= 0) return;
  QListWidgetItem* item = list->takeItem(i);
  list->insertItem(i - 1, item);
  list->setCurrentItem(item);
  item->setSelected(true);
  list->scrollToItem(item);
}

// The last row, count() - 1, cannot move down. With 4 items, rows 0 to 2 can move, and the item at
// row 3 stays put.
void MoveItemDown(QListWidget* list) {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  if (selected.isEmpty()) return;
  const int i = list->row(selected.first());
  if (i >= list->count() - 1) return;
  QListWidgetItem* item = list->takeItem(i);
  list->insertItem(i + 1, item);
  list->setCurrentItem(item);
  item->setSelected(true);
  list->scrollToItem(item);
}

// The services are held by reference, so they must outlive the window. Commands are connected only
// after CreateControls has made every control they use.
TForm1::TForm1(Dialogs& dialogs, Clipboard& clipboard, Desktop& desktop, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), clipboard_(clipboard), desktop_(desktop) {
  setObjectName("Form1");
  setWindowTitle("Tilora");
  CreateControls();
  ConnectCommands();
  hintLine_ = new HintLine(this);
  // The window sees key presses before the focused control, and the list's own events.
  qApp->installEventFilter(this);
}

// The filter sits on the whole application, so it must be taken off before the window goes;
// otherwise events would still reach a destroyed window.
TForm1::~TForm1() {
  qApp->removeEventFilter(this);
}

void TForm1::CreateControls() {
  setFont(PixelFont("Arial Unicode MS", 13));
  SetTextColor(this, kGreyText);
  resize(680, 474);

  // The client area, inside a 4-pixel border, scrolls when the result view outgrows it.
  ScrollArea = new QScrollArea(this);
  ScrollArea->setFrameShape(QFrame::NoFrame);
  ScrollArea->setWidgetResizable(true);
  Client = new QWidget;
  Client->setObjectName("Client");
  ScrollArea->setWidget(Client);
  auto* border = new QVBoxLayout(this);
  border->setContentsMargins(4, 4, 4, 4);
  border->addWidget(ScrollArea);

  // From bottom to top: the result view lies below both panels.
  Image1 = Place(new TImage(Client), "Image1", 9, 216, 313, 193);
  Label4 = Place(new QLabel("Label4", Client), "Label4", 592, 400, 39, 16);
  Label4->setFont(PixelFont("Arial", 13, true));
  SetTextColor(Label4, Qt::white);
  Label4->hide();

  // Panel1 starts one pixel left of the client and at y 208, the last row of Panel4, so the two
  // bevels share that row.
  Panel1 = Place(BevelPanel(Client), "Panel1", -1, 208, 585, 246);
  Panel4 = Place(BevelPanel(Client), "Panel4", 0, 0, 672, 209);

  // The file panel.
  Button1 = Place(new QPushButton("Select", Panel1), "Button1", 17, 9, 75, 25);
  Button4 = Place(new QPushButton("Clear all", Panel1), "Button4", 99, 9, 73, 25);
  Button5 = Place(new QPushButton("Move up", Panel1), "Button5", 179, 9, 73, 25);
  Button6 = Place(new QPushButton("Move down", Panel1), "Button6", 259, 9, 73, 25);
  Button7 = Place(new QPushButton("Delete", Panel1), "Button7", 339, 9, 73, 25);
  Label1 = Place(new QLabel("Image Width", Panel1), "Label1", 429, 12, 69, 16);
  // The strip width in pixels: 200 to 2000, stepped by 10, 800 to start. It is read only when
  // CREATE is pressed.
  SpinEdit1 = Place(new TSpinEdit(200, 2000, 10, 800, Panel1), "SpinEdit1", 506, 9, 53, 26);
  SetHint(SpinEdit1, "Graphic width");
  ListBox1 = Place(new QListWidget(Panel1), "ListBox1", 16, 40, 545, 169);
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox1->setSortingEnabled(false);
  ListBox1->setUniformItemSizes(true);
  ListBox1->setFont(PixelFont("Arial", 12));
  Label3 = Place(new QLabel("Files listed", Panel1), "Label3", 15, 215, 58, 16);
  Label3->adjustSize();
  Button9 = Place(new QPushButton("Clear image", Panel1), "Button9", 480, 213, 81, 23);

  // The settings panel.
  ShapeGrp = Place(
      new RadioGroup("Image style",
                     {"Rectangle", "Rounded ", "Ellipse", "3D lowered", "3D raised", "Random"}, 4,
                     1, Panel4),
      "ShapeGrp", 10, 10, 383, 64);
  SetHint(ShapeGrp, "Thumbnail image styles");
  Panel5 = Place(new QWidget(Panel4), "Panel5", 280, 35, 110, 27);
  Panel5->setFont(PixelFont("Arial Unicode MS", 12));
  SetTextColor(Panel5, Qt::black);
  auto* panel5Caption = new QLabel(" Frame width", Panel5);
  panel5Caption->setGeometry(0, 0, 77, 27);
  panel5Caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The frame width, 0 to 5 pixels, where 0 draws no frame.
  FramBx = Place(new TSpinEdit(0, 5, 1, 2, Panel5), "FramBx", 77, 1, 32, 23);
  FramBx->setFont(PixelFont("Arial", 11));
  SetTextColor(FramBx, kGreyText);
  SetHint(FramBx, "Frame width - 0 = no frame");

  GroupBox1 = Place(new QGroupBox("Added text", Panel4), "GroupBox1", 397, 10, 91, 65);
  SetHint(GroupBox1, "Text added to each thumbnail");
  bNumber = Place(new QCheckBox("Number", GroupBox1), "bNumber", 10, 19, 67, 17);
  SetHint(bNumber, "Add number and/or filename to image");
  bFilename = Place(new QCheckBox("Filename", GroupBox1), "bFilename", 10, 37, 75, 21);
  SetHint(bFilename, "Add number and/or filename to image");

  GroupBox2 = Place(new QGroupBox("Cols", Panel4), "GroupBox2", 492, 10, 56, 65);
  SetHint(GroupBox2, "Number of thumbnail columns");
  // The number of thumbnail columns, 1 to 12, 3 to start.
  SpinEdit2 = Place(new TSpinEdit(1, 12, 1, 3, GroupBox2), "SpinEdit2", 6, 24, 43, 24);
  SpinEdit2->setFont(PixelFont("Arial", 12));
  SetTextColor(SpinEdit2, kGreyText);

  Button8 = Place(new QPushButton("Save", Panel4), "Button8", 558, 17, 96, 36);
  SaveMap = Place(new QCheckBox("Save map file", Panel4), "SaveMap", 558, 59, 96, 17);
  SetHint(SaveMap, "Save an html file with image map for selected images");
  BackGrp = Place(new RadioGroup("Background", {"Color", "Graphic", "Transparent"}, 3, 0, Panel4),
                  "BackGrp", 9, 77, 292, 45);
  SetHint(BackGrp, "Background to image strips");
  EdgeGrp = Place(new RadioGroup("Background edge style", {"3D", "Plain", "None"}, 3, 1, Panel4),
                  "EdgeGrp", 310, 77, 239, 45);
  SetHint(EdgeGrp, "Edge style for graphic");
  Button2 = Place(new QPushButton("CREATE", Panel4), "Button2", 558, 85, 96, 36);

  Panel3 = Place(new ClickPanel("Text font", Panel4), "Panel3", 9, 129, 127, 25);
  Panel3->setFont(ToQFont(captionFont_));
  Panel3->SetFontColor(ToQColor(captionFont_.color));
  SetHint(Panel3, "Select font used with added text");
  FramColor = Place(new ClickPanel("   Frame color", Panel4), "FramColor", 146, 129, 127, 25);
  FramColor->setFont(PixelFont("Arial Unicode MS", 13));
  FramColor->SetFontColor(ToQColor(frameColor_));
  SetHint(FramColor, "Select thumbnail frame colour.");
  BackColor = Place(new ClickPanel("Background color", Panel4), "BackColor", 283, 129, 127, 25);
  BackColor->setFont(PixelFont("Arial", 13));
  // backgroundColor_ can stand for a desktop system colour, so it is resolved against the current
  // desktop colours before it is shown.
  BackColor->SetFontColor(ToQColor(backgroundColor_.Resolve(DesktopSystemColors())));
  SetHint(BackColor, "Select Tilora background colour");
  Panel2 = Place(new ClickPanel("Background graphic", Panel4), "Panel2", 421, 129, 127, 25);
  SetHint(Panel2, "Select Tilora background graphic");
  Preview = Place(new QCheckBox("Preview", Panel4), "Preview", 576, 132, 70, 21);
  Preview->setChecked(true);
  SetHint(Preview, "Preview quicker but poorer quality");
  Button3 = Place(new QPushButton(">>", Panel4), "Button3", 609, 160, 49, 21);
  Button3->setFont(PixelFont("Arial Unicode MS", 13));
  SetHint(Button3, "Open/Close file selection");
  // The range 0 to 100 only holds until a build starts, which sets the maximum to the number of
  // listed files.
  ProgressBar1 = Place(new QProgressBar(Panel4), "ProgressBar1", 10, 165, 540, 11);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  // Label2 shows the file being drawn and, after a failure, where the build stopped and why.
  Label2 = Place(new QLabel(".", Panel4), "Label2", 16, 179, 3, 16);

  // This must run after every control is placed, because it takes the extent from the panels'
  // geometry.
  UpdateClientExtent();
}

// Each handler runs through Guarded, so a failure shows an error box instead of escaping the
// signal.
void TForm1::ConnectCommands() {
  connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
  connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
  connect(Button4, &QPushButton::clicked, this, [this] { Guarded([this] { Button4Click(); }); });
  connect(Button5, &QPushButton::clicked, this, [this] { Guarded([this] { Button5Click(); }); });
  connect(Button6, &QPushButton::clicked, this, [this] { Guarded([this] { Button6Click(); }); });
  connect(Button7, &QPushButton::clicked, this, [this] { Guarded([this] { Button7Click(); }); });
  connect(Button8, &QPushButton::clicked, this, [this] { Guarded([this] { Button8Click(); }); });
  connect(Button9, &QPushButton::clicked, this, [this] { Guarded([this] { Button9Click(); }); });
  connect(Panel3, &ClickPanel::clicked, this, [this] { Guarded([this] { Panel3Click(); }); });
  connect(FramColor, &ClickPanel::clicked, this, [this] { Guarded([this] { FramColorClick(); }); });
  connect(BackColor, &ClickPanel::clicked, this, [this] { Guarded([this] { BackColorClick(); }); });
  connect(Panel2, &ClickPanel::clicked, this, [this] { Guarded([this] { Panel2Click(); }); });
  // Capturing by reference is enough here because Guarded runs the command at once, while the
  // arguments are still alive.
  connect(Image1, &TImage::MouseDown, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos) {
            Guarded([&] { Image1MouseDown(button, modifiers, pos); });
          });
}

// Only std::exception is caught. The text goes through MessageForUser before the dialog shows it,
// and any other thrown type passes on.
template <typename F>
void TForm1::Guarded(F&& command) {
  try {
    command();
  } catch (const std::exception& e) {
    dialogs_.ShowError(this, QString::fromStdString(MessageForUser(e.what())));
  }
}

// The filter sees every event of the application. An unhandled key press travels from the focused
// control up to its parents, so the test on the receiver lets FormKeyDown run once per press. When
// nothing has the focus, the window itself must be the receiver. Returning false lets the control
// still handle the key. Mouse events of a list arrive at its viewport, so the double-click is
// checked there.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    // The window sees every key before the focused control, once: at its first receiver.
    QWidget* focus = QApplication::focusWidget();
    if (widget->window() == this && widget == (focus ? focus : this)) {
      Guarded([&] { FormKeyDown(key->key(), key->modifiers()); });
    }
    if (watched == ListBox1) ListBox1KeyDown(key->key(), key->modifiers());
    return false;
  }
  if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    Guarded([this] { ListBox1DblClick(); });
  }
  return QWidget::eventFilter(watched, event);
}

// closeAfterBuild_ is checked once the build returns, both in the normal path and in the exception
// path of Button2Click, so the close is only postponed.
void TForm1::closeEvent(QCloseEvent* event) {
  // A build is never cut short by closing: the window goes when the build has returned.
  if (building_) {
    closeAfterBuild_ = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

// isHidden is used instead of isVisible so the extent is right before the window is first shown.
// Example: Panel4 (0,0 672x209), Panel1 (-1,208 585x246) and Image1 (9,216 313x193) unite to right
// 671 and bottom 453, giving a minimum size of 672 x 454. With Panel1 hidden the size is 672 x
// 409.
void TForm1::UpdateClientExtent() {
  QRect extent;
  for (QWidget* w : {static_cast<QWidget*>(Image1), Panel1, Panel4}) {
    if (!w->isHidden()) extent |= w->geometry();
  }
  Client->setMinimumSize(extent.right() + 1, extent.bottom() + 1);
}

// The list takes ownership of the item. Each row is 15 pixels high, and a path already in the list
// is added again.
void TForm1::AddFile(const QString& path) {
  auto* item = new QListWidgetItem(path, ListBox1);
  item->setSizeHint(QSize(0, 15));
}

// Select
void TForm1::Button1Click() {
  openState_.filter = QString::fromStdString(PictureFilterText());
  const std::optional<QStringList> files = dialogs_.OpenFiles(this, openState_);
  if (!files) return;
  for (const QString& file : *files) AddFile(file);
  Label3->setText(QString("Files listed = %1").arg(ListBox1->count()));
  Label3->adjustSize();
}

// CREATE / STOP
void TForm1::Button2Click() {
  if (ListBox1->count() == 0) return;
  if (building_) {
    // Only a stop request: the running build ends after its current thumbnail.
    Button2->setText("CREATE");
    stopRequested_ = true;
    return;
  }
  // Taking the focus makes a field being typed in clamp its value before it is read.
  Button2->setFocus(Qt::OtherFocusReason);
  building_ = true;
  stopRequested_ = false;
  Button2->setText("STOP");
  ProgressBar1->setRange(0, ListBox1->count());
  ProgressBar1->setValue(0);
  Panel1->hide();
  Button3->setText("<<");
  UpdateClientExtent();
  drawnFiles_.clear();
  // The fields are read after the focus change above, so any value still being typed has been
  // clamped.
  const int width = SpinEdit1->Value();
  const int cols = SpinEdit2->Value();

  StripResult result;
  // On an exception the button and flag are reset, and a close that waited on the build is done.
  // The exception is then rethrown so Guarded shows it.
  try {
    result = BuildStrip(*this, cols, width);
  } catch (...) {
    building_ = false;
    Button2->setText("CREATE");
    if (closeAfterBuild_) close();
    throw;
  }
  building_ = false;
  Button2->setText("CREATE");

  auto shown = std::make_shared<ShownStrip>();
  shown->bitmap = std::move(result.bitmap);
  shown->transparent = result.transparent;
  shown->mapEntries = std::move(result.mapEntries);
  shown->cell = result.cellRect.right;
  // Zero or fewer columns are stored as one.
  shown->cols = cols < 1 ? 1 : cols;
  // SetCurrentFile adds a name for each file started. The list is trimmed to the number of
  // thumbnails in the strip, so each cell index finds its own file.
  drawnFiles_.resize(std::min(drawnFiles_.size(), size_t(result.thumbnails)));
  shown->files = std::move(drawnFiles_);
  // The moved-from vector is cleared so the next build starts from a known empty list.
  drawnFiles_.clear();
  Image1->SetStrip(std::move(shown));
  UpdateClientExtent();
  if (result.failure) {
    // The build ended quietly at a file that failed; say where and why.
    Label2->setText(QString("Stopped at %1: %2")
                        .arg(FromPath(result.failure->file),
                             QString::fromStdString(MessageForUser(result.failure->reason))));
    Label2->adjustSize();
  }
  if (closeAfterBuild_) close();
}

// File panel toggle
void TForm1::Button3Click() {
  // This flips the file panel. The same panel hides when a build starts, and the button text
  // always shows the state: << when hidden, >> when shown.
  Panel1->setVisible(Panel1->isHidden());
  Button3->setText(Panel1->isHidden() ? "<<" : ">>");
  UpdateClientExtent();
}

// Clear all
void TForm1::Button4Click() {
  ListBox1->clear();
}

void TForm1::Button5Click() {
  MoveItemUp(ListBox1);
}

void TForm1::Button6Click() {
  MoveItemDown(ListBox1);
}

// takeItem hands the item back to the caller, so it must be deleted here. Clearing the selection
// and the current item leaves no row selected afterwards.
void TForm1::DeleteSelected() {
  const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
  if (selected.isEmpty()) return;
  delete ListBox1->takeItem(ListBox1->row(selected.first()));
  ListBox1->clearSelection();
  ListBox1->setCurrentItem(nullptr);
}

void TForm1::Button7Click() {
  DeleteSelected();
}

void TForm1::ListBox1KeyDown(int key, Qt::KeyboardModifiers) {
  if (key == Qt::Key_Delete) DeleteSelected();
}

// The first selected row's text is a full path and is handed to the desktop as it stands.
void TForm1::ListBox1DblClick() {
  const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
  if (selected.isEmpty()) return;
  desktop_.OpenFile(selected.first()->text());
}

// Save
void TForm1::Button8Click() {
  if (!Image1->Strip() || Image1->Strip()->bitmap.IsEmpty()) return;
  const std::optional<QString> path = dialogs_.SavePicture(this, saveState_);
  if (!path) return;
  // The strip shown now, with its own area lines: the map always describes this picture.
  const std::shared_ptr<const ShownStrip> strip = Image1->SharedStrip();
  if (!strip || strip->bitmap.IsEmpty()) return;
  const std::string file = ToPath(*path);
  // The picture and its map are saved as one unit: both or neither.
  std::optional<CompanionFile> map;
  if (SaveMap->isChecked()) {
    map = CompanionFile{MapFilePath(file), MapFileText(file, strip->bitmap.Width(),
                                                       strip->bitmap.Height(), strip->mapEntries)};
  }
  SaveStripAs(file, strip->bitmap, strip->transparent, map);
  if (SaveFormatFor(file) == SaveFormat::Gif && Image1->Transparent()) {
    // After a GIF the view shows the strip with its transparency applied afresh.
    Image1->SetTransparent(false);
    Image1->SetTransparent(true);
  }
}

// Clear image
void TForm1::Button9Click() {
  Image1->Clear();
}

// On Cancel the font stays as it was. On OK, the caption of the font panel shows the chosen face
// and colour.
void TForm1::Panel3Click() {
  const std::optional<TextFont> font = dialogs_.PickFont(this, captionFont_);
  if (!font) return;
  captionFont_ = *font;
  Panel3->setFont(ToQFont(captionFont_));
  Panel3->SetFontColor(ToQColor(captionFont_.color));
}

void TForm1::FramColorClick() {
  const std::optional<QColor> color = dialogs_.PickColor(this, ToQColor(frameColor_));
  if (!color) return;
  frameColor_ = FromQColor(*color);
  FramColor->SetFontColor(*color);
}

// Any colour chosen here is stored as a plain colour, so the background no longer follows the
// desktop's colours.
void TForm1::BackColorClick() {
  const std::optional<QColor> color =
      dialogs_.PickColor(this, ToQColor(backgroundColor_.Resolve(DesktopSystemColors())));
  if (!color) return;
  backgroundColor_ = ColorSetting::Plain(FromQColor(*color));
  BackColor->SetFontColor(*color);
}

// A file chosen here also becomes the remembered name for the next Select.
void TForm1::Panel2Click() {
  // The open dialog of Select, with its settings as they stand.
  const std::optional<QStringList> files = dialogs_.OpenFiles(this, openState_);
  if (!files || files->isEmpty()) return;
  backgroundGraphicFile_ = ToPath(files->first());
  Panel2->SetCaption(FromPath(FileNameOf(backgroundGraphicFile_)));
}

// Only Ctrl+C does anything here. A clipboard failure throws and, through Guarded, becomes an
// error box.
void TForm1::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (!(modifiers & Qt::ControlModifier) || key != Qt::Key_C) return;
  const ShownStrip* strip = Image1->Strip();
  if (!strip || strip->bitmap.IsEmpty()) return;
  clipboard_.SetImage(StripImage(strip->bitmap));
}

// A Ctrl-click on a thumbnail opens its source file. CellIndexAt returns a negative number for
// points outside every cell, and that case is ignored.
void TForm1::Image1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers modifiers, QPoint pos) {
  if (!(modifiers & Qt::ControlModifier)) return;
  const ShownStrip* strip = Image1->Strip();
  if (!strip) return;
  const int index = CellIndexAt(*strip, pos.x(), pos.y());
  if (index < 0) return;
  desktop_.OpenFile(FromPath(strip->files[size_t(index)]));
}

int TForm1::FileCount() const {
  return ListBox1->count();
}

// The index must be 0 to count() - 1. With 5 files listed, index 5 throws "List index out of
// bounds (5)".
std::string TForm1::FileAt(int index) const {
  if (index < 0 || index >= ListBox1->count()) {
    throw Error(Format("List index out of bounds (%d)", index));
  }
  return ToPath(ListBox1->item(index)->text());
}

// The radio indexes are cast straight to the enums, so the item order in CreateControls must match
// each enum's order.
StripSettings TForm1::Settings() const {
  StripSettings s;
  s.background = BackgroundMode(BackGrp->ItemIndex());
  s.backgroundColor = backgroundColor_;
  s.backgroundGraphic = backgroundGraphicFile_;
  s.edge = EdgeStyle(EdgeGrp->ItemIndex());
  s.style = ImageStyle(ShapeGrp->ItemIndex());
  s.frameColor = ColorSetting::Plain(frameColor_);
  s.frameWidth = FramBx->Value();
  s.preview = Preview->isChecked();
  s.captionFont = captionFont_;
  s.number = bNumber->isChecked();
  s.filename = bFilename->isChecked();
  return s;
}

SystemColors TForm1::Colors() const {
  return DesktopSystemColors();
}

// The clock count is cut to its low 32 bits, so the seed changes from one call to the next.
uint32_t TForm1::RandomSeed() {
  return uint32_t(std::chrono::system_clock::now().time_since_epoch().count());
}

void TForm1::SetCellRect(const Rect& rect) {
  cellRect_ = rect;
}

// Names are kept in the order they are reported; Button2Click later pairs them with the strip's
// cells.
void TForm1::SetCurrentFile(const std::string& file) {
  drawnFiles_.push_back(file);
  Label2->setText(FromPath(file));
  Label2->adjustSize();
}

// Each call moves the bar one file on, up to the file count set when the build started.
void TForm1::StepProgress() {
  ProgressBar1->setValue(ProgressBar1->value() + 1);
}

// Running pending events here keeps the window painting and lets STOP and close requests arrive
// during a build.
void TForm1::ProcessMessages() {
  QCoreApplication::processEvents();
}

}  // namespace tilora
