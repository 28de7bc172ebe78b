// JPEG through libjpeg-turbo. libjpeg reports errors by longjmp; that stays inside this file:
// every C++ object of the decode exists before setjmp, and the jump lands where the error is
// turned into our exception.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
// clang-format off: jpeglib.h needs stdio.h first
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"
#include "picture/orientation.h"

namespace tilora {

namespace {

const char kFormat[] = "JPEG";

// libjpeg keeps every scan of a progressive file in memory and decodes each of them in full;
// a small hostile file with thousands of empty scans would otherwise take minutes.
constexpr int kMaxScans = 1000;
// The coefficient buffer of a progressive picture at the pixel limit needs about 3 GiB;
// a genuine picture of that size is not worth exhausting the machine for.
constexpr long kMaxLibraryMemory = 2048L << 20;

enum class Failure { kNone, kInvalid, kTruncated, kTooManyScans };

struct Session {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  // Read after the jump, so kept out of registers.
  volatile Failure failure = Failure::kNone;
  volatile bool created = false;
  // Everything the decode fills lives here, beside the state that the jump must not skip.
  Bitmap bitmap;
  std::vector<uint8_t> cmyk;
  std::vector<uint8_t> line;

  ~Session() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

Session& SessionOf(j_common_ptr cinfo) {
  return *static_cast<Session*>(cinfo->client_data);
}

[[noreturn]] void Fail(j_common_ptr cinfo, Failure failure) {
  Session& s = SessionOf(cinfo);
  s.failure = failure;
  std::longjmp(s.jump, 1);
}

void OnError(j_common_ptr cinfo) {
  Fail(cinfo, Failure::kInvalid);
}

void OnMessage(j_common_ptr cinfo, int level) {
  // Warnings about corrupt data are tolerated (libjpeg fills in what it can), but a file
  // that simply stops is reported as truncated rather than shown half grey: also one whose
  // data stops at a marker (its end marker, say) before the picture is complete, as a
  // header with nothing behind it does. A progressive file says so while its scans are
  // read, before the picture is allocated.
  if (level < 0 &&
      (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER)) {
    Fail(cinfo, Failure::kTruncated);
  }
}

void OnProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) Fail(cinfo, Failure::kTooManyScans);
}

// The EXIF orientation (1..8) from the first EXIF APP1 marker, or 1 when there is none.
int OrientationOf(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 ||
        std::memcmp(m->data, "Exif\0\0", 6) != 0) {
      continue;
    }
    return ExifOrientation(std::span<const uint8_t>(m->data, m->data_length));
  }
  return 1;
}

// Picks the smallest of libjpeg's scales M/8 whose output still covers the picture as it is
// shown: fitted into the upright box with its proportions kept (as Qt fits it), never enlarged.
// libjpeg computes each candidate's size itself, so the rounding is its own.
void ChooseScale(jpeg_decompress_struct& cinfo, bool swaps, int boxWidth, int boxHeight) {
  const int64_t w = cinfo.image_width, h = cinfo.image_height;
  const int64_t boxW = swaps ? boxHeight : boxWidth;
  const int64_t boxH = swaps ? boxWidth : boxHeight;
  int64_t fitW = boxH * w / h, fitH = boxH;
  if (fitW > boxW) fitW = boxW, fitH = boxW * h / w;
  cinfo.scale_denom = 8;
  for (unsigned m = 1; m <= 8; ++m) {
    cinfo.scale_num = m;
    jpeg_calc_output_dimensions(&cinfo);
    if (int64_t(cinfo.output_width) >= fitW && int64_t(cinfo.output_height) >= fitH) return;
  }
}

