// Every sample picture made by other tools must load with the decoder its extension selects,
// and match the reference decode where one exists. A sample that is missing fails by name:
// the corpus must never shrink silently.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "picture/picture_loader.h"
#include "raster/error.h"

namespace fs = std::filesystem;

namespace tilora {
namespace {

const fs::path kCorpus = TILORA_CORPUS;

struct Sample {
  std::string file;       // relative to the corpus
  std::string size;       // "WxH" or a longer description
  std::string reference;  // relative to ref/, or "none"/"visual"/""
  int tolerance = 0;
  bool undefinedPixels = false;  // reference marks pixels the format leaves undefined with A=0
};

std::vector<std::vector<std::string>> ReadTsv(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, '\t')) cells.push_back(cell);
    if (!cells.empty()) rows.push_back(cells);
  }
  return rows;
}

std::vector<Sample> LoadSamples() {
  std::vector<Sample> samples;
  for (const auto& row : ReadTsv(kCorpus / "MANIFEST.tsv")) {
    if (row.size() < 5) continue;
    samples.push_back({row[0], row[4], "", 0, false});
  }
  for (const auto& row : ReadTsv(kCorpus / "ref" / "REF.tsv")) {
    if (row.size() < 3) continue;
    for (Sample& s : samples) {
      if (s.file != row[0]) continue;
      s.reference = row[1];
      s.tolerance = row[2] == "-" ? 0 : std::atoi(row[2].c_str());
      s.undefinedPixels = row.size() > 4 && row[4].find("UNDEFINED") != std::string::npos;
    }
  }
  return samples;
}

// A reference decode: 8-bit RGBA, rows top-down.
struct Rgba {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

Rgba ToRgba(const Picture& p) {
  Rgba out{p.Width(), p.Height(), {}};
  out.pixels.resize(size_t(p.Width()) * size_t(p.Height()) * 4);
  uint8_t* o = out.pixels.data();
  for (int y = 0; y < p.Height(); ++y) {
    const uint8_t* in = p.pixels.Row(y);
    for (int x = 0; x < p.Width(); ++x, in += 3, o += 4) {
      o[0] = in[2];
      o[1] = in[1];
      o[2] = in[0];
      o[3] = p.HasAlpha() ? p.alpha[size_t(y) * size_t(p.Width()) + size_t(x)] : 255;
    }
  }
  return out;
}

// References are 8-bit RGBA PNG files, read with libpng itself rather than our decoder, so
// a fault in the decoder under test cannot hide in its own reference.
Rgba ReadReference(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing reference " + path.string());
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    throw std::runtime_error("unreadable reference " + path.string() + ": " + image.message);
  }
  image.format = PNG_FORMAT_RGBA;
  Rgba out{int(image.width), int(image.height), {}};
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    throw std::runtime_error("unreadable reference " + path.string() + ": " + image.message);
  }
  return out;
}

void PrintTo(const Sample& s, std::ostream* os) {
  *os << s.file;
}

// Samples that are not pictures of their extension's format: they must be refused, with a
// message, never drawn as something else.
const std::map<std::string, std::string> kRefused = {
    {"cel/logo_animpro_flc.cel", "an FLC animation under a .cel name"},
    {"fax/g3test_raw_g3.fax", "raw G3 fax data without a TIFF header"},
};

class CorpusTest : public ::testing::TestWithParam<Sample> {};

TEST_P(CorpusTest, LoadsAndMatchesTheReference) {
  const Sample& sample = GetParam();
  ASSERT_TRUE(fs::is_regular_file(kCorpus / sample.file)) << "missing sample " << sample.file;
  if (auto refused = kRefused.find(sample.file); refused != kRefused.end()) {
    EXPECT_THROW(LoadPicture((kCorpus / sample.file).string()), Error) << refused->second;
    return;
  }
  Picture picture;
  try {
    picture = LoadPicture((kCorpus / sample.file).string());
    // The reference shows a metafile at its natural size.
    RenderAtNaturalSize(picture);
  } catch (const Error& e) {
    FAIL() << sample.file << ": " << e.what();
  }
  EXPECT_GT(picture.Width(), 0);
  EXPECT_GT(picture.Height(), 0);
  if (picture.HasAlpha()) {
    EXPECT_EQ(picture.alpha.size(), size_t(picture.Width()) * size_t(picture.Height()));
  }
  int w = 0, h = 0;
  char rest = 0;
  if (std::sscanf(sample.size.c_str(), "%dx%d%c", &w, &h, &rest) == 2) {
    EXPECT_EQ(picture.Width(), w) << sample.file;
    EXPECT_EQ(picture.Height(), h) << sample.file;
  }

  if (sample.reference.empty() || sample.reference == "none" || sample.reference == "visual") {
    return;
  }
  const Rgba ref = ReadReference(kCorpus / "ref" / sample.reference);
  Rgba own = ToRgba(picture);
  ASSERT_EQ(own.width, ref.width) << sample.file;
  ASSERT_EQ(own.height, ref.height) << sample.file;
  int worst = 0;
  size_t differing = 0, firstBad = SIZE_MAX;
  for (size_t i = 0; i < ref.pixels.size(); i += 4) {
    const uint8_t refAlpha = ref.pixels[i + 3];
    if (refAlpha == 0 && sample.undefinedPixels) continue;
    // Under a fully transparent pixel the colour is nobody's business.
    const size_t channels = refAlpha == 0 ? 1 : 4;
    const size_t first = refAlpha == 0 ? 3 : 0;
    bool bad = false;
    for (size_t c = first; c < first + channels; ++c) {
      int d = std::abs(int(own.pixels[i + c]) - int(ref.pixels[i + c]));
      worst = std::max(worst, d);
      if (d > sample.tolerance) bad = true;
    }
    if (bad) {
      ++differing;
      firstBad = std::min(firstBad, i / 4);
    }
  }
  EXPECT_EQ(differing, 0u) << sample.file << ": worst difference " << worst << ", first at ("
                           << (firstBad % size_t(ref.width)) << ", "
                           << (firstBad / size_t(ref.width)) << "), tolerance " << sample.tolerance;
}

std::string NameOf(const ::testing::TestParamInfo<Sample>& info) {
  std::string name;
  for (char c : info.param.file) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Samples, CorpusTest, ::testing::ValuesIn(LoadSamples()), NameOf);

// The table above instantiates nothing from a lost manifest; this one fails instead.
TEST(Corpus, ManifestListsSamplesThatAllExist) {
  const std::vector<Sample> samples = LoadSamples();
  ASSERT_FALSE(samples.empty()) << "no samples in " << (kCorpus / "MANIFEST.tsv");
  for (const Sample& s : samples) {
    EXPECT_TRUE(fs::is_regular_file(kCorpus / s.file)) << "missing sample " << s.file;
    if (!s.reference.empty() && s.reference != "none" && s.reference != "visual") {
      EXPECT_TRUE(fs::is_regular_file(kCorpus / "ref" / s.reference))
          << "missing reference " << s.reference;
    }
  }
}

}  // namespace
}  // namespace tilora
