#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace tilora {

// What a fatal signal must undo before the process ends: half-written temporary files,
// Ghostscript children and their private folders. Objects that create such things register
// them for their lifetime; the handler installed by InstallFatalSignalCleanup() removes
// whatever is registered at that moment, then lets the signal end the process, so that the
// shell sees the conventional status 128 + signal.
//
// Registration is safe to use without the handler (tests, other hosts): it then only costs
// a slot. Slots are few and fixed; when all are taken, the thing simply goes unregistered.
class SignalCleanup {
 public:
  enum class Kind { File, Folder, Child };

  // A file to unlink, or a folder to empty (one level) and remove.
  SignalCleanup(Kind kind, const std::string& path);
  // A child process to kill (SIGKILL) and reap.
  explicit SignalCleanup(pid_t child);
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

 private:
  int slot_ = -1;
};

// Installs the handler for SIGINT, SIGTERM and SIGHUP. Call once, early in main().
void InstallFatalSignalCleanup();

// Holds back INT, TERM and HUP on the calling thread for its lifetime: while a temporary
// file is made and registered, or targets are being replaced, so that a signal cannot come
// between the two; it is handled as soon as the hold ends. Threads started meanwhile
// inherit the hold for good.
//
// The hold only works if no other thread takes the signal instead: the work pool's
// threads keep these signals off themselves (KeepFatalSignalsOffThisThread), so they always
// reach the main thread, where files are saved.
class HoldBackFatalSignals {
 public:
  HoldBackFatalSignals();
  ~HoldBackFatalSignals();
  HoldBackFatalSignals(const HoldBackFatalSignals&) = delete;
  HoldBackFatalSignals& operator=(const HoldBackFatalSignals&) = delete;

 private:
  sigset_t old_;
};

// Blocks INT, TERM and HUP on the calling thread for good.
void KeepFatalSignalsOffThisThread();

}  // namespace tilora
