#include "cli/run_cli.h"

#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <sstream>

#include "strip/image_map.h"
#include "strip_test_util.h"

namespace tilora {
namespace {

using testing::PictureFolder;

struct CliRun {
  int status;
  std::string out, err;
};

std::string ReadAll(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

CliRun Cli(std::vector<std::string> args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  int status = RunCli(args, out, err, false);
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
    files_ = {folder_.Png("a.png", 160, 120, QColor(200, 0, 0)),
              folder_.Png("b.png", 120, 160, QColor(0, 200, 0)),
              folder_.Png("c.png", 100, 100, QColor(0, 0, 200))};
  }
  std::vector<std::string> With(std::vector<std::string> args) {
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
  EXPECT_EQ(img.height(), 269);
  EXPECT_EQ(img.pixelColor(100, 100), QColor(200, 0, 0));
  EXPECT_EQ(img.pixelColor(5, 5), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(img.pixelColor(0, 0), QColor(160, 160, 164));  // plain edge in the frame colour
  const MapEntries e = {{{10, 43, 267, 234}, "a.png"},
                        {{304, 10, 495, 267}, "b.png"},
                        {{532, 10, 789, 267}, "c.png"}};
  EXPECT_EQ(ReadFile(folder_.Path("s.html")), MapFileText(out, 800, 269, e));

  for (const char* name : {"s.bmp", "s.jpg", "s.JPEG"}) {
    const std::string path = folder_.Path(name);
    EXPECT_EQ(Cli(With({"-o", path})).status, 0);
    EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(800, 269)) << name;
  }
}

TEST_F(RunCliTest, AFailingFileStillWritesTheStripWithStatusThree) {
  const std::string bad = folder_.Raw("bad.jpg", "\xff\xd8 not really");
  const std::string out = folder_.Path("part.png");
  CliRun r = Cli({"-o", out, files_[0], bad, files_[1]});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("warning: stopped at " + bad + ": "), std::string::npos) << r.err;
  EXPECT_EQ(QImage(QString::fromStdString(out)).size(), QSize(800, 269));
}

TEST_F(RunCliTest, NothingWrittenAndUsageErrors) {
  const std::string out = folder_.Path("nofolder/x.png");
  CliRun r = Cli(With({"-o", out}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tilora-cli: Cannot create file \"" + out + "\". No such file or directory.\n");

  r = Cli(With({"-o", folder_.Path("x.png"), "--background", "graphic", "--background-graphic",
                folder_.Path("missing.bmp")}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot open file"), std::string::npos) << r.err;

  r = Cli({"-o", folder_.Path("x.png")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--help"), std::string::npos);

  r = Cli({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: tilora-cli -o OUT [options] FILE..."), std::string::npos);
}

TEST_F(RunCliTest, TheProgramRunsWithoutADisplayAndKeepsItsOptions) {
  // Options that Qt also knows ("--style") must reach us, not the application object.
  const std::string out = folder_.Path("proc.png");
  std::string cmd = "env -u DISPLAY -u QT_QPA_PLATFORM '" + std::string(TILORA_CLI_PATH) +
                    "' -o '" + out + "' --style rectangle --frame 0 '" + files_[0] + "' 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::string output;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) output += buf;
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(output, "");
  const QImage img(QString::fromStdString(out));
  EXPECT_EQ(img.size(), QSize(800, 269));
  EXPECT_EQ(img.pixelColor(10, 43), QColor(200, 0, 0));  // a rounded corner would not be red
}

}  // namespace
}  // namespace tilora
