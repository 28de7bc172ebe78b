#pragma once

#include <functional>
#include <string>

#include "strip/strip_host.h"

namespace tilora {

struct WindowControls;

// The settings the window holds outside its controls: what the pickers chose.
struct PickedSettings {
  ColorSetting backgroundColor = StripSettings().backgroundColor;
  Color frameColor = kDefaultFrameColor;
  TextFont captionFont;
  std::string backgroundGraphicFile;  // full path, empty until chosen
};

// The builder's host over the window's controls: the live file list, the settings of the
// moment, the current file in its label, a progress step per thumbnail, and the window's
// messages processed between thumbnails and while a picture decodes, so that every command
// (STOP among them) stays usable.
class WindowStripHost : public StripHost {
 public:
  WindowStripHost(const WindowControls& controls, const PickedSettings& picked);

  // A new build: no stop requested, a thumbnail count of 0.
  void Start();
  void RequestStop() { stopRequested_ = true; }
  // Called after each thumbnail once the pending messages have been processed, with the
  // number of thumbnails drawn so far.
  std::function<void(int thumbnails)> afterMessages;

  const Rect& CellRect() const { return cellRect_; }

  int FileCount() const override;
  std::string FileAt(int index) const override;
  StripSettings Settings() const override;
  SystemColors Colors() const override;
  uint32_t RandomSeed() override;
  void SetCellRect(const Rect& rect) override { cellRect_ = rect; }
  void SetCurrentFile(const std::string& file) override;
  void StepProgress() override;
  void ProcessMessages() override;
  bool StopRequested() const override { return stopRequested_; }

 private:
  const WindowControls& controls_;
  const PickedSettings& picked_;
  bool stopRequested_ = false;
  int thumbnails_ = 0;
  int reported_ = 0;
  Rect cellRect_;
};

}  // namespace tilora
