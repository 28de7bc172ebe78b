#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "strip/strip_settings.h"

namespace tilora {

struct CliOptions {
  std::string output;
  // FILE arguments as given: pictures, or folders whose pictures are taken.
  std::vector<std::string> files;
  // --files-from LIST, in order: files of names, one a line; "-" is standard input.
  std::vector<std::string> fileLists;
  int width = kStripWidthRange.initial;
  int cols = kColumnsRange.initial;
  StripSettings settings;
  bool map = false;
  std::optional<uint32_t> seed;
  int jobs = 0;  // threads of the work pool; 0 for one per core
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

// The pictures of the strip, in order: the FILE arguments, then the names of each list. A
// folder, given or listed, stands for the pictures directly inside it in natural order
// (PicturesInFolder). In a list, empty lines are passed over and a line's final "\r" is
// dropped. Throws UsageError when a list cannot be read or nothing is left, and Error when a
// folder cannot be read.
std::vector<std::string> CollectPictureFiles(const CliOptions& options, std::FILE* standardInput);

extern const char* const kCliHelp;

}  // namespace tilora
