#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tilora {

// The order people expect of file names: runs of digits compare by their value ("img2"
// before "img10"), letters without regard to case ("Beach" beside "bay"). Names that this
// leaves equal ("a01" and "a1", "A" and "a") fall back to their bytes, so the order is total.
bool NaturalLess(std::string_view a, std::string_view b);

// The files directly inside folder whose extension Tilora reads, as full paths (folder joined
// with the name), in natural order of their names. Hidden files (names starting with ".",
// such as the "._IMG_0001.JPG" companions that some copies leave) and sub-folders are left
// out. Throws Error "Cannot open folder "%s". %s" when the folder cannot be read.
std::vector<std::string> PicturesInFolder(const std::string& folder);

}  // namespace tilora
