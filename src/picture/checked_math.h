#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "raster/error.h"

namespace tilora {

// Header arithmetic for decoders: every size computed from file bytes goes through these,
// so that an overflow becomes an error instead of a short allocation.
class CorruptError : public Error {
 public:
  using Error::Error;
};

inline size_t CheckedMul(size_t a, size_t b, const char* what = "size") {
  if (a != 0 && b > std::numeric_limits<size_t>::max() / a) {
    throw CorruptError(std::string("Cannot load image. Invalid ") + what + " (overflow).");
  }
  return a * b;
}

inline size_t CheckedAdd(size_t a, size_t b, const char* what = "size") {
  if (b > std::numeric_limits<size_t>::max() - a) {
    throw CorruptError(std::string("Cannot load image. Invalid ") + what + " (overflow).");
  }
  return a + b;
}

}  // namespace tilora
