// A small walk of the file's boxes (meta, its iloc, idat and iprp, the properties in ipco and
// their items in ipma) to every coded stream's parameters. Nothing here recurses: the boxes
// looked into are at known places, and each stream is a flat run of NAL units or OBUs.
#include "picture/decoders/heif_coded_size.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "picture/byte_reader.h"
#include "raster/bitmap.h"

namespace tilora {

namespace {

constexpr uint32_t FourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

enum Codec : unsigned { kHevc = 1, kAv1 = 2 };

// A box's contents: running past their end is damage (the box says it holds them), not a
// file cut short.
class Contents {
 public:
  Contents(std::span<const uint8_t> bytes, const std::string& format) : r_(bytes, format) {}

  // n (at most 8) bytes, big-endian.
  uint64_t Be(size_t n) {
    Need(n);
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | r_.U8();
    return v;
  }
  std::span<const uint8_t> Bytes(size_t n) {
    Need(n);
    return r_.Bytes(n);
  }
  void Skip(size_t n) {
    Need(n);
    r_.Skip(n);
  }
  size_t Remaining() const { return r_.Remaining(); }
  [[noreturn]] void Invalid() const { r_.Invalid(); }

 private:
  void Need(size_t n) const {
    if (n > r_.Remaining()) r_.Invalid();
  }
  ByteReader r_;
};

// Bits, most significant first, of a parameter set or sequence header; running out of them is
// a damaged header.
class Bits {
 public:
  Bits(std::span<const uint8_t> bytes, const std::string& format)
      : bytes_(bytes), format_(format) {}

  uint32_t Read(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | Bit();
    return v;
  }
  void Skip(size_t n) {
    if (n > bytes_.size() * 8 - pos_) ThrowInvalidImage(format_);
    pos_ += n;
  }
  // HEVC's ue(v): a value of 32 bits at most, so at most 31 leading zeros.
  uint64_t Ue() {
    int zeros = 0;
    while (Bit() == 0) {
      if (++zeros > 31) ThrowInvalidImage(format_);
    }
    return (uint64_t(1) << zeros) - 1 + Read(zeros);
  }
  // AV1's uvlc(), skipped as dav1d reads it: after 32 zeros it stops, taking the value as the
  // largest.
  void SkipUvlc() {
    int zeros = 0;
    while (Bit() == 0) {
      if (++zeros == 32) return;
    }
    Skip(size_t(zeros));
  }

