#pragma once
// A thin seam over the POSIX file calls that storage code makes, so tests can
// inject failures (tests may run as root, where permissions never stop a write).
// Each call behaves like the system call: -1 with errno set on failure.
//   FileOps::system(): the real calls. Subclass and override one method to fail it.
//   posixError(err, what): an Error carrying errno (EIO for an unknown number) and
//   the text "<what>: <strerror>".

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace base {

class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int open(const std::string& path, int flags, mode_t mode);
  virtual int fchmod(int fd, mode_t mode);
  virtual ssize_t write(int fd, const void* data, size_t len);
  virtual ssize_t read(int fd, void* data, size_t len);
  virtual off_t lseek(int fd, off_t offset, int whence);
  virtual int ftruncate(int fd, off_t length);
  virtual int close(int fd);
  virtual int rename(const std::string& from, const std::string& to);
  virtual int unlink(const std::string& path);
  virtual int mkdir(const std::string& path, mode_t mode);
  virtual int stat(const std::string& path, struct ::stat& st);

  static FileOps& system();
};

Error posixError(int err, std::string_view what);

// Writes every byte, continuing after short writes and EINTR.
Result<void> writeAll(FileOps& ops, int fd, std::string_view data, std::string_view what);

// The whole file when it holds at most maxBytes; a longer one fails with EFBIG after
// reading no more than maxBytes + 1 bytes, so a huge or endless file costs no memory.
Result<std::string> readFileUpTo(FileOps& ops, const std::string& path, size_t maxBytes, std::string_view what);

// Creates path and its missing parents with the given mode (before the umask).
Result<void> makeDirectories(FileOps& ops, const std::string& path, mode_t mode = 0777);

// Everything before the last "/" ("." when there is none, "/" for a root entry).
std::string parentPath(const std::string& path);

}  // namespace base
