#pragma once

#include <cstdint>
#include <string>

#include "picture/picture_loader.h"
#include "raster/rect.h"
#include "strip/strip_settings.h"

namespace tilora {

// The builder's caller: the window over its controls, the command line and the tests over
// plain values. The builder asks for the live file list and the settings at the moments
// it reads them, so a change made while it processes messages takes effect as it should.
class StripHost {
 public:
  virtual ~StripHost() = default;

  // The live file list. FileAt throws Error for an index past the end (the list may have
  // shrunk while messages were processed).
  virtual int FileCount() const = 0;
  virtual std::string FileAt(int index) const = 0;

  // The settings of this moment.
  virtual StripSettings Settings() const = 0;
  // The desktop colour scheme of this moment.
  virtual SystemColors Colors() const = 0;

  // A new seed for the build's random generator, asked once per build.
  virtual uint32_t RandomSeed() = 0;

  // Feedback: the cell of the build, the file being drawn, one step per thumbnail.
  virtual void SetCellRect(const Rect&) {}
  virtual void SetCurrentFile(const std::string&) {}
  virtual void StepProgress() {}

  // Decodes one picture of the list. Called on the work pool's threads, ahead of the
  // builder: it must not touch anything else of the host.
  virtual Picture Load(const std::string& file) const { return LoadPicture(file); }

  // Lets the caller handle pending input; any command may run inside. Called after each
  // thumbnail, and every few milliseconds while the builder waits for a picture.
  virtual void ProcessMessages() {}
  virtual bool StopRequested() const { return false; }
};

}  // namespace tilora
