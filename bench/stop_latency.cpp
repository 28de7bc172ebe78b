// How long the builder takes to return after STOP: the time from the stop request to the
// window being idle again. Builds a strip of the given pictures again and again (the quick
// draw, or with --quality the quality draw), asks it to stop at a different moment each
// time, and prints the median and the longest wait in milliseconds, with the work pool at
// its default size.
//
//   tilora_stop_latency [--quality] PICTURE...
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "raster/memory_tuning.h"
#include "strip/build_strip.h"

namespace {

using Clock = std::chrono::steady_clock;

class StoppingHost : public tilora::StripHost {
 public:
  StoppingHost(const std::vector<std::string>& files, bool quality, Clock::duration stopAfter)
      : files_(files), stopAfter_(stopAfter), start_(Clock::now()) {
    settings_.preview = !quality;
  }
  int FileCount() const override { return int(files_.size()); }
  std::string FileAt(int i) const override { return files_.at(size_t(i)); }
  tilora::StripSettings Settings() const override { return settings_; }
  tilora::SystemColors Colors() const override { return {}; }
  uint32_t RandomSeed() override { return 1; }
  // The window checks for a click on STOP here; this one clicks at its moment.
  void ProcessMessages() override {
    if (!stopped_ && Clock::now() - start_ >= stopAfter_) {
      stopped_ = true;
      stoppedAt_ = Clock::now();
    }
  }
  bool StopRequested() const override { return stopped_; }
  bool Stopped() const { return stopped_; }
  Clock::time_point StoppedAt() const { return stoppedAt_; }

 private:
  std::vector<std::string> files_;
  tilora::StripSettings settings_;
  Clock::duration stopAfter_;
  Clock::time_point start_;
  Clock::time_point stoppedAt_;
  bool stopped_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files(argv + 1, argv + argc);
  const bool quality = !files.empty() && files[0] == "--quality";
  if (quality) files.erase(files.begin());
  if (files.empty()) {
    std::fprintf(stderr, "usage: tilora_stop_latency [--quality] PICTURE...\n");
    return 2;
  }
  tilora::KeepLargeBlocksForReuse();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);

  std::vector<double> waits;
  for (int k = 1; k <= 15; ++k) {
    StoppingHost host(files, quality, std::chrono::milliseconds(37 * k));
    tilora::BuildStrip(host, 3, 800);
    if (!host.Stopped()) break;  // the strip was done before this moment
    waits.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - host.StoppedAt()).count());
  }
  if (waits.empty()) {
    std::fprintf(stderr, "every build ended before STOP: give more pictures\n");
    return 1;
  }
  std::sort(waits.begin(), waits.end());
  std::printf("%zu stops: median %.1f ms, longest %.1f ms\n", waits.size(), waits[waits.size() / 2],
              waits.back());
  return 0;
}
