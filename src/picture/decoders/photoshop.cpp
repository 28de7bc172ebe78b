// Photoshop (psd, pdd, and the large-document variant): the merged composite image that
// follows the layers, raw or PackBits, in bitmap, grey, duotone, indexed, RGB, CMYK, Lab and
// multichannel modes at 1, 8 and 16 bits. Layers themselves are not composited.
#include <algorithm>
#include <cmath>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
namespace {

const char kFormat[] = "Photoshop";

enum Mode : uint16_t {
  kBitmap = 0,
  kGrey = 1,
  kIndexed = 2,
  kRgb = 3,
  kCmyk = 4,
  kMultichannel = 7,
  kDuotone = 8,
  kLab = 9,
};

int ColourChannels(uint16_t mode) {
  switch (mode) {
    case kRgb:
    case kLab:
      return 3;
    case kCmyk:
      return 4;
    default:
      return 1;
  }
}

// One row of PackBits into exactly out.size() bytes: runs that overshoot are cut at the row's
// end, a short row leaves zeros.
void UnpackBitsRow(std::span<const uint8_t> in, std::span<uint8_t> out) {
  size_t i = 0, o = 0;
  while (i < in.size() && o < out.size()) {
    const int n = int8_t(in[i++]);
    if (n >= 0) {
      const size_t count = std::min({size_t(n) + 1, in.size() - i, out.size() - o});
      std::copy_n(in.begin() + i, count, out.begin() + o);
      i += size_t(n) + 1;
      o += count;
    } else if (n != -128) {
      if (i >= in.size()) break;
      const size_t count = std::min(size_t(1 - n), out.size() - o);
      std::fill_n(out.begin() + o, count, in[i++]);
      o += count;
    }
  }
}

// One channel as 8-bit samples, one per pixel.
void ToSamples(std::span<const uint8_t> row, int depth, int width, uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    if (depth == 1) {
      // Bitmap mode: a set bit is black.
      out[x] = (row[size_t(x) / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    } else if (depth == 8) {
      out[x] = row[size_t(x)];
    } else {
      out[x] = row[2 * size_t(x)];  // high byte of the big-endian sample
    }
  }
}

double LabToLinear(double t) {
  return t > 6.0 / 29.0 ? t * t * t : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0);
}

uint8_t LinearToSrgb(double c) {
  c = std::clamp(c, 0.0, 1.0);
  c = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
  return uint8_t(std::lround(c * 255.0));
}

Color LabToRgb(uint8_t l8, uint8_t a8, uint8_t b8) {
  const double l = l8 * 100.0 / 255.0, a = a8 - 128.0, b = b8 - 128.0;
  const double fy = (l + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
  // D65 white point, so that L = 100 is sRGB white.
  const double x = 0.95047 * LabToLinear(fx), y = LabToLinear(fy), z = 1.08883 * LabToLinear(fz);
  return Color(LinearToSrgb(3.2404542 * x - 1.5371385 * y - 0.4985314 * z),
               LinearToSrgb(-0.9692660 * x + 1.8760108 * y + 0.0415560 * z),
               LinearToSrgb(0.0556434 * x - 0.2040259 * y + 1.0572252 * z));
}

// Photoshop stores a transparent composite blended over white; take the white back out.
uint8_t Unmatte(uint8_t c, uint8_t a) {
  const int v = (int(c) - (255 - a)) * 255 + a / 2;
  return uint8_t(std::clamp(v / int(a), 0, 255));
}

}  // namespace

Picture DecodePhotoshop(std::span<const uint8_t> data, const std::string&) {
  ByteReader in(data, kFormat);
  if (data.size() < 26 || in.U32BE() != 0x38425053) ThrowInvalidImage(kFormat);  // "8BPS"
  const uint16_t version = in.U16BE();
  if (version != 1 && version != 2) ThrowInvalidImage(kFormat);
  const bool large = version == 2;
  in.Skip(6);
  const int channels = in.U16BE();
  const uint32_t height = in.U32BE();
  const uint32_t width = in.U32BE();
  const int depth = in.U16BE();
  const uint16_t mode = in.U16BE();
  const uint32_t maxSide = large ? 300000 : 30000;
  if (channels < 1 || channels > 56 || width == 0 || height == 0 || width > maxSide ||
      height > maxSide) {
    ThrowInvalidImage(kFormat);
  }
  const bool modeOk = mode == kBitmap    ? depth == 1
                      : mode == kIndexed ? depth == 8
                      : mode == kGrey || mode == kRgb || mode == kCmyk || mode == kMultichannel ||
                              mode == kDuotone || mode == kLab
                          ? depth == 8 || depth == 16
                          : false;
  const int colourChannels = ColourChannels(mode);
  if (!modeOk || channels < colourChannels) ThrowInvalidImage(kFormat);
  CheckPictureSize(width, height);

  // Colour mode data: the palette of an indexed picture (all reds, all greens, all blues).
  const uint32_t colourDataLength = in.U32BE();
  std::span<const uint8_t> colourData = in.Bytes(colourDataLength);
  if (mode == kIndexed && colourDataLength < 768) ThrowInvalidImage(kFormat);

  in.Skip(in.U32BE());  // image resources
  // Layer and mask information: only its layer count matters. A negative count says that
  // the composite's first extra channel is its transparency.
  const uint64_t layerLength = large ? uint64_t(in.U32BE()) << 32 | in.U32BE() : in.U32BE();
  if (layerLength > in.Remaining()) ThrowTruncatedImage(kFormat);
  const size_t layerEnd = in.Position() + size_t(layerLength);
  bool hasAlpha = false;
  if (layerLength >= (large ? 10u : 6u)) {
    const uint64_t infoLength = large ? uint64_t(in.U32BE()) << 32 | in.U32BE() : in.U32BE();
    if (infoLength >= 2) hasAlpha = in.S16BE() < 0;
  }
  in.Seek(layerEnd);
  hasAlpha = hasAlpha && channels > colourChannels;
  const int used = colourChannels + (hasAlpha ? 1 : 0);

  const uint16_t compression = in.U16BE();
  const size_t rowBytes = (size_t(width) * size_t(depth) + 7) / 8;
  const size_t pixelCount = size_t(width) * height;
  auto planes = std::vector<std::vector<uint8_t>>(size_t(used));
  std::vector<uint8_t> row(rowBytes);

  if (compression == 0) {
    // Raw planes, one after the other; only the ones shown need to be present.
    const size_t planeBytes = CheckedMul(rowBytes, height);
    if (CheckedMul(planeBytes, size_t(used)) > in.Remaining()) ThrowTruncatedImage(kFormat);
    for (int c = 0; c < used; ++c) {
      planes[size_t(c)].resize(pixelCount);
      for (uint32_t y = 0; y < height; ++y) {
        ToSamples(in.Bytes(rowBytes), depth, int(width), planes[size_t(c)].data() + y * width);
      }
    }
  } else if (compression == 1) {
    // PackBits: a table of every row's packed length, then the rows.
    const size_t rows = CheckedMul(size_t(channels), height);
    const size_t countSize = large ? 4 : 2;
    if (CheckedMul(rows, countSize) > in.Remaining()) ThrowTruncatedImage(kFormat);
    std::vector<uint32_t> lengths(rows);
    for (uint32_t& n : lengths) n = large ? in.U32BE() : in.U16BE();
    for (int c = 0; c < used; ++c) {
      planes[size_t(c)].resize(pixelCount);
      for (uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        UnpackBitsRow(in.Bytes(lengths[size_t(c) * height + y]), row);
        ToSamples(row, depth, int(width), planes[size_t(c)].data() + y * width);
      }
    }
  } else {
    ThrowInvalidImage(kFormat);  // zip-compressed composites are not written by Photoshop
  }

  Picture picture;
  picture.format = kFormat;
  picture.pixels = Bitmap(int(width), int(height));
  if (hasAlpha) picture.alpha = std::move(planes[size_t(colourChannels)]);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* out = picture.pixels.Row(int(y));
    for (uint32_t x = 0; x < width; ++x) {
      const size_t i = size_t(y) * width + x;
      Color c;
      switch (mode) {
        case kIndexed: {
          const uint8_t v = planes[0][i];
          c = Color(colourData[v], colourData[256 + v], colourData[512 + v]);
          break;
        }
        case kRgb:
          c = Color(planes[0][i], planes[1][i], planes[2][i]);
          break;
        case kCmyk: {
          // Stored inverted: 255 is no ink.
          const unsigned k = planes[3][i];
          auto ink = [k](unsigned v) { return uint8_t((v * k + 127) / 255); };
          c = Color(ink(planes[0][i]), ink(planes[1][i]), ink(planes[2][i]));
          break;
        }
        case kLab:
          c = LabToRgb(planes[0][i], planes[1][i], planes[2][i]);
          break;
        default:  // bitmap, grey, duotone and multichannel show their first channel
          c = Color(planes[0][i], planes[0][i], planes[0][i]);
          break;
      }
      if (hasAlpha) {
        const uint8_t a = picture.alpha[i];
        if (a != 0 && a != 255) c = Color(Unmatte(c.r, a), Unmatte(c.g, a), Unmatte(c.b, a));
      }
      out[3 * x] = c.b;
      out[3 * x + 1] = c.g;
      out[3 * x + 2] = c.r;
    }
  }
  return picture;
}

}  // namespace tilora
