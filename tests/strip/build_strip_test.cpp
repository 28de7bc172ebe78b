#include "strip/build_strip.h"

#include <gtest/gtest.h>

#include "strip/text.h"
#include "strip_test_util.h"

namespace tilora {
namespace {

using testing::PictureFolder;
using testing::TestHost;

class BuildStripTest : public ::testing::Test {
 protected:
  BuildStripTest() : folder_("build-strip") {
    host_.settings.backgroundColor = ColorSetting::Plain(Color(10, 20, 30));
    // Plain rectangles without a frame, so the thumbnails show exactly where they lie.
    host_.settings.style = ImageStyle::Rectangle;
    host_.settings.frameWidth = 0;
    landscape_ = folder_.Png("land.png", 160, 120, QColor(200, 0, 0));
    portrait_ = folder_.Png("port.png", 120, 160, QColor(0, 200, 0));
  }
  PictureFolder folder_;
  TestHost host_;
  std::string landscape_, portrait_;
};

TEST_F(BuildStripTest, DefaultLayoutOfThreeAndSevenFiles) {
  host_.files = {landscape_, portrait_, landscape_};
  StripResult r = BuildStrip(host_, 3, 800);
  EXPECT_EQ(r.bitmap.Width(), 800);
  EXPECT_EQ(r.bitmap.Height(), 269);
  EXPECT_EQ(r.grid, (StripGrid{261, 3, 8, 3}));
  EXPECT_EQ(host_.cellRect, (Rect{0, 0, 261, 261}));
  EXPECT_FALSE(r.failure);
  EXPECT_EQ(r.mapEntries, (MapEntries{{{10, 43, 267, 234}, "land.png"},
                                      {{304, 10, 495, 267}, "port.png"},
                                      {{532, 43, 789, 234}, "land.png"}}));
  EXPECT_EQ(r.files, (std::vector<std::string>{landscape_, portrait_, landscape_}));
  EXPECT_EQ(host_.steps, 3);
  EXPECT_EQ(host_.shown.back(), landscape_);
  // The thumbnail covers its rectangle and nothing more.
  EXPECT_EQ(r.bitmap.Pixel(10, 43), Color(200, 0, 0));
  EXPECT_EQ(r.bitmap.Pixel(266, 233), Color(200, 0, 0));
  EXPECT_EQ(r.bitmap.Pixel(10, 42), Color(10, 20, 30));
  EXPECT_EQ(r.bitmap.Pixel(304, 10), Color(0, 200, 0));
  EXPECT_EQ(r.bitmap.Pixel(303, 10), Color(10, 20, 30));

  host_.files.resize(7, landscape_);
  r = BuildStrip(host_, 3, 800);
  EXPECT_EQ(r.bitmap.Height(), 799);
  ASSERT_EQ(r.mapEntries.size(), 7u);
  // Seventh file: row 2, column 0.
  EXPECT_EQ(r.mapEntries[6].rect, (Rect{10, 565, 267, 756}));
}

TEST_F(BuildStripTest, BackgroundsAndEdges) {
  host_.files = {landscape_};
  host_.colors.light3D = Color(1, 1, 1);
  host_.colors.darkShadow3D = Color(2, 2, 2);
  host_.settings.frameColor = ColorSetting::Plain(Color(3, 3, 3));

  host_.settings.edge = EdgeStyle::ThreeD;
  StripResult r = BuildStrip(host_, 3, 800);
  const int W = 800, H = 269;
  for (auto [x, y, c] : std::vector<std::tuple<int, int, Color>>{{0, 0, Color(1, 1, 1)},
                                                                 {W - 2, 0, Color(1, 1, 1)},
                                                                 {W - 1, 0, Color(2, 2, 2)},
                                                                 {0, H - 2, Color(1, 1, 1)},
                                                                 {0, H - 1, Color(2, 2, 2)},
                                                                 {1, 1, Color(1, 1, 1)},
                                                                 {W - 2, 1, Color(2, 2, 2)},
                                                                 {2, 2, Color(10, 20, 30)},
                                                                 {W - 1, H - 1, Color(2, 2, 2)},
                                                                 {W - 3, 2, Color(10, 20, 30)}}) {
    EXPECT_EQ(r.bitmap.Pixel(x, y), c) << x << "," << y;
  }
  EXPECT_FALSE(r.transparent);

  host_.settings.edge = EdgeStyle::Plain;
  r = BuildStrip(host_, 3, 800);
  EXPECT_EQ(r.bitmap.Pixel(0, 0), Color(3, 3, 3));
  EXPECT_EQ(r.bitmap.Pixel(W - 1, H - 1), Color(3, 3, 3));
  EXPECT_EQ(r.bitmap.Pixel(1, 1), Color(10, 20, 30));

  host_.settings.edge = EdgeStyle::None;
  r = BuildStrip(host_, 3, 800);
  EXPECT_EQ(r.bitmap.Pixel(0, 0), Color(10, 20, 30));

  // "Graphic" with nothing chosen: white, no edge, whatever the edge style.
  host_.settings.background = BackgroundMode::Graphic;
  host_.settings.edge = EdgeStyle::ThreeD;
  r = BuildStrip(host_, 3, 800);
  EXPECT_EQ(r.bitmap.Pixel(0, 0), kWhite);
  EXPECT_EQ(r.bitmap.Pixel(400, 5), kWhite);

  // A chosen graphic is tiled from (0, 0), then the edge is drawn.
  host_.settings.backgroundGraphic = folder_.Png("tile.png", 3, 2, QColor(50, 60, 70));
  r = BuildStrip(host_, 3, 800);
  EXPECT_EQ(r.bitmap.Pixel(0, 0), Color(1, 1, 1));
  EXPECT_EQ(r.bitmap.Pixel(400, 5), Color(50, 60, 70));
  EXPECT_EQ(r.bitmap.Pixel(W - 3, H - 3), Color(50, 60, 70));

  host_.settings.background = BackgroundMode::Transparent;
  r = BuildStrip(host_, 3, 800);
  EXPECT_TRUE(r.transparent);
  EXPECT_EQ(r.bitmap.Pixel(0, 0), kSeeThrough);
  EXPECT_EQ(r.bitmap.Pixel(0, H - 1), kSeeThrough);
  EXPECT_EQ(r.bitmap.Pixel(W - 1, 0), kSeeThrough);
}

TEST_F(BuildStripTest, CreditLineSitsBottomRightOnABoxWhenTransparent) {
  host_.files = {landscape_};
  host_.settings.background = BackgroundMode::Transparent;
  host_.settings.backgroundColor = ColorSetting::Plain(Color(0, 0, 255));
  StripResult r = BuildStrip(host_, 3, 800);
  const TextFont font = CreditFont();
  const int advance = TextAdvance("Created with Tilora", font);
  const int x = 800 - advance - 10, y = 269 - 18;
  EXPECT_EQ(TextLineHeight(font), 15);  // Liberation Sans stands in for Arial: 12 + 3
  EXPECT_EQ(r.bitmap.Pixel(x, y), Color(0, 0, 255));
  EXPECT_EQ(r.bitmap.Pixel(x - 1, y), kSeeThrough);
  EXPECT_EQ(r.bitmap.Pixel(x, y - 1), kSeeThrough);
  EXPECT_EQ(r.bitmap.Pixel(x + advance, y), kSeeThrough);
  // The glyphs are painted on the box; nothing of them strays outside it.
  int glyph = 0;
  for (int yy = y; yy < y + 15; ++yy)
    for (int xx = x; xx < x + advance; ++xx) glyph += r.bitmap.Pixel(xx, yy) != Color(0, 0, 255);
  EXPECT_GT(glyph, 20);
  for (int xx = x - 3; xx < 800; ++xx) EXPECT_EQ(r.bitmap.Pixel(xx, y - 1), kSeeThrough);

  // On a colour background only the glyphs are painted.
  host_.settings.background = BackgroundMode::Color;
  host_.settings.edge = EdgeStyle::None;
  r = BuildStrip(host_, 3, 800);
  EXPECT_EQ(r.bitmap.Pixel(x, y), Color(0, 0, 255));
  int changed = 0;
  for (int yy = y; yy < y + 15; ++yy)
    for (int xx = x; xx < x + advance; ++xx) changed += r.bitmap.Pixel(xx, yy) != Color(0, 0, 255);
  EXPECT_GT(changed, 20);
}

TEST_F(BuildStripTest, AFailingFileEndsTheBuildQuietly) {
  const std::string bad = folder_.Raw("broken.png", "not a png at all");
  host_.files = {landscape_, portrait_, bad, landscape_, landscape_};
  StripResult r = BuildStrip(host_, 3, 800);
  EXPECT_EQ(r.grid.count, 2);
  EXPECT_EQ(r.mapEntries.size(), 2u);
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->file, bad);
  EXPECT_FALSE(r.failure->reason.empty());
  EXPECT_EQ(r.bitmap.Height(), 2 * 265 + 4);
  EXPECT_EQ(r.bitmap.Pixel(20, 300), Color(10, 20, 30));  // the fourth cell stays empty

