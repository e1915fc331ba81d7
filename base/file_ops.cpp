#include "base/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace base {

int FileOps::open(const std::string& path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path.c_str(), flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}
int FileOps::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
ssize_t FileOps::write(int fd, const void* data, size_t len) { return ::write(fd, data, len); }
ssize_t FileOps::read(int fd, void* data, size_t len) { return ::read(fd, data, len); }
off_t FileOps::lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
int FileOps::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int FileOps::close(int fd) { return ::close(fd); }
int FileOps::rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()); }
int FileOps::unlink(const std::string& path) { return ::unlink(path.c_str()); }
int FileOps::mkdir(const std::string& path, mode_t mode) { return ::mkdir(path.c_str(), mode); }
int FileOps::stat(const std::string& path, struct ::stat& st) { return ::stat(path.c_str(), &st); }

FileOps& FileOps::system() {
  static FileOps ops;
  return ops;
}

Error posixError(int err, std::string_view what) {
  // Linux numbers its codes 1..133; anything else is not a POSIX code we know.
  if (err <= 0 || err > 133) err = EIO;
  std::string msg(what);
  msg += ": ";
  msg += std::strerror(err);
  return Error{std::move(msg), err};
}

Result<void> writeAll(FileOps& ops, int fd, std::string_view data, std::string_view what) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ops.write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return posixError(errno, what);
    }
    if (n == 0) return posixError(EIO, what);
    done += static_cast<size_t>(n);
  }
  return {};
}

Result<std::string> readFileUpTo(FileOps& ops, const std::string& path, size_t maxBytes, std::string_view what) {
  const int fd = ops.open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return posixError(errno, what);
  std::string bytes;
  char block[16384];
  for (;;) {
    const size_t want = std::min(sizeof block, maxBytes + 1 - bytes.size());
    const ssize_t n = ops.read(fd, block, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ops.close(fd);
      return posixError(err, what);
    }
    if (n == 0) break;
    bytes.append(block, static_cast<size_t>(n));
    if (bytes.size() > maxBytes) {
      ops.close(fd);
      return posixError(EFBIG, what);
    }
  }
  ops.close(fd);
  return bytes;
}

std::string parentPath(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result<void> makeDirectories(FileOps& ops, const std::string& path, mode_t mode) {
  if (path.empty() || path == "/" || path == ".") return {};
  struct ::stat st;
  if (ops.stat(path, st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return posixError(ENOTDIR, "create folder " + path);
  }
  std::string parent = parentPath(path);
  if (parent != path) {
    auto r = makeDirectories(ops, parent, mode);
    if (!r) return r;
  }
  if (ops.mkdir(path, mode) != 0 && errno != EEXIST) return posixError(errno, "create folder " + path);
  return {};
}

}  // namespace base
