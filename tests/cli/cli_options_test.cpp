/*
 * Tests ParseCliOptions through a small Parse helper that forwards an argument vector and returns
 * CliOptions. The tests check the defaults, that every option reaches its field in CliOptions or
 * in its StripSettings, and that numbers are clamped to the same SettingRange bounds the help text
 * states. They also check that list files and picture files are kept apart and in order, and that
 * bad input throws UsageError while --help and --version only set flags.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

namespace tilora {
namespace {

// Taking the vector by value lets each test pass a braced list of strings.
CliOptions Parse(std::vector<std::string> args) {
  return ParseCliOptions(args);
}

TEST(CliOptions, DefaultsAreTheWindowsDefaults) {
  // Only the output and the pictures are given, so every other field shows its default.
  const CliOptions o = Parse({"-o", "s.png", "a.jpg", "b.jpg"});
  EXPECT_EQ(o.output, "s.png");
  EXPECT_EQ(o.files, (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(o.width, 800);
  EXPECT_EQ(o.cols, 3);
  const StripSettings d;
  EXPECT_EQ(o.settings.background, BackgroundMode::Color);
  EXPECT_EQ(o.settings.backgroundColor, ColorSetting::System(ColorSetting::Kind::Desktop));
  EXPECT_EQ(o.settings.edge, EdgeStyle::Plain);
  EXPECT_EQ(o.settings.style, ImageStyle::Rounded);
  EXPECT_EQ(o.settings.frameWidth, 2);
  EXPECT_EQ(o.settings.frameColor, ColorSetting::Plain(Color(160, 160, 164)));
  EXPECT_TRUE(o.settings.preview);
  EXPECT_EQ(o.settings.captionFont, TextFont{});
  // Numbering, file names and the map are off, and the seed reads false when none is given.
  EXPECT_FALSE(o.settings.number || o.settings.filename || o.map || o.seed);
}

// The help states the ranges the options are clamped to, which are the window's own.
TEST(CliOptions, HelpStatesTheSharedRanges) {
  const std::string help = kCliHelp;
  // With a minimum of 1, a maximum of 12 and an initial value of 3, these build "1 to 12" and "
  // (3)\n", so the whole line would read "thumbnail columns, 1 to 12 (3)".
  auto range = [](const SettingRange& r) {
    return std::to_string(r.min) + " to " + std::to_string(r.max);
  };
  auto initial = [](const SettingRange& r) { return " (" + std::to_string(r.initial) + ")\n"; };
  for (const std::string& line :
       {"strip width in pixels, " + range(kStripWidthRange) + initial(kStripWidthRange),
        "thumbnail columns, " + range(kColumnsRange) + initial(kColumnsRange),
        "frame width, " + range(kFrameWidthRange) + "; 0 = no frame" + initial(kFrameWidthRange)}) {
    // Each line must appear verbatim, trailing newline included, so the help text and the range
    // constants have to change together.
    EXPECT_NE(help.find(line), std::string::npos) << line;
  }
}

TEST(CliOptions, EveryOptionReachesItsSetting) {
  // Options come in short, long and "=" forms; --quality, --number, --filename and --map take no
  // value, and "--" ends the options so that "-odd.jpg" is read as a picture.
  const CliOptions o = Parse({"--output=x.gif",
                              "-w",
                              "1000",
                              "--cols=5",
                              "--background",
                              "transparent",
                              "--background-color",
                              "#102030",
                              "--background-graphic",
                              "/t/bg.png",
                              "--edge",
                              "3d",
                              "--style",
                              "3d-raised",
                              "--frame",
                              "4",
                              "--frame-color",
                              "A0B0C0",
                              "--quality",
                              "--number",
                              "--filename",
                              "--font",
                              "DejaVu Serif",
                              "--font-size",
                              "20",
                              "--font-style",
                              "bold,italic,underline,strikeout",
                              "--font-color",
                              "#ff0000",
                              "--map",
                              "--seed",
                              "42",
                              "--",
                              "-odd.jpg"});
  EXPECT_EQ(o.output, "x.gif");
  EXPECT_EQ(o.width, 1000);
  EXPECT_EQ(o.cols, 5);
  EXPECT_EQ(o.settings.background, BackgroundMode::Transparent);
  // A colour is read as six hex digits, with or without a leading "#".
  EXPECT_EQ(o.settings.backgroundColor, ColorSetting::Plain(Color(0x10, 0x20, 0x30)));
  EXPECT_EQ(o.settings.backgroundGraphic, "/t/bg.png");
  EXPECT_EQ(o.settings.edge, EdgeStyle::ThreeD);
  EXPECT_EQ(o.settings.style, ImageStyle::Raised3D);
  EXPECT_EQ(o.settings.frameWidth, 4);
  EXPECT_EQ(o.settings.frameColor, ColorSetting::Plain(Color(0xA0, 0xB0, 0xC0)));
  // --quality turns the preview off.
  EXPECT_FALSE(o.settings.preview);
  EXPECT_TRUE(o.settings.number && o.settings.filename && o.map);
  const TextFont& f = o.settings.captionFont;
  EXPECT_EQ(f.family, "DejaVu Serif");
  EXPECT_EQ(f.height, 20);
  // The comma-separated --font-style list sets all four flags.
  EXPECT_TRUE(f.bold && f.italic && f.underline && f.strikeOut);
  EXPECT_EQ(f.color, Color(255, 0, 0));
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.files, (std::vector<std::string>{"-odd.jpg"}));
}

TEST(CliOptions, RangesAreClampedAsTheWindowClampsThem) {
  struct Case {
    std::vector<std::string> args;
    int width, cols, frame;
  } cases[] = {
      {{"-w", "5000", "-c", "0", "--frame", "9"}, 2000, 1, 5},
      {{"-w", "10", "-c", "99", "--frame", "-3"}, 200, 12, 0},
      {{"-w", "+810", "-c", "12"}, 810, 12, 2},
  };
  // Each case is a copy, so the output and picture appended here do not pile up in the array.
  for (Case c : cases) {
    c.args.insert(c.args.end(), {"-o", "o.png", "f.jpg"});
    const CliOptions o = Parse(c.args);
    EXPECT_EQ(o.width, c.width);
    EXPECT_EQ(o.cols, c.cols);
    EXPECT_EQ(o.settings.frameWidth, c.frame);
  }
}

TEST(CliOptions, FileListsAreKeptInOrderAndMayStandAlone) {
  // --files-from is accepted both with a separate value and with "=", and "-" is kept as a list
  // name; picture files given directly go to files, not fileLists.
  const CliOptions o = Parse({"--files-from", "a.txt", "-o", "s.png", "x.jpg", "--files-from=-"});
  EXPECT_EQ(o.fileLists, (std::vector<std::string>{"a.txt", "-"}));
  EXPECT_EQ(o.files, (std::vector<std::string>{"x.jpg"}));
  // A list alone is enough: its names are the pictures.
  EXPECT_NO_THROW(Parse({"-o", "s.png", "--files-from", "names.txt"}));
}

TEST(CliOptions, UsageErrors) {
  // A flag given a value, an unknown option, five hex digits, a negative seed and a job count
  // outside 1 to 256 are all usage errors.
  const std::vector<std::vector<std::string>> bad = {
      {},                                       // nothing
      {"a.jpg"},                                // no output
      {"-o", "x.png"},                          // no files
      {"-o"},                                   // missing value
      {"-o", "x.png", "-w", "wide", "a.jpg"},   // not a number
      {"-o", "x.png", "-w", "1.5", "a.jpg"},    // not a whole number
      {"-o", "x.png", "--edge", "round", "a"},  // unknown choice
      {"-o", "x.png", "--frame-color", "#12345", "a"},
      {"-o", "x.png", "--font-style", "heavy", "a"},
      {"-o", "x.png", "--seed", "-1", "a"},
      {"-o", "x.png", "--quality=yes", "a"},
      {"-o", "x.png", "--colour", "a"},
      {"-o", "x.png", "--files-from"},      // missing list
      {"-o", "x.png", "--files-from", ""},  // an empty name is no list
      {"-o", "x.png", "--jobs", "0", "a"},  // at least one thread
      {"-o", "x.png", "-j", "257", "a"},
  };
  for (const auto& args : bad)
    EXPECT_THROW(Parse(args), UsageError) << ::testing::PrintToString(args);
  // --help and --version parse on their own, without an output or any files.
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);
  EXPECT_EQ(Parse({"-o", "x.png", "a"}).jobs, 0);  // one per core
  // An explicit job count within range is kept as given.
  EXPECT_EQ(Parse({"-o", "x.png", "-j", "3", "a"}).jobs, 3);
}

}  // namespace
}  // namespace tilora
