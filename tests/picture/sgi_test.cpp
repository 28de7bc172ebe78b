/*
 * Tests DecodeSgi on SGI images built in memory. SgiFile writes the 512-byte header and appends a
 * body, and SgiRle builds the offset and length tables an RLE file needs. The decoding cases cover
 * verbatim planes, 8 and 16 bits, grey, alpha, and RLE runs, literals and shared rows. The
 * rejection cases cover bad header fields and data that reaches outside the file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"
#include "raster/error.h"

namespace tilora {
namespace {

using testing::Bytes;
using testing::DecodeCase;
using testing::DecodeError;
using testing::ExpectEachDecodes;
using testing::ExpectEachRejected;
using testing::Pixels;
using testing::PutBE16;
using testing::PutBE32;

Bytes SgiFile(int storage, int bpc, int dimension, int width, int height, int depth,
              const Bytes& body) {
  // The header is big-endian: the magic 474 at 0, then the storage byte (0 for verbatim, 1 for RLE
  // here), bytes per channel, dimension, width, height and channel count. The rest stays zero.
  Bytes b(512, 0);
  PutBE16(b, 0, 474);
  b[2] = uint8_t(storage);
  b[3] = uint8_t(bpc);
  PutBE16(b, 4, unsigned(dimension));
  PutBE16(b, 6, unsigned(width));
  PutBE16(b, 8, unsigned(height));
  PutBE16(b, 10, unsigned(depth));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// An RLE file: offset tables for rows (bottom-up, channel after channel) and their data.
// Rows given as the same index share one stretch of data.
Bytes SgiRle(int bpc, int width, int height, int depth, const std::vector<Bytes>& data,
             const std::vector<int>& rowData) {
  // One table row per image row per channel: rows = height * depth.
  const size_t rows = size_t(height) * size_t(depth);
  Bytes tables(rows * 8, 0);
  std::vector<size_t> offsets;
  // Offsets are absolute in the file and start after the header and both tables (rows * 8 bytes).
  // With 3 rows and two stretches, stretch 0 starts at 536 and 3-byte stretch 0 puts stretch 1 at
  // 539.
  size_t at = 512 + tables.size();
  for (const Bytes& d : data) {
    offsets.push_back(at);
    at += d.size();
  }
  for (size_t r = 0; r < rows; ++r) {
    // The rows' start offsets come first, then their lengths from rows * 4 on; both are looked up
    // through rowData.
    PutBE32(tables, 4 * r, unsigned(offsets[size_t(rowData[r])]));
    PutBE32(tables, 4 * (rows + r), unsigned(data[size_t(rowData[r])].size()));
  }
  for (const Bytes& d : data) tables.insert(tables.end(), d.begin(), d.end());
  return SgiFile(1, bpc, 3, width, height, depth, tables);
}

TEST(Sgi, DecodesVariants) {
  // Verbatim data is stored plane by plane, bottom row first: R 1..4, G 11..14 and B 21..24 make
  // the bottom pixels 010B15 and 020C16, listed second. In the 16-bit RLE case, 0x0002 is a run of
  // 2 of 0xFFFF and 0x0000 ends the row.
  const DecodeCase cases[] = {
      {"verbatim RGB, planes, bottom-up",
       SgiFile(0, 1, 3, 2, 2, 3, {1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24}),
       "030D17 040E18 / 010B15 020C16 / ",
       {}},
      {"verbatim grey", SgiFile(0, 1, 2, 2, 1, 1, {0x10, 0xf0}), "101010 F0F0F0 / ", {}},
      {"one dimension is one row", SgiFile(0, 1, 1, 2, 7, 1, {0x10, 0xf0}), "101010 F0F0F0 / ", {}},
      {"verbatim 16 bits",
       SgiFile(0, 2, 3, 2, 1, 1, {0x80, 0x00, 0xff, 0xff}),
       "808080 FFFFFF / ",
       {}},
      {"grey and alpha",
       SgiFile(0, 1, 3, 2, 1, 2, {0x10, 0x20, 255, 7}),
       "101010 202020 / ",
       {255, 7}},
      {"RGBA with opaque alpha has none",
       SgiFile(0, 1, 3, 1, 1, 4, {1, 2, 3, 255}),
       "010203 / ",
       {}},
      {"extra channels are ignored", SgiFile(0, 1, 3, 1, 1, 5, {1, 2, 3, 9, 9}), "010203 / ", {9}},
      // A run of 3, then a literal of 1: "a a a b" on a 4-wide row.
      {"RLE run and literal",
       SgiRle(1, 4, 1, 1, {{0x03, 0x40, 0x81, 0x50, 0x00}}, {0}),
       "404040 404040 404040 505050 / ",
       {}},
      // A run longer than the row is cut; a row that stops early keeps black.
      {"RLE run past the row, short row, shared data",
       SgiRle(1, 3, 3, 1, {{0x7f, 0x40, 0x00}, {0x01, 0x90, 0x00}}, {0, 1, 0}),
       "404040 404040 404040 / 909090 000000 000000 / 404040 404040 404040 / ",
       {}},
      {"RLE 16 bits",
       SgiRle(2, 2, 1, 1, {{0x00, 0x02, 0xff, 0xff, 0x00, 0x00}}, {0}),
       "FFFFFF FFFFFF / ",
       {}},
  };
  ExpectEachDecodes(DecodeSgi, cases, "x.sgi");
}

TEST(Sgi, RejectsBadFiles) {
  Bytes rleOffsetOutside = SgiRle(1, 2, 1, 1, {{0x02, 0x40, 0x00}}, {0});
  // Offset 512 is the first entry of the start table, the offset of the only row.
  PutBE32(rleOffsetOutside, 512, 100000);
  Bytes headerCutShort = SgiFile(0, 1, 2, 1, 1, 1, {});
  headerCutShort.resize(100);
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"header cut short", headerCutShort},
      {"wrong magic", Bytes(512, 0)},
      {"unknown storage", SgiFile(2, 1, 2, 1, 1, 1, {0})},
      {"3 bytes a sample", SgiFile(0, 3, 2, 1, 1, 1, {0, 0, 0})},
      {"four dimensions", SgiFile(0, 1, 4, 1, 1, 1, {0})},
      {"zero width", SgiFile(0, 1, 2, 0, 1, 1, {})},
      {"no channels", SgiFile(0, 1, 3, 1, 1, 0, {})},
      {"verbatim data cut short", SgiFile(0, 1, 3, 2, 2, 3, {1, 2, 3})},
      {"RLE row offset outside the file", rleOffsetOutside},
      {"RLE row without its end", SgiRle(1, 4, 1, 1, {{0x01, 0x40}}, {0})},
      {"huge picture", SgiFile(0, 1, 3, 65535, 65535, 3, {})},
      {"large picture, short file", SgiFile(0, 1, 3, 20000, 20000, 3, {1, 2, 3})},
  };
  ExpectEachRejected(DecodeSgi, cases, "x.sgi");
  // The all-zero header of the wrong-magic case gives the format's full message.
  EXPECT_EQ(DecodeError(DecodeSgi, Bytes(512, 0), "x.sgi"),
            "Cannot load image. Invalid or unexpected SGI image format.");
}

}  // namespace
}  // namespace tilora
