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
  int width = kStripWidthRange.initial;
  int cols = kColumnsRange.initial;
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
// take. Width, columns and frame width are clamped to the ranges the window's fields clamp
// them to when left.
CliOptions ParseCliOptions(const std::vector<std::string>& args);

extern const char* const kCliHelp;

}  // namespace tilora
