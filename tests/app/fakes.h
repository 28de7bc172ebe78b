#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <optional>

#include "app/main_window.h"
#include "app/services.h"
#include "raster/error.h"

// Services that answer for the user and record what the window asked of them.
struct FakeDialogs : tilora::Dialogs {
  std::deque<std::optional<QStringList>> openAnswers;
  std::deque<std::optional<QString>> saveAnswers;
  std::optional<tilora::TextFont> fontAnswer;
  std::optional<QColor> colorAnswer;
  QStringList errors;
  QList<tilora::OpenDialogState> openStates;  // as each open dialog was shown
  QList<tilora::SaveDialogState> saveStates;
  tilora::TextFont fontAsked;
  QColor colorAsked;
  int saveCalls = 0;

  std::optional<QStringList> OpenFiles(QWidget*, tilora::OpenDialogState& state) override {
    openStates << state;
    if (openAnswers.empty()) return std::nullopt;
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    if (answer && !answer->isEmpty()) state.fileName = answer->first();
    return answer;
  }
  std::optional<QString> SavePicture(QWidget*, tilora::SaveDialogState& state) override {
    ++saveCalls;
    saveStates << state;
    if (saveAnswers.empty()) return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    if (answer) state.fileName = *answer;
    return answer;
  }
  std::optional<tilora::TextFont> PickFont(QWidget*, const tilora::TextFont& initial) override {
    fontAsked = initial;
    return fontAnswer;
  }
  std::optional<QColor> PickColor(QWidget*, const QColor& initial) override {
    colorAsked = initial;
    return colorAnswer;
  }
  void ShowError(QWidget*, const QString& message) override { errors << message; }
};

struct FakeClipboard : tilora::Clipboard {
  QList<QImage> images;
  bool fail = false;
  void SetImage(const QImage& image) override {
    if (fail) throw tilora::Error("Cannot open clipboard");
    images << image;
  }
};

struct FakeDesktop : tilora::Desktop {
  QStringList opened;
  QStringList unopenable;  // files the desktop has no program for
  bool OpenFile(const QString& path) override {
    if (unopenable.contains(path)) return false;
    opened << path;
    return true;
  }
};

// The window over fake services, with a scratch folder, made afresh for every test.
// duringBuild runs after each thumbnail's messages, as a user pressing buttons would;
// thumbnailsSeen counts them over every build of the test.
struct WindowFixture {
  FakeDialogs* dialogs = nullptr;
  FakeClipboard* clipboard = nullptr;
  FakeDesktop* desktop = nullptr;
  tilora::MainWindow* form = nullptr;
  QTemporaryDir* dir = nullptr;
  std::function<void(int thumbnail)> duringBuild;
  int thumbnailsSeen = 0;

  void CreateWindow() {
    dialogs = new FakeDialogs;
    clipboard = new FakeClipboard;
    desktop = new FakeDesktop;
    form = new tilora::MainWindow(*dialogs, *clipboard, *desktop);
    dir = new QTemporaryDir;
    duringBuild = nullptr;
    thumbnailsSeen = 0;
    QObject::connect(form, &tilora::MainWindow::thumbnailDrawn, form, [this](int) {
      ++thumbnailsSeen;
      if (duringBuild) duringBuild(thumbnailsSeen);
    });
  }
  void DestroyWindow() {
    delete form;
    delete dialogs;
    delete clipboard;
    delete desktop;
    delete dir;
  }
};

// Pictures for the file list: n small PNG files of distinct colours, and a damaged one.
inline QStringList MakePictures(const QTemporaryDir& dir, int n, QSize size = QSize(40, 30)) {
  QStringList paths;
  for (int i = 0; i < n; ++i) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 47) % 360, 200, 200));
    const QString path = dir.filePath(QString("p%1.png").arg(i + 1));
    image.save(path);
    paths << path;
  }
  return paths;
}

inline QString MakeDamagedPicture(const QTemporaryDir& dir) {
  const QString path = dir.filePath("broken.png");
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write("\x89PNG\r\n\x1a\n not really");
  return path;
}
