#pragma once
// A package folder opened once and reached only through paths below it: no
// component of a member path may be a symbolic link, so nothing a package
// holds can make us read or write outside the folder.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace pptd {

class PackageDir {
 public:
  // Fails with "IO error for operation on {}: {}" when the folder cannot be opened.
  static base::Result<PackageDir> open(std::string path);

  PackageDir(PackageDir&& other) noexcept;
  PackageDir& operator=(PackageDir&& other) noexcept;
  PackageDir(const PackageDir&) = delete;
  PackageDir& operator=(const PackageDir&) = delete;
  ~PackageDir();

  const std::string& path() const { return path_; }
  // The folder path joined with a relative path, for messages.
  std::string display_path(std::string_view rel) const;

  // Relative paths ("/" between components) of every regular file at any
  // depth, found without following symbolic links. Fails with
  // "IO error for operation on {}: {}".
  base::Result<std::vector<std::string>> regular_files() const;

  // Failures carry the system's error text.
  base::Result<std::string> read_file(std::string_view rel) const;
  // The same for a file of at most `max_bytes`: a larger one fails with EFBIG, as its
  // code and text, before a byte of it is read.
  base::Result<std::string> read_file_up_to(std::string_view rel, std::uint64_t max_bytes) const;
  // Writes a temporary file beside the member and renames it into place, so
  // a failed write leaves the member as it was. Only an existing regular file
  // is replaced; its permission bits are kept.
  base::Result<void> replace_file(std::string_view rel, std::string_view bytes) const;

 private:
  explicit PackageDir(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  // Descriptor of the folder holding rel's last component; *name receives it.
  base::Result<int> open_parent(std::string_view rel, std::string* name) const;
  base::Result<int> open_dir(std::string_view rel) const;

  std::string path_;
  int fd_ = -1;
};

}  // namespace pptd
