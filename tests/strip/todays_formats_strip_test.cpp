// A strip of one sample of each of today's formats (HEIF, AVIF, WebP, JPEG XL), with both
// draws: every thumbnail must show its picture as the reference decode of the corpus has it,
// the right way up.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>

#include "strip/build_strip.h"
#include "strip_test_util.h"

namespace tilora {
namespace {

using testing::TestHost;

TEST(TodaysFormatsStripTest, OneSampleOfEachShowsItsReferenceWithBothDraws) {
  const std::string corpus = TILORA_CORPUS;
  // Opaque where the points below fall; three of them are turned for display.
  const std::vector<std::string> samples = {
      "heic/grid_2x2_irot270_phone.heic", "heif/pattern_irot90.heif",
      "avif/pattern_alpha_q60.avif",  // opaque on its left half, where the points are
      "webp/exif_orientation6.webp",      "jxl/pattern16_lossless.jxl",
  };
  // Points as fractions of the picture, away from its sharp marks: gradients there change by
  // a few levels a pixel, so a thumbnail's pixel and the reference's agree closely.
  const double points[][2] = {{0.3, 0.5}, {0.4, 0.3}, {0.25, 0.7}, {0.45, 0.45}};

  for (bool preview : {true, false}) {
    SCOPED_TRACE(preview ? "quick draw" : "filtered draw");
    TestHost host;
    host.settings.style = ImageStyle::Rectangle;
    host.settings.frameWidth = 0;
    host.settings.preview = preview;
    for (const std::string& s : samples) host.files.push_back(corpus + "/" + s);
    const StripResult r = BuildStrip(host, 5, 1000);
    ASSERT_FALSE(r.failure) << r.failure->file << ": " << r.failure->reason;
    ASSERT_EQ(r.mapEntries.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
      SCOPED_TRACE(samples[i]);
      const QImage ref(QString::fromStdString(corpus + "/ref/" + samples[i] + ".png"));
      ASSERT_FALSE(ref.isNull());
      const Rect thumb = r.mapEntries[i].rect;
      // The thumbnail keeps the picture's proportions, so a turned picture stands upright.
      EXPECT_NEAR(double(thumb.Width()) / thumb.Height(), double(ref.width()) / ref.height(), 0.03);
      for (const auto& p : points) {
        const Color got = r.bitmap.Pixel(thumb.left + int(p[0] * thumb.Width()),
                                         thumb.top + int(p[1] * thumb.Height()));
        const QColor want = ref.pixelColor(int(p[0] * ref.width()), int(p[1] * ref.height()));
        EXPECT_NEAR(got.r, want.red(), 14) << p[0] << "," << p[1];
        EXPECT_NEAR(got.g, want.green(), 14) << p[0] << "," << p[1];
        EXPECT_NEAR(got.b, want.blue(), 14) << p[0] << "," << p[1];
      }
    }
  }
}

}  // namespace
}  // namespace tilora
