#pragma once

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QWidget;

namespace tilora {

class PickerPanel;
class RadioGroup;
class ResultView;
class SpinField;

// Every control of the main window, named for what it is. Each widget also carries the name
// it has in the window's layout as its objectName ("ListBox1", "Button8", ...), by which
// tests and accessibility tools find it.
struct WindowControls {
  QScrollArea* scrollArea;  // the client area, scrolling when the strip outgrows it
  QWidget* client;
  ResultView* resultView;
  QLabel* creditFontLabel;  // hidden; its font is the credit line's

  QFrame* filePanel;
  QPushButton* selectButton;
  QPushButton* clearAllButton;
  QPushButton* moveUpButton;
  QPushButton* moveDownButton;
  QPushButton* deleteButton;
  QLabel* widthLabel;
  SpinField* widthField;
  QListWidget* fileList;
  QLabel* countLabel;
  QPushButton* clearImageButton;

  QFrame* settingsPanel;
  RadioGroup* shapeGroup;
  QWidget* frameWidthBox;
  SpinField* frameWidthField;
  QGroupBox* captionGroup;
  QCheckBox* numberBox;
  QCheckBox* fileNameBox;
  QGroupBox* columnsGroup;
  SpinField* columnsField;
  QPushButton* saveButton;
  QCheckBox* saveMapBox;
  RadioGroup* backgroundGroup;
  RadioGroup* edgeGroup;
  QPushButton* createButton;
  PickerPanel* fontPanel;
  PickerPanel* frameColorPanel;
  PickerPanel* backgroundColorPanel;
  PickerPanel* backgroundGraphicPanel;
  QCheckBox* previewBox;
  QPushButton* filePanelToggle;
  QProgressBar* progressBar;
  QLabel* currentFileLabel;
};

// Creates every control of window at its fixed place, with its caption, hint, accessible
// name, font and default, and chains the Tab order in reading order.
WindowControls CreateWindowControls(QWidget* window);

// Grows the client area to hold every visible one of the result view and the two panels.
void UpdateClientExtent(const WindowControls& controls);

}  // namespace tilora
