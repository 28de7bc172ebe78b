#include "save/save_strip.h"

#include <cctype>

#include "gif/gif_writer.h"
#include "raster/path.h"
#include "raster/safe_file.h"

namespace tilora {

SaveFormat SaveFormatFor(const std::string& path) {
  std::string extension = ExtensionOf(path);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The whole extension counts for WebP, so ".web" or ".webm" stay JPEG; for the others,
  // only the "." and the next three characters do.
  if (extension == "webp") return SaveFormat::Webp;
  const std::string key = "." + extension.substr(0, 3);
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
      WriteGifFile(out, strip, transparent, TransparentColorOf(strip));
      break;
    }
    case SaveFormat::Jpeg:
      WriteJpeg(out, strip);
      break;
    case SaveFormat::Webp:
      WriteWebp(out, strip);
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
