#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "strip/strip_settings.h"

namespace tilora {

struct CliOptions {
  std::string output;
  std::vector<std::string> files;
  int width = 800;
  int cols = 3;
  StripSettings settings;
  bool map = false;
  std::optional<uint32_t> seed;
  bool help = false;
  bool version = false;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Throws UsageError for anything it cannot
// take. Width and columns are clamped to the window's ranges (200..2000, 1..12), the frame
// width to 0..5, as the window's fields clamp them when left.
CliOptions ParseCliOptions(const std::vector<std::string>& args);

extern const char* const kCliHelp;

}  // namespace tilora
