// Dr. Halo pictures (cut): 8-bit colour indices, run-length encoded line by line. The
// colours live in a separate palette file of the same name with the extension ".pal"; a
// picture without one (or with one that cannot be read) shows index i as grey level i.

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"

namespace tilora {
namespace {

const char kFormat[] = "Dr. Halo";
// A palette of 256 entries takes about 1.6 KB; anything much larger is not one.
constexpr std::streamoff kMaxPaletteFile = 64 * 1024;

std::optional<std::vector<uint8_t>> ReadSmallFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return std::nullopt;
  const std::streamoff size = f.tellg();
  if (size < 0 || size > kMaxPaletteFile) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  f.seekg(0);
  if (!f.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

// Parses a Dr. Halo palette file: a 40-byte header ("AH", ..., the largest index and the
// largest value of each channel), then red, green and blue 16-bit values per entry. The
// entries sit in 512-byte blocks: one that would cross a block's end starts the next block.
std::optional<std::array<Color, 256>> ParsePalette(std::span<const uint8_t> data) {
  try {
    ByteReader in(data, kFormat);
    if (in.U8() != 'A' || in.U8() != 'H') return std::nullopt;
    in.Skip(10);  // version, size, file type, subtype, board, graphics mode
    const int maxIndex = std::min<int>(in.U16LE(), 255);
    unsigned max[3];
    for (auto& m : max) {
      m = in.U16LE();
      if (m == 0) return std::nullopt;
    }
    in.Skip(20);  // palette name
    std::array<Color, 256> palette{};
    for (int i = 0; i <= maxIndex; ++i) {
      if (in.Position() % 512 > 512 - 6) in.Seek((in.Position() / 512 + 1) * 512);
      uint8_t c[3];
      for (int k = 0; k < 3; ++k) {
        const unsigned v = std::min<unsigned>(in.U16LE(), max[k]);
        c[k] = uint8_t((v * 255 + max[k] / 2) / max[k]);
      }
      palette[size_t(i)] = Color(c[0], c[1], c[2]);
    }
    return palette;
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::array<Color, 256> PaletteBeside(const std::string& path) {
  // The picture's name with its extension replaced; the upper-case form is tried as well
  // for files named in capitals, as DOS programs wrote them.
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  const std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                               ? path.substr(0, dot)
                               : path;
  for (const char* ext : {".pal", ".PAL"}) {
    if (auto bytes = ReadSmallFile(stem + ext)) {
      if (auto palette = ParsePalette(*bytes)) return *palette;
    }
  }
  std::array<Color, 256> grey;
  for (int i = 0; i < 256; ++i) grey[size_t(i)] = Color(uint8_t(i), uint8_t(i), uint8_t(i));
  return grey;
}

}  // namespace

Picture DecodeDrHalo(std::span<const uint8_t> data, const std::string& path) {
  ByteReader in(data, kFormat);
  const int width = in.U16LE();
  const int height = in.U16LE();
  in.Skip(2);  // reserved
  if (width == 0 || height == 0) in.Invalid();
  CheckPictureSize(width, height);
  // Every line takes at least its two-byte length.
  if (size_t(height) * 2 > in.Remaining()) in.Truncated();

  const std::array<Color, 256> palette = PaletteBeside(path);
  Picture picture;
  picture.format = kFormat;
  picture.pixels = Bitmap(width, height, palette[0]);
  for (int y = 0; y < height; ++y) {
    ByteReader line(in.Bytes(in.U16LE()), kFormat);
    uint8_t* out = picture.pixels.Row(y);
    int x = 0;
    auto put = [&](uint8_t index) {
      if (x >= width) return;  // a run past the line's end is cut there
      const Color c = palette[index];
      out[3 * x] = c.b;
      out[3 * x + 1] = c.g;
      out[3 * x + 2] = c.r;
      ++x;
    };
    while (!line.AtEnd()) {
      const uint8_t control = line.U8();
      const int count = control & 0x7f;
      if (count == 0) break;  // end of line
      if (control & 0x80) {
        const uint8_t v = line.U8();
        for (int i = 0; i < count; ++i) put(v);
      } else {
        for (int i = 0; i < count; ++i) put(line.U8());
      }
    }
  }
  return picture;
}

}  // namespace tilora
