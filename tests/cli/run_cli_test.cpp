/*
 * Tests RunCli both in-process and as the separately built tilora-cli program. In-process runs go
 * through Cli, which hands RunCli temporary files for standard input, output and error and returns
 * the status with both texts; the RunCliTest fixture creates three coloured PNGs in a
 * PictureFolder, which With appends after the options. Process runs use StartCli to fork and exec
 * TILORA_CLI_PATH, then WhileRunning polls the folder or /proc until a condition holds, so that
 * signals land during a save or a Ghostscript render. The statuses checked are 0 for success, 1
 * when nothing was written, 2 for a usage error and 3 for a strip that stops at a failing file.
 */
#include "cli/run_cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "strip/image_map.h"
#include "strip_test_util.h"

namespace tilora {
namespace {

using testing::PictureFolder;

struct CliRun {
  // The value RunCli returned.
  int status;
  std::string out, err;
};

std::string ReadAll(std::FILE* f) {
  // RunCli has just written the file, so it is read from its start; the file is closed here, so
  // each FILE may be passed only once.
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

CliRun Cli(std::vector<std::string> args, const std::string& standardInput = "") {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::FILE* in = std::tmpfile();
  // The input is written first and then rewound, so that RunCli reads it from the beginning.
  std::fwrite(standardInput.data(), 1, standardInput.size(), in);
  std::rewind(in);
  int status = RunCli(args, out, err, false, in);
  std::fclose(in);
  // ReadAll closes out and err; in is closed above.
  return {status, ReadAll(out), ReadAll(err)};
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class RunCliTest : public ::testing::Test {
 protected:
  RunCliTest() : folder_("cli") {
    // A landscape red, a portrait green and a square blue picture, so that pixel checks know which
    // picture they hit.
    files_ = {folder_.Png("a.png", 160, 120, QColor(200, 0, 0)),
              folder_.Png("b.png", 120, 160, QColor(0, 200, 0)),
              folder_.Png("c.png", 100, 100, QColor(0, 0, 200))};
  }
  std::vector<std::string> With(std::vector<std::string> args) {
    // The pictures come after the options and after any files the test gave.
    args.insert(args.end(), files_.begin(), files_.end());
    return args;
  }
  PictureFolder folder_;
  std::vector<std::string> files_;
};

TEST_F(RunCliTest, WritesTheStripAndItsMap) {
  const std::string out = folder_.Path("s.png");
  CliRun r = Cli(With({"-o", out, "--map", "--background-color", "#102030"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  QImage img(QString::fromStdString(out));
  EXPECT_EQ(img.width(), 800);
  // 800 pixels wide with 3 columns gives a height of 269.
  EXPECT_EQ(img.height(), 269);
  EXPECT_EQ(img.pixelColor(100, 100), QColor(200, 0, 0));
  EXPECT_EQ(img.pixelColor(5, 5), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(img.pixelColor(0, 0), QColor(160, 160, 164));  // plain edge in the frame colour
  // The landscape a.png is centred vertically (43 to 234), the portrait b.png horizontally (304 to
  // 495), and the square c.png fills its cell from 10 to 267.
  const MapEntries e = {{{10, 43, 267, 234}, "a.png"},
                        {{304, 10, 495, 267}, "b.png"},
                        {{532, 10, 789, 267}, "c.png"}};
  // The map is written beside the picture under the same name with .html, and its text must match
  // MapFileText for that name, size and set of entries.
  EXPECT_EQ(ReadFile(folder_.Path("s.html")), MapFileText(out, 800, 269, e));

  // .bmp, .jpg and upper-case .JPEG all produce an 800 x 269 picture.
  for (const char* name : {"s.bmp", "s.jpg", "s.JPEG"}) {
    const std::string path = folder_.Path(name);
    EXPECT_EQ(Cli(With({"-o", path})).status, 0);
    EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(800, 269)) << name;
  }
}

TEST_F(RunCliTest, AFailingFileStillWritesTheStripWithStatusThree) {
  const std::string bad = folder_.Raw("bad.jpg", "\xff\xd8 not really");
  const std::string out = folder_.Path("part.png");
  // The undecodable file sits between two good ones.
  CliRun r = Cli({"-o", out, files_[0], bad, files_[1]});
  EXPECT_EQ(r.status, 3);
  // The warning names the file that stopped the run.
  EXPECT_NE(r.err.find("warning: stopped at " + bad + ": "), std::string::npos) << r.err;
  // The strip is still written at full size.
  EXPECT_EQ(QImage(QString::fromStdString(out)).size(), QSize(800, 269));
}

TEST_F(RunCliTest, AnyJobsGiveTheSameFilesStatusAndMessages) {
  // A failure in the middle of the list: the strip up to it, its message, status 3; the
  // later failing file is never named.
  const std::string bad = folder_.Raw("bad.png", "not a png");
  const std::string worse = folder_.Raw("worse.jpg", "\xff\xd8 not really");
  const std::vector<std::string> lists[] = {
      {files_[0], files_[1], files_[2], files_[0], files_[1], files_[2], files_[0]},
      {files_[0], files_[1], bad, files_[2], worse, files_[0]},
  };
  for (const auto& list : lists) {
    std::vector<CliRun> runs;
    std::vector<std::string> outputs;
    // Each job count writes its own picture and map, so that the results can be compared
    // afterwards.
    for (const char* jobs : {"1", "2", "5"}) {
      const std::string out = folder_.Path(std::string("jobs") + jobs + ".png");
      std::vector<std::string> args = {"-o", out, "--map", "--quality", "--number", "-j", jobs};
      args.insert(args.end(), list.begin(), list.end());
      runs.push_back(Cli(args));
      // The map names its picture: compare it with the output's name taken out.
      std::string map = ReadFile(folder_.Path(std::string("jobs") + jobs + ".html"));
      const std::string name = std::string("jobs") + jobs;
      // Every occurrence of "jobs1", "jobs2" or "jobs5" becomes "jobsN"; the search restarts at
      // the replacement, which no longer matches.
      for (size_t at = map.find(name); at != std::string::npos; at = map.find(name, at))
        map.replace(at, name.size(), "jobsN");
      // Picture bytes and the normalised map are joined, so a single comparison covers both.
      outputs.push_back(ReadFile(out) + map);
    }
    for (size_t k = 1; k < runs.size(); ++k) {
      EXPECT_EQ(runs[k].status, runs[0].status);
      EXPECT_EQ(runs[k].err, runs[0].err);
      // EXPECT_TRUE on == keeps the large binary strings out of any failure message.
      EXPECT_TRUE(outputs[k] == outputs[0]) << "jobs " << k;
    }
    EXPECT_EQ(runs[0].status, list.size() == 7 ? 0 : 3) << runs[0].err;
    EXPECT_EQ(runs[0].err.find(worse), std::string::npos) << runs[0].err;
  }
}

TEST_F(RunCliTest, NothingWrittenAndUsageErrors) {
  const std::string out = folder_.Path("nofolder/x.png");
  CliRun r = Cli(With({"-o", out}));
  // A folder that does not exist: status 1 and the exact error text.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tilora-cli: Cannot create file \"" + out + "\". No such file or directory.\n");

  r = Cli(With({"-o", folder_.Path("x.png"), "--background", "graphic", "--background-graphic",
                folder_.Path("missing.bmp")}));
  // A missing background graphic also writes nothing.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot open file"), std::string::npos) << r.err;

  r = Cli({"-o", folder_.Path("x.png")});
  // No picture files is a usage error, and the message points to --help.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--help"), std::string::npos);

  r = Cli({"--help"});
  // Help goes to standard output with status 0.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: tilora-cli -o OUT [options] FILE..."), std::string::npos);
}

// The href of every area line of a map file, in order.
std::vector<std::string> Hrefs(const std::string& map) {
  std::vector<std::string> hrefs;
  // The next search starts one past the last match, so the same match is not found again.
  for (size_t at = map.find("href=\""); at != std::string::npos; at = map.find("href=\"", at + 1)) {
    // Skips the six characters of `href="`; the value runs to the next quote.
    const size_t start = at + 6;
    hrefs.push_back(map.substr(start, map.find('"', start) - start));
  }
  return hrefs;
}

TEST_F(RunCliTest, AFolderStandsForItsPicturesInNaturalOrder) {
  PictureFolder photos("cli-photos");
  // Created out of order and in mixed case, so the expected img1, IMG2, img10 shows a natural,
  // case-insensitive sort.
  for (const char* name : {"img10.png", "IMG2.png", "img1.png"}) {
    photos.Png(name, 40, 30, QColor(10, 200, 10));
  }
  // Neither the text file nor the dot-named file shows up in the map, and neither makes the run
  // fail.
  photos.Raw("notes.txt", "not a picture");
  photos.Raw(".hidden.png", "not listed");
  const std::string out = folder_.Path("folder.png");
  // A folder between files keeps its place; given with the trailing "/" a shell completes.
  CliRun r = Cli({"-o", out, "--map", files_[0], photos.Path(""), files_[1]});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Hrefs(ReadFile(folder_.Path("folder.html"))),
            (std::vector<std::string>{"a.png", "img1.png", "IMG2.png", "img10.png", "b.png"}));
}

TEST_F(RunCliTest, FilesFromAListOrStandardInputFollowTheFiles) {
  PictureFolder photos("cli-listed");
  photos.Png("p2.png", 40, 30, QColor(10, 10, 200));
  photos.Png("p10.png", 40, 30, QColor(10, 10, 200));
  // CR LF line ends and an empty line, as a list made on another system may have; a listed
  // folder is expanded like a given one.
  const std::string list =
      folder_.Raw("list.txt", files_[2] + "\r\n\r\n" + photos.Path("") + "\r\n" + files_[0]);
  const std::string out = folder_.Path("listed.png");
  CliRun r = Cli({"-o", out, "--map", "--files-from", list, files_[1]});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Hrefs(ReadFile(folder_.Path("listed.html"))),
            (std::vector<std::string>{"b.png", "c.png", "p2.png", "p10.png", "a.png"}));

  // "-" reads the list from the standard input that Cli supplies.
  r = Cli({"-o", out, "--map", "--files-from", "-"}, files_[1] + "\n" + files_[0] + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Hrefs(ReadFile(folder_.Path("listed.html"))),
            (std::vector<std::string>{"b.png", "a.png"}));
}

TEST_F(RunCliTest, ListsAndFoldersThatGiveNothingAreUsageErrors) {
  PictureFolder empty("cli-empty");
  const std::string out = folder_.Path("none.png");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {"missing list",
       {"-o", out, "--files-from", folder_.Path("nolist.txt")},
       2,
       "tilora-cli: --files-from " + folder_.Path("nolist.txt") + ": No such file or directory\n"},
      {"empty list",
       {"-o", out, "--files-from", folder_.Raw("empty.txt", "\n\n")},
       2,
       "tilora-cli: no picture files given (the folders hold no pictures)\n"},
      {"folder without pictures",
       {"-o", out, empty.Path("")},
       2,
       "tilora-cli: no picture files given (the folders hold no pictures)\n"},
  };
  for (const Case& c : cases) {
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, c.status) << c.name;
    // Only the text before the "Try" hint is compared; without "Try", find returns npos and substr
    // keeps the whole text.
    EXPECT_EQ(r.err.substr(0, r.err.find("Try")), c.message) << c.name;
    // A usage error must not create the output.
    EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
  }
}

TEST_F(RunCliTest, AWebpStripDecodesWithDwebpToTheStripsPixels) {
  // The same strip saved losslessly as PNG is the truth; dwebp, libwebp's own command-line
  // decoder, reads the WebP back.
  const std::string png = folder_.Path("truth.png");
  const std::string webp = folder_.Path("s.webp");
  ASSERT_EQ(Cli(With({"-o", png, "--seed", "1"})).status, 0);
  CliRun r = Cli(With({"-o", webp, "--map", "--seed", "1"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(webp).substr(0, 4), "RIFF");
  EXPECT_TRUE(std::filesystem::exists(folder_.Path("s.html"))) << "the map beside the WebP";

  const std::string decoded = folder_.Path("s.ppm");
  // The paths are single-quoted for the shell, and dwebp's error output joins its standard output.
  const std::string cmd = "dwebp -quiet -ppm '" + webp + "' -o '" + decoded + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const QImage truth(QString::fromStdString(png));
  const QImage back(QString::fromStdString(decoded));
  ASSERT_EQ(back.size(), truth.size());
  // The sum of absolute per-channel differences over every pixel.
  long total = 0;
  for (int y = 0; y < truth.height(); ++y) {
    for (int x = 0; x < truth.width(); ++x) {
      const QColor a = truth.pixelColor(x, y), b = back.pixelColor(x, y);
      total += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    }
  }
  // Lossy at quality 90: flat thumbnails and background come back within a level or two on
  // average; only the edges between them blur.
  EXPECT_LT(double(total) / (truth.width() * truth.height() * 3), 2.0);
  // The red thumbnail's inside must come back within 2 levels.
  EXPECT_NEAR(back.pixelColor(100, 100).red(), truth.pixelColor(100, 100).red(), 2);
}

TEST_F(RunCliTest, TheProgramRunsWithoutADisplayAndKeepsItsOptions) {
  // Options that Qt also knows ("--style") must reach us, not the application object.
  const std::string out = folder_.Path("proc.png");
  // env -u removes DISPLAY and QT_QPA_PLATFORM, so the program starts with neither set.
  std::string cmd = "env -u DISPLAY -u QT_QPA_PLATFORM '" + std::string(TILORA_CLI_PATH) +
                    "' -o '" + out + "' --style rectangle --frame 0 '" + files_[0] + "' 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::string output;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) output += buf;
  EXPECT_EQ(pclose(p), 0);
  // Nothing on standard output or standard error.
  EXPECT_EQ(output, "");
  const QImage img(QString::fromStdString(out));
  EXPECT_EQ(img.size(), QSize(800, 269));
  EXPECT_EQ(img.pixelColor(10, 43), QColor(200, 0, 0));  // a rounded corner would not be red
}

// tilora-cli as its own process, its output thrown away; extraEnv ("NAME=value") added.
pid_t StartCli(const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv = {}) {
  // argv and envp point into the strings of all and env, which live on past the fork.
  std::vector<std::string> all = {TILORA_CLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  // The parent's environment is copied and extraEnv is appended after it.
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    // The child's standard output and error go to /dev/null.
    dup2(null, 1);
    dup2(null, 2);
    execve(argv[0], argv.data(), envp.data());
    // 127 when exec fails; _exit keeps the child from running the test process's exit handlers.
    _exit(127);
  }
  return pid;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  // Sorted, so that two listings of the same folder compare equal.
  std::sort(names.begin(), names.end());
  return names;
}

// Polls (without a time limit of its own: the process's end stops it) until found() holds
// or the process has ended; true when found() held while it still ran.
template <typename Found>
bool WhileRunning(pid_t pid, Found found) {
  for (;;) {
    if (found()) return true;
    siginfo_t info = {};
    // WNOHANG returns at once, and WNOWAIT leaves the child waitable so that Wait can still
    // collect its status; info is zeroed, so si_pid equals pid only once the child has exited.
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

int Wait(pid_t pid) {
  int status = 0;
  // Blocks until the child ends and returns the raw status for WIFSIGNALED and WTERMSIG.
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(RunCliTest, ASignalDuringASaveKeepsTheOldFileAndLeavesNothing) {
  // One column of 2000-pixel cells: a BMP of 2000 x 40000 pixels, 240 MB, takes long enough
  // to write that the signal lands while the hidden temporary file is there.
  const std::string out = folder_.Path("big.bmp");
  std::vector<std::string> args = {"-o", out, "--width", "2000", "--cols", "1", "--map"};
  // Twenty copies of a.png in one column 2000 pixels wide.
  for (int i = 0; i < 20; ++i) args.push_back(files_[0]);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      { std::ofstream(out) << "old"; }
      const std::vector<std::string> before = Names(folder_.Path(""));
      const pid_t pid = StartCli(args);
      // A new entry in the folder means the temporary file exists, so the signal goes out while it
      // is being written.
      caught = WhileRunning(pid, [&] { return Names(folder_.Path("")).size() > before.size(); });
      if (caught) kill(pid, sig);
      const int status = Wait(pid);
      // The save ended before it was seen; another attempt is made, up to five in all.
      if (!caught) continue;
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), sig);  // the shell shows 128 + sig
      // The old picture is intact, and neither a temporary file nor a map remains.
      EXPECT_EQ(ReadFile(out), "old");
      EXPECT_EQ(Names(folder_.Path("")), before);
    }
    EXPECT_TRUE(caught) << "the save never ran long enough to be interrupted";
  }
}

// A process's state letter from /proc ('R', 'S', 'Z'...), or 0 when it is gone.
char StateOf(pid_t pid, pid_t* parent = nullptr, std::string* name = nullptr) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // The command name in parentheses may hold spaces or parentheses itself, so the last ')' ends
  // it; the state letter and the parent id follow after ") ".
  const size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return 0;
  if (name) *name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 2));
  char state = 0;
  pid_t ppid = 0;
  rest >> state >> ppid;
  if (parent) *parent = ppid;
  return state;
}

// The ids of the children of a process that run gs.
std::vector<pid_t> GhostscriptsOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    // Only all-digit entries in /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = pid_t(std::stol(name));
    pid_t ppid = 0;
    std::string command;
    // 0 means the process went away between the listing and the read.
    if (StateOf(pid, &ppid, &command) != 0 && ppid == parent && command == "gs")
      children.push_back(pid);
  }
  return children;
}

