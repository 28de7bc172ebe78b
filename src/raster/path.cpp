/*
 * Splits a path into folder, name and extension by finding the last "/" and then the last "."
 * after it. Each public function builds on the two helpers that return those positions.
 */
#include "raster/path.h"

namespace tilora {

namespace {

size_t NameStart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// Where the extension's "." is, or npos; a "." in a folder name does not count.
size_t ExtensionDot(std::string_view path) {
  const size_t dot = path.rfind('.');
  // In "a.b/c" the dot at 1 lies before the name's start at 4, so "c" has no extension.
  return dot == std::string_view::npos || dot < NameStart(path) ? std::string_view::npos : dot;
}

}  // namespace

std::string FileNameOf(std::string_view path) {
  return std::string(path.substr(NameStart(path)));
}

std::string FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // A name in the root keeps "/" as its folder instead of an empty string.
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string BaseName(std::string_view path) {
  const size_t start = NameStart(path);
  const size_t dot = ExtensionDot(path);
  return std::string(
      path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
}

std::string ExtensionOf(std::string_view path) {
  const size_t dot = ExtensionDot(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string WithoutExtension(std::string_view path) {
  return std::string(path.substr(0, ExtensionDot(path)));
}

}  // namespace tilora
