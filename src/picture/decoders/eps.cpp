// Encapsulated PostScript: the TIFF preview of a binary EPS file when it has one; otherwise
// the PostScript rendered by Ghostscript's gs, run as a child process with fixed arguments.
//
// A PostScript file is a program, so gs is closed in: it reads the file from standard input
// and writes the page to standard output, so it needs no file of ours; its temporary folder
// (the one folder -dSAFER lets it read, write and list) is a private empty one, removed
// afterwards; the page is fixed to the bounding box so that setpagedevice cannot enlarge
// it; its memory, CPU time and file sizes are limited; and it dies with us.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"
#include "raster/fatal_signals.h"

extern char** environ;

namespace tilora {
namespace {

const char kFormat[] = "EPS";

// Rendering an EPS file takes well under a second; a file that runs much longer is looping.
constexpr int kTimeLimitSeconds = 30;
constexpr rlim_t kCpuLimitSeconds = 20;
// gs bands a large page through its temporary folder instead of holding it whole, so a
// gigabyte of address space renders any page we accept.
constexpr rlim_t kAddressSpaceBytes = rlim_t(1) << 30;
constexpr rlim_t kMaxFileBytes = rlim_t(1) << 30;
constexpr int kResolution = 72;  // one pixel per point: the bounding box is the natural size
// A page that has no usable %%BoundingBox is a letter page, as gs would make it.
constexpr int kDefaultWidth = 612, kDefaultHeight = 792;

// gs's private temporary folder, removed with everything in it (also by a fatal signal).
class TempDir {
 public:
  TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tilora-eps-XXXXXX";
    // Registered before a fatal signal can see the folder.
    HoldBackFatalSignals holdBack;
    if (!mkdtemp(pattern.data())) {
      throw Error(
          Format("Cannot load image. No temporary folder for EPS rendering. %s", strerror(errno)));
    }
    path_ = pattern;
    cleanup_.emplace(SignalCleanup::Kind::Folder, path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::optional<SignalCleanup> cleanup_;
};

std::string FindGhostscript() {
  const char* path = getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) continue;
    const std::string candidate = dir + "/gs";
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  throw Error(
      "Cannot load image. EPS files without a preview need Ghostscript (gs), which is not "
      "installed.");
}

struct PageSize {
  int width = kDefaultWidth, height = kDefaultHeight;
};

// The page size that -dEPSCrop gives, from the %%BoundingBox comment in the header. A forged
// box is refused before gs renders it, and the page is fixed to it.
PageSize BoundingBoxPage(std::span<const uint8_t> ps) {
  const std::string_view text(reinterpret_cast<const char*>(ps.data()),
                              std::min<size_t>(ps.size(), 64 * 1024));
  const size_t at = text.find("%%BoundingBox:");
  if (at == std::string_view::npos) return {};
  std::string line(text.substr(at + 14, 200));
  double llx, lly, urx, ury;
  if (std::sscanf(line.c_str(), "%lf %lf %lf %lf", &llx, &lly, &urx, &ury) != 4) return {};
  const double width = std::ceil((urx - llx) * kResolution / 72.0);
  const double height = std::ceil((ury - lly) * kResolution / 72.0);
  if (!(width >= 1 && height >= 1)) ThrowInvalidImage(kFormat);
  CheckPictureSize(int64_t(std::min(width, 1e12)), int64_t(std::min(height, 1e12)));
  return {int(width), int(height)};
}

// Ghostscript's ppmraw page, taken as it arrives: "P6", width, height, 255, one whitespace,
// then RGB rows written straight into the picture, so the page is held once.
class PpmReceiver {
 public:
  void Take(const uint8_t* data, size_t size) {
    while (size > 0) {
      if (!headerDone_) {
        header_.push_back(char(*data++));
        --size;
        if (header_.size() > 4096) ThrowInvalidImage(kFormat);
        ParseHeader();
        continue;
      }
      if (Complete()) return;  // later pages: the first one is the picture
      const size_t n = std::min(size, total_ - received_);
      for (size_t i = 0; i < n;) {
        const size_t y = received_ / rowBytes_, x = received_ % rowBytes_;
        const size_t k = std::min(n - i, rowBytes_ - x);
        uint8_t* row = picture_.pixels.Row(int(y));
        // RGB in the file, blue-green-red in the bitmap.
        for (size_t j = 0, c = x % 3; j < k; ++j, c = c == 2 ? 0 : c + 1)
          row[x + j - c + (2 - c)] = data[i + j];
        received_ += k;
        i += k;
      }
      data += n;
      size -= n;
    }
  }
  bool Complete() const { return headerDone_ && received_ == total_; }
  Picture Result() { return std::move(picture_); }

