// PNG through libpng. libpng reports errors by longjmp; that stays inside this file: every
// C++ object the decode fills lives in the session, which exists before setjmp.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"

namespace tilora {

namespace {

const char kFormat[] = "PNG";

enum class Failure { kNone, kInvalid, kTruncated };

struct Session {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::span<const uint8_t> data;
  size_t position = 0;
  // Read after the jump, so kept out of registers.
  volatile Failure failure = Failure::kNone;
  Bitmap bitmap;
  std::vector<uint8_t> alpha;
  std::vector<uint8_t> row;  // BGRA, one row

  ~Session() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

Session& SessionOf(png_structp png) {
  return *static_cast<Session*>(png_get_io_ptr(png));
}

void OnError(png_structp png, png_const_charp) {
  Session& s = *static_cast<Session*>(png_get_error_ptr(png));
  if (s.failure == Failure::kNone) s.failure = Failure::kInvalid;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep out, size_t length) {
  Session& s = SessionOf(png);
  if (length > s.data.size() - s.position) {
    s.failure = Failure::kTruncated;
    png_error(png, "truncated");
  }
  std::memcpy(out, s.data.data() + s.position, length);
  s.position += length;
}

// A sample of the file's bit depth as the 8-bit value the decoded pixels carry: small depths
// are scaled up, 16-bit samples keep their high byte (as png_set_strip_16 does).
uint8_t To8Bit(unsigned value, int depth) {
  if (depth == 16) return uint8_t(value >> 8);
  if (depth == 8) return uint8_t(value);
  unsigned max = (1u << depth) - 1;
  return uint8_t((value & max) * 255u / max);
}

// Single-colour transparency: the tRNS colour of a grey or truecolour picture, or for a palette
// picture a tRNS that leaves exactly one entry less than opaque. For the palette, the key is
// the first fully transparent entry, or black when the one entry is only partly transparent.
std::optional<Color> KeyColor(png_structp png, png_infop info) {
  if (!png_get_valid(png, info, PNG_INFO_tRNS)) return std::nullopt;
  png_bytep trans = nullptr;
  int numTrans = 0;
  png_color_16p transColor = nullptr;
  png_get_tRNS(png, info, &trans, &numTrans, &transColor);
  const int colorType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (colorType == PNG_COLOR_TYPE_GRAY && transColor != nullptr) {
    uint8_t v = To8Bit(transColor->gray, depth);
    return Color(v, v, v);
  }
  if (colorType == PNG_COLOR_TYPE_RGB && transColor != nullptr) {
    return Color(To8Bit(transColor->red, depth), To8Bit(transColor->green, depth),
                 To8Bit(transColor->blue, depth));
  }
  if (colorType != PNG_COLOR_TYPE_PALETTE || trans == nullptr) return std::nullopt;
  png_colorp palette = nullptr;
  int numPalette = 0;
  if (!png_get_PLTE(png, info, &palette, &numPalette)) return std::nullopt;
  int notOpaque = 0;
  int firstClear = -1;
  for (int i = 0; i < numTrans && i < numPalette; ++i) {
    if (trans[i] != 255) ++notOpaque;
    if (trans[i] == 0 && firstClear < 0) firstClear = i;
  }
  if (notOpaque != 1) return std::nullopt;
  if (firstClear < 0) return kBlack;
  return Color(palette[firstClear].red, palette[firstClear].green, palette[firstClear].blue);
}

}  // namespace

Picture DecodePng(std::span<const uint8_t> data, const std::string&) {
  Session s;
  s.data = data;
  std::optional<Color> key;
  bool hasAlpha = false;

  if (data.size() < 8) ThrowTruncatedImage(kFormat);
  if (png_sig_cmp(data.data(), 0, 8) != 0) ThrowInvalidImage(kFormat);
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, OnError, OnWarning);
  if (s.png == nullptr) throw Error("Cannot load image. Out of memory.");
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) throw Error("Cannot load image. Out of memory.");

  if (setjmp(png_jmpbuf(s.png)) != 0) {
    if (s.failure == Failure::kTruncated) ThrowTruncatedImage(kFormat);
    ThrowInvalidImage(kFormat);
  }

  png_set_read_fn(s.png, &s, OnRead);
  // Our own pixel limit decides, with its clear message, instead of libpng's fixed one.
  png_set_user_limits(s.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  // Ancillary chunks we do not use are not even buffered.
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_read_info(s.png, s.info);

  const png_uint_32 width = png_get_image_width(s.png, s.info);
  const png_uint_32 height = png_get_image_height(s.png, s.info);
  // Refused before anything the size of the picture is allocated: too large, or more than
  // the rest of the file could inflate to (each row is its filter byte and its samples).
  CheckPictureSize(width, height);
  const uint64_t fileRowBytes = png_get_rowbytes(s.png, s.info);
  CheckDataCanHold(data.size() - s.position, (fileRowBytes + 1) * uint64_t(height),
                   kDeflateMaxRatio, kFormat);
  const int colorType = png_get_color_type(s.png, s.info);
  hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(s.png, s.info, PNG_INFO_tRNS);
  key = KeyColor(s.png, s.info);

  // Everything arrives as 8-bit BGRA; gamma and colour profiles are left alone, so the
  // samples are shown as stored.
  png_set_expand(s.png);
  png_set_strip_16(s.png);
  png_set_gray_to_rgb(s.png);
  png_set_add_alpha(s.png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(s.png);
  const int passes = png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  if (png_get_rowbytes(s.png, s.info) != CheckedMul(width, 4)) ThrowInvalidImage(kFormat);

  s.bitmap = Bitmap(int(width), int(height));
  if (hasAlpha) s.alpha.assign(CheckedMul(width, height), 255);
  const size_t rowBytes = size_t(width) * 4;
  s.row.assign(rowBytes, 0);

  auto split = [&](png_uint_32 y, const uint8_t* in) {
    uint8_t* out = s.bitmap.Row(int(y));
    uint8_t* a = hasAlpha ? &s.alpha[size_t(y) * width] : nullptr;
    for (png_uint_32 x = 0; x < width; ++x, in += 4, out += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      if (a != nullptr) a[x] = in[3];
    }
  };
  // An interlaced picture is filled in over several passes; libpng adds each pass's pixels
  // to the row it is given, so the row is put together again from the picture for every
  // pass instead of holding a second, BGRA copy of the whole picture.
  auto join = [&](png_uint_32 y, uint8_t* out) {
    const uint8_t* in = s.bitmap.Row(int(y));
    const uint8_t* a = hasAlpha ? &s.alpha[size_t(y) * width] : nullptr;
    for (png_uint_32 x = 0; x < width; ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = a != nullptr ? a[x] : 255;
    }
  };
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      if (pass > 0) join(y, s.row.data());
      png_read_row(s.png, s.row.data(), nullptr);
      split(y, s.row.data());
    }
  }
  // png_read_end is skipped: the chunks after the image data change nothing we show.

  Picture picture;
  picture.pixels = std::move(s.bitmap);
  picture.alpha = std::move(s.alpha);
  picture.keyColor = key;
  picture.format = kFormat;
  return picture;
}

}  // namespace tilora
