#include <array>
#include <cstdint>

#include "save/save_strip.h"

namespace tilora {

namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void WriteBmp(ByteSink& out, const Bitmap& strip) {
  // The strip's pixels already have the file's byte order (blue, green, red); only the row
  // order is reversed. The padding is written as zeros rather than copied, so the file's
  // bytes never depend on what lies in the strip's own row padding.
  const size_t pixelBytes = size_t(strip.Width()) * 3;
  const size_t padding = (4 - pixelBytes % 4) % 4;
  const uint32_t rowSize = uint32_t(pixelBytes + padding);
  const uint32_t dataSize = rowSize * uint32_t(strip.Height());
  std::array<uint8_t, 54> h{};
  h[0] = 'B';
  h[1] = 'M';
  Put32(&h[2], 54 + dataSize);
  Put32(&h[10], 54);
  Put32(&h[14], 40);
  Put32(&h[18], uint32_t(strip.Width()));
  Put32(&h[22], uint32_t(strip.Height()));
  Put16(&h[26], 1);
  Put16(&h[28], 24);
  Put32(&h[34], dataSize);
  out.Write(h.data(), h.size());
  const uint8_t zeros[3] = {};
  for (int y = strip.Height() - 1; y >= 0; --y) {
    out.Write(strip.Row(y), pixelBytes);
    if (padding > 0) out.Write(zeros, padding);
  }
}

}  // namespace tilora
