/*
 * Checks SaveStripAs, which picks a writer from the path and saves a strip to a file. Each saved
 * file is compared with what the same writer produces in memory through Expect. The TempDirTest
 * fixture gives each test an empty folder, and Entries afterwards shows that only the intended
 * files exist. Further tests cover replacing an older file, a JPEG failure on a too-tall strip,
 * paths that cannot be written, and sinks that fail partway.
 */
#include "save/save_strip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "gif/gif_writer.h"
#include "save_test_util.h"

namespace fs = std::filesystem;

namespace tilora {
namespace {

using testing::ReadAll;

class SaveStripAsTest : public testing::TempDirTest {};

// What a writer gives for the strip in memory, or the message it fails with.
struct Expected {
  std::vector<uint8_t> bytes;
  std::string error;
};

// Runs a writer into memory and keeps its bytes on success, or the message of the Error it throws,
// leaving bytes empty in that case.
Expected Expect(const std::function<void(ByteSink&)>& write) {
  Expected e;
  VectorSink out;
  try {
    write(out);
    e.bytes = out.bytes;
  } catch (const Error& err) {
    e.error = err.what();
  }
  return e;
}

TEST_F(SaveStripAsTest, WritesWithTheWriterTheExtensionSelects) {
  Bitmap strip = testing::NoiseStrip(40, 30, 11);
  // (0, 29) is the bottom-left pixel of the 40 by 30 strip, the one that supplies the transparent
  // colour.
  strip.SetPixel(0, 29, kSeeThrough);
  const bool transparent = true;
  // Each case pairs a file name with what the writer its extension should select gives in memory.
  // "a.PNGS", "a.WebP" and "a.gifx" check case and extra characters, and "a" the missing
  // extension.
  struct Case {
    const char* name;
    Expected expected;
  } cases[] = {
      {"a.bmp", Expect([&](ByteSink& o) { WriteBmp(o, strip); })},
      {"a.PNGS", Expect([&](ByteSink& o) { WritePng(o, strip, transparent); })},
      {"a.jpeg", Expect([&](ByteSink& o) { WriteJpeg(o, strip); })},
      {"a", Expect([&](ByteSink& o) { WriteJpeg(o, strip); })},
      {"a.WebP", Expect([&](ByteSink& o) { WriteWebp(o, strip); })},
      // The GIF writer gets the bottom-left pixel as the transparent colour.
      {"a.gifx", Expect([&](ByteSink& o) { WriteGifFile(o, strip, transparent, kSeeThrough); })},
  };
  for (const Case& c : cases) {
    const fs::path path = dir_ / c.name;
    // A writer that succeeds in memory must give the same file. One that fails must fail the same
    // way through SaveStripAs and leave no file at that path.
    if (c.expected.error.empty()) {
      SaveStripAs(path.string(), strip, transparent);
      EXPECT_EQ(ReadAll(path), c.expected.bytes) << c.name;
    } else {
      try {
        SaveStripAs(path.string(), strip, transparent);
        ADD_FAILURE() << c.name << ": no error";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), c.expected.error) << c.name;
      }
      EXPECT_FALSE(fs::exists(path)) << c.name;
    }
  }
  // Written under exactly the given names, and nothing else left beside them.
  std::vector<std::string> names;
  for (const Case& c : cases) {
    if (c.expected.error.empty()) names.push_back(c.name);
  }
  std::sort(names.begin(), names.end());
  // Entries returns sorted names, so the expected names are sorted before comparing.
  EXPECT_EQ(Entries(), names);
}

TEST_F(SaveStripAsTest, ReplacesAnEarlierFile) {
  const fs::path path = dir_ / "a.png";
  // The byte comparison and the single entry below show that the old content is fully replaced and
  // nothing else is left beside it.
  std::ofstream(path) << "an older picture, longer than the new one will be ......";
  // An all see-through strip, saved with transparency off.
  Bitmap strip(2, 2, kSeeThrough);
  SaveStripAs(path.string(), strip, false);
  VectorSink expected;
  WritePng(expected, strip, false);
  EXPECT_EQ(ReadAll(path), expected.bytes);
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.png"});
}

