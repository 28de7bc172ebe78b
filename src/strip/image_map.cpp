#include "strip/image_map.h"

#include "raster/error.h"
#include "raster/path.h"
#include "raster/safe_file.h"

namespace tilora {

namespace {

// File names are outside input: a name must not be able to end an attribute or open a tag.
std::string EscapeHtml(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// In a link, "%", "#" and "?" would be read as an escape, a fragment or a query; encoded,
// the link still reaches the file. Blanks and non-ASCII letters stand as they are. A ":"
// before any "/" would make the name a scheme ("javascript:alert(1).png" runs as script),
// so such a name is written as "./" + name: always a relative path to the file.
std::string EscapeLink(const std::string& s) {
  std::string encoded;
  encoded.reserve(s.size() + 2);
  const size_t colon = s.find(':');
  if (colon != std::string::npos && colon < s.find('/')) encoded = "./";
  for (char c : s) {
    switch (c) {
      case '%':
        encoded += "%25";
        break;
      case '#':
        encoded += "%23";
        break;
      case '?':
        encoded += "%3F";
        break;
      default:
        encoded += c;
    }
  }
  return EscapeHtml(encoded);
}

}  // namespace

std::string AreaLine(const MapEntry& entry) {
  const Rect& r = entry.rect;
  return Format("<area shape = \"rect\" coords=\"%d,%d,%d,%d\" alt=\"%s\" href=\"%s\"/>", r.left,
                r.top, r.right, r.bottom, EscapeHtml(BaseName(entry.name)).c_str(),
                EscapeLink(entry.name).c_str());
}

std::string MapFilePath(const std::string& picturePath) {
  return WithoutExtension(picturePath) + ".html";
}

std::string MapFileText(const std::string& picturePath, int width, int height,
                        const MapEntries& entries) {
  const std::string name = FileNameOf(picturePath);
  std::string base = name.substr(0, name.find('.'));
  if (base.empty()) {
    // A name without a "." before its first character would give an empty map name and a
    // dangling usemap reference; the whole name still identifies the map.
    base = name;
  }
  const std::string b = EscapeHtml(base);
  std::string text;
  auto line = [&text](const std::string& s) {
    text += s;
    text += "\r\n";
  };
  line("<html>");
  line("<body>");
  line(Format("<img src=\"%s\" width=\"%d\" height=\"%d\" alt=\"%s\" usemap=\"#%s\" />",
              EscapeLink(name).c_str(), width, height, b.c_str(), b.c_str()));
  line(Format("<map name=\"%s\">", b.c_str()));
  for (const MapEntry& e : entries) line(AreaLine(e));
  line("</map>");
  line("</body>");
  line("</html>");
  return text;
}

void WriteMapFile(const std::string& picturePath, int width, int height,
                  const MapEntries& entries) {
  const std::string text = MapFileText(picturePath, width, height, entries);
  SafeFile file(MapFilePath(picturePath));
  file.Write(text.data(), text.size());
  file.Commit();
}

}  // namespace tilora
