#include "gif/lzw.h"

#include <vector>

namespace tilora::gif {
namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kTableLimit = 4095;

// Packs codes least significant bit first into sub-blocks of up to 255 bytes, handing the
// sink large pieces rather than one call per block.
class CodeWriter {
 public:
  explicit CodeWriter(ByteSink& out) : out_(out) { buffer_.reserve(kFlushSize + 256); }

  void Put(int code, int bits) {
    bits_ |= uint64_t(code) << count_;
    count_ += bits;
    while (count_ >= 8) {
      PutByte(uint8_t(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }

  void Finish() {
    if (count_ > 0) PutByte(uint8_t(bits_));
    bits_ = 0;
    count_ = 0;
    EndBlock();
    buffer_.push_back(0);
    out_.Write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  static constexpr size_t kFlushSize = 64 * 1024;

  void PutByte(uint8_t b) {
    block_[blockSize_++] = b;
    if (blockSize_ == 255) EndBlock();
  }

  void EndBlock() {
    if (blockSize_ == 0) return;
    buffer_.push_back(uint8_t(blockSize_));
    buffer_.insert(buffer_.end(), block_, block_ + blockSize_);
    blockSize_ = 0;
    if (buffer_.size() >= kFlushSize) {
      out_.Write(buffer_.data(), buffer_.size());
      buffer_.clear();
    }
  }

  ByteSink& out_;
  std::vector<uint8_t> buffer_;
  uint8_t block_[255];
  int blockSize_ = 0;
  uint64_t bits_ = 0;
  int count_ = 0;
};

}  // namespace

void WriteLzwData(ByteSink& out, std::span<const uint8_t> indices, int minCodeSize) {
  const uint8_t codeSizeByte = uint8_t(minCodeSize);
  out.Write(&codeSizeByte, 1);

  const int clearCode = 1 << minCodeSize;
  const int endCode = clearCode + 1;
  int codeBits = minCodeSize + 1;
  int nextCode = endCode + 1;

  // The string table: the code of (prefix code, index) sits at child[prefix << minCodeSize
  // | index]. Entries are never erased; one counts only while its code is below nextCode and
  // the code still stands for that very pair, so a clear code costs nothing.
  std::vector<uint16_t> child(size_t(1) << (kMaxCodeBits + minCodeSize));
  std::vector<uint16_t> prefixOf(size_t(1) << kMaxCodeBits);
  std::vector<uint8_t> indexOf(size_t(1) << kMaxCodeBits);

  CodeWriter writer(out);
  writer.Put(clearCode, codeBits);
  // The decoder adds a table entry after every code but the first after a clear and widens
  // its codes once the table fills the current width; the writer widens in step.
  auto putCode = [&](int code) {
    writer.Put(code, codeBits);
    if (nextCode >= (1 << codeBits) && codeBits < kMaxCodeBits) ++codeBits;
  };

  if (!indices.empty()) {
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
      const int index = indices[i];
      const size_t slot = size_t(prefix) << minCodeSize | size_t(index);
      const int code = child[slot];
      if (code > endCode && code < nextCode && prefixOf[size_t(code)] == prefix &&
          indexOf[size_t(code)] == index) {
        prefix = code;
        continue;
      }
      putCode(prefix);
      child[slot] = uint16_t(nextCode);
      prefixOf[size_t(nextCode)] = uint16_t(prefix);
      indexOf[size_t(nextCode)] = uint8_t(index);
      if (++nextCode == kTableLimit) {
        writer.Put(clearCode, codeBits);
        codeBits = minCodeSize + 1;
        nextCode = endCode + 1;
      }
      prefix = index;
    }
    putCode(prefix);
  }
  writer.Put(endCode, codeBits);
  writer.Finish();
}

}  // namespace tilora::gif
