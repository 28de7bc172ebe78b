/*
 * Maps a file's extension to a decoder and loads the file through it. Lookups scan the
 * registration list from its end, so a later registration of an extension shadows an earlier one,
 * while both still appear among the dialog's filters. LoadPicture and LoadPictureForDisplay
 * resolve the format first, so an unknown extension fails before the file is opened. They then
 * read the whole file with size and type checks and hand the bytes to the decoder.
 * PictureFormatList builds the list once, on first use.
 */
#include "picture/picture_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "picture/decoders/decoders.h"
#include "raster/error.h"
#include "raster/path.h"

namespace tilora {

namespace {

// A picture file larger than this is refused before it is read: no decoder needs more to
// reach the pixel limit (an uncompressed 32-bit bitmap at the limit is 2 GiB, but such a
// picture could not be shown anyway), and reading a runaway file whole would exhaust memory.
constexpr int64_t kMaxFileSize = int64_t(1) << 30;

// Case folding covers only ASCII A..Z; other bytes, such as those of non-ASCII UTF-8 names, must
// match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// All file-reading failures pass through here, so they share the "Cannot open file" message form.
[[noreturn]] void ThrowCannotOpen(const std::string& path, const std::string& reason) {
  throw Error(Format("Cannot open file \"%s\". %s", path.c_str(), reason.c_str()));
}

// The registration that loads path's files, by its extension.
const PictureFormat& FormatOf(const std::string& path) {
  const PictureFormat* format = FindPictureFormat(path);
  if (format == nullptr) {
    const std::string extension = ExtensionOf(path);
    throw Error(Format("Unknown picture file extension (.%s)", extension.c_str()));
  }
  return *format;
}

// Owns an open descriptor and closes it when it leaves scope, so each ThrowCannotOpen after a
// successful open still releases it. Copying is deleted so that it is closed only once, and a
// negative value is never closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  // O_NONBLOCK keeps a listed FIFO from blocking the open; it is refused just below.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  // strerror(errno) is evaluated before any other call can overwrite errno.
  if (fd.Get() < 0) ThrowCannotOpen(path, std::strerror(errno));
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) ThrowCannotOpen(path, std::strerror(errno));
  // A directory can be opened read-only, so it is caught here and reported with the system's
  // is-a-directory text.
  if (S_ISDIR(st.st_mode)) ThrowCannotOpen(path, std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) ThrowCannotOpen(path, "Not a regular file");
  // Checked before allocating, so a huge file never reserves memory; at 2^30 the size_t cast below
  // fits even a 32-bit size_t.
  if (st.st_size > kMaxFileSize) ThrowCannotOpen(path, "The file is too large (over 1 GiB)");

  std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::read(fd.Get(), data.data() + done, data.size() - done);
    if (n < 0) {
      // A read interrupted by a signal is retried, keeping the bytes already read.
      if (errno == EINTR) continue;
      ThrowCannotOpen(path, std::strerror(errno));
    }
    if (n == 0) break;  // the file shrank while being read: decode what is there
    done += static_cast<size_t>(n);
  }
  // Trims the buffer when the file shrank, so the decoder sees only bytes from the file, not the
  // zero fill.
  data.resize(done);
  return data;
}

