// ZSoft Paintbrush (PCX) pictures: 1 to 8 bits in 1 to 4 planes with the header's 16-colour
// palette, CGA colours or the VGA palette at the file's end, and 24/32-bit true colour in 3
// or 4 planes of 8 bits.

#include <algorithm>
#include <array>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"

namespace tilora {
namespace {

const char kFormat[] = "ZSoft Paintbrush";

// The 16 colours of CGA and EGA text mode, which CGA graphics modes pick from.
constexpr std::array<Color, 16> kCgaColors = {{{0, 0, 0},
                                               {0, 0, 170},
                                               {0, 170, 0},
                                               {0, 170, 170},
                                               {170, 0, 0},
                                               {170, 0, 170},
                                               {170, 85, 0},
                                               {170, 170, 170},
                                               {85, 85, 85},
                                               {85, 85, 255},
                                               {85, 255, 85},
                                               {85, 255, 255},
                                               {255, 85, 85},
                                               {255, 85, 255},
                                               {255, 255, 85},
                                               {255, 255, 255}}};

// The header's 48 palette bytes of a 4-colour (CGA) picture. Most writers store RGB triples
// there, but CGA-era ones store palette information: the upper nibble of byte 0 is the
// background colour, and byte 3 picks the foreground palette (bit 6) and its intensity
// (bit 5). Triples that do not give four distinct colours are taken as that information.
std::array<Color, 16> CgaPalette(const uint8_t* header) {
  std::array<Color, 16> triples;
  for (int i = 0; i < 16; ++i)
    triples[i] = Color(header[3 * i], header[3 * i + 1], header[3 * i + 2]);
  bool distinct = true;
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) distinct = distinct && !(triples[i] == triples[j]);
  }
  if (distinct) return triples;
  const bool palette1 = header[3] & 0x40;  // cyan, magenta, white; else green, red, brown
  const bool bright = header[3] & 0x20;
  const int first = (palette1 ? 3 : 2) + (bright ? 8 : 0);
  std::array<Color, 16> cga = triples;
  cga[0] = kCgaColors[header[0] >> 4];
  cga[1] = kCgaColors[first];
  cga[2] = kCgaColors[first + 2];
  cga[3] = kCgaColors[first + 4];
  return cga;
}

}  // namespace

Picture DecodePcx(std::span<const uint8_t> data, const std::string&) {
  ByteReader in(data, kFormat);
  if (in.U8() != 0x0a) in.Invalid();
  const int version = in.U8();
  const int encoding = in.U8();
  const int bits = in.U8();
  const int xMin = in.U16LE();
  const int yMin = in.U16LE();
  const int xMax = in.U16LE();
  const int yMax = in.U16LE();
  in.Skip(4);  // resolution
  const uint8_t* headerPalette = in.Bytes(48).data();
  in.Skip(1);
  const int planes = in.U8();
  const size_t bytesPerLine = in.U16LE();
  in.Seek(128);

  if (version > 5 || encoding > 1 || xMax < xMin || yMax < yMin) in.Invalid();
  const bool trueColor = bits == 8 && (planes == 3 || planes == 4);
  const bool indexed =
      (bits == 1 || bits == 2 || bits == 4 || bits == 8) && planes >= 1 && bits * planes <= 8;
  if (!trueColor && !indexed) in.Invalid();
  const int width = xMax - xMin + 1;
  const int height = yMax - yMin + 1;
  if (bytesPerLine < (size_t(width) * size_t(bits) + 7) / 8) in.Invalid();
  CheckPictureSize(width, height);
  // RLE turns two bytes into at most 63, so a file far too short fails before allocation.
  const size_t lineBytes = bytesPerLine * size_t(planes);
  const size_t total = CheckedMul(lineBytes, size_t(height));
  if ((encoding ? total / 32 : total) > in.Remaining()) in.Truncated();

  std::array<Color, 256> palette{};
  if (indexed) {
    const int depth = bits * planes;
    if (depth == 8) {
      // The VGA palette follows the pixels, marked by 0x0C; without it, a grey ramp.
      if (data.size() >= 128 + 769 && data[data.size() - 769] == 0x0c) {
        const uint8_t* p = data.data() + data.size() - 768;
        for (int i = 0; i < 256; ++i) palette[i] = Color(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
      } else {
        for (int i = 0; i < 256; ++i) palette[i] = Color(uint8_t(i), uint8_t(i), uint8_t(i));
      }
    } else if (depth == 1) {
      palette[0] = kBlack;  // monochrome pictures are black and white whatever the header says
      palette[1] = kWhite;
    } else if (depth == 2 && planes == 1) {
      auto cga = CgaPalette(headerPalette);
      std::copy(cga.begin(), cga.end(), palette.begin());
    } else if (version == 3) {
      // Version 2.8 without a palette: the default EGA colours.
      std::copy(kCgaColors.begin(), kCgaColors.end(), palette.begin());
    } else {
      for (int i = 0; i < 16; ++i) {
        palette[i] =
            Color(headerPalette[3 * i], headerPalette[3 * i + 1], headerPalette[3 * i + 2]);
      }
    }
  }

  Picture picture;
  picture.format = kFormat;
  picture.pixels = Bitmap(width, height);
  if (trueColor && planes == 4) picture.alpha.resize(size_t(width) * size_t(height));

  std::vector<uint8_t> line(lineBytes);
  size_t pendingRun = 0;  // a run may continue into the next line
  uint8_t runValue = 0;
  for (int y = 0; y < height; ++y) {
    if (!encoding) {
      in.Read(line.data(), lineBytes);
    } else {
      size_t n = 0;
      while (n < lineBytes) {
        if (pendingRun == 0) {
          uint8_t b = in.U8();
          if (b >= 0xc0) {
            pendingRun = b & 0x3f;
            runValue = in.U8();
            continue;
          }
          line[n++] = b;
          continue;
        }
        const size_t k = std::min(pendingRun, lineBytes - n);
        std::fill_n(line.begin() + ptrdiff_t(n), k, runValue);
        n += k;
        pendingRun -= k;
      }
    }
    uint8_t* out = picture.pixels.Row(y);
    if (trueColor) {
      const uint8_t* r = line.data();
      for (int x = 0; x < width; ++x) {
        out[3 * x] = r[2 * bytesPerLine + size_t(x)];
        out[3 * x + 1] = r[bytesPerLine + size_t(x)];
        out[3 * x + 2] = r[size_t(x)];
      }
      if (planes == 4) {
        std::copy_n(r + 3 * bytesPerLine, width, picture.alpha.begin() + ptrdiff_t(y) * width);
      }
      continue;
    }
    for (int x = 0; x < width; ++x) {
      unsigned index = 0;
      const size_t bitPos = size_t(x) * size_t(bits);
      for (int p = 0; p < planes; ++p) {
        const uint8_t byte = line[size_t(p) * bytesPerLine + bitPos / 8];
        const unsigned v = (byte >> (8 - bits - bitPos % 8)) & ((1u << bits) - 1);
        index |= v << (p * bits);
      }
      const Color c = palette[index];
      out[3 * x] = c.b;
      out[3 * x + 1] = c.g;
      out[3 * x + 2] = c.r;
    }
  }
  return picture;
}

}  // namespace tilora
