// Encapsulated PostScript: the TIFF preview of a binary EPS file when it has one; otherwise
// the PostScript rendered by Ghostscript's gs, run as a child process with fixed arguments.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

extern char** environ;

namespace tilora {
namespace {

const char kFormat[] = "EPS";

// Rendering an EPS file takes well under a second; a file that runs much longer is looping.
constexpr int kTimeLimitSeconds = 30;
// The rendered page is read back from a file: no larger than the biggest picture we accept.
constexpr rlim_t kMaxOutputBytes = rlim_t(3) * rlim_t(1) << 30;
constexpr int kResolution = 72;  // one pixel per point: the bounding box is the natural size

// A private folder for gs's input and output, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tilora-eps-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      throw Error(
          Format("Cannot load image. No temporary folder for EPS rendering. %s", strerror(errno)));
    }
    path_ = pattern;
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

// The page size that -dEPSCrop will give, from the %%BoundingBox comment in the header, so
// that a forged box is refused before gs renders it.
void CheckBoundingBox(std::span<const uint8_t> ps) {
  const std::string_view text(reinterpret_cast<const char*>(ps.data()),
                              std::min<size_t>(ps.size(), 64 * 1024));
  const size_t at = text.find("%%BoundingBox:");
  if (at == std::string_view::npos) return;
  std::string line(text.substr(at + 14, 200));
  double llx, lly, urx, ury;
  if (std::sscanf(line.c_str(), "%lf %lf %lf %lf", &llx, &lly, &urx, &ury) != 4) return;
  const double width = std::ceil((urx - llx) * kResolution / 72.0);
  const double height = std::ceil((ury - lly) * kResolution / 72.0);
  if (!(width >= 0 && height >= 0)) ThrowInvalidImage(kFormat);
  CheckPictureSize(int64_t(std::min(width, 1e12)), int64_t(std::min(height, 1e12)));
}

void WriteFile(const std::string& path, std::span<const uint8_t> data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  if (!out) throw Error("Cannot load image. The EPS file could not be handed to Ghostscript.");
}

// Runs gs without a shell; its output goes nowhere, its files stay in dir.
void RunGhostscript(const std::string& gs, const std::string& dir) {
  const std::string device = "-sDEVICE=ppmraw";
  const std::string resolution = "-r" + std::to_string(kResolution);
  const std::string output = "-sOutputFile=" + dir + "/page.ppm";
  const std::string input = dir + "/input.eps";
  std::vector<std::string> args = {gs,
                                   "-q",
                                   "-dSAFER",
                                   "-dBATCH",
                                   "-dNOPAUSE",
                                   "-dEPSCrop",
                                   "-dTextAlphaBits=4",
                                   "-dGraphicsAlphaBits=4",
                                   device,
                                   resolution,
                                   output,
                                   "-f",
                                   input};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // GS_OPTIONS would add arguments behind our back (-dNOSAFER, say): leave it out.
  std::vector<char*> envp;
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "GS_OPTIONS=", 11) != 0) envp.push_back(*e);
  }
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0)
    throw Error(Format("Cannot load image. Cannot start Ghostscript. %s", strerror(errno)));
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    struct rlimit size = {kMaxOutputBytes, kMaxOutputBytes};
    setrlimit(RLIMIT_FSIZE, &size);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimitSeconds);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) ThrowInvalidImage(kFormat);
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      throw Error(
          Format("Cannot load image. Ghostscript did not finish this EPS file within %d "
                 "seconds.",
                 kTimeLimitSeconds));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ThrowInvalidImage(kFormat);
}

// Ghostscript's ppmraw page: "P6", width, height, 255, one whitespace, RGB rows.
Picture ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ByteReader r(bytes, kFormat);
  if (r.U8() != 'P' || r.U8() != '6') ThrowInvalidImage(kFormat);
  auto number = [&r]() {
    uint8_t c = r.U8();
    // Blanks and "# ..." comment lines (gs names itself in one) may come between the numbers.
    while (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '#') {
      if (c == '#') {
        while (c != '\n') c = r.U8();
      }
      c = r.U8();
    }
    int64_t v = 0;
    if (c < '0' || c > '9') ThrowInvalidImage(kFormat);
    while (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      if (v > (int64_t(1) << 40)) ThrowInvalidImage(kFormat);
      c = r.U8();
    }
    return v;
  };
  const int64_t width = number();
  const int64_t height = number();
  const int64_t maxval = number();
  if (width <= 0 || height <= 0 || maxval != 255) ThrowInvalidImage(kFormat);
  CheckPictureSize(width, height);
  const size_t rowBytes = size_t(width) * 3;
  if (CheckedMul(rowBytes, size_t(height)) > r.Remaining()) ThrowTruncatedImage(kFormat);

  Picture picture;
  picture.format = kFormat;
  picture.pixels = Bitmap(int(width), int(height));
  for (int y = 0; y < height; ++y) {
    const auto row = r.Bytes(rowBytes);
    uint8_t* out = picture.pixels.Row(y);
    for (size_t x = 0; x < size_t(width); ++x) {
      out[3 * x] = row[3 * x + 2];
      out[3 * x + 1] = row[3 * x + 1];
      out[3 * x + 2] = row[3 * x];
    }
  }
  return picture;
}

Picture RenderPostScript(std::span<const uint8_t> ps) {
  CheckBoundingBox(ps);
  const std::string gs = FindGhostscript();
  TempDir dir;
  WriteFile(dir.Path() + "/input.eps", ps);
  RunGhostscript(gs, dir.Path());
  return ReadPpm(dir.Path() + "/page.ppm");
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
