#include "picture/picture_folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "picture/picture_loader.h"
#include "raster/error.h"

namespace tilora {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// -1, 0 or 1 as the run of digits a compares with the run b by value; runs of any length
// (a date, a long counter) compare without overflow.
int CompareNumbers(std::string_view a, std::string_view b) {
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

size_t DigitsFrom(std::string_view s, size_t i) {
  size_t end = i;
  while (end < s.size() && IsDigit(s[end])) ++end;
  return end;
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const size_t ei = DigitsFrom(a, i), ej = DigitsFrom(b, j);
      if (const int c = CompareNumbers(a.substr(i, ei - i), b.substr(j, ej - j)); c != 0) {
        return c < 0;
      }
      i = ei;
      j = ej;
      continue;
    }
    const unsigned char x = static_cast<unsigned char>(Lower(a[i]));
    const unsigned char y = static_cast<unsigned char>(Lower(b[j]));
    if (x != y) return x < y;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return j < b.size();  // the shorter rest comes first
  return a < b;
}

std::vector<std::string> PicturesInFolder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    throw Error(Format("Cannot open folder \"%s\". %s", folder.c_str(), std::strerror(errno)));
  }
  const std::string prefix = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
  std::vector<std::string> names;
  int readError = 0;
  for (;;) {
    errno = 0;  // readdir reports its failures only through errno
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      readError = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.' || FindPictureFormat(name) == nullptr) continue;
    // A link to a picture counts as the picture; a folder named like one does not.
    struct stat st;
    if (::stat((prefix + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  if (readError != 0) {
    throw Error(Format("Cannot open folder \"%s\". %s", folder.c_str(), std::strerror(readError)));
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  for (std::string& name : names) name = prefix + name;
  return names;
}

DroppedPictures PicturesOfDrop(const std::vector<std::string>& paths) {
  DroppedPictures dropped;
  for (const std::string& path : paths) {
    // A link to a folder is the folder, as the file manager showed it.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      for (std::string& picture : PicturesInFolder(path)) {
        dropped.pictures.push_back(std::move(picture));
      }
    } else if (FindPictureFormat(path) != nullptr) {
      dropped.pictures.push_back(path);
    } else {
      ++dropped.leftOut;
    }
  }
  return dropped;
}

}  // namespace tilora
