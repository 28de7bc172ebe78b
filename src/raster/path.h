#pragma once

#include <string>
#include <string_view>

namespace tilora {

// The parts of a path, split at the last "/" (on Linux "\" and ":" are ordinary characters
// of a file name) and at the last "." of the name. Every module splits paths only here.

// The name without its folder: the text after the last "/".
std::string FileNameOf(std::string_view path);
// The folder without the trailing "/": "." for a bare name, "/" for a name in the root.
std::string FolderOf(std::string_view path);
// The name without its folder and without its last extension.
std::string BaseName(std::string_view path);
// The extension of the name without its ".": the text after the last "." of the name, empty
// when the name has none.
std::string ExtensionOf(std::string_view path);
// The path without the last extension of its name (the "." removed too).
std::string WithoutExtension(std::string_view path);

}  // namespace tilora
