// HEIF and AVIF: the corpus samples show the kinds of file; these tests show what a phone's
// photo needs (a grid turned upright) and that damaged files are refused with our messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <span>

#include "decoder_test_util.h"
#include "picture/decoders/decoders.h"
#include "picture/decoders/heif_coded_size.h"

namespace tilora {

// Sizes in failure messages as "W x H".
void PrintTo(const CodedSize& size, std::ostream* out) {
  *out << size.width << " x " << size.height;
}

namespace {

using testing::Bytes;
using testing::DecodeError;
using testing::ErrorText;

Bytes Sample(const std::string& name) {
  return testing::CorpusSample(name);
}

// Where the big-endian pair of 32-bit values (a, b) first occurs, as an ispe box stores a size.
size_t FindPair(const Bytes& file, uint32_t a, uint32_t b) {
  const Bytes pattern = {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a),
                         uint8_t(b >> 24), uint8_t(b >> 16), uint8_t(b >> 8), uint8_t(b)};
  auto it = std::search(file.begin(), file.end(), pattern.begin(), pattern.end());
  return it == file.end() ? std::string::npos : size_t(it - file.begin());
}

// Where a box of the type (its size field) first occurs from `from` on.
size_t FindBoxType(const Bytes& file, const std::string& type, size_t from) {
  auto it = std::search(file.begin() + long(from) + 4, file.end(), type.begin(), type.end());
  return it == file.end() ? std::string::npos : size_t(it - file.begin()) - 4;
}

TEST(HeifTest, APhonesGridPhotoShowsUprightAndWhole) {
  // Four 64x64 tiles cropped to 128x96 and turned a quarter clockwise for display; the picture
  // is the pattern at twice its size: a black mark at its top left, a white bar at its bottom
  // right, red rising to the right and green downwards.
  const Picture p = DecodeHeif(Sample("heic/grid_2x2_irot270_phone.heic"), "");
  ASSERT_EQ(p.Width(), 96);
  ASSERT_EQ(p.Height(), 128);
  EXPECT_FALSE(p.HasAlpha());
  auto near = [](Color a, Color b) {
    return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
  };
  EXPECT_PRED2(near, p.pixels.Pixel(90, 5), kBlack) << "the mark, turned to the top right";
  EXPECT_PRED2(near, p.pixels.Pixel(3, 120), kWhite) << "the bar, turned to the bottom left";
  // Every tile is there: each quarter of the stored picture has its own colour, and the part
  // of the lower tiles below the crop (painted grey) is not.
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 96; ++x) {
      const Color c = p.pixels.Pixel(x, y);
      ASSERT_FALSE(std::abs(c.r - 90) < 4 && std::abs(c.g - 90) < 4 && std::abs(c.b - 90) < 4)
          << "padding shows at " << x << "," << y;
    }
  }
  // Stored (100, 70), in the lower right tile: red 200, green 175; shown at (95 - 70, 100).
  EXPECT_PRED2(near, p.pixels.Pixel(25, 100), Color(200, 175, 128));
}

// The grid sample claiming another size, in its ispe box and in its grid description (the
// last 4 bytes of the file, two 16-bit values).
Bytes GridClaiming(int width, int height) {
  Bytes file = Sample("heic/grid_2x2_irot270_phone.heic");
  const size_t ispe = FindPair(file, 128, 96);
  if (ispe == std::string::npos) throw std::runtime_error("no ispe box of 128x96");
  testing::PutBE32(file, ispe, uint32_t(width));
  testing::PutBE32(file, ispe + 4, uint32_t(height));
  testing::PutBE16(file, file.size() - 4, unsigned(width));
  testing::PutBE16(file, file.size() - 2, unsigned(height));
  return file;
}

TEST(HeifTest, APictureBeyondThePixelLimitIsRefusedBeforeDecoding) {
  // Each side just within what libheif is told to take (a side of the square with our pixel
  // limit), the area just beyond our limit: refused by size, nothing of that size allocated.
  EXPECT_EQ(DecodeError(DecodeHeif, GridClaiming(23171, 23170)),
            "Picture too large (23170 x 23171 pixels)");
  // A side beyond it: libheif refuses while reading the boxes, and says so as we do.
  EXPECT_EQ(DecodeError(DecodeHeif, GridClaiming(40000, 100)),
            "Picture too large (more than 23171 pixels a side)");
}

