/*
 * Helpers for picture tests: reading data files, capturing an Error's message, and writing PNG,
 * DIB and BMP files from small layout structs, so a test knows every decoded value in advance.
 * EncodePng takes each sample from PngSample, and Expected8 gives the 8-bit value a decoder should
 * produce for it. EncodeBmp wraps EncodeDib's output in a file header.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "raster/color.h"
#include "raster/error.h"

namespace tilora::testing {

// Paths are relative to TILORA_TEST_DATA. A file that cannot be opened throws std::runtime_error,
// which ErrorText does not catch.
inline std::vector<uint8_t> ReadTestFile(const std::string& relative) {
  std::ifstream in(std::filesystem::path(TILORA_TEST_DATA) / relative, std::ios::binary);
  if (!in) throw std::runtime_error("missing test file " + relative);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The message of the Error that f throws, or "(no error)".
inline std::string ErrorText(const std::function<void()>& f) {
  // Only Error is caught; any other exception passes out of ErrorText.
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// A minimal PNG writer, so that every colour type, depth and interlace can be tried on
// pictures whose decoded values are known.
struct PngLayout {
  // The defaults describe a 13×11 truecolour (type 2) picture with 8-bit samples.
  int width = 13, height = 11;
  int colorType = 2;
  int depth = 8;
  bool interlaced = false;
  std::vector<uint8_t> plte;  // RGB triples
  std::vector<uint8_t> trns;  // chunk data as stored
};

// Samples per pixel for each PNG colour type: grey 1, RGB 3, palette index 1, grey with alpha 2.
// Any other type, such as 6, counts as RGBA with 4.
inline int Channels(int colorType) {
  switch (colorType) {
    case 0:
      return 1;
    case 2:
      return 3;
    case 3:
      return 1;
    case 4:
      return 2;
    default:
      return 4;
  }
}

// The stored sample of channel c at (x, y); any value the depth allows.
inline unsigned PngSample(const PngLayout& s, int x, int y, int c) {
  // 16-bit samples use large multipliers so both bytes vary. Smaller depths are masked to the
  // depth's maximum, and palette indices are first reduced modulo the entry count. Example at
  // depth 4: x=2, y=1, c=0 gives 14+13=27, masked to 11.
  if (s.depth == 16) return unsigned(x * 4099 + y * 7919 + c * 1231 + 77) & 0xFFFF;
  unsigned max = (1u << s.depth) - 1;
  unsigned v = unsigned(x * 7 + y * 13 + c * 5);
  if (s.colorType == 3) v %= unsigned(s.plte.size() / 3);
  return v & max;
}

// A 16-bit sample keeps its high byte. Lower depths scale by 255/max, so at depth 2 the value 2
// becomes 2*255/3 = 170.
inline uint8_t Expected8(const PngLayout& s, unsigned v) {
  if (s.depth == 16) return uint8_t(v >> 8);
  return uint8_t(v * 255 / ((1u << s.depth) - 1));
}

// A PNG chunk is the big-endian length of the data alone, four type bytes, the data, then zlib's
// CRC-32 over type and data. That is why start is taken after the length is written.
inline void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  auto u32 = [&](uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  };
  u32(uint32_t(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  u32(uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

inline std::vector<uint8_t> EncodePng(const PngLayout& s) {
  const int bitsPerPixel = Channels(s.colorType) * s.depth;
  std::vector<uint8_t> raw;
  auto addPass = [&](int x0, int y0, int dx, int dy) {
    // w and h count the pass's columns and rows. A pass with none, such as the second pass
    // (starting at x=4) when the width is 4 or less, writes no rows at all, not even filter bytes.
    int w = (s.width - x0 + dx - 1) / dx;
    int h = (s.height - y0 + dy - 1) / dy;
    if (w <= 0 || h <= 0) return;
    for (int y = y0; y < s.height; y += dy) {
      raw.push_back(0);  // filter: none
      // Samples are packed from the most significant bit: at depth 2 the first sample shifts left
      // by 6 and the next by 4. Row length rounds up, so 13 pixels of 1-bit grey need 2 bytes.
      std::vector<uint8_t> row(size_t((w * bitsPerPixel + 7) / 8), 0);
      int bit = 0;
      for (int x = x0; x < s.width; x += dx) {
        for (int c = 0; c < Channels(s.colorType); ++c, bit += s.depth) {
          unsigned v = PngSample(s, x, y, c);
          if (s.depth == 16) {
            row[size_t(bit / 8)] = uint8_t(v >> 8);
            row[size_t(bit / 8) + 1] = uint8_t(v);
          } else {
            row[size_t(bit / 8)] |= uint8_t(v << (8 - s.depth - bit % 8));
          }
        }
      }
      raw.insert(raw.end(), row.begin(), row.end());
    }
  };
  if (s.interlaced) {
    // The seven Adam7 passes, each as start x, start y, column step and row step.
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) addPass(p[0], p[1], p[2], p[3]);
  } else {
    addPass(0, 0, 1, 1);
  }
  // compressBound sizes the buffer for any input; compress then sets packedSize to the bytes
  // actually written.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  compress(packed.data(), &packedSize, raw.data(), uLong(raw.size()));
  packed.resize(packedSize);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // IHDR stores width and height as four big-endian bytes, of which only the low 16 bits are set
  // here. Compression and filter method stay 0.
  std::vector<uint8_t> ihdr = {0,
                               0,
                               uint8_t(s.width >> 8),
                               uint8_t(s.width),
                               0,
                               0,
                               uint8_t(s.height >> 8),
                               uint8_t(s.height),
                               uint8_t(s.depth),
                               uint8_t(s.colorType),
                               0,
                               0,
                               uint8_t(s.interlaced)};
  Chunk(out, "IHDR", ihdr);
  // PLTE and tRNS are written only when given, and always before IDAT.
  if (!s.plte.empty()) Chunk(out, "PLTE", s.plte);
  if (!s.trns.empty()) Chunk(out, "tRNS", s.trns);
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", {});
  return out;
}

// U16 and U32 write little-endian values, as the bitmap headers need.
inline void U16(std::vector<uint8_t>& v, unsigned x) {
  v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)});
}
inline void U32(std::vector<uint8_t>& v, uint32_t x) {
  v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
}

inline constexpr Color kPalette[] = {Color(10, 20, 30), Color(200, 100, 50), Color(0, 255, 0)};

// A bitmap file with a 40-byte (or, with alphaMask, 124-byte) header.
struct BmpLayout {
  int32_t width = 4, height = 2;
  unsigned bitCount = 8;
  uint32_t compression = 0;
  std::vector<Color> palette = std::vector<Color>(std::begin(kPalette), std::end(kPalette));
  std::vector<uint32_t> masks;  // written after a 40-byte header, or into a v4/v5 header
  // 40 (Windows v3), 108 (v4), 124 (v5), or an OS/2 2.x size (16 to 64)
  uint32_t headerSize = 40;
  std::vector<uint8_t> pixels;  // as stored
};

// The info header, its masks and colour table, then the pixels: a packed DIB.
inline std::vector<uint8_t> EncodeDib(const BmpLayout& s) {
  std::vector<uint8_t> dib;
  // Headers of 108 and 124 bytes carry the four masks inside, at offset 40, with missing masks
  // written as zero. Any other size gets its masks after the header.
  const bool v4 = s.headerSize == 108 || s.headerSize == 124;
  U32(dib, s.headerSize);
  U32(dib, uint32_t(s.width));
  U32(dib, uint32_t(s.height));
  U16(dib, 1);
  U16(dib, s.bitCount);
  U32(dib, s.compression);
  U32(dib, uint32_t(s.pixels.size()));
  // Both resolutions are 2835 pixels per metre. The colours-used count is the palette size.
  U32(dib, 2835), U32(dib, 2835);
  U32(dib, uint32_t(s.palette.size()));
  U32(dib, 0);
  if (v4) {
    for (int i = 0; i < 4; ++i) U32(dib, i < int(s.masks.size()) ? s.masks[size_t(i)] : 0);
  }
  // resize pads a v4/v5 header with zeros. For an OS/2 size below 40 it cuts off fields already
  // written: size 16 keeps only size, width, height, planes and bit count.
  dib.resize(s.headerSize, 0);
  if (!v4) {
    for (uint32_t m : s.masks) U32(dib, m);
  }
  // Each palette entry is stored as blue, green, red and a zero byte.
  for (Color c : s.palette) dib.insert(dib.end(), {c.b, c.g, c.r, 0});
  dib.insert(dib.end(), s.pixels.begin(), s.pixels.end());
  return dib;
}

// The same behind a "BM" file header.
inline std::vector<uint8_t> EncodeBmp(const BmpLayout& s) {
  const std::vector<uint8_t> dib = EncodeDib(s);
  std::vector<uint8_t> file = {'B', 'M'};
  // The 14-byte file header is "BM", the total size, four reserved zero bytes, then the pixel
  // offset, which is everything before the pixels. Example: a 40-byte header, 3 palette entries
  // and 8 pixel bytes give a DIB of 60 bytes, a file of 74 and an offset of 66.
  U32(file, uint32_t(14 + dib.size()));
  U32(file, 0);
  U32(file, uint32_t(14 + dib.size() - s.pixels.size()));
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

}  // namespace tilora::testing
