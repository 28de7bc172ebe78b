#include "raster/safe_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "raster/error.h"
#include "raster/path.h"

namespace tilora {

namespace {

constexpr size_t kBufferSize = 1 << 16;

[[noreturn]] void ThrowCannotCreate(const std::string& path, int err) {
  throw Error(Format("Cannot create file \"%s\". %s", path.c_str(), std::strerror(err)));
}

// The file a path names once symbolic links are followed, even when the last link points
// to a file that does not exist yet: that is the file a plain open would create.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = readlink(current.c_str(), buffer.data(), buffer.size() - 1);
    if (n < 0) ThrowCannotCreate(path, errno);
    std::string link(buffer.data(), size_t(n));
    current = link.starts_with('/') ? link : FolderOf(current) + "/" + link;
  }
  ThrowCannotCreate(path, ELOOP);
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// An advisory lock on a folder, held while targets in it are replaced. The folder, not the
// target: a lock on the target's inode would be lost with the inode that the rename
// replaces. Where the folder cannot be opened for reading, saves go unlocked.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

// A second name for the file that a target holds now, so that it can be put back.
std::string KeepEarlier(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = FolderOf(target) + "/." + FileNameOf(target) + ".old-" +
                             std::to_string(getpid()) + "-" + std::to_string(counter++);
    if (::link(target.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace

SafeFile::SafeFile(const std::string& path) : path_(path) {
  if (path.empty() || path.back() == '/') ThrowCannotCreate(path, ENOENT);
  target_ = FollowLinks(path);
  struct stat st;
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (exists) {
    // Replacing by rename would sidestep a read-only file or a folder of that name; the
    // user asked to write that file, so its own permissions decide.
    if (S_ISDIR(st.st_mode)) ThrowCannotCreate(path, EISDIR);
    if (access(target_.c_str(), W_OK) != 0) ThrowCannotCreate(path, errno);
    // root passes access(); a file without write bits is still read-only to the user.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) ThrowCannotCreate(path, EACCES);
  }
  tempPath_ = FolderOf(target_) + "/." + FileNameOf(target_) + ".XXXXXX";
  {
    // Registered before a fatal signal can see the file.
    HoldBackFatalSignals holdBack;
    fd_ = mkostemp(tempPath_.data(), O_CLOEXEC);
    if (fd_ < 0) {
      const int err = errno;
      tempPath_.clear();
      ThrowCannotCreate(path, err);
    }
    cleanup_.emplace(SignalCleanup::Kind::File, tempPath_);
  }
  if (exists) {
    // The saved-over file's owner and group where we may set them (root may; others may
    // give a group they belong to), then its permission bits: set-id bits only with the
    // owner kept, as chown would drop them anyway.
    bool ownerKept = fchown(fd_, st.st_uid, st.st_gid) == 0;
    if (!ownerKept) ownerKept = st.st_uid == geteuid() && fchown(fd_, uid_t(-1), st.st_gid) == 0;
    fchmod(fd_, st.st_mode & (ownerKept ? 07777 : 0777));
  } else {
    // mkstemp makes the file private; give it the mode a plain create would have.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
  }
  buffer_.reserve(kBufferSize);
}

SafeFile::~SafeFile() {
  Discard();
}

void SafeFile::Write(const void* data, size_t size) {
  if (fd_ < 0) throw WriteError();
  if (buffer_.size() + size > kBufferSize) Flush();
  if (size >= kBufferSize) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = ::write(fd_, p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw WriteError();
      p += n;
      size -= size_t(n);
    }
    return;
  }
  buffer_.append(static_cast<const char*>(data), size);
}

void SafeFile::Flush() {
  const char* p = buffer_.data();
  size_t left = buffer_.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw WriteError();
    p += n;
    left -= size_t(n);
  }
  buffer_.clear();
}

// The temporary file holds all its bytes, on disk, and is closed; only the rename is left.
void SafeFile::Complete() {
  if (complete_) return;
  if (fd_ < 0) throw WriteError();
  Flush();
  // Without this a crash soon after the rename can leave an empty file on file systems
  // that write the rename before the data.
  if (::fsync(fd_) != 0) throw WriteError();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    ::unlink(tempPath_.c_str());
    throw WriteError();
  }
  complete_ = true;
}

void SafeFile::Commit() {
  CommitTogether({this});
}

void SafeFile::CommitTogether(std::initializer_list<SafeFile*> files) {
  for (SafeFile* f : files) f->Complete();
  if (files.size() == 0) return;
  FolderLock lock(FolderOf((*files.begin())->target_));
  std::vector<std::string> folders;
  {
    HoldBackFatalSignals holdBack;
    struct Replaced {
      SafeFile* file;
      std::string earlier;  // empty when the target did not exist or could not be kept
      bool existed;
    };
    std::vector<Replaced> replaced;
    for (SafeFile* f : files) {
      struct stat st;
      const bool existed = ::lstat(f->target_.c_str(), &st) == 0;
      std::string earlier = existed ? KeepEarlier(f->target_) : std::string();
      if (::rename(f->tempPath_.c_str(), f->target_.c_str()) != 0) {
        const int err = errno;
        if (!earlier.empty()) ::unlink(earlier.c_str());
        // Put back what this save replaced already, newest first.
        for (auto r = replaced.rbegin(); r != replaced.rend(); ++r) {
          if (!r->earlier.empty()) {
            ::rename(r->earlier.c_str(), r->file->target_.c_str());
          } else if (!r->existed) {
            ::unlink(r->file->target_.c_str());
          }
        }
        for (SafeFile* g : files) ::unlink(g->tempPath_.c_str());
        ThrowCannotCreate(f->path_, err);
      }
      replaced.push_back({f, earlier, existed});
    }
    for (const Replaced& r : replaced) {
      if (!r.earlier.empty()) ::unlink(r.earlier.c_str());
      r.file->tempPath_.clear();
      r.file->cleanup_.reset();
      folders.push_back(FolderOf(r.file->target_));
    }
  }
  // Best effort: the targets are replaced already, and some file systems cannot sync a
  // folder at all.
  for (const std::string& folder : folders) SyncFolder(folder);
}

void SafeFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  cleanup_.reset();
}

}  // namespace tilora
