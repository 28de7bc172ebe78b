#pragma once

// Plumbing the decoder tests share: building byte strings, dumping pixels, and checking that
// bad input is refused with an Error.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "picture/picture_loader.h"
#include "raster/error.h"
#include "test_util.h"

namespace tilora::testing {

using Bytes = std::vector<uint8_t>;
using ::testing::HasSubstr;

inline Bytes BytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// Big-endian writes over bytes already in place (U16/U32 append little-endian ones).
inline void PutBE16(Bytes& b, size_t at, unsigned v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}

inline void PutBE32(Bytes& b, size_t at, uint32_t v) {
  PutBE16(b, at, v >> 16);
  PutBE16(b, at + 2, v & 0xffff);
}

// The whole file, or nothing when it cannot be read.
inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// A corpus sample's bytes, by its path in the corpus ("webp/lossless.webp"); a missing
// sample fails the test by name instead of passing as an empty file.
inline Bytes CorpusSample(const std::string& name) {
  Bytes b = ReadBytes(std::string(TILORA_CORPUS) + "/" + name);
  if (b.empty()) throw std::runtime_error("missing sample " + name);
  return b;
}

// Rows top-down, each pixel as RRGGBB and each row closed by "/ ": one string to compare, so
// a failure shows the whole picture.
inline std::string Pixels(const Picture& p) {
  std::string s;
  for (int y = 0; y < p.Height(); ++y) {
    for (int x = 0; x < p.Width(); ++x) {
      char buf[16];
      snprintf(buf, sizeof buf, "%06X ", unsigned(p.pixels.Pixel(x, y).Rgb()));
      s += buf;
    }
    s += "/ ";
  }
  return s;
}

// Every pixel as 0xRRGGBB, rows top-down.
inline std::vector<uint32_t> PixelsOf(const Picture& p) {
  std::vector<uint32_t> out;
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) out.push_back(p.pixels.Pixel(x, y).Rgb());
  return out;
}

// The message of the Error that decoding file throws, or "(no error)".
inline std::string DecodeError(DecodeFunction decode, const Bytes& file,
                               const std::string& path = "") {
  return ErrorText([&] { decode(file, path); });
}

// One row of a table of decoding cases: rows top-down as Pixels() writes them, and the alpha
// bytes (none for an opaque picture).
struct DecodeCase {
  const char* name;
  Bytes file;
  const char* pixels;
  Bytes alpha;
};

// Each case (a name, a file as bytes or text, the Pixels() it gives and, where the case has one,
// its alpha; without one the picture must have none) must decode to just that.
template <class Cases>
void ExpectEachDecodes(DecodeFunction decode, const Cases& cases, const std::string& path,
                       const char* format = nullptr) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file(std::begin(c.file), std::end(c.file));
    Picture p = decode(file, path);
    EXPECT_EQ(Pixels(p), c.pixels);
    if constexpr (requires { c.alpha; }) {
      EXPECT_EQ(p.alpha, c.alpha);
    } else {
      EXPECT_FALSE(p.HasAlpha());
    }
    if (format) {
      EXPECT_EQ(p.format, format);
    }
  }
}

// Each case (a name and a file, as bytes or text) must be refused with an Error.
template <class Cases>
void ExpectEachRejected(DecodeFunction decode, const Cases& cases, const std::string& path) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file(std::begin(c.file), std::end(c.file));
    EXPECT_THROW(decode(file, path), Error);
  }
}

}  // namespace tilora::testing
