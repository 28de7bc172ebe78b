#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "picture/picture.h"

namespace tilora {

// A decoder reads a whole file's bytes; path is given for formats that look beside the
// file (a Dr. Halo palette) or hand it to a helper program. It throws Error on bad input.
using DecodeFunction = Picture (*)(std::span<const uint8_t> data, const std::string& path);

struct PictureFormat {
  std::string extension;    // lower case, without the dot
  std::string description;  // as the open dialog shows it
  std::string decoderName;  // the kind of graphic, e.g. "JPEG", "GraphicEx Targa"
  DecodeFunction decode;
};

// The 48 registrations of the classic formats, then HEIF, AVIF, WebP and JPEG XL; oldest
// first.
const std::vector<PictureFormat>& PictureFormatList();

// The decoder for a file name by its extension (after the last "/"), newest registration
// first, case ignored; nullptr for an unregistered extension.
const PictureFormat* FindPictureFormat(std::string_view fileName);

// Loads a picture file. Errors: "Unknown picture file extension (.%s)",
// "Cannot open file "%s". %s", or the decoder's own message.
Picture LoadPicture(const std::string& path);

// Loads a picture file to show it fitted into boxWidth x boxHeight: a JPEG is decoded only as
// large as that needs (see DecodeJpegReduced), any other picture in full (a metafile is left
// for the caller to render at the size it shows). fullWidth x fullHeight is the picture's own
// upright size. Errors as LoadPicture.
ReducedPicture LoadPictureForDisplay(const std::string& path, int boxWidth, int boxHeight);

// One entry of a file dialog's list of types: the text it shows and the name patterns it
// matches ("*.jpg").
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// The open dialog's file types built from PictureFormatList: "All" with every pattern, then
// one entry per registration, newest first.
std::vector<FileFilter> PictureFilters();

}  // namespace tilora
