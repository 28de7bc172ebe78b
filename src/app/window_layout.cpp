#include "app/window_layout.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/controls.h"
#include "app/hint_line.h"
#include "app/result_view.h"
#include "app/spin_field.h"
#include "strip/strip_settings.h"

namespace tilora {

namespace {

// The fixed layout: every control by its layout name, its place in its parent, caption and
// hint. Captions and hints are the program's own texts, spacing included.
struct Place {
  const char* name;
  int left, top, width, height;
  const char* caption;
  const char* hint;
};

constexpr Place kPlaces[] = {
    // The window's client area, from bottom to top: the result view lies below both panels.
    {"Image1", 9, 216, 313, 193, "", ""},
    {"Label4", 592, 400, 39, 16, "Label4", ""},
    {"Panel1", -1, 208, 585, 246, "", ""},
    {"Panel4", 0, 0, 672, 209, "", ""},
    // The file panel.
    {"Button1", 17, 9, 75, 25, "Select", ""},
    {"Button4", 99, 9, 73, 25, "Clear all", ""},
    {"Button5", 179, 9, 73, 25, "Move up", ""},
    {"Button6", 259, 9, 73, 25, "Move down", ""},
    {"Button7", 339, 9, 73, 25, "Delete", ""},
    {"Label1", 429, 12, 69, 16, "Image Width", ""},
    {"SpinEdit1", 506, 9, 53, 26, "", "Graphic width"},
    {"ListBox1", 16, 40, 545, 169, "", ""},
    // Wide enough for "Files listed = 9999": the label keeps its size whatever it says.
    {"Label3", 15, 215, 200, 16, "Files listed", ""},
    {"Button9", 480, 213, 81, 23, "Clear image", ""},
    // The settings panel.
    {"ShapeGrp", 10, 10, 383, 64, "Image style", "Thumbnail image styles"},
    {"Panel5", 280, 35, 110, 27, "", ""},
    {"FramBx", 77, 1, 32, 23, "", "Frame width - 0 = no frame"},
    {"GroupBox1", 397, 10, 91, 65, "Added text", "Text added to each thumbnail"},
    {"bNumber", 10, 19, 67, 17, "Number", "Add number and/or filename to image"},
    {"bFilename", 10, 37, 75, 21, "Filename", "Add number and/or filename to image"},
    {"GroupBox2", 492, 10, 56, 65, "Cols", "Number of thumbnail columns"},
    {"SpinEdit2", 6, 24, 43, 24, "", ""},
    {"Button8", 558, 17, 96, 36, "Save", ""},
    {"SaveMap", 558, 59, 96, 17, "Save map file",
     "Save an html file with image map for selected images"},
    {"BackGrp", 9, 77, 292, 45, "Background", "Background to image strips"},
    {"EdgeGrp", 310, 77, 239, 45, "Background edge style", "Edge style for graphic"},
    {"Button2", 558, 85, 96, 36, "CREATE", ""},
    {"Panel3", 9, 129, 127, 25, "Text font", "Select font used with added text"},
    {"FramColor", 146, 129, 127, 25, "   Frame color", "Select thumbnail frame colour."},
    {"BackColor", 283, 129, 127, 25, "Background color", "Select Tilora background colour"},
    {"Panel2", 421, 129, 127, 25, "Background graphic", "Select Tilora background graphic"},
    {"Preview", 576, 132, 70, 21, "Preview", "Preview quicker but poorer quality"},
    {"Button3", 609, 160, 49, 21, ">>", "Open/Close file selection"},
    {"ProgressBar1", 10, 165, 540, 11, "", ""},
    // Wide enough for a path or a "Stopped at" line: the label keeps its size.
    {"Label2", 16, 179, 534, 16, ".", ""},
};

// The Tab order: reading order, the settings panel above the file panel.
constexpr const char* kTabOrder[] = {
    "ShapeGrp", "FramBx",  "bNumber", "bFilename", "SpinEdit2", "Button8",   "SaveMap",  "BackGrp",
    "EdgeGrp",  "Button2", "Panel3",  "FramColor", "BackColor", "Panel2",    "Preview",  "Button3",
    "Button1",  "Button4", "Button5", "Button6",   "Button7",   "SpinEdit1", "ListBox1", "Button9",
};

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

void SetTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    palette.setColor(role, color);
  }
  widget->setPalette(palette);
}

