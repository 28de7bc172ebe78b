/*
 * Supplies strip-building fixtures: a host whose answers come from public fields a test sets, and
 * a temporary folder of generated picture files. TestHost records what the builder reports (cell
 * rectangle, shown files, progress steps) and runs an optional callback on each message pump, so a
 * test can set stop or edit fields mid-build. PictureFolder creates a per-process directory when
 * constructed and deletes it when destroyed, so its returned paths hold only while it lives.
 */
#pragma once

#include <unistd.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "raster/error.h"
#include "strip/strip_host.h"

namespace tilora::testing {

// A host over plain values; hooks let a test act while the builder processes messages.
class TestHost : public StripHost {
 public:
  std::vector<std::string> files;
  StripSettings settings;
  SystemColors colors;
  std::vector<std::string> shown;
  Rect cellRect;
  int steps = 0;
  bool stop = false;
  std::function<void(TestHost&)> onMessages;

  int FileCount() const override { return int(files.size()); }
  std::string FileAt(int i) const override {
    // Any index outside 0..size-1 throws; with three files, index 3 or -1 fails.
    if (i < 0 || i >= int(files.size())) throw Error("List index out of bounds");
    return files[size_t(i)];
  }
  StripSettings Settings() const override { return settings; }
  SystemColors Colors() const override { return colors; }
  // A fixed seed makes random choices repeat from run to run.
  uint32_t RandomSeed() override { return 7; }
  void SetCellRect(const Rect& r) override { cellRect = r; }
  void SetCurrentFile(const std::string& f) override { shown.push_back(f); }
  void StepProgress() override { ++steps; }
  void ProcessMessages() override {
    if (onMessages) onMessages(*this);
  }
  bool StopRequested() const override { return stop; }
};

// A folder of fixture pictures made on the fly (PNG through Qt, so the test does not depend
// on our own writers).
class PictureFolder {
 public:
  explicit PictureFolder(const std::string& name) {
    dir_ = std::filesystem::temp_directory_path() /
           ("tilora-" + name + "-" + std::to_string(::getpid()));
    // Clears leftovers from an earlier run that had the same process id.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~PictureFolder() { std::filesystem::remove_all(dir_); }

  std::string Png(const std::string& name, int w, int h, QColor color,
                  QImage::Format format = QImage::Format_RGB32) {
    QImage img(w, h, format);
    img.fill(color);
    const std::string path = (dir_ / name).string();
    // The whole image is one flat colour, and it is written as PNG whatever extension the name
    // carries.
    img.save(QString::fromStdString(path), "PNG");
    return path;
  }
  std::string Raw(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

}  // namespace tilora::testing
