// Alias/Wavefront RLA pictures (rla, rpf): colour channels of 1 to 16 bits and a matte
// (alpha) channel, every channel of every scanline run-length encoded on its own.

#include <algorithm>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"

namespace tilora {
namespace {

const char kFormat[] = "Alias/Wavefront";
constexpr size_t kHeaderSize = 740;

// Decodes one span of a channel: count bytes >= 0 repeat the next byte count + 1 times,
// negative ones copy -count bytes. Writes every stride-th byte of out, at most n of them;
// reads only the channel's own bytes.
void DecodeSpan(ByteReader& in, uint8_t* out, size_t n, size_t stride) {
  size_t i = 0;
  while (i < n && !in.AtEnd()) {
    const int count = int8_t(in.U8());
    if (count >= 0) {
      const uint8_t v = in.U8();
      for (int k = 0; k <= count && i < n; ++k, ++i) out[i * stride] = v;
    } else {
      for (int k = 0; k < -count && i < n; ++k, ++i) out[i * stride] = in.U8();
    }
  }
  if (i < n) in.Truncated();
}

// Reads one channel of a scanline into samples (one 16-bit value a pixel). A channel of
// more than 8 bits is stored as one span per byte, the most significant first.
void ReadChannel(ByteReader& file, int bits, std::vector<uint16_t>& samples) {
  const size_t length = file.U16BE();
  ByteReader in(file.Bytes(length), file.FormatName());
  const size_t width = samples.size();
  if (bits <= 8) {
    std::vector<uint8_t> bytes(width);
    DecodeSpan(in, bytes.data(), width, 1);
    std::copy(bytes.begin(), bytes.end(), samples.begin());
    return;
  }
  std::vector<uint8_t> bytes(2 * width);
  DecodeSpan(in, bytes.data(), width, 2);
  DecodeSpan(in, bytes.data() + 1, width, 2);
  for (size_t x = 0; x < width; ++x) samples[x] = uint16_t(bytes[2 * x] << 8 | bytes[2 * x + 1]);
}

}  // namespace

Picture DecodeRla(std::span<const uint8_t> data, const std::string&) {
  ByteReader in(data, kFormat);
  in.Skip(8);  // the full window; the picture is the active window
  const int left = in.S16BE();
  const int right = in.S16BE();
  const int bottom = in.S16BE();
  const int top = in.S16BE();
  in.Skip(4);  // frame, storage type
  const int colorChannels = in.S16BE();
  const int matteChannels = in.S16BE();
  in.Seek(658);
  int colorBits = in.S16BE();
  in.Skip(2);  // matte type
  int matteBits = in.S16BE();
  // Files of the old revision leave the depths at zero: 8 bits.
  if (colorBits == 0) colorBits = 8;
  if (matteBits == 0) matteBits = 8;
  if (colorChannels != 1 && colorChannels != 3) in.Invalid();
  if (matteChannels < 0 || colorBits < 1 || colorBits > 16 || matteBits < 1 || matteBits > 16) {
    in.Invalid();
  }
  if (right < left || top < bottom) in.Invalid();
  const int width = right - left + 1;
  const int height = top - bottom + 1;
  CheckPictureSize(width, height);
  in.Seek(kHeaderSize);
  if (size_t(height) * 4 > in.Remaining()) in.Truncated();
  std::vector<uint32_t> offsets(static_cast<size_t>(height));
  for (auto& o : offsets) o = in.U32BE();
  // Each scanline takes at least two bytes a channel.
  if (size_t(height) * 2 * size_t(colorChannels) > in.Remaining()) in.Truncated();

  auto scale = [](unsigned v, int bits) -> uint8_t {
    if (bits == 8) return uint8_t(v);
    const unsigned max = (1u << bits) - 1;
    return uint8_t((std::min(v, max) * 255 + max / 2) / max);
  };

  Picture picture;
  picture.format = kFormat;
  picture.pixels = Bitmap(width, height);
  if (matteChannels > 0) picture.alpha.resize(size_t(width) * size_t(height));
  std::vector<std::vector<uint16_t>> channels(size_t(colorChannels) + (matteChannels > 0),
                                              std::vector<uint16_t>(size_t(width)));
  for (int row = 0; row < height; ++row) {
    in.Seek(offsets[size_t(row)]);
    for (int c = 0; c < colorChannels; ++c) ReadChannel(in, colorBits, channels[size_t(c)]);
    if (matteChannels > 0) ReadChannel(in, matteBits, channels.back());
    // Scanlines are stored from the bottom up.
    const int y = height - 1 - row;
    uint8_t* out = picture.pixels.Row(y);
    const auto& r = channels[0];
    const auto& g = channels[colorChannels == 3 ? 1 : 0];
    const auto& b = channels[colorChannels == 3 ? 2 : 0];
    for (int x = 0; x < width; ++x) {
      out[3 * x] = scale(b[size_t(x)], colorBits);
      out[3 * x + 1] = scale(g[size_t(x)], colorBits);
      out[3 * x + 2] = scale(r[size_t(x)], colorBits);
    }
    if (matteChannels > 0) {
      uint8_t* a = picture.alpha.data() + size_t(y) * size_t(width);
      for (int x = 0; x < width; ++x) a[x] = scale(channels.back()[size_t(x)], matteBits);
    }
  }
  if (std::all_of(picture.alpha.begin(), picture.alpha.end(), [](uint8_t a) { return a == 255; })) {
    picture.alpha.clear();
  }
  return picture;
}

}  // namespace tilora
