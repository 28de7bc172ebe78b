// Pictures decoded ahead on the work pool: the strip, its failures and its list changes come
// out exactly as from a build that decodes each picture when it reaches it (one job), STOP
// cancels what is not needed, and the decoded pixels waiting stay within their budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "picture/picture_loader.h"
#include "raster/error.h"
#include "raster/work_pool.h"
#include "strip/build_strip.h"
#include "strip_test_util.h"

namespace tilora {
namespace {

using namespace std::chrono_literals;
using testing::PictureFolder;
using testing::TestHost;

// A host that counts its decodes and can slow them down or make them fail.
class CountingHost : public TestHost {
 public:
  mutable std::atomic<int> started{0};
  mutable std::atomic<int> running{0};
  mutable std::atomic<int> mostAhead{0};  // decodes begun beyond the thumbnails drawn
  std::atomic<int> drawn{0};
  std::function<Picture(const std::string&)> load;  // instead of the picture loader
  std::chrono::milliseconds delay{0};

  Picture Load(const std::string& file) const override {
    const int n = started.fetch_add(1) + 1;
    int seen = mostAhead.load();
    while (n - drawn.load() > seen && !mostAhead.compare_exchange_weak(seen, n - drawn.load())) {
    }
    running.fetch_add(1);
    struct Leave {
      std::atomic<int>& running;
      ~Leave() { running.fetch_sub(1); }
    } leave{running};
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    return load ? load(file) : LoadPicture(file);
  }
  void StepProgress() override {
    TestHost::StepProgress();
    drawn.fetch_add(1);
  }
};

// Builds with the work pool at `jobs` threads.
StripResult BuildWithJobs(StripHost& host, int jobs, int cols, int width) {
  SetWorkerCount(jobs);
  StripResult result = BuildStrip(host, cols, width);
  SetWorkerCount(0);
  return result;
}

void ExpectSameStrip(const StripResult& a, const StripResult& b) {
  EXPECT_TRUE(a.bitmap == b.bitmap);
  EXPECT_EQ(a.transparent, b.transparent);
  EXPECT_EQ(a.mapEntries, b.mapEntries);
  EXPECT_EQ(a.grid, b.grid);
  EXPECT_EQ(a.files, b.files);
  ASSERT_EQ(a.failure.has_value(), b.failure.has_value());
  if (a.failure) {
    EXPECT_EQ(a.failure->index, b.failure->index);
    EXPECT_EQ(a.failure->file, b.failure->file);
    EXPECT_EQ(a.failure->reason, b.failure->reason);
  }
}

// Every sample of the corpus that decodes, in a stable order.
std::vector<std::string> CorpusPictures() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(TILORA_CORPUS)) {
    if (!e.is_regular_file() || !FindPictureFormat(e.path().filename().string())) continue;
    const std::string folder = e.path().parent_path().filename().string();
    if (folder == "ref" || folder == "tools") continue;
    try {
      LoadPicture(e.path().string());
      files.push_back(e.path().string());
    } catch (const std::exception&) {
      // The corpus's refused samples are tested elsewhere.
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A host whose draw changes once the build has begun: the first settings read (the build's
// own) have the other draw.
class SwitchingHost : public TestHost {
 public:
  StripSettings Settings() const override {
    StripSettings s = settings;
    if (reads++ == 0) s.preview = !s.preview;
    return s;
  }
  mutable int reads = 0;
};

TEST(PipelineTest, TheCorpusGivesTheSameStripAtAnyJobs) {
  const std::vector<std::string> files = CorpusPictures();
  ASSERT_GT(files.size(), 100u);
  for (const bool quick : {true, false}) {
    SCOPED_TRACE(quick ? "quick draw" : "quality draw");
    SwitchingHost host;
    host.files = files;
    // Random picks every style in turn; captions and a frame add what depends on the file.
    host.settings.style = ImageStyle::Random;
    host.settings.preview = quick;
    host.settings.number = true;
    host.settings.filename = true;
    host.reads = 1;  // no switch
    const StripResult one = BuildWithJobs(host, 1, 8, 1200);
    EXPECT_FALSE(one.failure) << one.failure->file << ": " << one.failure->reason;
    EXPECT_EQ(one.grid.count, int(files.size()));
    const StripResult four = BuildWithJobs(host, 4, 8, 1200);
    ExpectSameStrip(one, four);
    // The quality thumbnails that workers make for a quality build are those the drawing
    // makes itself when the quality draw is chosen after the build began; and a quick draw
    // chosen after a quality build began still gets whole pictures.
    host.reads = 0;
    const StripResult switched = BuildWithJobs(host, 2, 8, 1200);
    ExpectSameStrip(one, switched);
  }
}

class PipelineFolderTest : public ::testing::Test {
 protected:
  PipelineFolderTest() : folder_("pipeline") {
    host_.settings.style = ImageStyle::Rounded;
    for (int i = 0; i < 8; ++i) {
      pictures_.push_back(folder_.Png("p" + std::to_string(i) + ".png", 90 + 10 * i, 120,
                                      QColor::fromHsv(i * 40, 200, 200)));
    }
  }
  PictureFolder folder_;
  CountingHost host_;
  std::vector<std::string> pictures_;
};

TEST_F(PipelineFolderTest, AFailureIsReportedWhereAndAsTheOneJobBuildReportsIt) {
  const std::string broken = folder_.Raw("broken.png", "not a png");
  const std::string missing = folder_.Path("missing.jpg");
  // Files after the first failure fail too, differently: none of them may be named.
  host_.files = {pictures_[0], pictures_[1], pictures_[2], broken,
                 pictures_[3], missing,      pictures_[4], broken};
  const StripResult one = BuildWithJobs(host_, 1, 3, 800);
  ASSERT_TRUE(one.failure);
  EXPECT_EQ(one.failure->index, 3);
  EXPECT_EQ(one.failure->file, broken);
  EXPECT_EQ(one.grid.count, 3);
  for (int jobs : {2, 4, 8}) {
    SCOPED_TRACE(jobs);
    ExpectSameStrip(one, BuildWithJobs(host_, jobs, 3, 800));
    EXPECT_EQ(host_.running.load(), 0);
  }
}

TEST_F(PipelineFolderTest, AListChangedDuringTheBuildIsDrawnAsIfReadLive) {
  // After the second thumbnail, once (messages are also processed while a picture decodes):
  // the entries decoded ahead are replaced, removed and moved.
  bool edited = false;
  auto edit = [this, &edited](TestHost& h) {
    if (h.steps != 2 || edited) return;
    edited = true;
    h.files[2] = pictures_[7];           // the next one, already being decoded
    h.files.erase(h.files.begin() + 3);  // one decoded ahead
    h.files.insert(h.files.begin() + 4, pictures_[0]);
  };
  host_.files = {pictures_[0], pictures_[1], pictures_[2], pictures_[3],
                 pictures_[4], pictures_[5], pictures_[6], pictures_[1]};
  host_.onMessages = edit;
  const StripResult one = BuildWithJobs(host_, 1, 3, 800);
  EXPECT_EQ(one.files,
            (std::vector<std::string>{pictures_[0], pictures_[1], pictures_[7], pictures_[4],
                                      pictures_[0], pictures_[5], pictures_[6], pictures_[1]}));
  for (int jobs : {2, 4, 8}) {
    SCOPED_TRACE(jobs);
    host_.files = {pictures_[0], pictures_[1], pictures_[2], pictures_[3],
                   pictures_[4], pictures_[5], pictures_[6], pictures_[1]};
    host_.steps = 0;
    edited = false;
    host_.delay = 5ms;  // so that decodes are under way when the list changes
    ExpectSameStrip(one, BuildWithJobs(host_, jobs, 3, 800));
  }
}

TEST_F(PipelineFolderTest, StopCancelsTheDecodesNotNeeded) {
  host_.files.clear();
  for (int i = 0; i < 24; ++i) host_.files.push_back(pictures_[size_t(i % 8)]);
  host_.delay = 20ms;
  host_.onMessages = [](TestHost& h) { h.stop = h.stop || h.steps == 2; };
  const int jobs = 4;
  const StripResult r = BuildWithJobs(host_, jobs, 3, 800);
  EXPECT_EQ(r.grid.count, 2);
  EXPECT_FALSE(r.failure);
  // The two drawn and those decoding ahead when STOP came; the other twenty never start.
  EXPECT_LE(host_.started.load(), 2 + jobs);
  EXPECT_EQ(host_.running.load(), 0) << "a decode outlived the build";
}

TEST_F(PipelineFolderTest, MessagesAreProcessedWhileAPictureDecodesAndStopEndsTheWait) {
  host_.files = {pictures_[0], pictures_[1]};
  host_.delay = 200ms;
  int calls = 0;
  host_.onMessages = [&calls](TestHost& h) {
    ++calls;
    if (calls == 5) h.stop = true;  // STOP pressed before the first picture has decoded
  };
  const StripResult r = BuildWithJobs(host_, 2, 3, 800);
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(r.grid.count, 0);
  EXPECT_FALSE(r.failure);
  EXPECT_EQ(host_.running.load(), 0);
}

TEST_F(PipelineFolderTest, DecodedPicturesWaitingStayWithinTheBudget) {
  // 48 MB pictures with eight threads: the 128 MB budget holds two beside the one drawn.
  host_.load = [](const std::string&) {
    Picture p;
    p.pixels = Bitmap(4000, 4000);
    return p;
  };
  host_.files.assign(10, pictures_[0]);
  const StripResult r = BuildWithJobs(host_, 8, 3, 800);
  EXPECT_EQ(r.grid.count, 10);
  EXPECT_LE(host_.mostAhead.load(), 3);
  EXPECT_GE(host_.mostAhead.load(), 2) << "nothing was decoded ahead";

  // Small pictures: as many decodes at once as threads.
  host_.load = nullptr;
  host_.started = 0;
  host_.drawn = 0;
  host_.mostAhead = 0;
  host_.delay = 10ms;
  host_.files.assign(12, pictures_[0]);
  BuildWithJobs(host_, 4, 3, 800);
  EXPECT_LE(host_.mostAhead.load(), 4);
  EXPECT_GE(host_.mostAhead.load(), 3);
}

}  // namespace
}  // namespace tilora
