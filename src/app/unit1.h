#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/services.h"
#include "raster/rect.h"
#include "strip/strip_host.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace tilora {

class ClickPanel;
class HintLine;
class RadioGroup;
class TImage;
class TSpinEdit;

// Moves the selected item of the list one place up or down and keeps it selected; nothing
// without a selection or at the end of the list.
void MoveItemUp(QListWidget* list);
void MoveItemDown(QListWidget* list);

// The main window: every control, every command, and the builder's host over the controls.
// The controls keep the names of the window layout.
class TForm1 : public QWidget, public StripHost {
  Q_OBJECT
 public:
  TForm1(Dialogs& dialogs, Clipboard& clipboard, Desktop& desktop, QWidget* parent = nullptr);
  ~TForm1() override;

  // Commands, as the controls run them.
  void Button1Click();  // Select
  void Button2Click();  // CREATE / STOP
  void Button3Click();  // file panel toggle
  void Button4Click();  // Clear all
  void Button5Click();  // Move up
  void Button6Click();  // Move down
  void Button7Click();  // Delete
  void Button8Click();  // Save
  void Button9Click();  // Clear image
  void ListBox1KeyDown(int key, Qt::KeyboardModifiers modifiers);
  void ListBox1DblClick();
  void Panel3Click();     // text font
  void FramColorClick();  // frame colour
  void BackColorClick();  // background colour
  void Panel2Click();     // background graphic
  void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

  bool Building() const { return building_; }
  const Rect& CellRect() const { return cellRect_; }
  const std::string& BackgroundGraphicFile() const { return backgroundGraphicFile_; }
  const OpenDialogState& OpenState() const { return openState_; }
  const SaveDialogState& SaveState() const { return saveState_; }
  HintLine* Hints() const { return hintLine_; }

  // StripHost: the builder reads the controls live.
  int FileCount() const override;
  std::string FileAt(int index) const override;
  StripSettings Settings() const override;
  SystemColors Colors() const override;
  uint32_t RandomSeed() override;
  void SetCellRect(const Rect& rect) override;
  void SetCurrentFile(const std::string& file) override;
  void StepProgress() override;
  void ProcessMessages() override;
  bool StopRequested() const override { return stopRequested_; }

  // The controls.
  QScrollArea* ScrollArea;
  QWidget* Client;
  TImage* Image1;
  QLabel* Label4;
  QWidget* Panel1;
  QWidget* Panel4;
  QPushButton* Button1;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button6;
  QPushButton* Button7;
  QLabel* Label1;
  TSpinEdit* SpinEdit1;
  QListWidget* ListBox1;
  QLabel* Label3;
  QPushButton* Button9;
  RadioGroup* ShapeGrp;
  QWidget* Panel5;
  TSpinEdit* FramBx;
  QWidget* GroupBox1;
  QCheckBox* bNumber;
  QCheckBox* bFilename;
  QWidget* GroupBox2;
  TSpinEdit* SpinEdit2;
  QPushButton* Button8;
  QCheckBox* SaveMap;
  RadioGroup* BackGrp;
  RadioGroup* EdgeGrp;
  QPushButton* Button2;
  ClickPanel* Panel3;
  ClickPanel* FramColor;
  ClickPanel* BackColor;
  ClickPanel* Panel2;
  QCheckBox* Preview;
  QPushButton* Button3;
  QProgressBar* ProgressBar1;
  QLabel* Label2;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void ConnectCommands();
  // Runs a command; a failure that escapes it is shown in the error box and the window goes on.
  template <typename F>
  void Guarded(F&& command);
  void UpdateClientExtent();
  void AddFile(const QString& path);
  void DeleteSelected();

  Dialogs& dialogs_;
  Clipboard& clipboard_;
  Desktop& desktop_;
  HintLine* hintLine_ = nullptr;

  bool building_ = false;
  bool stopRequested_ = false;
  bool closeAfterBuild_ = false;
  Rect cellRect_;
  std::string backgroundGraphicFile_;
  ColorSetting backgroundColor_ = ColorSetting::System(ColorSetting::Kind::Desktop);
  Color frameColor_ = kDefaultFrameColor;
  TextFont captionFont_;
  OpenDialogState openState_;
  SaveDialogState saveState_;
};

}  // namespace tilora