 private:
  // Blanks and "# ..." comment lines (gs names itself in one) may come between the fields;
  // the header ends with the one whitespace after the maximum value.
  void ParseHeader() {
    const char last = header_.back();
    const bool space = last == ' ' || last == '\n' || last == '\r' || last == '\t';
    if (header_.size() == 1 && last != 'P') ThrowInvalidImage(kFormat);
    if (header_.size() == 2 && last != '6') ThrowInvalidImage(kFormat);
    if (header_.size() <= 2) return;
    if (inComment_) {
      inComment_ = last != '\n';
      return;
    }
    if (last == '#' && token_.empty()) {
      inComment_ = true;
      return;
    }
    if (last >= '0' && last <= '9') {
      token_ += last;
      if (token_.size() > 12) ThrowInvalidImage(kFormat);
      return;
    }
    if (!space) ThrowInvalidImage(kFormat);
    if (token_.empty()) return;
    fields_.push_back(std::stoll(token_));
    token_.clear();
    if (fields_.size() < 3) return;
    const int64_t width = fields_[0], height = fields_[1];
    if (width <= 0 || height <= 0 || fields_[2] != 255) ThrowInvalidImage(kFormat);
    CheckPictureSize(width, height);
    picture_.format = kFormat;
    picture_.pixels = Bitmap(int(width), int(height));
    rowBytes_ = size_t(width) * 3;
    total_ = rowBytes_ * size_t(height);
    headerDone_ = true;
  }

