// SGI pictures (sgi, rgb, rgba, bw): verbatim or RLE, 1 to 4 channels of 8 or 16 bits,
// rows stored bottom-up, each channel a plane of its own.

#include <algorithm>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"

namespace tilora {
namespace {

const char kFormat[] = "SGI";

// Decodes one RLE row of samples into out (8 or 16 bits each, big-endian). A run that would
// pass the row's end is cut there; a row that ends early keeps zeros. Decoding stops once
// the row is full: rows may share their data, and a hostile file must not make every row
// scan a long stream.
void DecodeRleRow(ByteReader& in, int bpc, std::span<uint16_t> out) {
  auto sample = [&]() -> uint16_t { return bpc == 1 ? in.U8() : in.U16BE(); };
  size_t n = 0;
  while (n < out.size()) {
    const uint16_t control = sample();
    size_t count = control & 0x7f;
    if (count == 0) return;
    if (control & 0x80) {
      for (size_t i = 0; i < count; ++i) {
        const uint16_t v = sample();
        if (n < out.size()) out[n++] = v;
      }
    } else {
      const uint16_t v = sample();
      count = std::min(count, out.size() - n);
      std::fill_n(out.begin() + ptrdiff_t(n), count, v);
      n += count;
    }
  }
}

}  // namespace

Picture DecodeSgi(std::span<const uint8_t> data, const std::string&) {
  ByteReader in(data, kFormat);
  if (in.U16BE() != 474) in.Invalid();
  const int storage = in.U8();
  const int bpc = in.U8();
  const int dimension = in.U16BE();
  const int width = in.U16BE();
  int height = in.U16BE();
  int depth = in.U16BE();
  if (storage > 1 || (bpc != 1 && bpc != 2) || dimension < 1 || dimension > 3) in.Invalid();
  if (dimension == 1) height = 1;
  if (dimension < 3) depth = 1;
  if (width == 0 || height == 0 || depth == 0) in.Invalid();
  CheckPictureSize(width, height);
  in.Seek(512);

  // Channels beyond the fourth (extra planes some programs keep) are not shown.
  const int channels = std::min(depth, 4);
  const size_t rowCount = size_t(height) * size_t(depth);
  const size_t needed = storage == 0 ? rowCount * size_t(width) * size_t(bpc) : rowCount * 8;
  if (needed > in.Remaining()) in.Truncated();

  std::vector<uint32_t> starts;
  if (storage == 1) {
    starts.resize(rowCount);
    for (auto& s : starts) s = in.U32BE();
  }

  auto to8 = [bpc](uint16_t v) -> uint8_t {
    return bpc == 1 ? uint8_t(v) : uint8_t((uint32_t(v) * 255 + 32767) / 65535);
  };
  Picture picture;
  picture.format = kFormat;
  picture.pixels = Bitmap(width, height);
  const bool grey = channels <= 2;
  const int alphaChannel = channels == 2 ? 1 : channels == 4 ? 3 : -1;
  if (alphaChannel >= 0) picture.alpha.resize(size_t(width) * size_t(height));
  // Each channel row goes straight to its place: red, green and blue bytes of the bitmap
  // (all three for grey), or the alpha plane.
  std::vector<uint16_t> samples(static_cast<size_t>(width));
  for (int c = 0; c < channels; ++c) {
    for (int row = 0; row < height; ++row) {
      if (storage == 0) {
        in.Seek(512 + ((size_t(c) * size_t(height) + size_t(row)) * size_t(width)) * size_t(bpc));
        for (auto& v : samples) v = bpc == 1 ? in.U8() : in.U16BE();
      } else {
        std::fill(samples.begin(), samples.end(), 0);
        in.Seek(starts[size_t(c) * size_t(height) + size_t(row)]);
        DecodeRleRow(in, bpc, samples);
      }
      const int y = height - 1 - row;
      if (c == alphaChannel) {
        uint8_t* a = picture.alpha.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) a[x] = to8(samples[size_t(x)]);
        continue;
      }
      uint8_t* out = picture.pixels.Row(y);
      for (int x = 0; x < width; ++x) {
        const uint8_t v = to8(samples[size_t(x)]);
        if (grey) {
          out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
        } else {
          out[3 * x + 2 - c] = v;  // bytes are blue, green, red
        }
      }
    }
  }
  if (std::all_of(picture.alpha.begin(), picture.alpha.end(), [](uint8_t a) { return a == 255; })) {
    picture.alpha.clear();
  }
  return picture;
}

}  // namespace tilora
