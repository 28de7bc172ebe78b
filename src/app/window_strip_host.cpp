/*
 * Implements the builder's host by reading the window's controls each time the builder asks: list
 * rows become file paths, radio groups and check boxes become StripSettings fields, and picker
 * choices come from the PickedSettings held by reference. Each thumbnail steps the progress bar
 * and a counter, and ProcessMessages lets pending window events run before firing afterMessages at
 * most once per new thumbnail. Start clears the stop request and counters before a build. Both
 * controls and picked are held by reference and must outlive the host.
 */
#include "app/window_strip_host.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <chrono>

#include "app/controls.h"
#include "app/paths.h"
#include "app/spin_field.h"
#include "app/window_layout.h"
#include "raster/error.h"
#include "strip/desktop_colors.h"

namespace tilora {

WindowStripHost::WindowStripHost(const WindowControls& controls, const PickedSettings& picked)
    : controls_(controls), picked_(picked) {}

void WindowStripHost::Start() {
  stopRequested_ = false;
  thumbnails_ = 0;
  reported_ = 0;
}

int WindowStripHost::FileCount() const {
  return controls_.fileList->count();
}

std::string WindowStripHost::FileAt(int index) const {
  // An index outside the list, negative included, throws Error rather than reaching a null item.
  if (index < 0 || index >= controls_.fileList->count()) {
    throw Error(Format("List index out of bounds (%d)", index));
  }
  return ToPath(controls_.fileList->item(index)->text());
}

StripSettings WindowStripHost::Settings() const {
  StripSettings s;
  s.background = BackgroundMode(controls_.backgroundGroup->ItemIndex());
  s.backgroundColor = picked_.backgroundColor;
  s.backgroundGraphic = picked_.backgroundGraphicFile;
  s.edge = EdgeStyle(controls_.edgeGroup->ItemIndex());
  s.style = ImageStyle(controls_.shapeGroup->ItemIndex());
  s.frameColor = ColorSetting::Plain(picked_.frameColor);
  s.frameWidth = controls_.frameWidthField->Value();
  s.preview = controls_.previewBox->isChecked();
  s.captionFont = picked_.captionFont;
  s.number = controls_.numberBox->isChecked();
  s.filename = controls_.fileNameBox->isChecked();
  return s;
}

SystemColors WindowStripHost::Colors() const {
  return DesktopSystemColors();
}

// Clock ticks since the epoch, truncated to 32 bits, so each build of the Random style differs.
uint32_t WindowStripHost::RandomSeed() {
  return uint32_t(std::chrono::system_clock::now().time_since_epoch().count());
}

void WindowStripHost::SetCurrentFile(const std::string& file) {
  controls_.currentFileLabel->setText(FromPath(file));
}

void WindowStripHost::StepProgress() {
  controls_.progressBar->setValue(controls_.progressBar->value() + 1);
  ++thumbnails_;
}

void WindowStripHost::ProcessMessages() {
  QCoreApplication::processEvents();
  // Also called while the builder waits for a picture: reported once per thumbnail.
  if (thumbnails_ == reported_) return;
  reported_ = thumbnails_;
  if (afterMessages) afterMessages(thumbnails_);
}

}  // namespace tilora
