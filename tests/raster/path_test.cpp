/*
 * Checks that FileNameOf, FolderOf, BaseName, ExtensionOf and WithoutExtension split each path in
 * kCases as expected.
 */
#include "raster/path.h"

#include <gtest/gtest.h>

namespace tilora {
namespace {

// The expected parts of one path. For example, "/a/.hidden" has extension "hidden" and an empty
// base name, and a bare name has folder ".". A trailing "." gives an empty extension, yet
// WithoutExtension still drops it.
struct PathCase {
  const char* path;
  const char* fileName;
  const char* folder;
  const char* baseName;
  const char* extension;
  const char* withoutExtension;
};

// A "." in a folder is no extension; "\" and ":" are ordinary characters on Linux.
const PathCase kCases[] = {
    {"/pics/beach.jpg", "beach.jpg", "/pics", "beach", "jpg", "/pics/beach"},
    {"beach.tar.gz", "beach.tar.gz", ".", "beach.tar", "gz", "beach.tar"},
    {"/root.png", "root.png", "/", "root", "png", "/root"},
    {"/a.b/noext", "noext", "/a.b", "noext", "", "/a.b/noext"},
    {"/a/.hidden", ".hidden", "/a", "", "hidden", "/a/"},
    {"/a/trailing.", "trailing.", "/a", "trailing", "", "/a/trailing"},
    {"c:\\x\\y.bmp", "c:\\x\\y.bmp", ".", "c:\\x\\y", "bmp", "c:\\x\\y"},
    {"/folder/", "", "/folder", "", "", "/folder/"},
    {"", "", ".", "", "", ""},
};

TEST(Path, SplitsEveryPathTheSameWay) {
  for (const PathCase& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileNameOf(c.path), c.fileName);
    EXPECT_EQ(FolderOf(c.path), c.folder);
    EXPECT_EQ(BaseName(c.path), c.baseName);
    EXPECT_EQ(ExtensionOf(c.path), c.extension);
    EXPECT_EQ(WithoutExtension(c.path), c.withoutExtension);
  }
}

}  // namespace
}  // namespace tilora
