#include "base/folder_file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace base {

std::optional<std::string> unsafeFolderReason(const struct ::stat& st) {
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return "belongs to another user";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "can be written by other users";
  return std::nullopt;
}

std::optional<SwappableFolder> swappableAncestor(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::path path = fs::path(folder).lexically_normal();
  if (!path.is_absolute()) return SwappableFolder{folder, "is not an absolute path"};
  for (int links = 0; links < 32; ++links) {
    std::vector<fs::path> parts;
    for (const auto& part : path.relative_path()) {
      if (!part.empty()) parts.push_back(part);
    }
    fs::path current = "/";
    bool followed = false;
    // "/" and every folder below it down to the last one above `folder`.
    for (std::size_t i = 0; i <= parts.size() && !followed; ++i) {
      struct ::stat st {};
      if (::lstat(current.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;  // made by this user later
        return SwappableFolder{current.string(), "cannot be looked at"};
      }
      if (S_ISLNK(st.st_mode)) {
        if (st.st_uid != ::geteuid() && st.st_uid != 0) return SwappableFolder{current.string(), "belongs to another user"};
        std::error_code ec;
        fs::path target = fs::canonical(current, ec);
        if (ec) return SwappableFolder{current.string(), "is a link that leads nowhere"};
        for (std::size_t j = i; j < parts.size(); ++j) target /= parts[j];
        path = target;
        followed = true;
        break;
      }
      if (i == parts.size()) return std::nullopt;  // the folder itself
      if (!S_ISDIR(st.st_mode)) return SwappableFolder{current.string(), "is not a folder"};
      if (st.st_uid != ::geteuid() && st.st_uid != 0) return SwappableFolder{current.string(), "belongs to another user"};
      if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
        return SwappableFolder{current.string(), "can be written by other users"};
      current /= parts[i];
    }
    if (!followed) return std::nullopt;
  }
  return SwappableFolder{folder, "has too many links on the way"};
}

Result<std::shared_ptr<FolderFileOps>> FolderFileOps::open(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  int fd;
  do fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return posixError(errno == ELOOP ? ENOTDIR : errno, "open folder " + p);
  struct ::stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return posixError(err, "open folder " + p);
  }
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    ::close(fd);
    return posixError(EPERM, "open folder " + p + " (not this user's own)");
  }
  return std::shared_ptr<FolderFileOps>(new FolderFileOps(fd, std::move(p)));
}

FolderFileOps::~FolderFileOps() { ::close(fd_); }

std::string FolderFileOps::entry(const std::string& path) const {
  if (path == path_) return ".";
  const std::string prefix = path_ == "/" ? "/" : path_ + "/";
  if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
      path.find('/', prefix.size()) == std::string::npos) {
    std::string name = path.substr(prefix.size());
    if (name != "." && name != "..") return name;
  }
  errno = EXDEV;
  return {};
}

int FolderFileOps::open(const std::string& path, int flags, mode_t mode) {
  const std::string name = entry(path);
  if (name.empty() || name == ".") {
    if (!name.empty()) errno = EISDIR;
    return -1;
  }
  int fd;
  do fd = ::openat(fd_, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int FolderFileOps::rename(const std::string& from, const std::string& to) {
  const std::string a = entry(from), b = entry(to);
  if (a.empty() || b.empty()) return -1;
  if (a == "." || b == ".") return errno = EBUSY, -1;
  return ::renameat(fd_, a.c_str(), fd_, b.c_str());
}

int FolderFileOps::unlink(const std::string& path) {
  const std::string name = entry(path);
  if (name.empty()) return -1;
  if (name == ".") return errno = EISDIR, -1;
  return ::unlinkat(fd_, name.c_str(), 0);
}

int FolderFileOps::mkdir(const std::string& path, mode_t mode) {
  const std::string name = entry(path);
  if (name.empty()) return -1;
  if (name == ".") return errno = EEXIST, -1;
  return ::mkdirat(fd_, name.c_str(), mode);
}

int FolderFileOps::stat(const std::string& path, struct ::stat& st) {
  const std::string name = entry(path);
  if (name.empty()) return -1;
  if (name == ".") return ::fstat(fd_, &st);
  return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
}

}  // namespace base
