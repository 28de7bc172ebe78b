// TIFF and fax pages through libtiff's RGBA interface, which covers every photometric and
// compression the library reads. Only the first page is shown.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
namespace {

const char kFormat[] = "TIFF";

// libtiff's own buffers: enough for the largest picture we accept, not for a forged size.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(2) << 30;

struct MemoryFile {
  std::span<const uint8_t> data;
  toff_t pos = 0;
};

tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t size) {
  auto* f = static_cast<MemoryFile*>(handle);
  if (size <= 0 || f->pos >= f->data.size()) return 0;
  const size_t n = std::min<size_t>(size_t(size), f->data.size() - size_t(f->pos));
  std::memcpy(out, f->data.data() + f->pos, n);
  f->pos += n;
  return tmsize_t(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
  return 0;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = f->pos;
  if (whence == SEEK_END) base = f->data.size();
  // libtiff passes negative moves as wrapped unsigned values; the sum wraps back.
  const toff_t target = base + offset;
  if (target > f->data.size()) return toff_t(-1);
  f->pos = target;
  return target;
}

int CloseProc(thandle_t) {
  return 0;
}
toff_t SizeProc(thandle_t handle) {
  return static_cast<MemoryFile*>(handle)->data.size();
}

// The whole file is already in memory: let libtiff read it in place.
int MapProc(thandle_t handle, void** base, toff_t* size) {
  auto* f = static_cast<MemoryFile*>(handle);
  *base = const_cast<uint8_t*>(f->data.data());
  *size = f->data.size();
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// Errors are not thrown from here: unwinding through libtiff's C frames would leak its
// state. Every libtiff call that reports an error also returns a failure, which we turn
// into ours; the handler only keeps the text off stderr.
int OnError(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

class TiffHandle {
 public:
  explicit TiffHandle(MemoryFile& file) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &file);
    tif_ = TIFFClientOpenExt("memory", "r", &file, ReadProc, WriteProc, SeekProc, CloseProc,
                             SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!tif_) ThrowInvalidImage(kFormat);
  }
  ~TiffHandle() { TIFFClose(tif_); }
  TiffHandle(const TiffHandle&) = delete;
  TiffHandle& operator=(const TiffHandle&) = delete;
  TIFF* get() const { return tif_; }

 private:
  TIFF* tif_ = nullptr;
};

class RgbaImage {
 public:
  explicit RgbaImage(TIFF* tif) {
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&img_, tif, 1, message)) {
      ThrowInvalidImage(kFormat);
    }
  }
  ~RgbaImage() { TIFFRGBAImageEnd(&img_); }
  RgbaImage(const RgbaImage&) = delete;
  RgbaImage& operator=(const RgbaImage&) = delete;
  TIFFRGBAImage* operator->() { return &img_; }
  TIFFRGBAImage* get() { return &img_; }

 private:
  TIFFRGBAImage img_{};
};

uint8_t Unpremultiply(uint32_t c, uint32_t a) {
  return uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
}

// The best ratio of the compressions whose output is bounded; 0 for the others (JPEG, fax
// and the like can describe large pictures in very few bytes).
uint64_t MaxRatio(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_LZW:
      return kLzwMaxRatio;
    case COMPRESSION_PACKBITS:
      return kPackBitsMaxRatio;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return kDeflateMaxRatio;
    default:
      return 0;
  }
}

// Rows fetched at a time: whole strips or tiles (a strip cut in two would be decoded
// twice), about 16 MB of RGBA at least.
uint32_t BandRows(TIFF* tif, uint32_t width, uint32_t height) {
  uint32_t unit = height;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
  }
  unit = std::clamp<uint32_t>(unit, 1, height);
  const uint32_t wanted = std::max<uint32_t>(1, uint32_t((4u << 20) / width));
  const uint64_t rows = (uint64_t(wanted) + unit - 1) / unit * unit;
  return uint32_t(std::min<uint64_t>(rows, height));
}

}  // namespace

Picture DecodeTiff(std::span<const uint8_t> data, const std::string&) {
  MemoryFile file{data};
  TiffHandle tif(file);

  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
    ThrowInvalidImage(kFormat);
  }
  CheckPictureSize(width, height);
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
  if (const uint64_t ratio = MaxRatio(compression)) {
    const uint64_t rowBytes = uint64_t(TIFFScanlineSize64(tif.get()));
    CheckDataCanHold(data.size(), rowBytes * height, ratio, kFormat);
  }

  RgbaImage img(tif.get());
  img->req_orientation = ORIENTATION_TOPLEFT;
  // The picture is fetched a band of rows at a time, so that only the picture itself is held
  // whole. A file stored in another row order is turned upright by libtiff only as a whole.
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
  const uint32_t bandRows =
      orientation == ORIENTATION_TOPLEFT ? BandRows(tif.get(), width, height) : height;
  std::vector<uint32_t> band(size_t(width) * bandRows);

  Picture picture;
  picture.format = kFormat;
  picture.pixels = Bitmap(int(width), int(height));
  // The RGBA interface hands out premultiplied colour whatever the file stores; ours is
  // straight, as the blending expects.
  const bool hasAlpha =
      img->alpha == EXTRASAMPLE_ASSOCALPHA || img->alpha == EXTRASAMPLE_UNASSALPHA;
  if (hasAlpha) picture.alpha.resize(size_t(width) * height);
  for (uint32_t top = 0; top < height; top += bandRows) {
    const uint32_t rows = std::min(bandRows, height - top);
    img->row_offset = int(top);
    img->col_offset = 0;
    if (!TIFFRGBAImageGet(img.get(), band.data(), width, rows)) ThrowInvalidImage(kFormat);
    for (uint32_t by = 0; by < rows; ++by) {
      const uint32_t y = top + by;
      const uint32_t* in = band.data() + size_t(by) * width;
      uint8_t* out = picture.pixels.Row(int(y));
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t abgr = in[x];
        uint32_t r = TIFFGetR(abgr), g = TIFFGetG(abgr), b = TIFFGetB(abgr);
        if (hasAlpha) {
          const uint32_t a = TIFFGetA(abgr);
          picture.alpha[size_t(y) * width + x] = uint8_t(a);
          if (a != 0 && a != 255) {
            r = Unpremultiply(r, a);
            g = Unpremultiply(g, a);
            b = Unpremultiply(b, a);
          }
        }
        out[3 * x] = uint8_t(b);
        out[3 * x + 1] = uint8_t(g);
        out[3 * x + 2] = uint8_t(r);
      }
    }
  }
  return picture;
}

}  // namespace tilora
