// Every sample picture made by other tools must load with the decoder its extension selects,
// and match the reference decode where one exists. A family whose decoder is not built yet
// is skipped, so the test grows as the decoders land.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "picture/decoders/decoders.h"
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

Rgba ReadPam(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  Rgba out;
  std::string line;
  int depth = 0;
  while (std::getline(in, line) && line != "ENDHDR") {
    std::stringstream s(line);
    std::string key;
    s >> key;
    if (key == "WIDTH") s >> out.width;
    if (key == "HEIGHT") s >> out.height;
    if (key == "DEPTH") s >> depth;
  }
  if (depth != 4) throw std::runtime_error("unexpected PAM depth in " + path.string());
  out.pixels.resize(size_t(out.width) * size_t(out.height) * 4);
  in.read(reinterpret_cast<char*>(out.pixels.data()), std::streamsize(out.pixels.size()));
  if (!in) throw std::runtime_error("short PAM " + path.string());
  return out;
}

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

Rgba ReadReference(const fs::path& path) {
  if (path.extension() == ".pam") return ReadPam(path);
  // The largest references are stored as RGBA PNG files.
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  return ToRgba(DecodePng(bytes, path.string()));
}

void PrintTo(const Sample& s, std::ostream* os) {
  *os << s.file;
}

// Samples of a built decoder that it does not read yet. Each is a gap in that decoder, listed
// so the rest of the corpus keeps guarding main; remove the line when the gap is closed.
const std::map<std::string, std::string> kKnownGaps = {
    {"cel/logo_animpro_flc.cel", "an FLC animation under a .cel name"},
    {"fax/g3test_raw_g3.fax", "raw G3 fax data without a TIFF header"},
};

bool NotBuiltYet(const Error& e) {
  return std::string(e.what()).find("cannot be read yet") != std::string::npos;
}

class CorpusTest : public ::testing::TestWithParam<Sample> {};

TEST_P(CorpusTest, LoadsAndMatchesTheReference) {
  const Sample& sample = GetParam();
  Picture picture;
  try {
    picture = LoadPicture((kCorpus / sample.file).string());
    // The reference shows a metafile at its natural size.
    RenderAtNaturalSize(picture);
  } catch (const Error& e) {
    if (NotBuiltYet(e)) GTEST_SKIP() << e.what();
    if (auto gap = kKnownGaps.find(sample.file); gap != kKnownGaps.end()) {
      GTEST_SKIP() << "known gap, " << gap->second << ": " << e.what();
    }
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
  Rgba ref;
  try {
    ref = ReadReference(kCorpus / "ref" / sample.reference);
  } catch (const Error& e) {
    if (NotBuiltYet(e)) GTEST_SKIP() << "reference: " << e.what();
    throw;
  }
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
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusTest);

}  // namespace
}  // namespace tilora