TEST(HeifTest, BrokenFilesGiveTheUsualMessages) {
  const Bytes heic = Sample("heic/pattern_q60.heic");
  const Bytes avif = Sample("avif/pattern_q60.avif");
  auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); };
  // The coded picture itself damaged: its bytes (after the boxes) turned to zeros.
  auto zeroTail = [](Bytes b) {
    std::fill(b.end() - long(b.size() / 3), b.end(), 0);
    return b;
  };
  struct Case {
    const char* name;
    DecodeFunction decode;
    Bytes file;
    std::string message;
  } cases[] = {
      {"empty heic", DecodeHeif, {}, "Cannot load image. HEIF file is truncated."},
      {"empty avif", DecodeAvif, {}, "Cannot load image. AVIF file is truncated."},
      {"not HEIF", DecodeHeif, testing::BytesOf("this is not a picture at all, not even close"),
       "Cannot load image. Invalid or unexpected HEIF image format."},
      {"a JPEG named .heic", DecodeHeif,
       testing::ReadTestFile("jpeg/quadrants_red_green_blue_white.jpg"),
       "Cannot load image. Invalid or unexpected HEIF image format."},
      {"heic cut after its boxes", DecodeHeif, cut(heic, heic.size() - 100),
       "Cannot load image. Invalid or unexpected HEIF image format."},
      {"avif cut in its boxes", DecodeAvif, cut(avif, 60),
       "Cannot load image. Invalid or unexpected AVIF image format."},
  };
  for (const Case& c : cases) {
    const std::string message = DecodeError(c.decode, c.file);
    // libheif tells a file cut short from a damaged one in some places and not in others:
    // for a cut file either of our two messages will do, but it must be one of them.
    const bool cutShort = std::string(c.name).find(" cut ") != std::string::npos;
    if (cutShort && message.find("file is truncated.") != std::string::npos) continue;
    EXPECT_EQ(message, c.message) << c.name;
  }
  EXPECT_EQ(DecodeError(DecodeHeif, zeroTail(heic)),
            "Cannot load image. Invalid or unexpected HEIF image format.");
  EXPECT_EQ(DecodeError(DecodeAvif, zeroTail(avif)),
            "Cannot load image. Invalid or unexpected AVIF image format.");
}

// The coded streams: an HEVC sequence parameter set or an AV1 sequence header may declare a
// picture far larger than the file's ispe box, and the decoder allocates what the stream says.
// The fixtures below rewrite the samples' streams, so these helpers write bits and keep the
// boxes around a changed stream consistent.

uint64_t GetBE(const Bytes& b, size_t at, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | b[at + i];
  return v;
}

void PutBE(Bytes& b, size_t at, size_t n, uint64_t v) {
  for (size_t i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * (n - 1 - i)));
}

// Bits, most significant first, as both codecs write their headers.
struct BitString {
  std::vector<uint8_t> bits;

  static BitString Of(std::span<const uint8_t> bytes) {
    BitString s;
    for (uint8_t byte : bytes) s.Put(byte, 8);
    return s;
  }
  // n is at most 64.
  void Put(uint64_t value, int n) {
    for (int i = n - 1; i >= 0; --i) bits.push_back(uint8_t(value >> i & 1));
  }
  void Ue(uint64_t v) {
    const int n = std::bit_width(v + 1);
    Put(0, n - 1);
    Put(v + 1, n);
  }
  uint64_t Take(size_t& pos, int n) const {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | bits.at(pos++);
    return v;
  }
  uint64_t TakeUe(size_t& pos) const {
    int zeros = 0;
    while (bits.at(pos++) == 0) ++zeros;
    return (uint64_t(1) << zeros) - 1 + Take(pos, zeros);
  }
  // The bits from `from` up to the stop bit that closes them (the last 1).
  void AppendBody(const BitString& other, size_t from) {
    size_t end = other.bits.size();
    while (end > from && other.bits[end - 1] == 0) --end;
    bits.insert(bits.end(), other.bits.begin() + long(from), other.bits.begin() + long(end - 1));
  }
  // Closed by a stop bit and zeros to the byte, as both codecs close their headers.
  Bytes Close() const {
    BitString s = *this;
    s.Put(1, 1);
    while (s.bits.size() % 8) s.Put(0, 1);
    Bytes out;
    for (size_t i = 0; i < s.bits.size();) out.push_back(uint8_t(s.Take(i, 8)));
    return out;
  }
};

