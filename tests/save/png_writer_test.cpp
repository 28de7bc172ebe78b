/*
 * Checks WritePng by taking its output apart. ParsePng splits the file into chunks and verifies
 * each CRC. Types and IdatStream check the chunk order and how the compressed data is split.
 * Inflate recovers the filtered rows. The tests compare the header and transparency chunks,
 * rebuild the expected Sub-filtered rows from the strip, and require the stream to equal zlib's
 * level-7 output of those rows byte for byte.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "save/save_strip.h"
#include "save_test_util.h"

namespace tilora {
namespace {

using testing::Be32;

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// Splits a PNG file into its chunks, checking the signature and every CRC on the way.
std::vector<Chunk> ParsePng(const std::vector<uint8_t>& file) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<Chunk> chunks;
  EXPECT_GE(file.size(), 8u);
  EXPECT_EQ(std::memcmp(file.data(), kSignature, 8), 0);
  size_t pos = 8;
  // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, hence 12
  // bytes on top of the data.
  while (pos < file.size()) {
    EXPECT_LE(pos + 12, file.size());
    if (pos + 12 > file.size()) break;
    uint32_t length = Be32(&file[pos]);
    EXPECT_LE(pos + 12 + length, file.size());
    if (pos + 12 + length > file.size()) break;
    Chunk c{
        std::string(reinterpret_cast<const char*>(&file[pos + 4]), 4),
        std::vector<uint8_t>(file.begin() + long(pos + 8), file.begin() + long(pos + 8 + length))};
    // The CRC covers the type and the data but not the length.
    uLong crc = crc32(0, &file[pos + 4], uInt(4 + length));
    EXPECT_EQ(Be32(&file[pos + 8 + length]), uint32_t(crc)) << c.type;
    chunks.push_back(std::move(c));
    pos += 12 + length;
  }
  return chunks;
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& in, size_t expectedSize) {
  // One spare byte lets a stream that inflates to too much show up as a wrong size instead of
  // fitting exactly.
  std::vector<uint8_t> out(expectedSize + 1);
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  // A single Z_FINISH call with room for the whole output must reach the end of the stream.
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the zlib stream";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

std::vector<uint8_t> DeflateLevel7(const std::vector<uint8_t>& in) {
  z_stream z{};
  // Window bits 15 and memory level 8 are zlib's usual values. The writer's stream must match this
  // output exactly, so any change to its compression settings shows here.
  EXPECT_EQ(deflateInit2(&z, 7, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives enough room for one Z_FINISH call to finish the whole stream.
  std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::vector<std::string> Types(const std::vector<Chunk>& chunks) {
  std::vector<std::string> types;
  for (const Chunk& c : chunks) {
    // Collapses each run of consecutive IDAT chunks into one entry, so the expected order does not
    // depend on how many IDAT chunks the data needed.
    if (types.empty() || c.type != "IDAT" || types.back() != "IDAT") types.push_back(c.type);
  }
  return types;
}

// The zlib stream of the IDAT chunks, checking that every chunk but the last holds exactly
// 65535 bytes and the last 1 to 65535.
std::vector<uint8_t> IdatStream(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> stream;
  size_t count = 0;
  // Counts the IDAT chunks first, so the loop below can tell which one is last.
  for (const Chunk& c : chunks) count += c.type == "IDAT";
  size_t seen = 0;
  for (const Chunk& c : chunks) {
    if (c.type != "IDAT") continue;
    if (++seen < count) {
      EXPECT_EQ(c.data.size(), 65535u) << "chunk " << seen << " of " << count;
    } else {
      EXPECT_GE(c.data.size(), 1u) << "an empty last chunk";
      EXPECT_LE(c.data.size(), 65535u);
    }
    stream.insert(stream.end(), c.data.begin(), c.data.end());
  }
  return stream;
}

std::vector<uint8_t> Png(const Bitmap& strip, bool transparent) {
  VectorSink out;
  WritePng(out, strip, transparent);
  return out.bytes;
}

TEST(PngWriterTest, HeaderAndTransparencyChunks) {
  Bitmap strip(800, 269, Color(10, 20, 30));
  // The first pixel of the last row is the bottom-left one, whose colour becomes the tRNS key.
  strip.SetPixel(0, 268, kSeeThrough);

  std::vector<Chunk> on = ParsePng(Png(strip, true));
  ASSERT_EQ(Types(on), (std::vector<std::string>{"IHDR", "tRNS", "IDAT", "IEND"}));
  // The 800 by 269 size appears big-endian: 800 = 0x320 as 0, 0, 3, 0x20 and 269 = 0x10D as 0, 0,
  // 1, 13.
  const std::vector<uint8_t> ihdr = {0, 0, 3, 0x20, 0, 0, 1, 13, 8, 2, 0, 0, 0};
  EXPECT_EQ(on[0].data, ihdr);
  // For an RGB picture, tRNS gives the key as three 16-bit big-endian samples, as the (1, 2, 3)
  // case below shows.
  EXPECT_EQ(on[1].data, (std::vector<uint8_t>{0, 255, 0, 0, 0, 255}));
  // IEND carries no data.
  EXPECT_TRUE(on.back().data.empty());

  // The key is whatever the bottom-left pixel holds at the moment of saving.
  strip.SetPixel(0, 268, Color(1, 2, 3));
  EXPECT_EQ(ParsePng(Png(strip, true))[1].data, (std::vector<uint8_t>{0, 1, 0, 2, 0, 3}));

  // With transparency off, no tRNS chunk is written at all.
  std::vector<Chunk> off = ParsePng(Png(strip, false));
  EXPECT_EQ(Types(off), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

TEST(PngWriterTest, OneSubFilteredZlibStreamCutIntoFullIdatChunks) {
  // Noise does not compress, so the stream spans several chunks.
  const int width = 301, height = 250;
  Bitmap strip = testing::NoiseStrip(width, height, 7);
  std::vector<Chunk> chunks = ParsePng(Png(strip, false));
  ASSERT_EQ(Types(chunks), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  std::vector<uint8_t> stream = IdatStream(chunks);
  // Rows of 1 + 3 * 301 = 904 bytes, times 250, give 226000 bytes of barely compressible noise,
  // enough for at least three full chunks.
  EXPECT_GE(stream.size(), 3 * 65535u);

  // One filter-type byte, then 3 bytes for each pixel.
  const size_t rowSize = 1 + 3 * size_t(width);
  std::vector<uint8_t> raw = Inflate(stream, rowSize * height);
  ASSERT_EQ(raw.size(), rowSize * height);
  std::vector<uint8_t> expected;
  for (int y = 0; y < height; ++y) {
    // Filter type 1, Sub, on every row.
    expected.push_back(1);
    // The first pixel's difference is taken against a default Color.
    Color left;
    for (int x = 0; x < width; ++x) {
      Color c = strip.Pixel(x, y);
      // The uint8_t cast wraps the differences modulo 256.
      expected.push_back(uint8_t(c.r - left.r));
      expected.push_back(uint8_t(c.g - left.g));
      expected.push_back(uint8_t(c.b - left.b));
      left = c;
    }
  }
  EXPECT_EQ(raw, expected);
  // Level 7, a 32 KB window, memory level 8, default strategy, no flushes between rows.
  EXPECT_EQ(DeflateLevel7(raw), stream);
}

TEST(PngWriterTest, ASmoothStripStillMatchesTheReferenceDeflate) {
  // A flat strip compresses to one small chunk: the last chunk is also the first.
  Bitmap strip(800, 269, Color(200, 100, 50));
  std::vector<Chunk> chunks = ParsePng(Png(strip, false));
  ASSERT_EQ(chunks.size(), 3u);
  // 1 + 3 * 800.
  const size_t rowSize = 2401;
  // The whole stream must fit in the one IDAT chunk, chunks[1].
  std::vector<uint8_t> raw = Inflate(chunks[1].data, rowSize * 269);
  ASSERT_EQ(raw.size(), rowSize * 269);
  // Row 0 starts with the Sub byte and the first pixel as is, then zero differences for the
  // identical next pixel.
  EXPECT_EQ((std::vector<uint8_t>(raw.begin(), raw.begin() + 7)),
            (std::vector<uint8_t>{1, 200, 100, 50, 0, 0, 0}));
  EXPECT_EQ(DeflateLevel7(raw), chunks[1].data);
}

TEST(PngWriterTest, AStreamEndingOnAChunkBoundaryHasNoEmptyLastChunk) {
  // With this zlib, 21836 x 1 and 21837 x 2 noise compress to exactly one and two full
  // chunks; their neighbours end just before and after the boundary.
  struct Size {
    int width, height;
  };
  for (Size size : {Size{21835, 1}, Size{21836, 1}, Size{21837, 1}, Size{21836, 2}, Size{21837, 2},
                    Size{21838, 2}}) {
    SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
    Bitmap strip = testing::NoiseStrip(size.width, size.height, 1);
    std::vector<uint8_t> stream = IdatStream(ParsePng(Png(strip, false)));
    // For 21836 pixels a row is 1 + 3 * 21836 = 65509 bytes.
    const size_t rawSize = (1 + 3 * size_t(size.width)) * size_t(size.height);
    // Inflating back to the full size shows the chunks join into the whole stream; IdatStream has
    // already failed the test on any empty last chunk.
    EXPECT_EQ(Inflate(stream, rawSize).size(), rawSize);
  }
}

}  // namespace
}  // namespace tilora
