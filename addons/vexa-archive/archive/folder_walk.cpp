#include "archive/folder_walk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "archive/unpack.hpp"

namespace addons::archive {
namespace {

// Descriptors kept open: the deepest folders of the last walk, and every 64th level above
// them, so that going back up a deep tree reopens at most 64 levels at a time.
constexpr std::size_t kOpenWindow = 16;
constexpr std::size_t kOpenStride = 64;

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

std::string join(const std::string& base, std::string_view part) {
  std::string out = base;
  if (out.empty() || out.back() != '/') out += '/';
  out.append(part);
  return out;
}

}  // namespace

FolderWalk::FolderWalk(const UnpackContext& context) : ctx_(context), path_(context.destination) {}

FolderWalk::~FolderWalk() {
  keep_levels(0);
  if (root_fd_ >= 0) ::close(root_fd_);
}

void FolderWalk::forget() { keep_levels(0); }

int FolderWalk::deepest_fd() const { return levels_.empty() ? root_fd_ : levels_.back().fd; }

void FolderWalk::keep_levels(std::size_t count) {
  bool linked = false;
  for (std::size_t i = count; i < levels_.size(); ++i) {
    linked = linked || levels_[i].linked;
    if (levels_[i].fd >= 0) ::close(levels_[i].fd);
  }
  if (count >= levels_.size()) return;
  levels_.resize(count);
  if (!linked) {
    path_.resize(count == 0 ? ctx_.destination.size() : levels_.back().path_size);
    return;
  }
  // A link put its target in the path: the kept levels are real folders, named as walked.
  path_ = ctx_.destination;
  for (const auto& level : levels_) path_ = join(path_, level.name);
}

IoResult<void> FolderWalk::reopen_deepest() {
  if (levels_.empty() || levels_.back().fd >= 0) return {};
  std::size_t k = levels_.size() - 1;
  while (k > 0 && levels_[k - 1].fd < 0) --k;
  for (; k < levels_.size(); ++k) {
    const int parent = k == 0 ? root_fd_ : levels_[k - 1].fd;
    levels_[k].fd = ::openat(parent, levels_[k].name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (levels_[k].fd >= 0) continue;
    // No longer the real folder it was: check the parts from here again.
    std::vector<std::string> rest;
    for (std::size_t j = k; j < levels_.size(); ++j) rest.push_back(levels_[j].name);
    keep_levels(k);
    for (const auto& name : rest)
      if (auto r = step(name); !r) return r;
    return {};
  }
  return {};
}

// One part below the deepest level: made when missing; an existing part must be a folder,
// or a symbolic link resolving to a folder inside the destination.
IoResult<void> FolderWalk::step(std::string_view part) {
  const int parent = deepest_fd();
  const std::string name(part);
  std::string next = join(path_, part);
  struct stat st;
  bool made = false;
  bool found = false;
  for (int attempt = 0; attempt < 2 && !made && !found; ++attempt) {
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      found = true;
    } else if (errno != ENOENT) {
      return failed_to_create(next, errno);
    } else if (::mkdirat(parent, name.c_str(), 0777) == 0) {
      made = true;
    } else if (errno != EEXIST) {  // another worker may have made it
      return failed_to_create(next, errno);
    }
  }
  if (!made && !found) return failed_to_create(next, EEXIST);
  Level level{name};
  if (found && S_ISLNK(st.st_mode)) {
    auto real = canonicalize(next);
    if (!real) return failed_to_create(next, real.error().osCode.value_or(EIO));
    if (!path_within(*real, ctx_.destination)) return outside_destination(ctx_);
    struct stat target;
    if (::stat(real->c_str(), &target) != 0) return failed_to_create(next, errno);
    if (!S_ISDIR(target.st_mode)) return failed_to_create(next, ENOTDIR);
    level.fd = ::open(real->c_str(), kFolderFlags);
    if (level.fd < 0) return failed_to_create(next, errno);
    level.linked = true;
    path_ = std::move(*real);
  } else if (found && !S_ISDIR(st.st_mode)) {
    return failed_to_create(next, ENOTDIR);
  } else {
    level.fd = ::openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (level.fd < 0) return failed_to_create(next, errno);
    path_ = std::move(next);
  }
  level.path_size = path_.size();
  levels_.push_back(std::move(level));
  return {};
}

void FolderWalk::spare_descriptors() {
  const std::size_t n = levels_.size();
  for (std::size_t i = 0; i + kOpenWindow < n; ++i) {
    if (levels_[i].fd >= 0 && (i + 1) % kOpenStride != 0) {
      ::close(levels_[i].fd);
      levels_[i].fd = -1;
    }
  }
}

IoResult<FolderWalk::Folder> FolderWalk::enter(const std::vector<std::string_view>& parts, std::size_t count) {
  if (root_fd_ < 0) {
    root_fd_ = ::open(ctx_.destination.c_str(), kFolderFlags);
    if (root_fd_ < 0) return failed_to_create(ctx_.destination, errno);
  }
  std::size_t shared = 0;
  while (shared < levels_.size() && shared < count && !levels_[shared].linked && levels_[shared].name == parts[shared])
    ++shared;
  keep_levels(shared);
  if (auto r = reopen_deepest(); !r) return std::move(r).error();
  for (std::size_t k = levels_.size(); k < count; ++k)
    if (auto r = step(parts[k]); !r) return std::move(r).error();
  spare_descriptors();
  return Folder{deepest_fd(), path_};
}

}  // namespace addons::archive
