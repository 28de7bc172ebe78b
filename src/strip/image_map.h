#pragma once

#include <string>
#include <vector>

#include "raster/rect.h"

namespace tilora {

// The area lines of one build, one per thumbnail rectangle, in list order.
using MapEntries = std::vector<std::string>;

// Appends the area line of one thumbnail. name is the file name without its folder.
void AddMapEntry(MapEntries& entries, const Rect& rect, const std::string& name);

// The map file's path for a picture path: its last extension replaced by ".html".
std::string MapFilePath(const std::string& picturePath);

// The map file's contents, CR LF after every line.
std::string MapFileText(const std::string& picturePath, int width, int height,
                        const MapEntries& entries);

// Writes the map file beside the picture, replacing any earlier one only when complete.
void WriteMapFile(const std::string& picturePath, int width, int height, const MapEntries& entries);

// The file name of a list entry: the text after its last "/".
std::string FileNameOf(const std::string& entry);

}  // namespace tilora