// Shadowed registrations still appear in the dialog; e.g. "jpg" is listed twice, and only "JPG
// images", the later one, loads files.
std::vector<PictureFormat> MakeFormatList() {
  // Registration order matters: lookups go from the newest (last) to the oldest, so the
  // later registration of an extension is the one that loads its files.
  return {
      {"wmf", "Metafiles", "platform metafile", DecodeMetafile},
      {"emf", "Enhanced Metafiles", "platform metafile", DecodeMetafile},
      {"ico", "Icons", "platform icon", DecodeIcon},
      {"bmp", "Bitmaps", "platform bitmap", DecodeBmp},
      {"jpeg", "JPEG Image File", "JPEG", DecodeJpeg},
      {"jpg", "JPEG Image File", "JPEG", DecodeJpeg},
      {"bmp", "Windows bitmaps", "platform bitmap", DecodeBmp},
      {"ico", "Windows icons", "platform icon", DecodeIcon},
      {"wmf", "Windows metafiles", "platform metafile", DecodeMetafile},
      {"emf", "Windows enhanced meta files", "platform metafile", DecodeMetafile},
      {"jfif", "JFIF images", "JPEG", DecodeJpeg},
      {"jpg", "JPG images", "JPEG", DecodeJpeg},
      {"jpe", "JPE images", "JPEG", DecodeJpeg},
      {"jpeg", "JPEG images", "JPEG", DecodeJpeg},
      {"rle", "Run length encoded Windows bitmaps", "platform bitmap", DecodeBmp},
      {"dib", "Device independant Windows bitmaps", "platform bitmap", DecodeBmp},
      {"win", "Truevision images", "GraphicEx Targa", DecodeTarga},
      {"vst", "Truevision images", "GraphicEx Targa", DecodeTarga},
      {"vda", "Truevision images", "GraphicEx Targa", DecodeTarga},
      {"tga", "Truevision images", "GraphicEx Targa", DecodeTarga},
      {"icb", "Truevision images", "GraphicEx Targa", DecodeTarga},
      {"tiff", "Macintosh TIFF images", "GraphicEx TIFF", DecodeTiff},
      {"tif", "PC TIF images", "GraphicEx TIFF", DecodeTiff},
      {"fax", "GFI fax images", "GraphicEx TIFF", DecodeTiff},
      {"eps", "Encapsulated Postscript images", "GraphicEx EPS", DecodeEps},
      {"pcx", "ZSoft Paintbrush images", "GraphicEx PCX", DecodePcx},
      {"pcc", "ZSoft Paintbrush images", "GraphicEx PCX", DecodePcx},
      {"scr", "Word 5.x screen capture images", "GraphicEx PCX", DecodePcx},
      {"rpf", "Alias/Wavefront images", "GraphicEx RLA", DecodeRla},
      {"rla", "Alias/Wavefront images", "GraphicEx RLA", DecodeRla},
      {"sgi", "SGI true color images", "GraphicEx SGI", DecodeSgi},
      {"rgba", "SGI true color images with alpha", "GraphicEx SGI", DecodeSgi},
      {"rgb", "SGI true color images", "GraphicEx SGI", DecodeSgi},
      {"bw", "SGI black/white images", "GraphicEx SGI", DecodeSgi},
      {"psd", "Photoshop images", "GraphicEx Photoshop", DecodePhotoshop},
      {"pdd", "Photoshop images", "GraphicEx Photoshop", DecodePhotoshop},
      {"ppm", "Portable pixel map images", "GraphicEx portable map", DecodePortableMap},
      {"pgm", "Portable gray map images", "GraphicEx portable map", DecodePortableMap},
      {"pbm", "Portable bitmap images", "GraphicEx portable map", DecodePortableMap},
      {"cel", "Autodesk images", "GraphicEx Autodesk", DecodeAutodesk},
      {"pic", "Autodesk images", "GraphicEx Autodesk", DecodeAutodesk},
      {"pcd", "Kodak Photo-CD images", "GraphicEx Kodak Photo-CD", DecodePhotoCd},
      // Shadowed by the later GIF registration: listed in the filter, never loads a file.
      {"gif", "CompuServe images", "GraphicEx GIF", DecodeGif},
      {"cut", "Dr. Halo images", "GraphicEx Dr. Halo", DecodeDrHalo},
      {"psp", "Paintshop Pro images", "GraphicEx Paintshop Pro", DecodePaintShopPro},
      // Shadowed by the later PNG registration: listed in the filter, never loads a file.
      {"png", "Portable network graphic images", "GraphicEx PNG", DecodePng},
      {"gif", "GIF Image", "GIFImage", DecodeGif},
      {"png", "Portable Network Graphics", "pngimage", DecodePng},
      // Today's formats, after the 48 above so that those keep their places and lookups.
      {"heic", "HEIF images", "libheif", DecodeHeif},
      {"heif", "HEIF images", "libheif", DecodeHeif},
      {"avif", "AVIF images", "libheif", DecodeAvif},
      {"webp", "WebP images", "libwebp", DecodeWebp},
      {"jxl", "JPEG XL images", "libjxl", DecodeJxl},
  };
}

}  // namespace

const std::vector<PictureFormat>& PictureFormatList() {
  // A function-local static is initialised once, thread-safely, and is never changed afterwards,
  // so pointers that FindPictureFormat returns into it stay valid.
  static const std::vector<PictureFormat> list = MakeFormatList();
  return list;
}

const PictureFormat* FindPictureFormat(std::string_view fileName) {
  const std::string extension = ExtensionOf(fileName);
  const auto& list = PictureFormatList();
  // Reverse scan: for "photo.GIF" the "GIF Image" entry matches before "CompuServe images", so its
  // description and decoderName are the ones returned.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (EqualsIgnoringCase(it->extension, extension)) return &*it;
  }
  return nullptr;
}

Picture LoadPicture(const std::string& path) {
  const PictureFormat& format = FormatOf(path);
  std::vector<uint8_t> data = ReadWholeFile(path);
  return format.decode(data, path);
}

ReducedPicture LoadPictureForDisplay(const std::string& path, int boxWidth, int boxHeight) {
  const PictureFormat& format = FormatOf(path);
  std::vector<uint8_t> data = ReadWholeFile(path);
  // JPEG is recognised by its decode pointer, so every JPEG extension (jpg, jpe, jfif...) reaches
  // the reduced decoder, which fills the ReducedPicture itself.
  if (format.decode == DecodeJpeg) return DecodeJpegReduced(data, boxWidth, boxHeight);
  ReducedPicture shown;
  shown.picture = format.decode(data, path);
  // Other formats are decoded whole, so the full size is the decoded size; for an unrendered
  // metafile Width gives its natural size.
  shown.fullWidth = shown.picture.Width();
  shown.fullHeight = shown.picture.Height();
  return shown;
}

std::vector<FileFilter> PictureFilters() {
  const auto& list = PictureFormatList();
  std::vector<FileFilter> filters;
  // The "All" text grows as entries are added, e.g. "All (*.jxl;*.webp;...)", newest first like
  // the single entries; ';' goes before every pattern but the first.
  FileFilter all{"All (", {}};
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const std::string pattern = "*." + it->extension;
    // A shadowed extension gives two entries with the same pattern, e.g. two "*.png" entries, and
    // that pattern appears twice in "All".
    filters.push_back({it->description + " (" + pattern + ")", {pattern}});
    if (!all.patterns.empty()) all.description += ';';
    all.description += pattern;
    all.patterns.push_back(pattern);
  }
  all.description += ')';
  // With a single registration, "All" would duplicate that one entry, so it is put first only when
  // there are at least two.
  if (list.size() > 1) filters.insert(filters.begin(), std::move(all));
  return filters;
}

}  // namespace tilora
