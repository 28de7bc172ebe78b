#pragma once

#include <QStringList>
#include <QWidget>
#include <string>

#include "app/services.h"
#include "app/window_layout.h"
#include "app/window_strip_host.h"

class QListWidget;
class QTimer;

namespace tilora {

class HintLine;

// Moves the selected item of the list one place up or down and keeps it selected; nothing
// without a selection or at the end of the list.
void MoveItemUp(QListWidget* list);
void MoveItemDown(QListWidget* list);

// Tilora's one window: the strip settings, the file list, the result view and the commands
// that fill the list, build, show, copy and save a strip. The controls are created from the
// fixed layout (window_layout.cpp); the commands live in main_window_commands.cpp.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  MainWindow(Dialogs& dialogs, Clipboard& clipboard, Desktop& desktop, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The window's size including its frame.
  static constexpr QSize kOuterSize{688, 508};

  const WindowControls& ui() const { return ui_; }
  HintLine* hintLine() const { return hintLine_; }
  bool isBuilding() const { return building_; }
  // The cell of the last build as the builder reported it; all zero before the first.
  const Rect& cellRect() const { return host_.CellRect(); }
  const std::string& backgroundGraphicFile() const { return picked_.backgroundGraphicFile; }
  const OpenDialogState& openDialogState() const { return openState_; }
  const SaveDialogState& saveDialogState() const { return saveState_; }
  // The settings as the builder reads them at this moment.
  StripSettings stripSettings() const { return host_.Settings(); }
  SystemColors systemColors() const { return host_.Colors(); }

  // Appends picture files to the list, as Select does: also the files handed to the program
  // when it starts ("Open with Tilora").
  void addFiles(const QStringList& paths);
  // Appends the pictures among dropped files and folders (PicturesOfDrop); the files left out
  // are told in the count for a moment.
  void dropFiles(const QStringList& paths);

  // How long "Files listed = N (K not pictures)" stays before the plain count returns.
  static constexpr int kLeftOutNoteMs = 4000;

 public slots:
  void selectFiles();
  void createOrStop();
  void toggleFilePanel();
  void clearFiles();
  void moveFileUp();
  void moveFileDown();
  void deleteSelectedFile();
  void openSelectedFile();
  void saveStrip();
  void clearImage();
  void copyStrip();
  // A click on the result view: with Ctrl held, opens the file of the thumbnail under pos.
  void openFileAt(QPoint pos, Qt::KeyboardModifiers modifiers);
  void pickTextFont();
  void pickFrameColor();
  void pickBackgroundColor();
  void pickBackgroundGraphic();

 signals:
  // After each thumbnail of a build, once the pending messages have been processed.
  void thumbnailDrawn(int thumbnails);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void connectCommands();
  // Runs a command; a failure that escapes it is shown in the error box and the window goes on.
  template <typename F>
  void guarded(F&& command);
  // Ctrl+C anywhere in the window; false when the focused control keeps the key.
  bool handleCopyKey(const QKeyEvent& key);
  void openFile(const QString& path);
  void showFileCount();
  // A drag over any of the window's controls is the window's: true when it was taken.
  bool handleDrag(QEvent* event);
  void finishBuild();

  Dialogs& dialogs_;
  Clipboard& clipboard_;
  Desktop& desktop_;
  // Set before the controls are made: making them already sends the window events.
  bool building_ = false;
  bool closeAfterBuild_ = false;
  bool outerSizeSettled_ = false;
  WindowControls ui_;
  PickedSettings picked_;
  WindowStripHost host_;
  HintLine* hintLine_ = nullptr;
  // Ends the note of files left out by a drop.
  QTimer* leftOutNote_ = nullptr;
  OpenDialogState openState_;
  SaveDialogState saveState_;
};

}  // namespace tilora
