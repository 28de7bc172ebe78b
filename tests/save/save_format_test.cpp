/*
 * Checks SaveFormatFor, which picks the output format from a path, against tables of paths run
 * through one parameterised test. Only the text after the last dot of the file's own name counts,
 * and its first three characters decide the format in any case. Anything unknown, too short or
 * missing falls back to Jpeg, and WebP alone needs the whole four-character extension.
 */
#include <gtest/gtest.h>

#include "save/save_strip.h"

namespace tilora {
namespace {

// A path and the format SaveFormatFor must give it.
struct FormatCase {
  const char* path;
  SaveFormat format;
};

// Each FormatCase becomes one test instance, named by its position in the list.
class SaveFormatForTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SaveFormatForTest, OnlyTheDotAndThreeCharactersCountInAnyCase) {
  // The path goes into the failure message, since the instance's index alone does not show it.
  EXPECT_EQ(SaveFormatFor(GetParam().path), GetParam().format) << GetParam().path;
}

// "a.tif", "a.g", "a." and "a" show the Jpeg fallback for an unknown, too short, empty and missing
// extension. "/home/u/.png" shows that a name made only of an extension still counts.
INSTANTIATE_TEST_SUITE_P(
    Extensions, SaveFormatForTest,
    ::testing::Values(FormatCase{"a.jpg", SaveFormat::Jpeg}, FormatCase{"a.JPG", SaveFormat::Jpeg},
                      FormatCase{"a.Jpg", SaveFormat::Jpeg}, FormatCase{"a.gif", SaveFormat::Gif},
                      FormatCase{"a.GIF", SaveFormat::Gif}, FormatCase{"a.gifx", SaveFormat::Gif},
                      FormatCase{"a.png", SaveFormat::Png}, FormatCase{"a.PNG", SaveFormat::Png},
                      FormatCase{"a.Png", SaveFormat::Png}, FormatCase{"a.pngs", SaveFormat::Png},
                      FormatCase{"a.bmp", SaveFormat::Bmp}, FormatCase{"a.BMP", SaveFormat::Bmp},
                      FormatCase{"a.bmp2", SaveFormat::Bmp}, FormatCase{"a.jpeg", SaveFormat::Jpeg},
                      FormatCase{"a.tif", SaveFormat::Jpeg}, FormatCase{"a.html", SaveFormat::Jpeg},
                      FormatCase{"a.g", SaveFormat::Jpeg}, FormatCase{"a.pn", SaveFormat::Jpeg},
                      FormatCase{"a.", SaveFormat::Jpeg}, FormatCase{"a", SaveFormat::Jpeg},
                      // Only the last "." counts, and only in the file's own name.
                      FormatCase{"a.png.bmp", SaveFormat::Bmp},
                      FormatCase{"/home/u/strips.png/sheet", SaveFormat::Jpeg},
                      FormatCase{"/home/u/strips.bmp/sheet.gif", SaveFormat::Gif},
                      FormatCase{"/home/u/.png", SaveFormat::Png},
                      // "\" and ":" are ordinary characters in a Linux file name.
                      FormatCase{"a.png\\b", SaveFormat::Png},
                      FormatCase{"a.bm:p", SaveFormat::Jpeg}));

// WebP takes the whole extension ".webp", in any case; names that merely start like it keep
// the four-character rule.
INSTANTIATE_TEST_SUITE_P(
    Webp, SaveFormatForTest,
    ::testing::Values(FormatCase{"a.webp", SaveFormat::Webp},
                      FormatCase{"a.WEBP", SaveFormat::Webp},
                      FormatCase{"a.WebP", SaveFormat::Webp}, FormatCase{"a.web", SaveFormat::Jpeg},
                      FormatCase{"a.webm", SaveFormat::Jpeg},
                      FormatCase{"a.webpx", SaveFormat::Jpeg},
                      FormatCase{"a.webp.png", SaveFormat::Png},
                      FormatCase{"/home/u/strips.webp/sheet", SaveFormat::Jpeg}));

}  // namespace
}  // namespace tilora