 private:
  uint32_t Bit() {
    if (pos_ >= bytes_.size() * 8) ThrowInvalidImage(format_);
    const uint32_t bit = bytes_[pos_ / 8] >> (7 - pos_ % 8) & 1;
    ++pos_;
    return bit;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  const std::string& format_;
};

// The fields up to the picture size take at most about 130 bytes (a profile, tier and level
// for each of seven sub-layers, four exp-Golomb values); what follows them is not read.
constexpr size_t kSpsBytesRead = 512;

// HEVC's sequence parameter set: a NAL unit whose type is 33.
bool IsSps(std::span<const uint8_t> nal) {
  return nal.size() >= 2 && (nal[0] >> 1 & 0x3f) == 33;
}

CodedSize SpsSize(std::span<const uint8_t> nal, const std::string& format) {
  // The payload without its emulation-prevention bytes (a 3 after two zeros), as the decoder
  // reads it.
  std::vector<uint8_t> rbsp;
  int zeros = 0;
  for (uint8_t b : nal.first(std::min(nal.size(), kSpsBytesRead))) {
    if (zeros >= 2 && b == 3) {
      zeros = 0;
      continue;
    }
    rbsp.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  Bits bits(rbsp, format);
  bits.Skip(16);  // NAL unit header
  bits.Skip(4);   // sps_video_parameter_set_id
  const uint32_t subLayersMinus1 = bits.Read(3);
  bits.Skip(1);  // sps_temporal_id_nesting_flag
  // profile_tier_level: the general profile, tier and level (96 bits), then which sub-layers
  // carry their own, padded to eight sub-layers' worth of flags, then theirs (88 and 8 bits).
  bits.Skip(96);
  bool profilePresent[8] = {};
  bool levelPresent[8] = {};
  for (uint32_t i = 0; i < subLayersMinus1; ++i) {
    profilePresent[i] = bits.Read(1) != 0;
    levelPresent[i] = bits.Read(1) != 0;
  }
  if (subLayersMinus1 > 0) bits.Skip(2 * (8 - subLayersMinus1));
  for (uint32_t i = 0; i < subLayersMinus1; ++i) {
    if (profilePresent[i]) bits.Skip(88);
    if (levelPresent[i]) bits.Skip(8);
  }
  bits.Ue();                         // sps_seq_parameter_set_id
  if (bits.Ue() == 3) bits.Skip(1);  // chroma_format_idc 4:4:4: separate_colour_plane_flag
  const uint64_t width = bits.Ue();
  const uint64_t height = bits.Ue();
  return {int64_t(width), int64_t(height)};
}

CodedSize SequenceHeaderSize(std::span<const uint8_t> payload, const std::string& format) {
  Bits bits(payload, format);
  bits.Skip(3);  // seq_profile
  bits.Skip(1);  // still_picture
  if (bits.Read(1)) {
    bits.Skip(5);  // reduced_still_picture_header: one seq_level_idx
  } else {
    bool decoderModelInfo = false;
    uint32_t bufferDelayBits = 0;
    if (bits.Read(1)) {                   // timing_info_present_flag
      bits.Skip(64);                      // num_units_in_display_tick, time_scale
      if (bits.Read(1)) bits.SkipUvlc();  // equal_picture_interval: num_ticks_per_picture_minus_1
      decoderModelInfo = bits.Read(1) != 0;
      if (decoderModelInfo) {
        bufferDelayBits = bits.Read(5) + 1;
        bits.Skip(32 + 5 + 5);
      }
    }
    const bool initialDisplayDelay = bits.Read(1) != 0;
    const uint32_t operatingPoints = bits.Read(5) + 1;
    for (uint32_t i = 0; i < operatingPoints; ++i) {
      bits.Skip(12);                       // operating_point_idc
      if (bits.Read(5) > 7) bits.Skip(1);  // seq_level_idx, seq_tier
      if (decoderModelInfo && bits.Read(1)) bits.Skip(2 * size_t(bufferDelayBits) + 1);
      if (initialDisplayDelay && bits.Read(1)) bits.Skip(4);
    }
  }
  const int widthBits = int(bits.Read(4)) + 1;
  const int heightBits = int(bits.Read(4)) + 1;
  const int64_t width = int64_t(bits.Read(widthBits)) + 1;
  const int64_t height = int64_t(bits.Read(heightBits)) + 1;
  return {width, height};
}

// A run of AV1 OBUs (an av1C's configOBUs, or an item's data): each sequence header's size.
void ScanObus(std::span<const uint8_t> obus, const std::string& format,
              std::vector<CodedSize>& sizes) {
  Contents c(obus, format);
  while (c.Remaining() > 0) {
    const uint8_t header = uint8_t(c.Be(1));
    if (header & 0x80) c.Invalid();  // obu_forbidden_bit
    const unsigned type = header >> 3 & 15;
    if (header & 4) c.Skip(1);  // obu_extension_flag
    uint64_t size = c.Remaining();
    if (header & 2) {  // obu_has_size_field: leb128, as dav1d takes it (at most 8 bytes)
      size = 0;
      for (int i = 0;; ++i) {
        if (i == 8) c.Invalid();
        const uint64_t b = c.Be(1);
        size |= (b & 0x7f) << (7 * i);
        if (!(b & 0x80)) break;
      }
      if (size > c.Remaining()) c.Invalid();
    }
    const auto payload = c.Bytes(size_t(size));
    if (type == 1) sizes.push_back(SequenceHeaderSize(payload, format));
  }
}

// An hvcC box's arrays of NAL units: each parameter set's size.
void ScanHvcc(std::span<const uint8_t> body, const std::string& format,
              std::vector<CodedSize>& sizes) {
  Contents c(body, format);
  c.Skip(22);  // the general profile, chroma, bit depths, frame rate and NAL length size
  const uint64_t arrays = c.Be(1);
  for (uint64_t a = 0; a < arrays; ++a) {
    c.Skip(1);  // array_completeness, NAL_unit_type
    const uint64_t units = c.Be(2);
    for (uint64_t u = 0; u < units; ++u) {
      const auto nal = c.Bytes(size_t(c.Be(2)));
      if (IsSps(nal)) sizes.push_back(SpsSize(nal, format));
    }
  }
}

// An HEVC item's data as libheif passes it on: NAL units after a 4-byte length each.
void ScanHevcData(std::span<const uint8_t> data, const std::string& format,
                  std::vector<CodedSize>& sizes) {
  Contents c(data, format);
  while (c.Remaining() > 0) {
    const auto nal = c.Bytes(size_t(c.Be(4)));
    if (IsSps(nal)) sizes.push_back(SpsSize(nal, format));
  }
}

struct Box {
  uint32_t type;
  size_t body;  // where its contents start in the file
  size_t end;
};

// The box at pos, which must end by `end`: past the end of the file it is cut short, past the
// end of the box holding it, damaged.
Box BoxAt(ByteReader& file, size_t pos, size_t end) {
  auto overrun = [&] {
    if (end == file.Size()) file.Truncated();
    file.Invalid();
  };
  if (end - pos < 8) overrun();
  file.Seek(pos);
  uint64_t size = file.U32BE();
  const uint32_t type = file.U32BE();
  if (size == 1) {
    if (end - file.Position() < 8) overrun();
    const uint64_t high = file.U32BE();
    size = high << 32 | file.U32BE();
  } else if (size == 0) {
    size = end - pos;  // to the end of what holds it
  }
  if (size < file.Position() - pos) file.Invalid();
  if (size > end - pos) overrun();
  return {type, file.Position(), pos + size_t(size)};
}

std::vector<Box> BoxesIn(ByteReader& file, size_t from, size_t end) {
  std::vector<Box> boxes;
  for (size_t pos = from; pos < end; pos = boxes.back().end) boxes.push_back(BoxAt(file, pos, end));
  return boxes;
}

const Box* First(const std::vector<Box>& boxes, uint32_t type) {
  auto it = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.type == type; });
  return it == boxes.end() ? nullptr : &*it;
}

// A full box's contents, after its version and flags.
size_t FullBoxBody(const ByteReader& file, const Box& box) {
  if (box.end - box.body < 4) file.Invalid();
  return box.body + 4;
}

using Extents = std::vector<std::pair<size_t, size_t>>;  // offset in the file, length

// Where the data of each item in `wanted` lies, from iloc. Items in another file, or built
// from other items, are left out: libheif decodes neither.
std::map<uint32_t, Extents> ItemData(ByteReader& file, const Box& iloc, const Box* idat,
                                     const std::map<uint32_t, unsigned>& wanted) {
  const std::string& format = file.FormatName();
  const size_t start = iloc.body;
  Contents c(file.Data().subspan(start, iloc.end - start), format);
  const uint64_t version = c.Be(1);
  c.Skip(3);
  if (version > 2) c.Invalid();
  const uint64_t sizes = c.Be(2);
  const size_t offsetSize = sizes >> 12 & 15;
  const size_t lengthSize = sizes >> 8 & 15;
  const size_t baseSize = sizes >> 4 & 15;
  const size_t indexSize = version > 0 ? sizes & 15 : 0;
  for (size_t s : {offsetSize, lengthSize, baseSize, indexSize}) {
    if (s != 0 && s != 4 && s != 8) c.Invalid();
  }
  std::map<uint32_t, Extents> items;
  const uint64_t count = c.Be(version < 2 ? 2 : 4);
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t id = uint32_t(c.Be(version < 2 ? 2 : 4));
    const uint64_t method = version > 0 ? c.Be(2) & 15 : 0;
    const uint64_t reference = c.Be(2);
    const uint64_t base = c.Be(baseSize);
    const uint64_t extentCount = c.Be(2);
    // Extents of no bytes each would all be the same one, the whole rest: many of them are only
    // a way to make the loop below long.
    if (offsetSize + lengthSize + indexSize == 0 && extentCount > 1) c.Invalid();
    Extents extents;
    for (uint64_t e = 0; e < extentCount; ++e) {
      c.Skip(indexSize);
      const uint64_t offset = c.Be(offsetSize);
      const uint64_t length = c.Be(lengthSize);
      if (reference != 0 || method > 1 || !wanted.contains(id)) continue;
      // Offsets are in the file, or (construction method 1) in idat's contents.
      size_t origin = 0;
      size_t limit = file.Size();
      if (method == 1) {
        if (!idat) c.Invalid();
        origin = idat->body;
        limit = idat->end;
      }
      const uint64_t room = limit - origin;
      if (base > room || offset > room - base) {
        if (method == 1) c.Invalid();
        file.Truncated();
      }
      const size_t from = origin + size_t(base + offset);
      if (length > limit - from) {
        if (method == 1) c.Invalid();
        file.Truncated();
      }
      // A length of 0 stands for all the rest.
      extents.emplace_back(from, length == 0 ? limit - from : size_t(length));
    }
    if (!extents.empty()) items.emplace(id, std::move(extents));
  }
  return items;
}

}  // namespace

