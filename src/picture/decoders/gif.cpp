// GIF through giflib: the first frame on its logical screen, the transparent colour as alpha.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
namespace {

const char kFormat[] = "GIF";

struct MemorySource {
  std::span<const uint8_t> data;
  size_t pos = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* src = static_cast<MemorySource*>(gif->UserData);
  size_t n = std::min(size_t(std::max(length, 0)), src->data.size() - src->pos);
  if (n == 0) return 0;  // memcpy wants real pointers even for nothing
  std::memcpy(out, src->data.data() + src->pos, n);
  src->pos += n;
  return int(n);
}

// Owns the giflib handle so that every exit closes it.
class GifHandle {
 public:
  explicit GifHandle(MemorySource& src) {
    int error = 0;
    gif_ = DGifOpen(&src, ReadFromMemory, &error);
    if (!gif_) Fail(error);
  }
  ~GifHandle() {
    int error = 0;
    DGifCloseFile(gif_, &error);
  }
  GifHandle(const GifHandle&) = delete;
  GifHandle& operator=(const GifHandle&) = delete;

  GifFileType* operator->() const { return gif_; }
  GifFileType* get() const { return gif_; }

  // A failed giflib call: a short file is reported as such, anything else as invalid.
  [[noreturn]] void Fail() const { Fail(gif_->Error); }
  [[noreturn]] static void Fail(int error) {
    if (error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_EOF_TOO_SOON) {
      ThrowTruncatedImage(kFormat);
    }
    ThrowInvalidImage(kFormat);
  }

 private:
  GifFileType* gif_ = nullptr;
};

}  // namespace

Picture DecodeGif(std::span<const uint8_t> data, const std::string&) {
  MemorySource src{data};
  GifHandle gif(src);

  const int screenWidth = gif->SWidth;
  const int screenHeight = gif->SHeight;

  // Walk the records up to the first image; only a graphic control extension before it
  // matters (its transparent colour).
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) gif.Fail();
    if (type == IMAGE_DESC_RECORD_TYPE) break;
    if (type == TERMINATE_RECORD_TYPE) ThrowInvalidImage(kFormat);  // no image at all
    if (type != EXTENSION_RECORD_TYPE) ThrowInvalidImage(kFormat);
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) gif.Fail();
    bool first = true;
    while (block) {
      if (first && code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4) {
        GraphicsControlBlock gcb;
        DGifExtensionToGCB(block[0], block + 1, &gcb);
        transparent = gcb.TransparentColor;
      }
      first = false;
      if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) gif.Fail();
    }
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) gif.Fail();

  const GifImageDesc& desc = gif->Image;
  if (desc.Width <= 0 || desc.Height <= 0) ThrowInvalidImage(kFormat);
  // A frame that pokes out of a (possibly zero) logical screen widens the canvas, as
  // browsers do, rather than losing pixels.
  const int64_t width = std::max<int64_t>(screenWidth, int64_t(desc.Left) + desc.Width);
  const int64_t height = std::max<int64_t>(screenHeight, int64_t(desc.Top) + desc.Height);
  CheckPictureSize(width, height);
  // The canvas is allocated only when the rest of the file could fill it: LZW gives at most
  // about 2730 pixels a byte, so a header alone cannot claim a canvas of gigabytes.
  CheckDataCanHold(data.size() - src.pos, uint64_t(width) * uint64_t(height), kLzwMaxRatio,
                   kFormat);

  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  // Without any colour table the indices are shown as a grey ramp.
  Color palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = Color(uint8_t(i), uint8_t(i), uint8_t(i));
  if (map) {
    for (int i = 0; i < 256; ++i) {
      if (i < map->ColorCount) {
        const GifColorType& c = map->Colors[i];
        palette[i] = Color(c.Red, c.Green, c.Blue);
      } else {
        palette[i] = kBlack;  // an index past the table's end
      }
    }
  }

  Picture picture;
  picture.format = kFormat;
  picture.pixels = Bitmap(int(width), int(height));
  const bool coversScreen =
      desc.Left == 0 && desc.Top == 0 && desc.Width == width && desc.Height == height;
  // Outside the first frame nothing is drawn yet: transparent.
  if (transparent >= 0 || !coversScreen) {
    picture.alpha.assign(size_t(width) * size_t(height), coversScreen ? 255 : 0);
  }

  std::vector<GifPixelType> line(size_t(desc.Width));
  auto storeRow = [&](int row) {
    const int y = desc.Top + row;
    uint8_t* out = picture.pixels.Row(y) + 3 * size_t(desc.Left);
    uint8_t* a = picture.HasAlpha()
                     ? picture.alpha.data() + size_t(y) * size_t(width) + size_t(desc.Left)
                     : nullptr;
    for (int x = 0; x < desc.Width; ++x) {
      const Color c = palette[line[size_t(x)]];
      out[3 * x] = c.b;
      out[3 * x + 1] = c.g;
      out[3 * x + 2] = c.r;
      if (a) a[x] = line[size_t(x)] == transparent ? 0 : 255;
    }
  };

  if (desc.Interlace) {
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int row = kStart[pass]; row < desc.Height; row += kStep[pass]) {
        if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) gif.Fail();
        storeRow(row);
      }
    }
  } else {
    for (int row = 0; row < desc.Height; ++row) {
      if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) gif.Fail();
      storeRow(row);
    }
  }
  return picture;
}

}  // namespace tilora
