#include "raster/fatal_signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace tilora {

namespace {

// A slot is claimed (Busy) while it is filled or emptied, and read by the handler only
// when Ready, so the handler never sees half a path.
enum State : int { kFree = 0, kBusy = 1, kReady = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  SignalCleanup::Kind kind = SignalCleanup::Kind::File;
  pid_t child = 0;
  char path[4096] = {};
};

constexpr int kSlots = 32;
Slot gSlots[kSlots];

int Claim() {
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (gSlots[i].state.compare_exchange_strong(expected, kBusy)) return i;
  }
  return -1;
}

// Empties a folder (one level: gs keeps its temporary files flat) and removes it, with
// async-signal-safe calls only: readdir is not one, so the entries come from getdents64.
void RemoveFolder(const char* path) {
  const int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    alignas(8) char buffer[4096];
    for (;;) {
      const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        struct Entry {
          ino64_t ino;
          off64_t off;
          unsigned short reclen;
          unsigned char type;
          char name[1];
        };
        const auto* e = reinterpret_cast<const Entry*>(buffer + at);
        const char* name = e->name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) unlinkat(dir, name, 0);
        at += e->reclen;
      }
    }
    close(dir);
  }
  rmdir(path);
}

sigset_t FatalSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  return set;
}

// A signal held back on one thread can still reach another. These make a hold count for the
// whole process: a signal that comes during any hold waits in gPending until the last hold
// ends, and a hold does not begin once the process is ending.
std::atomic<int> gHolds{0};
std::atomic<int> gPending{0};
std::atomic<bool> gEnding{false};

void CleanUp() {
  // Children first: a Ghostscript still running would go on writing into its folder.
  for (Slot& s : gSlots) {
    if (s.state.load() == kReady && s.kind == SignalCleanup::Kind::Child) {
      kill(s.child, SIGKILL);
      while (waitpid(s.child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  for (Slot& s : gSlots) {
    if (s.state.load() != kReady) continue;
    if (s.kind == SignalCleanup::Kind::File) unlink(s.path);
    if (s.kind == SignalCleanup::Kind::Folder) RemoveFolder(s.path);
  }
}

// Cleans up and ends the process the way sig would have, so the parent sees 128 + sig.
// Async-signal-safe; sig 0 does nothing.
void EndProcess(int sig) {
  if (sig == 0) return;
  // A second signal, on another thread, leaves the ending to the first.
  if (gEnding.exchange(true)) {
    for (;;) pause();
  }
  // A hold that began just before gEnding was set finishes what it registers first.
  while (gHolds.load() > 0) {
    const struct timespec pauseTime = {0, 200000};
    nanosleep(&pauseTime, nullptr);
  }
  CleanUp();
  signal(sig, SIG_DFL);
  const sigset_t set = FatalSignals();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void OnFatalSignal(int sig) {
  const int savedErrno = errno;
  gPending.store(sig);
  // The last hold to end takes it from here; if one has just ended, it took it already.
  if (gHolds.load() == 0) EndProcess(gPending.exchange(0));
  errno = savedErrno;
}

}  // namespace

SignalCleanup::SignalCleanup(Kind kind, const std::string& path) {
  if (path.size() >= sizeof(Slot::path)) return;
  slot_ = Claim();
  if (slot_ < 0) return;
  Slot& s = gSlots[slot_];
  s.kind = kind;
  std::memcpy(s.path, path.c_str(), path.size() + 1);
  s.state.store(kReady);
}

SignalCleanup::SignalCleanup(pid_t child) {
  slot_ = Claim();
  if (slot_ < 0) return;
  Slot& s = gSlots[slot_];
  s.kind = Kind::Child;
  s.child = child;
  s.state.store(kReady);
}

SignalCleanup::~SignalCleanup() {
  if (slot_ < 0) return;
  Slot& s = gSlots[slot_];
  s.state.store(kBusy);
  s.path[0] = '\0';
  s.child = 0;
  s.state.store(kFree);
}

HoldBackFatalSignals::HoldBackFatalSignals() {
  const sigset_t set = FatalSignals();
  pthread_sigmask(SIG_BLOCK, &set, &old_);
  gHolds.fetch_add(1);
  if (gEnding.load()) {
    // The process is ending on another thread: nothing more may be made to clean up.
    gHolds.fetch_sub(1);
    for (;;) pause();
  }
}

HoldBackFatalSignals::~HoldBackFatalSignals() {
  if (gHolds.fetch_sub(1) == 1) EndProcess(gPending.exchange(0));
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

void KeepFatalSignalsOffThisThread() {
  const sigset_t set = FatalSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void InstallFatalSignalCleanup() {
  struct sigaction action = {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  // One signal at a time on a thread; the handler stays, as a signal held back returns
  // from it to be handled later.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  action.sa_flags = 0;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

}  // namespace tilora