template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// A panel is opaque: whatever lies beneath it, the result view included, stays hidden.
QFrame* BevelPanel(QWidget* parent, const char* name) {
  auto* panel = Named(new QFrame(parent), name);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setLineWidth(1);
  panel->setFont(PixelFont("Arial Unicode MS", 12));
  SetTextColor(panel, kGreyText);
  panel->setAutoFillBackground(true);
  return panel;
}

QWidget* Find(QWidget* window, const char* name) {
  auto* widget = window->findChild<QWidget*>(name);
  Q_ASSERT(widget);
  return widget;
}

// The text a screen reader says for a control: its caption, else its hint or its parent's.
QString AccessibleNameOf(QWidget* widget, const Place& place) {
  if (*place.caption) return QString(place.caption).trimmed();
  return HintFor(widget);
}

void ApplyPlaces(QWidget* window) {
  for (const Place& place : kPlaces) {
    QWidget* widget = Find(window, place.name);
    widget->setGeometry(place.left, place.top, place.width, place.height);
    const QString caption = place.caption;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(caption);
    if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(caption);
    if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(caption);
    if (auto* panel = qobject_cast<PickerPanel*>(widget)) panel->SetCaption(caption);
    if (*place.hint) SetHint(widget, place.hint);
  }
  // Names once every hint is in place, so that a control can take its parent's.
  for (const Place& place : kPlaces) {
    QWidget* widget = Find(window, place.name);
    const QString name = AccessibleNameOf(widget, place);
    widget->setAccessibleName(name);
    if (auto* field = qobject_cast<SpinField*>(widget)) field->Edit()->setAccessibleName(name);
  }
}

void ChainTabOrder(QWidget* window) {
  QWidget* previous = nullptr;
  for (const char* name : kTabOrder) {
    QWidget* widget = Find(window, name);
    QList<QWidget*> stops;
    if (auto* group = qobject_cast<RadioGroup*>(widget)) {
      for (int i = 0; i < group->Count(); ++i) stops << group->Item(i);
    } else if (auto* field = qobject_cast<SpinField*>(widget)) {
      stops << field->Edit();
    } else {
      stops << widget;
    }
    for (QWidget* stop : stops) {
      if (previous) QWidget::setTabOrder(previous, stop);
      previous = stop;
    }
  }
}

}  // namespace

