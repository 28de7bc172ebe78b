#include "save/save_strip.h"

#include <cctype>

#include "gif/gif_writer.h"
#include "raster/safe_file.h"

namespace tilora {

SaveFormat SaveFormatFor(const std::string& path) {
  // The extension starts at the last "." of the file's own name; a "." in a folder name
  // does not count.
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return SaveFormat::Jpeg;
  }
  std::string extension = path.substr(dot);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The whole extension, not its first four characters: ".web" or ".webm" stay JPEG.
  if (extension == ".webp") return SaveFormat::Webp;
  const std::string key = extension.substr(0, 4);
  if (key == ".gif") return SaveFormat::Gif;
  if (key == ".png") return SaveFormat::Png;
  if (key == ".bmp") return SaveFormat::Bmp;
  return SaveFormat::Jpeg;
}

void SaveStripAs(const std::string& path, const Bitmap& strip, bool transparent) {
  SafeFile out(path);
  switch (SaveFormatFor(path)) {
    case SaveFormat::Bmp:
      WriteBmp(out, strip);
      break;
    case SaveFormat::Png:
      WritePng(out, strip, transparent);
      break;
    case SaveFormat::Gif: {
      Color key = strip.IsEmpty() ? Color() : strip.Pixel(0, strip.Height() - 1);
      WriteGifFile(out, strip, transparent, key);
      break;
    }
    case SaveFormat::Jpeg:
      WriteJpeg(out, strip);
      break;
    case SaveFormat::Webp:
      WriteWebp(out, strip);
      break;
  }
  out.Commit();
}

}  // namespace tilora
