#pragma once

#include <string>
#include <vector>

#include "raster/rect.h"

namespace tilora {

// One thumbnail of a strip as its image map links it: the thumbnail's rectangle and the
// picture's file name without its folder.
struct MapEntry {
  Rect rect;
  std::string name;
  friend bool operator==(const MapEntry&, const MapEntry&) = default;
};

// The map entries of one build, one per thumbnail rectangle, in list order.
using MapEntries = std::vector<MapEntry>;

// The map file's line for one entry: an HTML area linking its rectangle to its file.
std::string AreaLine(const MapEntry& entry);

// The map file's path for a picture path: its last extension replaced by ".html".
std::string MapFilePath(const std::string& picturePath);

// The map file's contents, CR LF after every line.
std::string MapFileText(const std::string& picturePath, int width, int height,
                        const MapEntries& entries);

// Writes the map file beside the picture, replacing any earlier one only when complete.
void WriteMapFile(const std::string& picturePath, int width, int height, const MapEntries& entries);

}  // namespace tilora