WindowControls CreateWindowControls(QWidget* window) {
  window->setFont(PixelFont("Arial Unicode MS", 13));
  SetTextColor(window, kGreyText);

  WindowControls c{};
  // The client area, inside a 4-pixel border, scrolls when the result view outgrows it.
  c.scrollArea = new QScrollArea(window);
  c.scrollArea->setFrameShape(QFrame::NoFrame);
  c.scrollArea->setWidgetResizable(true);
  c.client = Named(new QWidget, "Client");
  c.scrollArea->setWidget(c.client);
  auto* border = new QVBoxLayout(window);
  border->setContentsMargins(4, 4, 4, 4);
  border->addWidget(c.scrollArea);

  // Created from bottom to top, so that the panels lie above the result view.
  c.resultView = Named(new ResultView(c.client), "Image1");
  c.creditFontLabel = Named(new QLabel(c.client), "Label4");
  c.creditFontLabel->setFont(PixelFont("Arial", 13, true));
  SetTextColor(c.creditFontLabel, Qt::white);
  c.creditFontLabel->hide();
  c.filePanel = BevelPanel(c.client, "Panel1");
  c.settingsPanel = BevelPanel(c.client, "Panel4");

  QFrame* files = c.filePanel;
  c.selectButton = Named(new QPushButton(files), "Button1");
  c.clearAllButton = Named(new QPushButton(files), "Button4");
  c.moveUpButton = Named(new QPushButton(files), "Button5");
  c.moveDownButton = Named(new QPushButton(files), "Button6");
  c.deleteButton = Named(new QPushButton(files), "Button7");
  c.widthLabel = Named(new QLabel(files), "Label1");
  c.widthField = Named(new SpinField(kStripWidthRange, files), "SpinEdit1");
  c.fileList = Named(new QListWidget(files), "ListBox1");
  c.fileList->setSelectionMode(QAbstractItemView::SingleSelection);
  c.fileList->setSortingEnabled(false);
  // The order is changed only by Move up and Move down; files dropped on the list are the
  // window's to append.
  c.fileList->setDragDropMode(QAbstractItemView::NoDragDrop);
  c.fileList->setAcceptDrops(false);
  c.fileList->setUniformItemSizes(true);
  c.fileList->setFont(PixelFont("Arial", 12));
  c.countLabel = Named(new QLabel(files), "Label3");
  c.clearImageButton = Named(new QPushButton(files), "Button9");

  QFrame* settings = c.settingsPanel;
  c.shapeGroup = Named(
      new RadioGroup({"Rectangle", "Rounded ", "Ellipse", "3D lowered", "3D raised", "Random"}, 4,
                     int(StripSettings().style), settings),
      "ShapeGrp");
  c.frameWidthBox = Named(new QWidget(settings), "Panel5");
  c.frameWidthBox->setFont(PixelFont("Arial Unicode MS", 12));
  SetTextColor(c.frameWidthBox, Qt::black);
  auto* frameWidthCaption = new QLabel(" Frame width", c.frameWidthBox);
  frameWidthCaption->setGeometry(0, 0, 77, 27);
  frameWidthCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  c.frameWidthField = Named(new SpinField(kFrameWidthRange, c.frameWidthBox), "FramBx");
  c.frameWidthField->setFont(PixelFont("Arial", 11));
  SetTextColor(c.frameWidthField, kGreyText);

  c.captionGroup = Named(new QGroupBox(settings), "GroupBox1");
  c.numberBox = Named(new QCheckBox(c.captionGroup), "bNumber");
  c.fileNameBox = Named(new QCheckBox(c.captionGroup), "bFilename");
  c.columnsGroup = Named(new QGroupBox(settings), "GroupBox2");
  c.columnsField = Named(new SpinField(kColumnsRange, c.columnsGroup), "SpinEdit2");
  c.columnsField->setFont(PixelFont("Arial", 12));
  SetTextColor(c.columnsField, kGreyText);

  c.saveButton = Named(new QPushButton(settings), "Button8");
  c.saveMapBox = Named(new QCheckBox(settings), "SaveMap");
  c.backgroundGroup = Named(new RadioGroup({"Color", "Graphic", "Transparent"}, 3,
                                           int(StripSettings().background), settings),
                            "BackGrp");
  c.edgeGroup = Named(
      new RadioGroup({"3D", "Plain", "None"}, 3, int(StripSettings().edge), settings), "EdgeGrp");
  c.createButton = Named(new QPushButton(settings), "Button2");

  c.fontPanel = Named(new PickerPanel(settings), "Panel3");
  c.frameColorPanel = Named(new PickerPanel(settings), "FramColor");
  c.frameColorPanel->setFont(PixelFont("Arial Unicode MS", 13));
  c.backgroundColorPanel = Named(new PickerPanel(settings), "BackColor");
  c.backgroundColorPanel->setFont(PixelFont("Arial", 13));
  // Panel2 has no font of its own: its caption takes the settings panel's.
  c.backgroundGraphicPanel = Named(new PickerPanel(settings), "Panel2");
  c.previewBox = Named(new QCheckBox(settings), "Preview");
  c.previewBox->setChecked(StripSettings().preview);
  c.filePanelToggle = Named(new QPushButton(settings), "Button3");
  c.filePanelToggle->setFont(PixelFont("Arial Unicode MS", 13));
  c.progressBar = Named(new QProgressBar(settings), "ProgressBar1");
  c.progressBar->setRange(0, 100);
  c.progressBar->setValue(0);
  c.progressBar->setTextVisible(false);
  c.currentFileLabel = Named(new QLabel(settings), "Label2");

  ApplyPlaces(window);
  // The list has neither caption nor hint; the label beneath it says what it holds.
  c.fileList->setAccessibleName("Files listed");
  ChainTabOrder(window);
  UpdateClientExtent(c);
  return c;
}

void UpdateClientExtent(const WindowControls& c) {
  QRect extent;
  for (QWidget* w : {static_cast<QWidget*>(c.resultView), static_cast<QWidget*>(c.filePanel),
                     static_cast<QWidget*>(c.settingsPanel)}) {
    if (!w->isHidden()) extent |= w->geometry();
  }
  c.client->setMinimumSize(extent.right() + 1, extent.bottom() + 1);
}

}  // namespace tilora