std::vector<std::string> EpsFolders(const std::string& dir) {
  std::vector<std::string> names = Names(dir);
  // Keeps only the entries whose names start with "tilora-eps-".
  std::erase_if(names, [](const std::string& n) { return !n.starts_with("tilora-eps-"); });
  return names;
}

TEST_F(RunCliTest, ASignalWhileGhostscriptRendersEndsItAndRemovesItsFolder) {
  // The test needs Ghostscript and is skipped without it.
  if (std::system("command -v gs >/dev/null 2>&1") != 0) GTEST_SKIP() << "gs is not installed";
  const std::string eps =
      folder_.Raw("loop.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n{} loop\n");
  const std::string tmp = folder_.Path("tmp");
  std::filesystem::create_directories(tmp);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    // TMPDIR points into the test folder, so the working folder for the EPS can be watched.
    const pid_t pid = StartCli({"-o", folder_.Path("e.png"), eps}, {"TMPDIR=" + tmp});
    std::vector<pid_t> gs;
    // Waits until a gs child runs and its working folder exists, so the signal lands mid-render.
    ASSERT_TRUE(WhileRunning(pid, [&] {
      gs = GhostscriptsOf(pid);
      return !gs.empty() && !EpsFolders(tmp).empty();
    }));
    kill(pid, sig);
    const int status = Wait(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    for (pid_t child : gs) {
      const char state = StateOf(child);
      // Every gs child seen must be gone, a zombie or dead.
      EXPECT_TRUE(state == 0 || state == 'Z' || state == 'X') << "gs " << child << ": " << state;
    }
    // The working folder is removed, and no picture is written.
    EXPECT_EQ(EpsFolders(tmp), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(folder_.Path("e.png")));
  }
}

