#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/error.h"
#include "save/save_strip.h"

namespace tilora {

namespace {

constexpr size_t kIdatSize = 65535;

void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

void WriteChunk(ByteSink& out, const char* type, const uint8_t* data, size_t size) {
  uint8_t head[8];
  Put32(head, uint32_t(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (size > 0) crc = crc32(crc, data, uInt(size));
  uint8_t tail[4];
  Put32(tail, uint32_t(crc));
  out.Write(head, 8);
  if (size > 0) out.Write(data, size);
  out.Write(tail, 4);
}

// One deflate stream cut into IDAT chunks of exactly kIdatSize bytes. A full buffer is
// written only once more output is on its way, so the last chunk is never empty.
class IdatStream {
 public:
  explicit IdatStream(ByteSink& out) : out_(out), buffer_(kIdatSize) {
    if (deflateInit2(&z_, 7, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw Error("Cannot start the PNG compressor");
    }
    z_.next_out = buffer_.data();
    z_.avail_out = uInt(buffer_.size());
  }
  ~IdatStream() { deflateEnd(&z_); }
  IdatStream(const IdatStream&) = delete;
  IdatStream& operator=(const IdatStream&) = delete;

  void Feed(const uint8_t* data, size_t size) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = uInt(size);
    while (z_.avail_in > 0) Deflate(Z_NO_FLUSH);
  }

  void Finish() {
    while (Deflate(Z_FINISH) != Z_STREAM_END) {
    }
    size_t used = buffer_.size() - z_.avail_out;
    if (used > 0) WriteChunk(out_, "IDAT", buffer_.data(), used);
  }

 private:
  int Deflate(int flush) {
    if (z_.avail_out == 0) {
      WriteChunk(out_, "IDAT", buffer_.data(), buffer_.size());
      z_.next_out = buffer_.data();
      z_.avail_out = uInt(buffer_.size());
    }
    int rc = deflate(&z_, flush);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      throw Error("PNG compression failed");
    }
    return rc;
  }

  ByteSink& out_;
  std::vector<uint8_t> buffer_;
  z_stream z_{};
};

}  // namespace

void WritePng(ByteSink& out, const Bitmap& strip, bool transparent) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  out.Write(kSignature, sizeof kSignature);

  uint8_t ihdr[13] = {};
  Put32(ihdr, uint32_t(strip.Width()));
  Put32(ihdr + 4, uint32_t(strip.Height()));
  ihdr[8] = 8;  // bits per sample
  ihdr[9] = 2;  // truecolour
  WriteChunk(out, "IHDR", ihdr, sizeof ihdr);

  if (transparent && !strip.IsEmpty()) {
    const Color key = TransparentColorOf(strip);
    const uint8_t trns[6] = {0, key.r, 0, key.g, 0, key.b};
    WriteChunk(out, "tRNS", trns, sizeof trns);
  }

  // Row by row: only the strip itself and one filtered row are held, never a second copy
  // of the image. Every row uses the Sub filter over red, green, blue samples.
  const size_t width = size_t(strip.Width());
  std::vector<uint8_t> row(1 + 3 * width);
  row[0] = 1;
  IdatStream idat(out);
  for (int y = 0; y < strip.Height(); ++y) {
    const uint8_t* s = strip.Row(y);
    uint8_t* d = row.data() + 1;
    uint8_t pr = 0, pg = 0, pb = 0;
    for (size_t x = 0; x < width; ++x, s += 3, d += 3) {
      d[0] = uint8_t(s[2] - pr);
      d[1] = uint8_t(s[1] - pg);
      d[2] = uint8_t(s[0] - pb);
      pr = s[2];
      pg = s[1];
      pb = s[0];
    }
    idat.Feed(row.data(), row.size());
  }
  idat.Finish();

  WriteChunk(out, "IEND", nullptr, 0);
}

}  // namespace tilora
