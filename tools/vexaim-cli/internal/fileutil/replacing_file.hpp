#pragma once
// A file written beside its final path and moved into place only when complete,
// so that a failed transfer never destroys what was there.

#include <string>

#include "base/result.hpp"

namespace vexaim::fileutil {

class ReplacingFile {
 public:
  // Creates the temporary file in the folder of `finalPath`; a link planted
  // under the temporary name is never followed.
  static base::Result<ReplacingFile> create(std::string finalPath);

  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&&) = delete;
  ~ReplacingFile();

  base::Result<void> write(const char* data, size_t size);
  // Renames the temporary file over the final path.
  base::Result<void> commit();

 private:
  ReplacingFile(std::string finalPath, std::string tempPath, int fd);
  std::string finalPath_;
  std::string tempPath_;
  int fd_ = -1;
  bool committed_ = false;
};

// "op path: reason" with the reason in lower case, as the system reports file errors.
std::string fileError(const char* op, const std::string& path, int err);

}  // namespace vexaim::fileutil
