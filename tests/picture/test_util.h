#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "raster/error.h"

namespace tilora::testing {

inline std::vector<uint8_t> ReadTestFile(const std::string& relative) {
  std::ifstream in(std::filesystem::path(TILORA_TEST_DATA) / relative, std::ios::binary);
  if (!in) throw std::runtime_error("missing test file " + relative);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The message of the Error that f throws, or "(no error)".
inline std::string ErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace tilora::testing
