// Portable bit, grey and pixel maps (P1 to P6), plain and raw, maxval up to 65535.

#include <cctype>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"

namespace tilora {
namespace {

const char kFormat[] = "Portable map";

// Reads the text parts of the file: numbers separated by white space and comments.
class Tokens {
 public:
  explicit Tokens(ByteReader& in) : in_(in) {}

  void SkipSpace() {
    while (!in_.AtEnd()) {
      uint8_t c = in_.Data()[in_.Position()];
      if (c == '#') {
        while (!in_.AtEnd() && in_.U8() != '\n') {
        }
      } else if (std::isspace(c)) {
        in_.Skip(1);
      } else {
        break;
      }
    }
  }

  // A decimal number; maxDigits bounds it (a plain bitmap's pixels are single digits that
  // may touch each other).
  uint32_t Number(int maxDigits = 9) {
    SkipSpace();
    uint32_t v = 0;
    int digits = 0;
    while (!in_.AtEnd() && digits < maxDigits) {
      uint8_t c = in_.Data()[in_.Position()];
      if (c < '0' || c > '9') break;
      v = v * 10 + (c - '0');
      in_.Skip(1);
      ++digits;
    }
    if (digits == 0) {
      if (in_.AtEnd()) in_.Truncated();
      in_.Invalid();
    }
    return v;
  }

 private:
  ByteReader& in_;
};

}  // namespace

Picture DecodePortableMap(std::span<const uint8_t> data, const std::string&) {
  ByteReader in(data, kFormat);
  if (in.U8() != 'P') in.Invalid();
  const int kind = in.U8() - '0';
  if (kind < 1 || kind > 6) in.Invalid();
  Tokens tokens(in);
  const uint32_t width = tokens.Number();
  const uint32_t height = tokens.Number();
  if (width == 0 || height == 0) in.Invalid();
  const bool bitmap = kind == 1 || kind == 4;
  const uint32_t maxval = bitmap ? 1 : tokens.Number();
  if (maxval == 0 || maxval > 65535) in.Invalid();
  CheckPictureSize(width, height);
  const bool plain = kind <= 3;
  // Raw data starts after exactly one white-space character.
  if (!plain && !std::isspace(in.U8())) in.Invalid();

  const int channels = (kind == 3 || kind == 6) ? 3 : 1;
  const size_t rowSamples = CheckedMul(width, size_t(channels));
  const int sampleBytes = maxval > 255 ? 2 : 1;
  // A file too short for its pixels fails before the picture is allocated: raw rows have a
  // known size and every plain sample takes at least one character.
  const size_t rowBytes =
      kind == 4 ? (width + 7) / 8 : CheckedMul(rowSamples, size_t(plain ? 1 : sampleBytes));
  if (CheckedMul(rowBytes, height) > in.Remaining()) in.Truncated();
  auto scale = [maxval](uint32_t v) -> uint8_t {
    if (v >= maxval) return 255;
    return uint8_t((v * 255 + maxval / 2) / maxval);
  };

  Picture picture;
  picture.format = kFormat;
  picture.pixels = Bitmap(int(width), int(height));
  std::vector<uint8_t> row(rowSamples);
  for (uint32_t y = 0; y < height; ++y) {
    if (kind == 1) {
      for (auto& v : row) v = tokens.Number(1) ? 0 : 255;  // 1 is black
    } else if (kind == 4) {
      auto bits = in.Bytes((width + 7) / 8);
      for (uint32_t x = 0; x < width; ++x) row[x] = (bits[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    } else if (plain) {
      for (auto& v : row) v = scale(tokens.Number());
    } else {
      auto bytes = in.Bytes(CheckedMul(rowSamples, size_t(sampleBytes)));
      for (size_t i = 0; i < rowSamples; ++i) {
        row[i] =
            scale(sampleBytes == 2 ? uint32_t(bytes[2 * i] << 8 | bytes[2 * i + 1]) : bytes[i]);
      }
    }
    uint8_t* out = picture.pixels.Row(int(y));
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* s = row.data() + size_t(x) * size_t(channels);
      out[3 * x] = s[channels == 3 ? 2 : 0];
      out[3 * x + 1] = s[channels == 3 ? 1 : 0];
      out[3 * x + 2] = s[0];
    }
  }
  return picture;
}

}  // namespace tilora