TEST_F(SaveStripAsTest, TooTallForJpegFailsAndLosesNothingWhilePngAndBmpSave) {
  // 84 pictures in one column at width 800.
  const Bitmap strip(800, 66196);
  const fs::path fresh = dir_ / "fresh.jpg";
  const fs::path earlier = dir_ / "earlier.jpg";
  std::ofstream(earlier) << "earlier";
  // Both a new path and one that already holds a file must fail with libjpeg's number. The first
  // must leave no file, and the second must keep its old contents.
  for (const fs::path& path : {fresh, earlier}) {
    try {
      SaveStripAs(path.string(), strip, false);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "JPEG error #41");
    }
  }
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(ReadAll(earlier), (std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"earlier.jpg"});

  SaveStripAs((dir_ / "s.png").string(), strip, false);
  std::vector<uint8_t> png = ReadAll(dir_ / "s.png");
  // Bytes 16 to 23 are IHDR's width and height, after the 8-byte signature and the chunk's length
  // and type.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(testing::Be32(&png[16]), 800u);
  EXPECT_EQ(testing::Be32(&png[20]), 66196u);

  SaveStripAs((dir_ / "s.bmp").string(), strip, false);
  // 800 pixels at 3 bytes make 2400 bytes a row, already a multiple of 4, so there is no padding:
  // 54 header bytes plus 2400 * 66196.
  EXPECT_EQ(fs::file_size(dir_ / "s.bmp"), 54u + 2400u * 66196u);
}

TEST_F(SaveStripAsTest, AnUnwritablePathNamesThePathAndTheReasonAndLosesNothing) {
  const Bitmap strip(4, 4);
  // The parent folder does not exist, so creating the file must fail.
  const std::string missing = (dir_ / "no such folder" / "a.png").string();
  try {
    SaveStripAs(missing, strip, false);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    // The message quotes the path and ends with the system's text for the failure.
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + missing + "\". No such file or directory");
  }

  const fs::path readOnly = dir_ / "kept.bmp";
  std::ofstream(readOnly) << "kept";
  // Owner read only, so opening the file for writing is refused.
  fs::permissions(readOnly, fs::perms::owner_read);
  try {
    SaveStripAs(readOnly.string(), strip, false);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + readOnly.string() + "\". Permission denied");
  }
  // The refused save must leave both the file's content and the folder's listing as they were.
  EXPECT_EQ(ReadAll(readOnly), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"kept.bmp"});
}

TEST(WriterSinkFailureTest, AFailingWriteReachesTheCallerAsStreamWriteError) {
  const Bitmap strip = testing::NoiseStrip(300, 300, 5);
  const std::function<void(ByteSink&)> writers[] = {
      [&](ByteSink& o) { WriteBmp(o, strip); },
      [&](ByteSink& o) { WritePng(o, strip, true); },
      [&](ByteSink& o) { WriteJpeg(o, strip); },
      [&](ByteSink& o) { WriteWebp(o, strip); },
  };
  for (size_t w = 0; w < std::size(writers); ++w) {
    // At the first byte, in the headers, and in the middle of the pixel data.
    for (size_t limit : {size_t(0), size_t(20), size_t(50000)}) {
      // Limit 0 fails on the very first write and 20 inside the headers, so each writer must let
      // the error out of its header code as well as its pixel loop.
      testing::FailingSink sink(limit);
      try {
        writers[w](sink);
        ADD_FAILURE() << "writer " << w << " limit " << limit << ": no error";
      } catch (const WriteError& e) {
        // Each writer must pass the sink's WriteError through to the caller, whatever library it
        // calls, rather than swallowing it or replacing it.
        EXPECT_STREQ(e.what(), "Stream write error");
      }
    }
  }
}

}  // namespace
}  // namespace tilora