// The one decode behind both entry points: a box of 0 x 0 decodes at full size.
ReducedPicture Decode(std::span<const uint8_t> data, int boxWidth, int boxHeight) {
  Session s;
  Bitmap& bitmap = s.bitmap;
  std::vector<uint8_t>& cmyk = s.cmyk;

  if (setjmp(s.jump) != 0) {
    switch (s.failure) {
      case Failure::kTruncated:
        ThrowTruncatedImage(kFormat);
      case Failure::kTooManyScans:
        throw CorruptError("Cannot load image. JPEG file has too many scans.");
      default:
        ThrowInvalidImage(kFormat);
    }
  }

  s.cinfo.err = jpeg_std_error(&s.errors);
  s.errors.error_exit = OnError;
  s.errors.emit_message = OnMessage;
  s.cinfo.client_data = &s;  // kept by jpeg_create_decompress, which may already fail
  jpeg_create_decompress(&s.cinfo);
  s.created = true;
  s.cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
  s.progress.progress_monitor = OnProgress;
  s.cinfo.progress = &s.progress;

  if (data.empty()) ThrowTruncatedImage(kFormat);
  jpeg_mem_src(&s.cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_save_markers(&s.cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&s.cinfo, TRUE);
  // Refused before libjpeg allocates anything for the picture itself, at any scale: a
  // progressive file's coefficients are held at full size however small the output.
  CheckPictureSize(s.cinfo.image_width, s.cinfo.image_height);
  const int orientation = OrientationOf(s.cinfo);
  const bool turned = orientation > 1;
  const bool swaps = orientation >= 5;

  const bool isCmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
  s.cinfo.out_color_space = isCmyk ? JCS_CMYK : JCS_EXT_BGR;
  if (boxWidth > 0 || boxHeight > 0) ChooseScale(s.cinfo, swaps, boxWidth, boxHeight);
  jpeg_start_decompress(&s.cinfo);

  const int width = int(s.cinfo.output_width);
  const int height = int(s.cinfo.output_height);
  // Every row is read below (a damaged file throws), so nothing needs painting first.
  bitmap = Bitmap::ForEveryPixelWritten(swaps ? height : width, swaps ? width : height);
  if (isCmyk) cmyk.resize(CheckedMul(size_t(width), 4));
  // A turned picture's rows pass through one row of their own on the way to their place.
  if (turned) s.line.resize(CheckedMul(size_t(width), 3));
  // Photoshop writes CMYK inverted and says so with its Adobe marker; without the marker the
  // samples are taken as plain CMYK.
  const bool inverted = s.cinfo.saw_Adobe_marker;

  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    int y = int(s.cinfo.output_scanline);
    uint8_t* bgr = turned ? s.line.data() : bitmap.Row(y);
    if (!isCmyk) {
      JSAMPROW row = bgr;
      jpeg_read_scanlines(&s.cinfo, &row, 1);
    } else {
      JSAMPROW row = cmyk.data();
      jpeg_read_scanlines(&s.cinfo, &row, 1);
      uint8_t* out = bgr;
      for (int x = 0; x < width; ++x, out += 3) {
        const uint8_t* in = &cmyk[4 * size_t(x)];
        // Amounts of ink left out, 0..255: white paper minus each ink.
        unsigned c = inverted ? in[0] : 255u - in[0];
        unsigned m = inverted ? in[1] : 255u - in[1];
        unsigned yl = inverted ? in[2] : 255u - in[2];
        unsigned k = inverted ? in[3] : 255u - in[3];
        out[2] = uint8_t(c * k / 255);
        out[1] = uint8_t(m * k / 255);
        out[0] = uint8_t(yl * k / 255);
      }
    }
    if (turned) PlaceRowUpright(bitmap, orientation, width, height, y, bgr);
  }
  // No jpeg_finish_decompress: every row is in, and a file that lacks only its end marker
  // is complete enough to show.

  ReducedPicture result;
  result.picture.pixels = std::move(bitmap);
  result.picture.format = kFormat;
  result.fullWidth = int(swaps ? s.cinfo.image_height : s.cinfo.image_width);
  result.fullHeight = int(swaps ? s.cinfo.image_width : s.cinfo.image_height);
  return result;  // already upright
}

}  // namespace

Picture DecodeJpeg(std::span<const uint8_t> data, const std::string&) {
  return Decode(data, 0, 0).picture;
}

ReducedPicture DecodeJpegReduced(std::span<const uint8_t> data, int boxWidth, int boxHeight) {
  return Decode(data, std::max(1, boxWidth), std::max(1, boxHeight));
}

}  // namespace tilora
