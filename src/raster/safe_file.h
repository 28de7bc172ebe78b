#pragma once

#include <string>

#include "raster/byte_sink.h"

namespace tilora {

// Writes a file so that nothing is lost on failure: the bytes go to a temporary file beside
// the target, which replaces the target only on Commit(). Destroying an uncommitted
// SafeFile removes the temporary file and leaves any earlier file of that name untouched.
//
// Errors: "Cannot create file "%s". %s" (path and the system's reason) when the file
// cannot be created or an existing one cannot be replaced; "Stream write error" when a
// write or the final flush fails.
class SafeFile : public ByteSink {
 public:
  explicit SafeFile(const std::string& path);
  ~SafeFile() override;
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  void Write(const void* data, size_t size) override;
  void Commit();

  const std::string& Path() const { return path_; }

 private:
  void Flush();
  void Discard();

  std::string path_;
  std::string tempPath_;
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace tilora
