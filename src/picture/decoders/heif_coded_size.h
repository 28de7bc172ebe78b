#pragma once

// The sizes a HEIF or AVIF file's coded streams declare. libheif hands each stream to its
// decoder as it is, and the decoder allocates the size the stream itself states (HEVC's
// sequence parameter set, AV1's sequence header), whatever the file's ispe box claims; so
// that size is read here, from the file's bytes, before anything is decoded.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tilora {

struct CodedSize {
  int64_t width = 0;
  int64_t height = 0;
  bool operator==(const CodedSize&) const = default;
};

// The size in every HEVC sequence parameter set and AV1 sequence header of the file: those in
// its hvcC and av1C properties (each coded image's: grid tiles and alpha alike), then those in
// the data of the items they belong to, which the decoder reads after them. A structure that
// cannot be read throws the format's invalid-image error; one that runs past the end of the
// file, its truncated-file error.
std::vector<CodedSize> CodedSizesOf(std::span<const uint8_t> file, const std::string& format);

// Refuses, with CheckPictureSize's error, a file any of whose coded streams declares more
// pixels than the limit.
void CheckCodedSizes(std::span<const uint8_t> file, const std::string& format);

}  // namespace tilora
