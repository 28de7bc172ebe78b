#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tilora {

// Where a writer puts its bytes. File sinks throw WriteError when the bytes cannot be
// written, so writers need no error paths of their own.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(const void* data, size_t size) = 0;
};

// Collects everything in memory; tests and in-memory encoders use it.
class VectorSink : public ByteSink {
 public:
  void Write(const void* data, size_t size) override {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  std::vector<uint8_t> bytes;
};

}  // namespace tilora
