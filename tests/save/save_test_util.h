/*
 * Helpers shared by the save tests. They build repeatable input strips, read back and decode what
 * writers produce, and make a sink fail after a set number of bytes, as a full disk would. A
 * fixture gives each test its own empty folder, lists what is left in it and removes it
 * afterwards.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "raster/bitmap.h"
#include "raster/byte_sink.h"
#include "raster/error.h"

namespace tilora::testing {

// A strip with a different colour in every pixel, repeatable from the seed.
inline Bitmap NoiseStrip(int width, int height, uint32_t seed) {
  Bitmap b(width, height);
  uint32_t s = seed;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A linear congruential step; the low bits of such a generator repeat quickly, so each pixel
      // takes the top 24 bits of the state.
      s = s * 1664525u + 1013904223u;
      b.SetPixel(x, y, Color::FromRgb(s >> 8));
    }
  }
  return b;
}

inline std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  // Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline uint32_t Be32(const uint8_t* p) {
  // Reads four bytes as a big-endian unsigned value, the way PNG stores its lengths and sizes.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Takes `limit` bytes, then fails the way a full disk does.
class FailingSink : public ByteSink {
 public:
  explicit FailingSink(size_t limit) : limit_(limit) {}
  void Write(const void*, size_t size) override {
    // Checks before counting, so a write that would cross the limit fails whole and the count
    // stays at what was accepted; a zero-size write never fails.
    if (written_ + size > limit_) throw WriteError();
    written_ += size;
  }

 private:
  size_t limit_;
  size_t written_ = 0;
};

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs and different tests out of each
    // other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("tilora-save-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run that did not reach TearDown.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      names.push_back(e.path().filename().string());
    }
    // Sorted, because directory_iterator gives no particular order.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::filesystem::path dir_;
};

}  // namespace tilora::testing