TEST_F(RunCliTest, AFailingMapKeepsTheOldPictureAndMapAndSaysSo) {
  const std::string out = folder_.Path("u.png"), map = folder_.Path("u.html");
  { std::ofstream(out) << "old picture"; }
  // A folder has the map's name.
  std::filesystem::create_directories(map);
  CliRun r = Cli(With({"-o", out, "--map"}));
  EXPECT_EQ(r.status, 1);
  // The map cannot be written: status 1 and a message naming the map.
  EXPECT_EQ(r.err, "tilora-cli: Cannot create file \"" + map + "\". Is a directory.\n");
  // The old picture stays, so the picture and the map are not left out of step.
  EXPECT_EQ(ReadFile(out), "old picture");
  EXPECT_TRUE(std::filesystem::is_directory(map));
}

TEST_F(RunCliTest, SavesOfTheSameNameAtOnceKeepPictureAndMapTogether) {
  // Every process draws a strip of its own width; the BMP header and the map's img line
  // both tell the width, so a picture and a map from different saves do not match.
  const std::string out = folder_.Path("same.bmp");
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::vector<pid_t> pids;
    for (int i = 0; i < 6; ++i) {
      pids.push_back(StartCli(
          {"-o", out, "--map", "--width", std::to_string(400 + 40 * i), files_[0], files_[1]}));
    }
    for (pid_t pid : pids) EXPECT_EQ(Wait(pid), 0);
    const std::string bmp = ReadFile(out);
    ASSERT_GE(bmp.size(), 26u);
    // The BMP header holds the width as a little-endian number starting at byte 18; two bytes are
    // enough for these widths.
    const int width = uint8_t(bmp[18]) | uint8_t(bmp[19]) << 8;
    const std::string html = ReadFile(folder_.Path("same.html"));
    // The surviving map must give the same width as the surviving picture.
    EXPECT_NE(html.find("width=\"" + std::to_string(width) + "\""), std::string::npos)
        << "picture " << width << " wide, map: " << html;
  }
  // Only the three pictures, same.bmp and same.html remain, so no temporary files are left behind.
  EXPECT_EQ(Names(folder_.Path("")).size(), files_.size() + 2);
}

}  // namespace
}  // namespace tilora
