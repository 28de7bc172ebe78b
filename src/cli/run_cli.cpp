/*
 * Runs one command-line job from arguments to exit status. Options are parsed, help or version can
 * end the run early, and the picture list is collected. BuildStrip then builds the strip through
 * CliHost, and SaveStripAs writes it with an optional map. Each stage catches its own exceptions
 * and turns them into a CliStatus, so a later stage runs only after the earlier ones succeed.
 */
#include "cli/run_cli.h"

#include <chrono>
#include <exception>
#include <optional>

#include "cli/cli_options.h"
#include "raster/error.h"
#include "raster/path.h"
#include "raster/work_pool.h"
#include "save/save_strip.h"
#include "strip/build_strip.h"
#include "strip/desktop_colors.h"
#include "strip/image_map.h"

#ifndef TILORA_VERSION
// The version printed by --version when the build defines none.
#define TILORA_VERSION "0.0.0"
#endif

namespace tilora {

namespace {

// Answers BuildStrip's questions from the parsed options and draws the progress line; it keeps a
// reference to the options, which must outlive it.
class CliHost : public StripHost {
 public:
  CliHost(const CliOptions& options, std::FILE* err, bool progress)
      : options_(options), colors_(DesktopSystemColors()), err_(err), progress_(progress) {}

  int FileCount() const override { return int(options_.files.size()); }
  std::string FileAt(int index) const override { return options_.files.at(size_t(index)); }
  StripSettings Settings() const override { return options_.settings; }
  SystemColors Colors() const override { return colors_; }
  // Without --seed, the steady clock's tick count, cut to 32 bits, seeds the run, so two runs can
  // differ.
  uint32_t RandomSeed() override {
    if (options_.seed) return *options_.seed;
    return uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  void SetCurrentFile(const std::string& file) override { current_ = file; }
  // The step is counted even when progress is hidden; when shown, a carriage return and the
  // erase-to-end-of-line sequence rewrite one line in place, such as "[3/10] name".
  void StepProgress() override {
    ++done_;
    if (!progress_) return;
    std::fprintf(err_, "\r\033[K[%d/%d] %s", done_, FileCount(), FileNameOf(current_).c_str());
    std::fflush(err_);
  }
  // Wipes the last progress line so a following message starts at column one; when no step was
  // done, nothing was drawn and nothing is wiped.
  void EndProgress() {
    if (progress_ && done_ > 0) std::fprintf(err_, "\r\033[K");
  }

 private:
  const CliOptions& options_;
  SystemColors colors_;
  std::FILE* err_;
  bool progress_;
  std::string current_;
  int done_ = 0;
};

void PrintError(std::FILE* err, const std::string& message) {
  std::fprintf(err, "tilora-cli: %s\n", MessageForUser(message).c_str());
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool showProgress,
           std::FILE* in) {
  CliOptions options;
  try {
    options = ParseCliOptions(args);
  } catch (const UsageError& e) {
    std::fprintf(err, "tilora-cli: %s\nTry 'tilora-cli --help' for more information.\n", e.what());
    return kCliUsage;
  }
  // Help is checked first, so when both flags are given only the help is printed.
  if (options.help) {
    std::fputs(kCliHelp, out);
    return kCliOk;
  }
  if (options.version) {
    std::fprintf(out, "tilora-cli %s\n", TILORA_VERSION);
    return kCliOk;
  }

  try {
    // The expanded list replaces the FILE arguments before CliHost is made, because FileCount and
    // FileAt read options.files.
    options.files = CollectPictureFiles(options, in);
  } catch (const UsageError& e) {
    std::fprintf(err, "tilora-cli: %s\nTry 'tilora-cli --help' for more information.\n", e.what());
    return kCliUsage;
  } catch (const std::exception& e) {
    PrintError(err, e.what());
    return kCliNothingWritten;
  }

  SetWorkerCount(options.jobs);
  CliHost host(options, err, showProgress);
  StripResult result;
  try {
    result = BuildStrip(host, options.cols, options.width);
  } catch (const std::exception& e) {
    // The progress line is wiped before the error so that the two do not share a line.
    host.EndProgress();
    PrintError(err, e.what());
    return kCliNothingWritten;
  }
  host.EndProgress();
  // The picture and its map are one unit: when either cannot be written, neither earlier
  // file changes, so status 1 does mean that nothing was written.
  try {
    std::optional<CompanionFile> map;
    if (options.map) {
      map = CompanionFile{MapFilePath(options.output),
                          MapFileText(options.output, result.bitmap.Width(), result.bitmap.Height(),
                                      result.mapEntries)};
    }
    SaveStripAs(options.output, result.bitmap, result.transparent, map);
  } catch (const std::exception& e) {
    PrintError(err, e.what());
    return kCliNothingWritten;
  }
  // A failure that BuildStrip records does not throw: what was built is saved first, and then the
  // warning and status 3 follow.
  if (result.failure) {
    std::fprintf(err, "tilora-cli: warning: stopped at %s: %s\n", result.failure->file.c_str(),
                 MessageForUser(result.failure->reason).c_str());
    return kCliStopped;
  }
  return kCliOk;
}

}  // namespace tilora
