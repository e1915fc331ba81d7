#pragma once
// File calls bound to one folder through its descriptor, for a folder written across a
// long run (a recording session): once it is open, a link or another folder put in its
// place changes nothing about where the writes go. Paths given to it name the folder
// itself or its direct entries by the path it was opened with; entries are reached with
// openat and friends on the descriptor, never followed through a link. Any other path
// fails with EXDEV.

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "base/file_ops.hpp"
#include "base/result.hpp"

namespace base {

class FolderFileOps final : public FileOps {
 public:
  // Opens an existing folder (not a link) owned by this user that nobody else can write.
  static Result<std::shared_ptr<FolderFileOps>> open(const std::string& path);
  ~FolderFileOps() override;
  FolderFileOps(const FolderFileOps&) = delete;
  FolderFileOps& operator=(const FolderFileOps&) = delete;

  const std::string& path() const { return path_; }
  int descriptor() const { return fd_; }

  int open(const std::string& path, int flags, mode_t mode) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  int mkdir(const std::string& path, mode_t mode) override;
  int stat(const std::string& path, struct ::stat& st) override;

 private:
  FolderFileOps(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // The entry's name inside the folder, "." for the folder, empty (errno EXDEV) otherwise.
  std::string entry(const std::string& path) const;
  int fd_;
  std::string path_;
};

// Why a folder that holds others' private files must not be used: another user can write
// it (so can swap what is in it), or it belongs to someone else. Absent when it is fine.
std::optional<std::string> unsafeFolderReason(const struct ::stat& st);

// The first folder above `folder` (an absolute path) through which another user could
// put something else in its place, and why: one that is not a folder, belongs to
// another user, or that others can write (a sticky folder such as /tmp only keeps
// others from renaming what they do not own, and the next folder down is checked to be
// ours). Links on the way are followed and their targets checked the same way. Absent
// when nobody else can swap it; the folder itself and what does not exist yet are not
// looked at.
struct SwappableFolder {
  std::string folder;
  std::string reason;
};
std::optional<SwappableFolder> swappableAncestor(const std::string& folder);

}  // namespace base
