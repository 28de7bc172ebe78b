#include "strip/image_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tilora {
namespace {

TEST(AreaLine, FormatsOneEntry) {
  struct Case {
    Rect rect;
    const char* name;
    const char* line;
  } cases[] = {
      {{10, 43, 267, 234},
       "beach.jpg",
       R"(<area shape = "rect" coords="10,43,267,234" alt="beach" href="beach.jpg"/>)"},
      {{1, 2, 3, 4},
       "old.town.png",
       R"(<area shape = "rect" coords="1,2,3,4" alt="old.town" href="old.town.png"/>)"},
      {{1, 2, 3, 4},
       "README",
       R"(<area shape = "rect" coords="1,2,3,4" alt="README" href="README"/>)"},
      // Written as computed: bottom above top stays.
      {{10, 140, 267, 139},
       "flat.jpg",
       R"(<area shape = "rect" coords="10,140,267,139" alt="flat" href="flat.jpg"/>)"},
      {{-3, 0, 0, -1}, "a.b", R"(<area shape = "rect" coords="-3,0,0,-1" alt="a" href="a.b"/>)"},
      // Blanks and non-ASCII letters stand as they are.
      {{0, 0, 1, 1},
       "Strand Müller.jpg",
       R"(<area shape = "rect" coords="0,0,1,1" alt="Strand Müller" href="Strand Müller.jpg"/>)"},
      // Names are outside input: escaped for HTML, and the link still reaches the file.
      {{0, 0, 1, 1},
       "a\"b<c>&'d.jpg",
       R"(<area shape = "rect" coords="0,0,1,1" alt="a&quot;b&lt;c&gt;&amp;&#39;d" href="a&quot;b&lt;c&gt;&amp;&#39;d.jpg"/>)"},
      {{0, 0, 1, 1},
       "50% #1?.jpg",
       R"(<area shape = "rect" coords="0,0,1,1" alt="50% #1?" href="50%25 %231%3F.jpg"/>)"},
      // A ":" before any "/" would be read as a scheme: such a name links "./" + name, so
      // the link is always a relative path to the file.
      {{0, 0, 1, 1},
       "javascript:alert(1).png",
       R"x(<area shape = "rect" coords="0,0,1,1" alt="javascript:alert(1)" href="./javascript:alert(1).png"/>)x"},
      {{0, 0, 1, 1},
       "JavaScript:alert(\"x\")#.png",
       R"x(<area shape = "rect" coords="0,0,1,1" alt="JavaScript:alert(&quot;x&quot;)#" href="./JavaScript:alert(&quot;x&quot;)%23.png"/>)x"},
      {{0, 0, 1, 1},
       "data:text,50%?.gif",
       R"(<area shape = "rect" coords="0,0,1,1" alt="data:text,50%?" href="./data:text,50%25%3F.gif"/>)"},
      {{0, 0, 1, 1},
       ":x.jpg",
       R"(<area shape = "rect" coords="0,0,1,1" alt=":x" href="./:x.jpg"/>)"},
  };
  for (const Case& c : cases) EXPECT_EQ(AreaLine(MapEntry{c.rect, c.name}), c.line);
}

TEST(MapFile, PathRule) {
  struct Case {
    const char* picture;
    const char* map;
  } cases[] = {{"web/summer.2009.jpg", "web/summer.2009.html"},
               {"/a/b.c/strip", "/a/b.c/strip.html"},
               {"strip.PNG", "strip.html"},
               {"a\\b:c.jpg", "a\\b:c.html"}};
  for (const Case& c : cases) EXPECT_EQ(MapFilePath(c.picture), c.map);
}

TEST(MapFile, TextIsExactWithCrLfAfterEveryLine) {
  const MapEntries e = {{{10, 43, 267, 234}, "beach.jpg"}};
  EXPECT_EQ(MapFileText("web/summer.2009.jpg", 800, 269, e),
            "<html>\r\n<body>\r\n"
            "<img src=\"summer.2009.jpg\" width=\"800\" height=\"269\" alt=\"summer\" "
            "usemap=\"#summer\" />\r\n"
            "<map name=\"summer\">\r\n"
            "<area shape = \"rect\" coords=\"10,43,267,234\" alt=\"beach\" href=\"beach.jpg\"/>\r\n"
            "</map>\r\n</body>\r\n</html>\r\n");
  // No entries: the map line is followed directly by "</map>".
  EXPECT_EQ(MapFileText("x.png", 1, 2, {}),
            "<html>\r\n<body>\r\n<img src=\"x.png\" width=\"1\" height=\"2\" alt=\"x\" "
            "usemap=\"#x\" />\r\n<map name=\"x\">\r\n</map>\r\n</body>\r\n</html>\r\n");
  // The picture's own name is a link too: a ":" in it makes it "./" + name.
  EXPECT_NE(
      MapFileText("web/vbscript:msgbox.jpg", 1, 2, {}).find("<img src=\"./vbscript:msgbox.jpg\""),
      std::string::npos);
  // A name without a "." keeps a usable map name.
  EXPECT_NE(MapFileText("dir/strip", 1, 1, {}).find("<map name=\"strip\">"), std::string::npos);
}

TEST(MapFile, WriteReplacesAndFailsWithoutLoss) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tilora-map-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string pic = (dir / "s.jpg").string();
  const MapEntries e = {{{1, 2, 3, 4}, "a.jpg"}};
  WriteMapFile(pic, 10, 20, e);
  WriteMapFile(pic, 10, 20, e);  // replaced without a question
  std::ifstream f(dir / "s.html", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(), MapFileText(pic, 10, 20, e));
  const std::string bad = (dir / "missing" / "s.jpg").string();
  try {
    WriteMapFile(bad, 1, 1, e);
    FAIL();
  } catch (const std::exception& ex) {
    EXPECT_EQ(std::string(ex.what()), "Cannot create file \"" +
                                          (dir / "missing" / "s.html").string() +
                                          "\". No such file or directory");
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tilora
