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

// What a drop of files and folders adds to the file list.
struct DroppedPictures {
  std::vector<std::string> pictures;
  // Dropped files whose extension Tilora cannot read; never added, but told to the user.
  int leftOut = 0;
};

// The pictures among dropped paths, in the order dropped: a file whose extension Tilora reads
// as it is (whether it loads is the build's to say, as for files picked with Select), a folder
// replaced by PicturesInFolder. The other files inside a dropped folder were not dropped one
// by one and are not counted as left out; sub-folders are not entered. Throws PicturesInFolder's
// Error for a folder that cannot be read.
DroppedPictures PicturesOfDrop(const std::vector<std::string>& paths);

}  // namespace tilora