  for (const std::string& missing :
       {folder_.Path("gone.jpg"), folder_.Path("noextension"), folder_.Path("x.unknown")}) {
    host_.files = {landscape_, missing};
    r = BuildStrip(host_, 3, 800);
    EXPECT_EQ(r.grid.count, 1) << missing;
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->file, missing);
  }
}

TEST_F(BuildStripTest, StopAfterTheThirdThumbnail) {
  host_.files.assign(6, landscape_);
  host_.onMessages = [](TestHost& h) { h.stop = h.steps == 3; };
  StripResult r = BuildStrip(host_, 3, 800);
  EXPECT_EQ(r.grid.count, 3);
  EXPECT_EQ(r.mapEntries.size(), 3u);
  EXPECT_FALSE(r.failure);
}

TEST_F(BuildStripTest, TheFileListIsReadLive) {
  // Entries added during the build fill empty cells of the grid, never a new row.
  host_.files = {landscape_, landscape_};
  host_.onMessages = [this](TestHost& h) {
    if (h.files.size() < 10) h.files.push_back(portrait_);
  };
  StripResult r = BuildStrip(host_, 3, 800);
  EXPECT_EQ(r.grid.count, 3);
  EXPECT_EQ(r.bitmap.Height(), 269);

  // A shorter list ends the build at its end.
  host_.files = {landscape_, landscape_, landscape_, landscape_};
  host_.steps = 0;
  host_.onMessages = [](TestHost& h) {
    if (h.steps == 1) h.files.resize(2);
  };
  r = BuildStrip(host_, 3, 800);
  EXPECT_EQ(r.grid.count, 2);
  EXPECT_FALSE(r.failure);

  // A list that shrank below the position asked for: the failure names the position, and no
  // file, since the list no longer has one there.
  host_.files = {landscape_, landscape_, landscape_, landscape_};
  host_.steps = 0;
  host_.onMessages = [](TestHost& h) {
    if (h.steps == 2) h.files.resize(1);
  };
  r = BuildStrip(host_, 3, 800);
  EXPECT_EQ(r.grid.count, 2);
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->index, 2);
  EXPECT_EQ(r.failure->file, "");
  EXPECT_EQ(r.failure->reason.rfind("List index out of bounds", 0), 0u);
}