std::vector<CodedSize> CodedSizesOf(std::span<const uint8_t> data, const std::string& format) {
  ByteReader file(data, format);
  std::vector<CodedSize> sizes;

  // The first meta box at the top is the one libheif reads; what follows it is not looked at.
  const Box* meta = nullptr;
  Box box{};
  for (size_t pos = 0; pos < file.Size() && !meta; pos = box.end) {
    box = BoxAt(file, pos, file.Size());
    if (box.type == FourCC("meta")) meta = &box;
  }
  if (!meta) return sizes;
  const std::vector<Box> inMeta = BoxesIn(file, FullBoxBody(file, *meta), meta->end);
  const Box* iprp = First(inMeta, FourCC("iprp"));
  if (!iprp) return sizes;
  const std::vector<Box> inIprp = BoxesIn(file, iprp->body, iprp->end);
  const Box* ipco = First(inIprp, FourCC("ipco"));
  if (!ipco) return sizes;

  // Every property holding a coded stream's configuration, by its index (from 1) in ipco.
  const std::vector<Box> properties = BoxesIn(file, ipco->body, ipco->end);
  std::vector<unsigned> codecOf(properties.size() + 1, 0);
  for (size_t i = 0; i < properties.size(); ++i) {
    const Box& p = properties[i];
    const auto body = data.subspan(p.body, p.end - p.body);
    if (p.type == FourCC("hvcC")) {
      codecOf[i + 1] = kHevc;
      ScanHvcc(body, format, sizes);
    } else if (p.type == FourCC("av1C")) {
      codecOf[i + 1] = kAv1;
      Contents c(body, format);
      c.Skip(4);  // marker, version, profile, level, chroma and delay fields
      ScanObus(c.Bytes(c.Remaining()), format, sizes);
    }
  }

  // The items that have one: their data follows the configuration into the decoder, and may
  // hold parameter sets of its own (AV1's always does).
  std::map<uint32_t, unsigned> codecOfItem;
  for (const Box& ipma : inIprp) {
    if (ipma.type != FourCC("ipma")) continue;
    Contents c(data.subspan(ipma.body, ipma.end - ipma.body), format);
    const uint64_t version = c.Be(1);
    const bool wideIndex = (c.Be(3) & 1) != 0;
    const uint64_t entries = c.Be(4);
    for (uint64_t e = 0; e < entries; ++e) {
      const uint32_t item = uint32_t(c.Be(version < 1 ? 2 : 4));
      const uint64_t associations = c.Be(1);
      for (uint64_t a = 0; a < associations; ++a) {
        const uint64_t index = wideIndex ? c.Be(2) & 0x7fff : c.Be(1) & 0x7f;
        if (index >= codecOf.size()) c.Invalid();
        if (codecOf[index]) codecOfItem[item] |= codecOf[index];
      }
    }
  }
  const Box* iloc = First(inMeta, FourCC("iloc"));
  if (codecOfItem.empty() || !iloc) return sizes;

  // Items sharing the same data are read once; beyond that, no more data than the file holds
  // is read, so overlapping items cannot make the walk cost a multiple of the file.
  std::set<Extents> seen;
  uint64_t total = 0;
  for (const auto& [item, extents] :
       ItemData(file, *iloc, First(inMeta, FourCC("idat")), codecOfItem)) {
    if (!seen.insert(extents).second) continue;
    std::vector<uint8_t> joined;
    for (const auto& [offset, length] : extents) {
      total += length;
      if (total > data.size()) file.Invalid();
      if (extents.size() > 1)
        joined.insert(joined.end(), data.begin() + ptrdiff_t(offset),
                      data.begin() + ptrdiff_t(offset + length));
    }
    const std::span<const uint8_t> itemData =
        extents.size() > 1 ? std::span<const uint8_t>(joined)
                           : data.subspan(extents[0].first, extents[0].second);
    const unsigned codecs = codecOfItem.at(item);
    if (codecs & kHevc) ScanHevcData(itemData, format, sizes);
    if (codecs & kAv1) ScanObus(itemData, format, sizes);
  }
  return sizes;
}

void CheckCodedSizes(std::span<const uint8_t> file, const std::string& format) {
  for (const CodedSize& size : CodedSizesOf(file, format))
    CheckPictureSize(size.width, size.height);
}

}  // namespace tilora
