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
  std::string key = path.substr(dot, 4);
  for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (key == ".gif") return SaveFormat::Gif;
  if (key == ".png") return SaveFormat::Png;
  if (key == ".bmp") return SaveFormat::Bmp;
  return SaveFormat::Jpeg;
}

void SaveStripAs(const std::string& path, const Bitmap& strip, bool transparent,
                 const std::optional<CompanionFile>& companion) {
  SafeFile out(path);
  // Created before the picture is encoded: a map that cannot be created (a folder of that
  // name, say) fails the save before any work.
  std::optional<SafeFile> other;
  if (companion) other.emplace(companion->path);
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
  }
  if (!other) {
    out.Commit();
    return;
  }
  other->Write(companion->text.data(), companion->text.size());
  SafeFile::CommitTogether({&out, &*other});
}

}  // namespace tilora
