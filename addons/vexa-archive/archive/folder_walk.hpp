#pragma once
// The folders on the way to an entry below the destination, made where missing and
// checked part by part as unpacking requires: each is a real folder, or a symbolic link
// that resolves to a folder inside the destination. Each part is looked at through the
// descriptor of the folder above it, and the real folders of the last walk stay open, so
// the next entry walks on from the deepest folder both paths share: a path costs what its
// depth costs, however deep the tree. One walk per thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/io_error.hpp"

namespace addons::archive {

struct UnpackContext;

class FolderWalk {
 public:
  explicit FolderWalk(const UnpackContext& context);
  ~FolderWalk();
  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;

  struct Folder {
    int fd;                   // the folder, opened as a path only
    const std::string& path;  // its resolved path, for messages
  };
  // The folder of parts[0..count) below the destination, made and checked; it stays valid
  // until the next call.
  common::IoResult<Folder> enter(const std::vector<std::string_view>& parts, std::size_t count);
  // Forgets every folder kept open: the next walk checks each part again.
  void forget();

 private:
  struct Level {
    std::string name;
    int fd = -1;                // -1 once closed to spare descriptors; reopened when needed
    std::size_t path_size = 0;  // of path_ down to this folder
    bool linked = false;        // reached through a symbolic link: never kept for the next walk
  };
  void keep_levels(std::size_t count);
  common::IoResult<void> reopen_deepest();
  common::IoResult<void> step(std::string_view name);
  void spare_descriptors();
  int deepest_fd() const;

  const UnpackContext& ctx_;
  int root_fd_ = -1;
  std::vector<Level> levels_;
  std::string path_;  // resolved path of the deepest level (the destination when none)
};

}  // namespace addons::archive