  std::string header_, token_;
  std::vector<int64_t> fields_;
  bool inComment_ = false, headerDone_ = false;
  size_t rowBytes_ = 0, total_ = 0, received_ = 0;
  Picture picture_;
};

// Writing to gs's standard input after it has gone must fail with EPIPE, not end this
// process: SIGPIPE is held back on this thread while gs runs, and one it raised is dropped.
class HoldBackSigpipe {
 public:
  HoldBackSigpipe() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
  }
  ~HoldBackSigpipe() {
    if (!wasPending_) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec none = {0, 0};
      while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  HoldBackSigpipe(const HoldBackSigpipe&) = delete;
  HoldBackSigpipe& operator=(const HoldBackSigpipe&) = delete;

 private:
  sigset_t old_;
  bool wasPending_ = false;
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

[[noreturn]] void ThrowTooSlow() {
  throw Error(
      Format("Cannot load image. Ghostscript did not finish this EPS file within %d seconds.",
             kTimeLimitSeconds));
}

// Runs gs without a shell on the PostScript, returns its first page.
Picture RunGhostscript(const std::string& gs, std::span<const uint8_t> ps, PageSize page) {
  TempDir dir;
  std::vector<std::string> args = {gs,
                                   "-q",
                                   "-dSAFER",
                                   "-dBATCH",
                                   "-dNOPAUSE",
                                   "-dEPSCrop",
                                   "-dFIXEDMEDIA",
                                   "-dFIXEDRESOLUTION",
                                   "-dDEVICEWIDTHPOINTS=" + std::to_string(page.width),
                                   "-dDEVICEHEIGHTPOINTS=" + std::to_string(page.height),
                                   "-dTextAlphaBits=4",
                                   "-dGraphicsAlphaBits=4",
                                   "-sDEVICE=ppmraw",
                                   "-r" + std::to_string(kResolution),
                                   "-sOutputFile=-",
                                   "-"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // GS_OPTIONS would add arguments behind our back (-dNOSAFER, say): leave it out. The
  // temporary folder is gs's private one, whatever ours is.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view v = *e;
    if (v.starts_with("GS_OPTIONS=") || v.starts_with("TMPDIR=") || v.starts_with("TEMP=") ||
        v.starts_with("TMP=")) {
      continue;
    }
    env.emplace_back(v);
  }
  for (const char* name : {"TMPDIR=", "TEMP=", "TMP="}) env.push_back(name + dir.Path());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0)
    throw Error(Format("Cannot load image. Cannot start Ghostscript. %s", strerror(errno)));
  Fd inRead(in[0]), inWrite(in[1]);
  if (pipe2(out, O_CLOEXEC) != 0)
    throw Error(Format("Cannot load image. Cannot start Ghostscript. %s", strerror(errno)));
  Fd outRead(out[0]), outWrite(out[1]);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  Fd null(devNull);
  const pid_t parent = getpid();

  HoldBackSigpipe sigpipe;
  // A fatal signal between fork and the child's registration would miss the child: such
  // signals wait until it is registered.
  std::optional<HoldBackFatalSignals> holdBack;
  holdBack.emplace();
  const pid_t pid = fork();
  if (pid < 0) {
    holdBack.reset();
    throw Error(Format("Cannot load image. Cannot start Ghostscript. %s", strerror(errno)));
  }
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // we died before the line above took effect
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (devNull >= 0) dup2(devNull, 2);
    close_range(3, ~0U, 0);
    if (chdir(dir.Path().c_str()) != 0) _exit(127);
    const struct rlimit space = {kAddressSpaceBytes, kAddressSpaceBytes};
    const struct rlimit cpu = {kCpuLimitSeconds, kCpuLimitSeconds};
    const struct rlimit size = {kMaxFileBytes, kMaxFileBytes};
    setrlimit(RLIMIT_AS, &space);
    setrlimit(RLIMIT_CPU, &cpu);
    setrlimit(RLIMIT_FSIZE, &size);
    // Our fatal-signal clean-up belongs to the parent: here it would remove the parent's
    // files. gs gets the default actions and nothing held back.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  std::optional<SignalCleanup> child;
  child.emplace(pid);
  holdBack.reset();
  inRead.Close();
  outWrite.Close();
  null.Close();
  fcntl(inWrite.Get(), F_SETFL, O_NONBLOCK);

  // Whatever ends the wait (a broken page, too long a run), gs does not outlive it.
  struct Reaper {
    pid_t pid;
    std::optional<SignalCleanup>& child;
    bool done = false;
    int status = 0;
    ~Reaper() {
      if (done) return;
      kill(pid, SIGKILL);
      child.reset();
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  } reaper{pid, child};

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimitSeconds);
  auto remainingMs = [&deadline]() {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return int(std::max<int64_t>(0, left.count()));
  };
  PpmReceiver page0;
  size_t sent = 0;
  std::vector<uint8_t> buffer(1 << 16);
  while (outRead.Get() >= 0) {
    pollfd fds[2] = {{outRead.Get(), POLLIN, 0}, {inWrite.Get(), POLLOUT, 0}};
    const nfds_t count = inWrite.Get() >= 0 ? 2 : 1;
    const int ready = poll(fds, count, remainingMs());
    if (ready < 0 && errno != EINTR) ThrowInvalidImage(kFormat);
    if (ready == 0) ThrowTooSlow();
    if (count == 2 && fds[1].revents != 0) {
      const ssize_t n = ::write(inWrite.Get(), ps.data() + sent, ps.size() - sent);
      if (n > 0) sent += size_t(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == ps.size()) inWrite.Close();
    }
    if (fds[0].revents != 0) {
      const ssize_t n = ::read(outRead.Get(), buffer.data(), buffer.size());
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) {
        outRead.Close();
        break;
      }
      page0.Take(buffer.data(), size_t(n));
    }
  }
  inWrite.Close();
  // Standard output is closed: gs is ending. Unregister it before reaping, so that a signal
  // never kills a process id that has been handed on.
  for (;;) {
    siginfo_t info = {};
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      break;
    if (remainingMs() == 0) ThrowTooSlow();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  child.reset();
  reaper.done = true;
  while (waitpid(pid, &reaper.status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(reaper.status) || WEXITSTATUS(reaper.status) != 0) ThrowInvalidImage(kFormat);
  if (!page0.Complete()) ThrowInvalidImage(kFormat);
  return page0.Result();
}

Picture RenderPostScript(std::span<const uint8_t> ps) {
  const PageSize page = BoundingBoxPage(ps);
  return RunGhostscript(FindGhostscript(), ps, page);
}

}  // namespace

Picture DecodeEps(std::span<const uint8_t> data, const std::string& path) {
  if (data.size() >= 4 && data[0] == 0xC5 && data[1] == 0xD0 && data[2] == 0xD3 &&
      data[3] == 0xC6) {
    // Binary EPS: offsets and lengths of the PostScript, a metafile and a TIFF preview.
    ByteReader r(data, kFormat);
    r.Skip(4);
    const uint32_t psOffset = r.U32LE(), psLength = r.U32LE();
    r.Skip(8);  // the metafile preview: the PostScript shows the same picture
    const uint32_t tiffOffset = r.U32LE(), tiffLength = r.U32LE();
    auto section = [&](uint32_t offset, uint32_t length) {
      if (offset > data.size() || length > data.size() - offset) ThrowTruncatedImage(kFormat);
      return data.subspan(offset, length);
    };
    if (tiffLength > 0) {
      Picture picture = DecodeTiff(section(tiffOffset, tiffLength), path);
      picture.format = kFormat;
      return picture;
    }
    if (psLength == 0) ThrowInvalidImage(kFormat);
    return RenderPostScript(section(psOffset, psLength));
  }
  if (data.size() < 2 || data[0] != '%' || data[1] != '!') ThrowInvalidImage(kFormat);
  return RenderPostScript(data);
}

}  // namespace tilora
