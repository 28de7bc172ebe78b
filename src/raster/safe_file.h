#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "raster/byte_sink.h"
#include "raster/fatal_signals.h"

namespace tilora {

// Writes a file so that nothing is lost on failure: the bytes go to a temporary file beside
// the target, which replaces the target only on Commit(). Destroying an uncommitted
// SafeFile removes the temporary file and leaves any earlier file of that name untouched;
// so does a fatal signal (see fatal_signals.h).
//
// Replacing keeps what users expect of the file they saved over: its permission bits, and
// its owner and group where this user may set them; a symbolic link stays a link and the
// file it points to is written. The new file's data is on disk (fsync) before the rename,
// and the rename is on disk (the folder's fsync) before Commit returns.
//
// Errors: "Cannot create file "%s". %s" (path and the system's reason) when the file
// cannot be created or an existing one cannot be replaced; "Stream write error" when a
// write, the final flush or the fsync fails.
class SafeFile : public ByteSink {
 public:
  explicit SafeFile(const std::string& path);
  ~SafeFile() override;
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  void Write(const void* data, size_t size) override;
  void Commit();

  // Commits files as one unit: every temporary file is completed first, and the targets
  // are replaced only when all are complete; when one cannot be replaced, those replaced
  // already get their earlier files back, so that either all targets change or none. The
  // replacing runs under an advisory lock on the first target's folder, so that two
  // processes saving the same names take turns and the targets always come from one save;
  // fatal signals wait until it is done.
  static void CommitTogether(std::initializer_list<SafeFile*> files);

  const std::string& Path() const { return path_; }

 private:
  void Flush();
  void Complete();
  void Discard();

  std::string path_;    // as the user named it, for messages
  std::string target_;  // the file written: symbolic links followed
  std::string tempPath_;
  int fd_ = -1;
  bool complete_ = false;
  std::string buffer_;
  std::optional<SignalCleanup> cleanup_;
};

}  // namespace tilora
