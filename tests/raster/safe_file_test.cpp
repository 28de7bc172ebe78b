/*
 * Checks SafeFile from the outside: writes must not reach the target before Commit, and an
 * uncommitted or interrupted file must leave nothing behind. It also covers error messages,
 * refused targets, permission bits and owner, symbolic links, joint commits through
 * CommitTogether, and a forked child killed by a signal. Each test gets its own fresh folder, so
 * counting the folder's entries shows whether a temporary file was left over.
 */
#include "raster/safe_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "raster/error.h"
#include "raster/fatal_signals.h"

namespace fs = std::filesystem;

namespace tilora {
namespace {

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs and separate tests out of each other's
    // folders; remove_all first clears anything left by an earlier run with the same id.
    dir_ = fs::temp_directory_path() /
           ("tilora-safefile-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The owner gets full rights on the folder first, because remove_all needs write and search
    // permission on it to delete what it holds.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Counts only the folder's direct entries; a default-constructed directory_iterator is the end
  // iterator.
  size_t Entries() const { return size_t(std::distance(fs::directory_iterator(dir_), {})); }
  fs::path dir_;
};

TEST_F(SafeFileTest, ReplacesTheTargetOnlyOnCommit) {
  const fs::path target = dir_ / "a.bin";
  // The temporary stream is flushed and closed at the end of this statement, so "old" is on disk
  // before SafeFile opens the target.
  std::ofstream(target) << "old";
  {
    SafeFile f(target.string());
    f.Write("new", 3);
    EXPECT_EQ(Read(target), "old");
    f.Commit();
  }
  EXPECT_EQ(Read(target), "new");
  // One entry, the target itself: no temporary file survives a Commit.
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
  // f was destroyed without Commit, so all 200000 written bytes must be gone and the target
  // untouched.
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(SafeFileTest, CannotCreateNamesThePathAndTheReason) {
  const std::string missing = (dir_ / "nofolder" / "a.png").string();
  try {
    SafeFile f(missing);
    FAIL();
  } catch (const Error& e) {
    // The message quotes the path and then gives the system's reason after ". ".
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + missing + "\". No such file or directory");
  }
  // Here the path names the existing test folder itself, which cannot be opened as a file.
  EXPECT_THROW(SafeFile(dir_.string()), Error);  // a folder of that name
}

TEST_F(SafeFileTest, AReadOnlyFileIsNotReplaced) {
  const fs::path target = dir_ / "ro.bmp";
  std::ofstream(target) << "keep";
  // Only the owner may read the file; SafeFile must refuse already in its constructor and leave
  // the contents alone.
  fs::permissions(target, fs::perms::owner_read);
  EXPECT_THROW(SafeFile(target.string()), Error);
  EXPECT_EQ(Read(target), "keep");
}

TEST_F(SafeFileTest, SavingOverAFileKeepsItsPermissionBitsAndOwner) {
  // The modes differ in group and other bits, and 0755 adds execute bits; masking st_mode with
  // 07777 compares only the permission bits.
  for (const mode_t mode : {0600, 0640, 0604, 0755, 0620}) {
    SCOPED_TRACE(mode);
    const fs::path target = dir_ / "p.png";
    std::ofstream(target) << "old";
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    // The same target is reused each round, and chmod sets its mode afresh before every save.
    SafeFile f(target.string());
    f.Write("new", 3);
    f.Commit();
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(Read(target), "new");
  }
  // Owner and group stay where this user may set them (as root: any).
  if (geteuid() == 0) {
    const fs::path target = dir_ / "other.png";
    std::ofstream(target) << "old";
    // Only root may hand a file to another user, so this part runs only with an effective uid of
    // 0; the replaced file must keep the ids set here.
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    SafeFile f(target.string());
    f.Write("new", 3);
    f.Commit();
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
}

TEST_F(SafeFileTest, ASymbolicLinkStaysALinkAndItsFileIsWritten) {
  fs::create_directories(dir_ / "real");
  std::ofstream(dir_ / "real" / "a.png") << "old";
  struct Case {
    const char* link;
    fs::path pointsTo;
    fs::path file;
  };
  // A relative link target is resolved against the link's own folder. "chain.png" points to
  // "absolute.png", which the first case creates, so the order of the cases matters.
  const Case cases[] = {
      {"absolute.png", dir_ / "real" / "a.png", dir_ / "real" / "a.png"},
      {"relative.png", "real/a.png", dir_ / "real" / "a.png"},
      {"chain.png", "absolute.png", dir_ / "real" / "a.png"},
      // A link to a file that does not exist yet creates that file, as a plain open would.
      {"dangling.png", "real/new.png", dir_ / "real" / "new.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const fs::path link = dir_ / c.link;
    fs::create_symlink(c.pointsTo, link);
    SafeFile f(link.string());
    f.Write(c.link, std::strlen(c.link));
    f.Commit();
    EXPECT_TRUE(fs::is_symlink(link));
    // create_symlink stores pointsTo as given, so this compares the stored link text, not a
    // resolved path.
    EXPECT_EQ(fs::read_symlink(link), c.pointsTo);
    EXPECT_EQ(Read(c.file), c.link);
  }
  // "real" holds just a.png and the newly created new.png: no temporary file is left beside the
  // files written through links.
  EXPECT_EQ(size_t(std::distance(fs::directory_iterator(dir_ / "real"), {})), 2u);
}

TEST_F(SafeFileTest, FilesCommittedTogetherChangeTogetherOrNotAtAll) {
  const fs::path picture = dir_ / "s.png", map = dir_ / "s.html";
  {
    std::ofstream(picture) << "old picture";
    std::ofstream(map) << "old map";
    // Both files are open and written before either target changes.
    SafeFile a(picture.string()), b(map.string());
    a.Write("new picture", 11);
    b.Write("new map", 7);
    EXPECT_EQ(Read(picture), "old picture");
    SafeFile::CommitTogether({&a, &b});
  }
  EXPECT_EQ(Read(picture), "new picture");
  EXPECT_EQ(Read(map), "new map");
  // Only the two targets remain.
  EXPECT_EQ(Entries(), 2u);

  // The second target cannot be replaced once both files are complete (a folder took its
  // name): the first gets its earlier file back.
  const fs::path lonely = dir_ / "t.png", blocked = dir_ / "t.html";
  for (bool pictureExisted : {true, false}) {
    SCOPED_TRACE(pictureExisted);
    // Clears the folder made in the previous round so that b's constructor can open the path.
    fs::remove_all(blocked);
    if (pictureExisted) std::ofstream(picture) << "old picture";
    const fs::path target = pictureExisted ? picture : lonely;
    SafeFile a(target.string()), b(blocked.string());
    a.Write("newer", 5);
    b.Write("newer", 5);
    // The folder appears only after both constructors succeeded, so the failure comes during
    // CommitTogether; "inside" keeps the folder non-empty.
    fs::create_directories(blocked / "inside");
    EXPECT_THROW(SafeFile::CommitTogether({&a, &b}), Error);
    if (pictureExisted) {
      EXPECT_EQ(Read(picture), "old picture");
    } else {
      // The picture did not exist before, so undoing the commit means it must not exist afterwards
      // either.
      EXPECT_FALSE(fs::exists(lonely));
    }
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
  }
  EXPECT_EQ(Entries(), 3u);  // s.png, s.html, the folder t.html: no temporary file is left
}

TEST_F(SafeFileTest, AFatalSignalRemovesTheTemporaryFileAndEndsWithThatSignal) {
  const fs::path target = dir_ / "big.bmp";
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    std::ofstream(target) << "old";
    // The signal must end only a child process, not the test runner.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The cleanup is installed before the SafeFile exists, and the child writes 4 MiB before
      // raising the signal.
      InstallFatalSignalCleanup();
      SafeFile f(target.string());
      const std::string block(1 << 20, 'x');
      for (int i = 0; i < 4; ++i) f.Write(block.data(), block.size());
      raise(sig);
      _exit(0);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must end by the signal itself; reaching _exit(0) would give a normal exit status.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(Read(target), "old");
    // One entry: the target holds "old" and the temporary file was removed.
    EXPECT_EQ(Entries(), 1u);
  }
}

}  // namespace
}  // namespace tilora
