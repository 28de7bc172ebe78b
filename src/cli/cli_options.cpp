/*
 * Turns command-line arguments into CliOptions, then into the list of picture files to build from.
 * ParseCliOptions walks the arguments once: plain words are files, "--" makes every later argument
 * a file, long options may carry "=value", and every problem throws UsageError.
 * CollectPictureFiles runs after parsing: it expands the named FILEs first, then each --files-from
 * list in the order given, replacing folders with the pictures inside them. Help and version
 * requests skip the checks for an output and for files.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "picture/picture_folder.h"

namespace tilora {

// The --help text; it lists every option ParseCliOptions accepts.
const char* const kCliHelp =
    "Usage: tilora-cli -o OUT [options] FILE...\n"
    "Makes a strip of thumbnails of the picture FILEs and saves it as OUT. A FILE that is a\n"
    "folder stands for the pictures directly inside it, in natural order (img2 before img10).\n"
    "The format follows OUT's extension: .jpg, .gif, .png or .bmp (the first four characters,\n"
    "any case), or .webp (lossy WebP); any other extension is written as JPEG.\n"
    "\n"
    "Options (defaults are the window's):\n"
    "  -o, --output OUT              the strip picture to write (required)\n"
    "      --files-from LIST         also take the names in LIST, one a line, after the FILEs\n"
    "                                ('-' reads them from standard input)\n"
    "  -w, --width N                 strip width in pixels, 200 to 2000 (800)\n"
    "  -c, --cols N                  thumbnail columns, 1 to 12 (3)\n"
    "      --background KIND         color, graphic or transparent (color)\n"
    "      --background-color #RRGGBB  background colour (the desktop colour)\n"
    "      --background-graphic PATH picture tiled behind the thumbnails with 'graphic'\n"
    "      --edge STYLE              3d, plain or none (plain)\n"
    "      --style STYLE             rectangle, rounded, ellipse, 3d-lowered, 3d-raised or\n"
    "                                random (rounded)\n"
    "      --frame N                 frame width, 0 to 5; 0 = no frame (2)\n"
    "      --frame-color #RRGGBB     frame colour (#A0A0A4)\n"
    "      --quality                 filtered (Lanczos3) thumbnails instead of the quick draw\n"
    "      --number                  caption each thumbnail with its number\n"
    "      --filename                caption each thumbnail with its file name\n"
    "      --font FAMILY             caption font (Arial)\n"
    "      --font-size PX            caption character height in pixels (13)\n"
    "      --font-style LIST         comma-separated: bold, italic, underline, strikeout\n"
    "      --font-color #RRGGBB      caption colour (#000000)\n"
    "      --map                     also write the HTML image map beside OUT (OUT.html)\n"
    "      --seed N                  seed for the 'random' style, for repeatable strips\n"
    "  -j, --jobs N                  decode and resample on N threads, 1 to 256 (one per\n"
    "                                core); the strip is the same for any N\n"
    "  -h, --help                    show this help\n"
    "      --version                 show the version\n"
    "\n"
    "Exit status: 0 the strip is complete; 3 the strip was written but the build stopped at a\n"
    "file that failed (named on stderr); 1 nothing was written (neither OUT nor its map\n"
    "changed); 2 usage error; 128+N ended by signal N (INT, TERM, HUP): a save it cut short\n"
    "keeps the earlier files.\n";

namespace {

// Strict whole-number parse: an optional '+' is skipped because from_chars rejects it, and leading
// spaces, trailing text ("12px"), a lone "+" or an int overflow all throw UsageError.
int ParseInt(const std::string& option, const std::string& value) {
  int v = 0;
  const char* begin = value.data();
  const char* end = begin + value.size();
  if (!value.empty() && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, v);
  if (ec != std::errc() || ptr != end || begin == end) {
    throw UsageError(option + ": not a whole number: '" + value + "'");
  }
  return v;
}

// Accepts exactly six hex digits in any case, with or without a leading '#'; "#A0A0A4" becomes
// 0xA0A0A4. The check runs first, so stoul cannot fail.
Color ParseColor(const std::string& option, const std::string& value) {
  std::string hex = value;
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  if (hex.size() != 6 ||
      !std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) {
    throw UsageError(option + ": expected a colour as #RRGGBB, got '" + value + "'");
  }
  return Color::FromRgb(uint32_t(std::stoul(hex, nullptr, 16)));
}

// Matches case-insensitively by lowercasing value, since every choice name is lowercase. While
// searching it collects the names in the given order for the error message, e.g. "expected one of
// 3d, plain, none".
template <typename T>
T ParseChoice(const std::string& option, const std::string& value,
              std::initializer_list<std::pair<const char*, T>> choices) {
  std::string lower = value;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  std::string names;
  for (const auto& [name, v] : choices) {
    if (lower == name) return v;
    names += names.empty() ? name : std::string(", ") + name;
  }
  throw UsageError(option + ": expected one of " + names + ", got '" + value + "'");
}

}  // namespace

CliOptions ParseCliOptions(const std::vector<std::string>& args) {
  CliOptions o;
  bool filesOnly = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // An empty argument and a lone "-" count as file names, not options.
    if (filesOnly || arg.empty() || arg[0] != '-' || arg == "-") {
      o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      filesOnly = true;
      continue;
    }
    std::string inlineValue;
    bool hasInline = false;
    // Only long options split on '='; "-o=x" stays whole and ends as an unknown option.
    if (arg.rfind("--", 0) == 0) {
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInline = true;
      }
    }
    // Without an inline value, the next argument is consumed whatever it looks like, so "-o
    // --width" makes "--width" the output; an option at the very end throws.
    auto value = [&]() -> std::string {
      if (hasInline) return inlineValue;
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    // On/off options reject "=value", so "--map=yes" is a usage error.
    auto flag = [&]() {
      if (hasInline) throw UsageError(arg + " takes no value");
    };
    StripSettings& s = o.settings;
    if (arg == "-o" || arg == "--output") {
      o.output = value();
    } else if (arg == "--files-from") {
      o.fileLists.push_back(value());
      // An empty "--files-from=" would otherwise be tried as a file name later.
      if (o.fileLists.back().empty()) throw UsageError("--files-from needs a file name");
    } else if (arg == "-w" || arg == "--width") {
      // Out-of-range widths and column counts are clamped into their ranges, not rejected.
      o.width = kStripWidthRange.Clamp(ParseInt(arg, value()));
    } else if (arg == "-c" || arg == "--cols") {
      o.cols = kColumnsRange.Clamp(ParseInt(arg, value()));
    } else if (arg == "--background") {
      s.background = ParseChoice<BackgroundMode>(arg, value(),
                                                 {{"color", BackgroundMode::Color},
                                                  {"graphic", BackgroundMode::Graphic},
                                                  {"transparent", BackgroundMode::Transparent}});
    } else if (arg == "--background-color") {
      s.backgroundColor = ColorSetting::Plain(ParseColor(arg, value()));
    } else if (arg == "--background-graphic") {
      s.backgroundGraphic = value();
    } else if (arg == "--edge") {
      s.edge = ParseChoice<EdgeStyle>(
          arg, value(),
          {{"3d", EdgeStyle::ThreeD}, {"plain", EdgeStyle::Plain}, {"none", EdgeStyle::None}});
    } else if (arg == "--style") {
      s.style = ParseChoice<ImageStyle>(arg, value(),
                                        {{"rectangle", ImageStyle::Rectangle},
                                         {"rounded", ImageStyle::Rounded},
                                         {"ellipse", ImageStyle::Ellipse},
                                         {"3d-lowered", ImageStyle::Lowered3D},
                                         {"3d-raised", ImageStyle::Raised3D},
                                         {"random", ImageStyle::Random}});
    } else if (arg == "--frame") {
      s.frameWidth = kFrameWidthRange.Clamp(ParseInt(arg, value()));
    } else if (arg == "--frame-color") {
      s.frameColor = ColorSetting::Plain(ParseColor(arg, value()));
    } else if (arg == "--quality") {
      flag();
      s.preview = false;
    } else if (arg == "--number") {
      flag();
      s.number = true;
    } else if (arg == "--filename") {
      flag();
      s.filename = true;
    } else if (arg == "--font") {
      s.captionFont.family = value();
      if (s.captionFont.family.empty()) throw UsageError("--font needs a family name");
    } else if (arg == "--font-size") {
      // Unlike width, a font size out of range is rejected rather than clamped.
      s.captionFont.height = ParseInt(arg, value());
      if (s.captionFont.height < 1 || s.captionFont.height > 1000) {
        throw UsageError("--font-size: expected 1 to 1000 pixels");
      }
    } else if (arg == "--font-style") {
      // Splits on commas, skipping empty items, so "bold,,italic," is accepted; each style can
      // only be switched on, and repeats are harmless. For "bold,italic": "bold" is read, start
      // moves to 5, then "italic" is read with no comma after it and the loop breaks.
      std::string list = value();
      size_t start = 0;
      while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) {
          // A local enum lets ParseChoice report the allowed style names for an unknown item.
          enum {
            Bold,
            Italic,
            Underline,
            StrikeOut
          } which = ParseChoice<decltype(Bold)>(arg, item,
                                                {{"bold", Bold},
                                                 {"italic", Italic},
                                                 {"underline", Underline},
                                                 {"strikeout", StrikeOut}});
          switch (which) {
            case Bold:
              s.captionFont.bold = true;
              break;
            case Italic:
              s.captionFont.italic = true;
              break;
            case Underline:
              s.captionFont.underline = true;
              break;
            case StrikeOut:
              s.captionFont.strikeOut = true;
              break;
          }
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (arg == "--font-color") {
      s.captionFont.color = ParseColor(arg, value());
    } else if (arg == "--map") {
      flag();
      o.map = true;
    } else if (arg == "--seed") {
      const std::string v = value();
      uint32_t seed = 0;
      // Parsed as uint32_t so the whole unsigned range is accepted; a sign, trailing text or a
      // value over 32 bits is rejected.
      auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), seed);
      if (ec != std::errc() || ptr != v.data() + v.size() || v.empty()) {
        throw UsageError("--seed: expected a number from 0 to 4294967295, got '" + v + "'");
      }
      o.seed = seed;
    } else if (arg == "-j" || arg == "--jobs") {
      o.jobs = ParseInt(arg, value());
      // Thread counts outside 1 to 256 are rejected, not clamped.
      if (o.jobs < 1 || o.jobs > 256) throw UsageError("--jobs: expected 1 to 256 threads");
    } else if (arg == "-h" || arg == "--help") {
      // Help and version do not end parsing: a later unknown option still throws.
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else {
      throw UsageError("unknown option " + arg);
    }
  }
  if (o.help || o.version) return o;
  if (o.output.empty()) throw UsageError("no output file: give -o OUT");
  // Lists may hold no names; CollectPictureFiles checks for that once they are read.
  if (o.files.empty() && o.fileLists.empty()) throw UsageError("no picture files given");
  return o;
}

namespace {

// The error_code overload makes an unreadable or missing path count as "not a folder" instead of
// throwing; such a name is kept as given.
void AddPicture(const std::string& name, std::vector<std::string>& out) {
  std::error_code error;
  if (std::filesystem::is_directory(name, error)) {
    std::vector<std::string> inside = PicturesInFolder(name);
    out.insert(out.end(), std::make_move_iterator(inside.begin()),
               std::make_move_iterator(inside.end()));
  } else {
    out.push_back(name);  // checked when the builder reaches it, as the window does
  }
}

// Reads byte by byte and splits lines on '\n', dropping a trailing '\r' so CRLF lists work and
// skipping blank lines. The last line is taken even without a final newline. A read error, seen
// only after the loop, throws with errno's text.
void AddListedPictures(std::FILE* list, const std::string& listName,
                       std::vector<std::string>& out) {
  std::string line;
  int c;
  auto flush = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) AddPicture(line, out);
    line.clear();
  };
  while ((c = std::fgetc(list)) != EOF) {
    if (c == '\n') {
      flush();
    } else {
      line += char(c);
    }
  }
  flush();
  if (std::ferror(list)) {
    throw UsageError("--files-from " + listName + ": " + std::strerror(errno));
  }
}

}  // namespace

// FILEs come first, then each list in command-line order. "-" reads from standardInput, which is
// neither opened nor closed here.
std::vector<std::string> CollectPictureFiles(const CliOptions& options, std::FILE* standardInput) {
  std::vector<std::string> files;
  for (const std::string& name : options.files) AddPicture(name, files);
  for (const std::string& listName : options.fileLists) {
    if (listName == "-") {
      AddListedPictures(standardInput, "-", files);
      continue;
    }
    std::FILE* list = std::fopen(listName.c_str(), "rb");
    if (list == nullptr) {
      throw UsageError("--files-from " + listName + ": " + std::strerror(errno));
    }
    // Closes the list before rethrowing, whether the failure comes from reading it or from
    // expanding a folder it names.
    try {
      AddListedPictures(list, listName, files);
    } catch (...) {
      std::fclose(list);
      throw;
    }
    std::fclose(list);
  }
  // Reached when every argument was a folder without pictures or every list was blank.
  if (files.empty()) throw UsageError("no picture files given (the folders hold no pictures)");
  return files;
}

}  // namespace tilora
