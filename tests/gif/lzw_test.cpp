#include "gif/lzw.h"

#include <gtest/gtest.h>

#include <vector>

namespace tilora::gif {
namespace {

std::vector<uint8_t> Compress(const std::vector<uint8_t>& indices, int minCodeSize) {
  VectorSink sink;
  WriteLzwData(sink, indices, minCodeSize);
  return sink.bytes;
}

TEST(Lzw, FourEqualIndicesWorkedByHand) {
  // Codes: clear 4, 0, 6 (= 0 0), 0 in 3 bits; the decoder's table then reaches 8 entries,
  // so end-of-information 5 follows in 4 bits. Least significant bit first:
  // 100 000 011 000 1010 -> 0x84 0x51.
  EXPECT_EQ(Compress({0, 0, 0, 0}, 2), (std::vector<uint8_t>{2, 2, 0x84, 0x51, 0}));
  // Nothing to compress: clear and end-of-information only.
  EXPECT_EQ(Compress({}, 2), (std::vector<uint8_t>{2, 1, 0x2C, 0}));
}

// The codes of an LZW stream, read with the widths a GIF decoder uses.
struct CodeTrace {
  std::vector<int> codes;
  std::vector<size_t> blockSizes;
  int widest = 0;
};

CodeTrace TraceCodes(const std::vector<uint8_t>& data) {
  CodeTrace trace;
  const int minCodeSize = data.at(0);
  std::vector<uint8_t> bytes;
  size_t pos = 1;
  while (data.at(pos) != 0) {
    const size_t n = data[pos];
    trace.blockSizes.push_back(n);
    bytes.insert(bytes.end(), data.begin() + long(pos) + 1, data.begin() + long(pos + 1 + n));
    pos += 1 + n;
  }
  EXPECT_EQ(pos + 1, data.size()) << "bytes after the block terminator";

  const int clear = 1 << minCodeSize;
  int width = minCodeSize + 1, entries = clear + 2;
  bool first = true;
  size_t bit = 0;
  while (bit + size_t(width) <= 8 * bytes.size()) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= (bytes[bit / 8] >> (bit % 8) & 1) << i;
    trace.codes.push_back(code);
    trace.widest = std::max(trace.widest, width);
    if (code == clear + 1) break;
    if (code == clear) {
      width = minCodeSize + 1, entries = clear + 2, first = true;
      continue;
    }
    if (!first) ++entries;
    first = false;
    if (entries == (1 << width) && width < 12) ++width;
  }
  return trace;
}

TEST(Lzw, StartsAfreshWhenTheNextFreeCodeWouldBe4095) {
  std::vector<uint8_t> noise(100000);
  uint32_t state = 7;
  for (uint8_t& v : noise) {
    state = state * 1664525u + 1013904223u;
    v = uint8_t(state >> 24);
  }
  for (int minCodeSize : {2, 8}) {
    std::vector<uint8_t> indices = noise;
    for (uint8_t& v : indices) v &= uint8_t((1 << minCodeSize) - 1);
    const CodeTrace trace = TraceCodes(Compress(indices, minCodeSize));
    const int clear = 1 << minCodeSize;
    ASSERT_FALSE(trace.codes.empty());
    EXPECT_EQ(trace.codes.front(), clear);
    EXPECT_EQ(trace.codes.back(), clear + 1);
    EXPECT_EQ(trace.widest, 12);
    // Every table between two clears holds the codes up to 4094: one new code for each
    // code written, from clear + 2 on.
    std::vector<size_t> clears;
    for (size_t i = 0; i < trace.codes.size(); ++i) {
      if (trace.codes[i] == clear) clears.push_back(i);
    }
    ASSERT_GE(clears.size(), 3u) << minCodeSize;
    for (size_t k = 1; k < clears.size(); ++k) {
      EXPECT_EQ(clears[k] - clears[k - 1] - 1, size_t(4095 - (clear + 2))) << minCodeSize;
    }
    for (size_t n : trace.blockSizes) EXPECT_LE(n, 255u);
  }
}

}  // namespace
}  // namespace tilora::gif
