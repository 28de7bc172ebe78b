#include "raster/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "raster/error.h"

namespace fs = std::filesystem;

namespace tilora {
namespace {

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tilora-safefile-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  size_t Entries() const { return size_t(std::distance(fs::directory_iterator(dir_), {})); }
  fs::path dir_;
};

TEST_F(SafeFileTest, ReplacesTheTargetOnlyOnCommit) {
  const fs::path target = dir_ / "a.bin";
  std::ofstream(target) << "old";
  {
    SafeFile f(target.string());
    f.Write("new", 3);
    EXPECT_EQ(Read(target), "old");
    f.Commit();
  }
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(SafeFileTest, AnUncommittedFileLeavesNothingBehind) {
  const fs::path target = dir_ / "a.bin";
  std::ofstream(target) << "old";
  {
    SafeFile f(target.string());
    std::string big(200000, 'x');
    f.Write(big.data(), big.size());
  }
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(SafeFileTest, CannotCreateNamesThePathAndTheReason) {
  const std::string missing = (dir_ / "nofolder" / "a.png").string();
  try {
    SafeFile f(missing);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + missing + "\". No such file or directory");
  }
  EXPECT_THROW(SafeFile(dir_.string()), Error);  // a folder of that name
}

TEST_F(SafeFileTest, AReadOnlyFileIsNotReplaced) {
  const fs::path target = dir_ / "ro.bmp";
  std::ofstream(target) << "keep";
  fs::permissions(target, fs::perms::owner_read);
  EXPECT_THROW(SafeFile(target.string()), Error);
  EXPECT_EQ(Read(target), "keep");
}

}  // namespace
}  // namespace tilora
