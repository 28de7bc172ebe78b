#include "raster/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "raster/error.h"

namespace tilora {

namespace {

constexpr size_t kBufferSize = 1 << 16;

[[noreturn]] void ThrowCannotCreate(const std::string& path, int err) {
  throw Error(Format("Cannot create file \"%s\". %s", path.c_str(), std::strerror(err)));
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

SafeFile::SafeFile(const std::string& path) : path_(path) {
  if (path.empty() || path.back() == '/') ThrowCannotCreate(path, ENOENT);
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    // Replacing by rename would sidestep a read-only file or a folder of that name; the
    // user asked to write that file, so its own permissions decide.
    if (S_ISDIR(st.st_mode)) ThrowCannotCreate(path, EISDIR);
    if (access(path.c_str(), W_OK) != 0) ThrowCannotCreate(path, errno);
    // root passes access(); a file without write bits is still read-only to the user.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) ThrowCannotCreate(path, EACCES);
  }
  tempPath_ = FolderOf(path) + "/." + NameOf(path) + ".XXXXXX";
  fd_ = mkstemp(tempPath_.data());
  if (fd_ < 0) ThrowCannotCreate(path, errno);
  // mkstemp makes the file private; give it the mode a plain create would have.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd_, 0666 & ~mask);
  buffer_.reserve(kBufferSize);
}

SafeFile::~SafeFile() { Discard(); }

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

void SafeFile::Commit() {
  if (fd_ < 0) throw WriteError();
  Flush();
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    ::unlink(tempPath_.c_str());
    throw WriteError();
  }
  if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
    int err = errno;
    ::unlink(tempPath_.c_str());
    ThrowCannotCreate(path_, err);
  }
}

void SafeFile::Discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(tempPath_.c_str());
}

}  // namespace tilora