// Width 800, 3 columns, 7 thumbnails: cell 261, cells from (8, 8).
TEST(StripGrid, CellAtFindsTheThumbnailUnderAPoint) {
  const StripGrid grid{261, 3, 8, 7};
  struct Case {
    int x, y, index;
  } cases[] = {
      {300, 10, 1},  {300, 270, 4},  {10, 530, 6},   {265, 100, 0}, {790, 10, 2},
      {8, 8, 0},     {268, 268, 0},  {269, 8, 1},    {4, 100, -1},  {100, 7, -1},
      {795, 10, -1}, {300, 790, -1}, {-300, 10, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(grid.CellAt(c.x, c.y), c.index) << c.x << "," << c.y;
  EXPECT_EQ((StripGrid{}).CellAt(10, 10), -1);  // before any build: no cells
}

// On a see-through strip, text is drawn without blended edges: a caption that runs off its
// thumbnail onto the background leaves no pixel that mixes the text with the see-through
// colour, which a transparent viewer would show as a pink fringe.
TEST_F(BuildStripTest, TextOnASeeThroughStripHasNoBlendedEdges) {
  const std::string narrow =
      folder_.Png("a_long_name_that_runs_far_past_its_thumbnail.png", 30, 160, QColor(0, 200, 0));
  host_.files = {narrow, narrow};
  host_.settings.number = true;
  host_.settings.filename = true;
  host_.settings.frameWidth = 0;
  auto fringes = [](const Bitmap& b) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        const Color p = b.Pixel(x, y);
        n += p != kSeeThrough && p.r == p.b && p.r > p.g;
      }
    return n;
  };
  host_.settings.background = BackgroundMode::Transparent;
  StripResult r = BuildStrip(host_, 3, 800);
  ASSERT_TRUE(r.transparent);
  EXPECT_EQ(fringes(r.bitmap), 0);
  int text = 0;  // the captions are there, in their own colour
  for (int y = 0; y < r.bitmap.Height(); ++y)
    for (int x = 0; x < r.bitmap.Width(); ++x) text += r.bitmap.Pixel(x, y) == kBlack;
  EXPECT_GT(text, 100);

  // The fixture shows the fault: on a background of that colour, smooth edges blend.
  host_.settings.background = BackgroundMode::Color;
  host_.settings.backgroundColor = ColorSetting::Plain(kSeeThrough);
  EXPECT_GT(fringes(BuildStrip(host_, 3, 800).bitmap), 0);
}

