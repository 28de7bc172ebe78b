#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "picture/picture_loader.h"
#include "strip/strip_settings.h"

class QWidget;

namespace tilora {

// What the open dialog keeps from one use to the next: its filter, the entry last chosen in
// it and the file name last returned.
struct OpenDialogState {
  std::vector<FileFilter> filters;  // none: every file is listed
  QString selectedFilter;
  QString fileName;
};

// What the save dialog keeps within a run: the last full name and the last file type.
struct SaveDialogState {
  QString fileName;
  QString selectedFilter;
};

// The window's dialogs. The window never opens a modal dialog itself, so that tests can
// answer for the user.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Several files; full paths in the dialog's order, or nothing on Cancel.
  virtual std::optional<QStringList> OpenFiles(QWidget* parent, OpenDialogState& state) = 0;
  // One full path, or nothing on Cancel.
  virtual std::optional<QString> SavePicture(QWidget* parent, SaveDialogState& state) = 0;
  virtual std::optional<TextFont> PickFont(QWidget* parent, const TextFont& initial) = 0;
  virtual std::optional<QColor> PickColor(QWidget* parent, const QColor& initial) = 0;
  // A failure that ended a command: titled "Tilora", error icon, one OK button.
  virtual void ShowError(QWidget* parent, const QString& message) = 0;
};

// The system clipboard. Throws Error("Cannot open clipboard") when it cannot be had.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void SetImage(const QImage& image) = 0;
};

// The desktop's default action for a file.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // False when the desktop could not open the file (gone, or no program for it).
  virtual bool OpenFile(const QString& path) = 0;
};

// The real services: Qt's dialogs, QClipboard and QDesktopServices.
class QtDialogs : public Dialogs {
 public:
  std::optional<QStringList> OpenFiles(QWidget* parent, OpenDialogState& state) override;
  std::optional<QString> SavePicture(QWidget* parent, SaveDialogState& state) override;
  std::optional<TextFont> PickFont(QWidget* parent, const TextFont& initial) override;
  std::optional<QColor> PickColor(QWidget* parent, const QColor& initial) override;
  void ShowError(QWidget* parent, const QString& message) override;
};

class QtClipboard : public Clipboard {
 public:
  void SetImage(const QImage& image) override;
};

class QtDesktop : public Desktop {
 public:
  bool OpenFile(const QString& path) override;
};

// File types as Qt's file dialog wants them: one "Description (*.a *.b)" line per entry; Qt
// reads the patterns from the last brackets of each line.
QStringList NameFilters(const std::vector<FileFilter>& filters);

// The clipboard's image formats: PNG and BMP bytes of the image.
QByteArray ImageBytes(const QImage& image, const char* format);

}  // namespace tilora
