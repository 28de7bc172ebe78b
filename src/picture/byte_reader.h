#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "picture/checked_math.h"

namespace tilora {

// Bounds-checked reading of a file's bytes. Running off the end throws
// "Cannot load image. <format> file is truncated." so a short file is its own error.
class ByteReader {
 public:
  ByteReader(std::span<const uint8_t> data, std::string format)
      : data_(data), format_(std::move(format)) {}

  size_t Size() const { return data_.size(); }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  std::span<const uint8_t> Data() const { return data_; }

  void Seek(size_t pos) {
    if (pos > data_.size()) Truncated();
    pos_ = pos;
  }
  void Skip(size_t n) {
    Need(n);
    pos_ += n;
  }

  uint8_t U8() {
    Need(1);
    return data_[pos_++];
  }
  uint16_t U16LE() {
    Need(2);
    uint16_t v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint16_t U16BE() {
    Need(2);
    uint16_t v = uint16_t(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  uint32_t U32LE() {
    Need(4);
    uint32_t v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 |
                 uint32_t(data_[pos_ + 2]) << 16 | uint32_t(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  uint32_t U32BE() {
    Need(4);
    uint32_t v = uint32_t(data_[pos_]) << 24 | uint32_t(data_[pos_ + 1]) << 16 |
                 uint32_t(data_[pos_ + 2]) << 8 | uint32_t(data_[pos_ + 3]);
    pos_ += 4;
    return v;
  }
  int16_t S16LE() { return int16_t(U16LE()); }
  int16_t S16BE() { return int16_t(U16BE()); }
  int32_t S32LE() { return int32_t(U32LE()); }
  int32_t S32BE() { return int32_t(U32BE()); }

  // n bytes in place; the span stays valid as long as the data.
  std::span<const uint8_t> Bytes(size_t n) {
    Need(n);
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  void Read(void* out, size_t n) {
    Need(n);
    std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
  }

  // Throws the decoder's "invalid" error: "Cannot load image. Invalid or unexpected
  // <format> image format."
  [[noreturn]] void Invalid() const;
  [[noreturn]] void Truncated() const;
  const std::string& FormatName() const { return format_; }

 private:
  void Need(size_t n) const {
    if (n > data_.size() - pos_) Truncated();
  }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  std::string format_;
};

// The messages decoders use, in one place so they read alike.
[[noreturn]] void ThrowInvalidImage(const std::string& format);
[[noreturn]] void ThrowTruncatedImage(const std::string& format);

// The most bytes (or pixels) that one byte of data can give under the compressions whose
// output is bounded: deflate about 1032 (258-byte matches of about two bits each), LZW with
// 12-bit codes about 2730 (a code stands for at most 4094 values), byte runs of two bytes
// for at most 128 or 255 values.
inline constexpr uint64_t kDeflateMaxRatio = 1032;
inline constexpr uint64_t kLzwMaxRatio = 2730;
inline constexpr uint64_t kPackBitsMaxRatio = 64;

// A picture is allocated only when the data left can hold it: fewer bytes than the smallest
// that could give `amount` at the best ratio is a truncated file, refused before the
// allocation (a header alone must not cost the picture's memory).
inline void CheckDataCanHold(size_t available, uint64_t amount, uint64_t maxRatio,
                             const std::string& format) {
  if (uint64_t(available) < amount / maxRatio) ThrowTruncatedImage(format);
}

}  // namespace tilora