TEST_F(BuildStripTest, FailuresBeforeTheThumbnailsReachTheCaller) {
  host_.files = {landscape_};
  host_.settings.background = BackgroundMode::Graphic;
  host_.settings.backgroundGraphic = folder_.Path("deleted.png");
  EXPECT_THROW(BuildStrip(host_, 3, 800), Error);
  EXPECT_EQ(host_.cellRect, (Rect{0, 0, 261, 261}));  // already stored
  // Every failure of the background graphic names the file, then says why.
  struct Case {
    std::string file;
    std::string reason;
  } cases[] = {
      {folder_.Path("back.xyz"), "Unknown picture file extension (.xyz)"},
      {folder_.Raw("cut.png", "\x89PNG\r\n\x1a\n not really"), ""},
  };
  for (const Case& c : cases) {
    host_.settings.backgroundGraphic = c.file;
    try {
      BuildStrip(host_, 3, 800);
      ADD_FAILURE() << c.file;
    } catch (const Error& e) {
      const std::string head = "Cannot load the background graphic \"" + c.file + "\". ";
      EXPECT_EQ(std::string(e.what()).substr(0, head.size()), head);
      EXPECT_GT(std::string(e.what()).size(), head.size());
      if (!c.reason.empty()) {
        EXPECT_EQ(e.what(), head + c.reason);
      }
    }
  }
  // A strip too large to be created.
  host_.settings.background = BackgroundMode::Color;
  host_.files.assign(400000, landscape_);
  EXPECT_THROW(BuildStrip(host_, 1, 2000), Error);
}

}  // namespace
}  // namespace tilora