// An HEVC NAL unit's payload without, and with, its emulation-prevention bytes (a 3 after
// two zeros).
Bytes Unescape(std::span<const uint8_t> nal) {
  Bytes out;
  int zeros = 0;
  for (uint8_t b : nal) {
    if (zeros >= 2 && b == 3) {
      zeros = 0;
      continue;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

Bytes Escape(const Bytes& rbsp) {
  Bytes out;
  int zeros = 0;
  for (uint8_t b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

// `file` with its `count` bytes at `at` replaced by `with`: the boxes holding them (at the top,
// in meta, iprp and ipco) change their size to match, and so do iloc's extents, moved when
// they lie after the change and lengthened when it lies in them.
Bytes Splice(Bytes file, size_t at, size_t count, const Bytes& with) {
  const int64_t delta = int64_t(with.size()) - int64_t(count);
  size_t iloc = 0;
  std::function<void(size_t, size_t)> resize = [&](size_t from, size_t end) {
    for (size_t pos = from; pos < end;) {
      const size_t size = GetBE(file, pos, 4);
      const std::string type(file.begin() + long(pos) + 4, file.begin() + long(pos) + 8);
      if (type == "iloc") iloc = pos;
      if (pos <= at && at < pos + size) PutBE(file, pos, 4, uint64_t(int64_t(size) + delta));
      if (type == "meta") resize(pos + 12, pos + size);
      if (type == "iprp" || type == "ipco") resize(pos + 8, pos + size);
      pos += size;
    }
  };
  resize(0, file.size());
  if (iloc == 0) throw std::runtime_error("no iloc box");
  size_t p = iloc + 8;
  const unsigned version = file[p];
  p += 4;
  const size_t offsetSize = file[p] >> 4, lengthSize = file[p] & 15, baseSize = file[p + 1] >> 4;
  const size_t indexSize = version > 0 ? file[p + 1] & 15 : 0;
  p += 2;
  const size_t idSize = version < 2 ? 2 : 4;
  const uint64_t items = GetBE(file, p, idSize);
  p += idSize;
  for (uint64_t i = 0; i < items; ++i) {
    p += idSize;
    const uint64_t method = version > 0 ? GetBE(file, p, 2) & 15 : 0;
    p += version > 0 ? 4 : 2;
    // A base offset after the change moves, and the extents with it.
    const uint64_t base = GetBE(file, p, baseSize);
    const bool moved = method == 0 && base > at;
    if (moved) PutBE(file, p, baseSize, base + uint64_t(delta));
    p += baseSize;
    const uint64_t extents = GetBE(file, p, 2);
    p += 2;
    for (uint64_t e = 0; e < extents; ++e) {
      p += indexSize;
      const size_t offsetAt = p, lengthAt = p + offsetSize;
      p += offsetSize + lengthSize;
      if (method != 0 || moved) continue;  // idat is left alone by these fixtures
      const uint64_t start = base + GetBE(file, offsetAt, offsetSize);
      const uint64_t length = GetBE(file, lengthAt, lengthSize);
      if (start > at) {
        PutBE(file, offsetAt, offsetSize, GetBE(file, offsetAt, offsetSize) + uint64_t(delta));
      } else if (at < start + length) {
        PutBE(file, lengthAt, lengthSize, uint64_t(int64_t(length) + delta));
      }
    }
  }
  file.erase(file.begin() + long(at), file.begin() + long(at + count));
  file.insert(file.begin() + long(at), with.begin(), with.end());
  return file;
}

// Where the n-th sequence parameter set (NAL unit type 33) in the file's hvcC boxes lies,
// after its 2-byte length.
struct Span {
  size_t at;
  size_t size;
};
Span FindSps(const Bytes& file, int n = 0) {
  for (size_t box = FindBoxType(file, "hvcC", 0); box != std::string::npos;
       box = FindBoxType(file, "hvcC", box + 1)) {
    size_t p = box + 8 + 22;
    const unsigned arrays = file[p++];
    for (unsigned a = 0; a < arrays; ++a) {
      const uint64_t units = GetBE(file, p + 1, 2);
      p += 3;
      for (uint64_t u = 0; u < units; ++u) {
        const size_t size = GetBE(file, p, 2);
        if ((file[p + 2] >> 1 & 0x3f) == 33 && n-- == 0) return {p + 2, size};
        p += 2 + size;
      }
    }
  }
  throw std::runtime_error("no such SPS");
}

// The sample with its n-th SPS replaced by `sps`.
Bytes WithSps(const std::string& sample, const Bytes& sps, int n = 0) {
  const Bytes file = Sample(sample);
  const Span old = FindSps(file, n);
  Bytes entry = {uint8_t(sps.size() >> 8), uint8_t(sps.size())};
  entry.insert(entry.end(), sps.begin(), sps.end());
  return Splice(file, old.at - 2, old.size + 2, entry);
}

// The sample's own SPS, re-encoded to declare another size: everything else stays as the
// encoder wrote it, so the stream stays one the decoder takes. The samples
// have one sub-layer, which puts the width after the 16-bit NAL header, the ids (8 bits), the
// profile, tier and level (96) and two exp-Golomb values.
Bytes SpsClaiming(const std::string& sample, uint64_t width, uint64_t height, int n = 0) {
  const Bytes file = Sample(sample);
  const Span old = FindSps(file, n);
  const BitString bits = BitString::Of(Unescape(std::span(file).subspan(old.at, old.size)));
  size_t pos = 16 + 8 + 96;
  bits.TakeUe(pos);
  if (bits.TakeUe(pos) == 3) ++pos;  // 4:4:4: separate_colour_plane_flag
  BitString sps;
  sps.bits.assign(bits.bits.begin(), bits.bits.begin() + long(pos));
  bits.TakeUe(pos);
  bits.TakeUe(pos);
  sps.Ue(width);
  sps.Ue(height);
  sps.AppendBody(bits, pos);
  return WithSps(sample, Escape(sps.Close()), n);
}

// Where the n-th sequence header OBU (type 1) lies in the AVIF sample's item data: the whole
// OBU, and the payload after its header and size.
struct Obu {
  size_t at;
  size_t size;
  size_t payload;
};
Obu FindSequenceHeader(const Bytes& file, int n = 0) {
  const size_t mdat = FindBoxType(file, "mdat", 0);
  for (size_t p = mdat + 8; p < file.size();) {
    const uint8_t header = file[p];
    size_t q = p + 1 + ((header & 4) ? 1 : 0);
    uint64_t size = 0;
    for (int i = 0;; ++i) {
      size |= uint64_t(file[q] & 0x7f) << (7 * i);
      if (!(file[q++] & 0x80)) break;
    }
    if ((header >> 3 & 15) == 1 && n-- == 0) return {p, q - p + size, q};
    p = q + size;
  }
  throw std::runtime_error("no such sequence header");
}

Bytes WithSequenceHeader(const std::string& sample, const Bytes& payload, int n = 0) {
  const Bytes file = Sample(sample);
  const Obu old = FindSequenceHeader(file, n);
  Bytes obu = {0x0a};  // sequence header, with a size
  for (uint64_t v = payload.size();; v >>= 7) {
    obu.push_back(uint8_t(v & 0x7f) | (v >= 0x80 ? 0x80 : 0));
    if (v < 0x80) break;
  }
  obu.insert(obu.end(), payload.begin(), payload.end());
  return Splice(file, old.at, old.size, obu);
}

// The sample's sequence header re-encoded to declare another size. aom writes still pictures
// with the reduced header: the size fields follow 10 bits of profile and level.
Bytes SequenceHeaderClaiming(const std::string& sample, uint64_t width, uint64_t height,
                             int n = 0) {
  const Bytes file = Sample(sample);
  const Obu old = FindSequenceHeader(file, n);
  const BitString bits =
      BitString::Of(std::span(file).subspan(old.payload, old.at + old.size - old.payload));
  size_t pos = 10;
  BitString header;
  header.bits.assign(bits.bits.begin(), bits.bits.begin() + long(pos));
  const int widthBits = int(bits.Take(pos, 4)) + 1;
  const int heightBits = int(bits.Take(pos, 4)) + 1;
  pos += size_t(widthBits + heightBits);
  header.Put(uint64_t(std::bit_width(width - 1) - 1), 4);
  header.Put(uint64_t(std::bit_width(height - 1) - 1), 4);
  header.Put(width - 1, std::bit_width(width - 1));
  header.Put(height - 1, std::bit_width(height - 1));
  header.AppendBody(bits, pos);
  return WithSequenceHeader(sample, header.Close(), n);
}

TEST(HeifCodedSizeTest, EachSamplesStreamsAreMeasured) {
  // The configurations first (grid tiles share one, the alpha has its own), then any
  // parameters in the items' data: AV1 keeps its sequence header there. The HEVC samples are
  // coded at 64x64 and cropped to 64x48 by libheif's encoder (a one-tile grid).
  const struct {
    const char* sample;
    const char* format;
    std::vector<CodedSize> sizes;
  } cases[] = {
      {"heic/pattern_q60.heic", "HEIF", {{64, 64}}},
      {"heic/pattern16_10bit.heic", "HEIF", {{64, 64}}},
      {"heic/pattern_alpha_q60.heic", "HEIF", {{64, 64}, {64, 64}}},
      {"heic/grid_2x2_irot270_phone.heic", "HEIF", {{64, 64}}},
      {"heif/pattern_irot90.heif", "HEIF", {{64, 64}}},
      {"avif/pattern_q60.avif", "AVIF", {{64, 48}}},
      {"avif/pattern16_10bit.avif", "AVIF", {{64, 48}}},
      {"avif/pattern_alpha_q60.avif", "AVIF", {{64, 48}, {64, 48}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodedSizesOf(Sample(c.sample), c.format), c.sizes) << c.sample;
  }
}

TEST(HeifCodedSizeTest, SubLayersAndChromaFormatsAreSteppedOver) {
  // SPSs written here from the start, each field a different width of bits before the size:
  // sub-layers with and without their own profile and level, 4:4:4 with its extra flag, and a
  // profile of zeros that needs emulation-prevention bytes.
  const struct {
    unsigned subLayersMinus1;
    unsigned profilePresent;  // a bit for each sub-layer
    unsigned levelPresent;
    unsigned chroma;
    uint32_t compatibility;
  } cases[] = {
      {0, 0, 0, 1, 0x60000000}, {0, 0, 0, 3, 0},       {1, 1, 1, 1, 0x60000000},
      {2, 1, 2, 0, 0},          {6, 0x7f, 0x7f, 2, 0}, {6, 0x55, 0x2a, 3, 0x40000000},
      {3, 0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    BitString b;
    b.Put(0x4201, 16);  // NAL unit header: an SPS
    b.Put(0, 4);
    b.Put(c.subLayersMinus1, 3);
    b.Put(1, 1);
    b.Put(0x01, 8);  // general profile: Main
    b.Put(c.compatibility, 32);
    b.Put(uint64_t(0x9) << 44, 48);
    b.Put(90, 8);
    for (unsigned i = 0; i < c.subLayersMinus1; ++i) {
      b.Put(c.profilePresent >> i & 1, 1);
      b.Put(c.levelPresent >> i & 1, 1);
    }
    if (c.subLayersMinus1 > 0) b.Put(0, 2 * (8 - int(c.subLayersMinus1)));
    for (unsigned i = 0; i < c.subLayersMinus1; ++i) {
      if (c.profilePresent >> i & 1) {
        b.Put(0x01, 8);
        b.Put(0, 32);
        b.Put(0, 48);
      }
      if (c.levelPresent >> i & 1) b.Put(0xff, 8);
    }
    b.Ue(0);
    b.Ue(c.chroma);
    if (c.chroma == 3) b.Put(0, 1);
    b.Ue(1234);
    b.Ue(567);
    b.Ue(0);  // conformance_window_flag and beyond: not read
    SCOPED_TRACE(std::to_string(c.subLayersMinus1) + " sub-layers-1, chroma " +
                 std::to_string(c.chroma));
    EXPECT_EQ(CodedSizesOf(WithSps("heic/pattern_q60.heic", Escape(b.Close())), "HEIF"),
              (std::vector<CodedSize>{{1234, 567}}));
  }
}

TEST(HeifCodedSizeTest, EveryAv1HeaderLayoutIsSteppedOver) {
  // Sequence headers written here, full rather than reduced: timing information with and
  // without a decoder model, several operating points, high levels (with a tier bit) and
  // initial display delays, each shifting the size fields.
  const struct {
    bool timing, equalInterval, decoderModel, displayDelay;
    unsigned operatingPoints;
    unsigned level;
  } cases[] = {
      {false, false, false, false, 1, 5}, {false, false, false, true, 3, 9},
      {true, false, false, false, 1, 12}, {true, true, false, true, 2, 3},
      {true, true, true, true, 32, 31},   {true, false, true, false, 4, 8},
  };
  for (const auto& c : cases) {
    BitString b;
    b.Put(0, 3);  // seq_profile
    b.Put(1, 1);  // still_picture
    b.Put(0, 1);  // reduced_still_picture_header
    b.Put(c.timing, 1);
    if (c.timing) {
      b.Put(1, 32);
      b.Put(25, 32);
      b.Put(c.equalInterval, 1);
      if (c.equalInterval) b.Ue(700);  // uvlc() is written as ue(v) is
      b.Put(c.decoderModel, 1);
      if (c.decoderModel) {
        b.Put(9, 5);  // buffer delays of 10 bits
        b.Put(1, 32);
        b.Put(4, 5);
        b.Put(4, 5);
      }
    }
    b.Put(c.displayDelay, 1);
    b.Put(c.operatingPoints - 1, 5);
    for (unsigned i = 0; i < c.operatingPoints; ++i) {
      b.Put(0x101, 12);
      b.Put(c.level, 5);
      if (c.level > 7) b.Put(1, 1);
      if (c.decoderModel) {
        b.Put(i % 2, 1);
        if (i % 2) {
          b.Put(0x3ff, 10);  // decoder_buffer_delay, encoder_buffer_delay, low_delay_mode_flag
          b.Put(0, 10);
          b.Put(1, 1);
        }
      }
      if (c.displayDelay) {
        b.Put(1 - i % 2, 1);
        if (i % 2 == 0) b.Put(9, 4);
      }
    }
    b.Put(10, 4);  // 11 bits of width
    b.Put(9, 4);   // 10 of height
    b.Put(1999, 11);
    b.Put(1000, 10);
    b.Put(0x5a, 8);  // what follows: not read
    SCOPED_TRACE(std::to_string(c.operatingPoints) + " operating points, level " +
                 std::to_string(c.level));
    EXPECT_EQ(CodedSizesOf(WithSequenceHeader("avif/pattern_q60.avif", b.Close()), "AVIF"),
              (std::vector<CodedSize>{{2000, 1001}}));
  }
}

TEST(HeifTest, AStreamLargerThanItsBoxSaysIsRefusedBeforeDecoding) {
  // ispe still says 64x48; the stream says 23170x23171: each side within what libheif checks,
  // the area just beyond our limit. dav1d would allocate that (over a gigabyte) before we saw
  // the decoded size; libde265 happens to refuse a width that is no multiple of 8, but the rule
  // is the same for both. The alpha is a stream of its own: the second hvcC of the HEIC
  // sample, the first data in the AVIF sample's mdat.
  const struct {
    const char* name;
    DecodeFunction decode;
    Bytes file;
  } cases[] = {
      {"heic", DecodeHeif, SpsClaiming("heic/pattern_q60.heic", 23170, 23171)},
      {"heic alpha", DecodeHeif, SpsClaiming("heic/pattern_alpha_q60.heic", 23170, 23171, 1)},
      {"heic grid tile", DecodeHeif, SpsClaiming("heic/grid_2x2_irot270_phone.heic", 23170, 23171)},
      {"avif", DecodeAvif, SequenceHeaderClaiming("avif/pattern_q60.avif", 23170, 23171)},
      {"avif alpha", DecodeAvif,
       SequenceHeaderClaiming("avif/pattern_alpha_q60.avif", 23170, 23171, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeError(c.decode, c.file), "Picture too large (23170 x 23171 pixels)") << c.name;
  }
  // The same rewriting within the limit is not refused: each sample rewritten to its own
  // coded size decodes as before (so the rewriting keeps the streams whole).
  auto same = [](const Picture& a, const Picture& b) {
    return testing::PixelsOf(a) == testing::PixelsOf(b);
  };
  EXPECT_PRED2(same, DecodeHeif(SpsClaiming("heic/pattern_q60.heic", 64, 64), ""),
               DecodeHeif(Sample("heic/pattern_q60.heic"), ""));
  EXPECT_PRED2(same, DecodeAvif(SequenceHeaderClaiming("avif/pattern_q60.avif", 64, 48), ""),
               DecodeAvif(Sample("avif/pattern_q60.avif"), ""));
}

TEST(HeifTest, DamagedStreamParametersAreInvalid) {
  const Bytes heic = Sample("heic/pattern_q60.heic");
  const Span sps = FindSps(heic);
  const Bytes spsBytes(heic.begin() + long(sps.at), heic.begin() + long(sps.at + sps.size));
  Bytes spsZeroed = heic;  // the SPS after its NAL header all zeros: an endless exp-Golomb code
  std::fill_n(spsZeroed.begin() + long(sps.at) + 2, sps.size - 2, 0);
  Bytes hvccOverrun = heic;  // the SPS's length beyond its hvcC
  PutBE(hvccOverrun, sps.at - 2, 2, 0x7fff);
  const Bytes avif = Sample("avif/pattern_q60.avif");
  const Obu header = FindSequenceHeader(avif);
  Bytes obuOverrun = avif;  // the OBU's size beyond the item's data
  obuOverrun[header.payload - 1] = 0x7f;
  // Each is refused by the walk itself (libheif and its decoders refuse them too, later).
  const struct {
    const char* name;
    DecodeFunction decode;
    Bytes file;
    std::string message;
  } cases[] = {
      {"SPS cut before its size", DecodeHeif,
       WithSps("heic/pattern_q60.heic", Bytes(spsBytes.begin(), spsBytes.begin() + 15)),
       "Cannot load image. Invalid or unexpected HEIF image format."},
      {"SPS of zeros", DecodeHeif, spsZeroed,
       "Cannot load image. Invalid or unexpected HEIF image format."},
      {"SPS running out of its hvcC", DecodeHeif, hvccOverrun,
       "Cannot load image. Invalid or unexpected HEIF image format."},
      {"sequence header cut before its size", DecodeAvif,
       WithSequenceHeader("avif/pattern_q60.avif", {0x18, 0x15}),
       "Cannot load image. Invalid or unexpected AVIF image format."},
      {"OBU running out of its item", DecodeAvif, obuOverrun,
       "Cannot load image. Invalid or unexpected AVIF image format."},
  };
  for (const auto& c : cases) {
    const std::string format = c.decode == DecodeAvif ? "AVIF" : "HEIF";
    EXPECT_EQ(ErrorText([&] { CodedSizesOf(c.file, format); }), c.message) << c.name;
    EXPECT_EQ(DecodeError(c.decode, c.file), c.message) << c.name;
  }
  // The item's data cut off by the end of the file is a short file.
  EXPECT_EQ(ErrorText([&] { CodedSizesOf(Bytes(avif.begin(), avif.end() - 10), "AVIF"); }),
            "Cannot load image. AVIF file is truncated.");
}

}  // namespace
}  // namespace tilora
