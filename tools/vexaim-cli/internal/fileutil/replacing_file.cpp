#include "internal/fileutil/replacing_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "internal/fileutil/paths.hpp"

namespace vexaim::fileutil {

std::string fileError(const char* op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' && !(reason.size() > 1 && reason[1] >= 'A' && reason[1] <= 'Z'))
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return std::string(op) + " " + path + ": " + reason;
}

ReplacingFile::ReplacingFile(std::string finalPath, std::string tempPath, int fd)
    : finalPath_(std::move(finalPath)), tempPath_(std::move(tempPath)), fd_(fd) {}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : finalPath_(std::move(other.finalPath_)),
      tempPath_(std::move(other.tempPath_)),
      fd_(other.fd_),
      committed_(other.committed_) {
  other.fd_ = -1;
  other.committed_ = true;
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(tempPath_.c_str());
}

base::Result<ReplacingFile> ReplacingFile::create(std::string finalPath) {
  const std::string dir = dirName(finalPath);
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned char random[8];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
      return base::fail(fileError("open", finalPath, errno), errno);
    char name[64];
    std::snprintf(name, sizeof name, ".vexaim-download-%02x%02x%02x%02x%02x%02x%02x%02x", random[0], random[1],
                  random[2], random[3], random[4], random[5], random[6], random[7]);
    std::string temp = joinPath(dir, name);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // The file it replaces keeps its permission bits (a private file stays private from
      // the first byte); through a link, those of the file the link names.
      struct stat st {};
      if (::stat(finalPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, st.st_mode & 0777) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return base::fail(fileError("chmod", finalPath, err), err);
      }
      return ReplacingFile(std::move(finalPath), std::move(temp), fd);
    }
    if (errno != EEXIST) return base::fail(fileError("open", finalPath, errno), errno);
  }
  return base::fail(fileError("open", finalPath, EEXIST), EEXIST);
}

base::Result<void> ReplacingFile::write(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail(fileError("write", finalPath_, errno), errno);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

base::Result<void> ReplacingFile::commit() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return base::fail(fileError("close", finalPath_, errno), errno);
  if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0)
    return base::fail(fileError("rename", finalPath_, errno), errno);
  committed_ = true;
  return {};
}

}  // namespace vexaim::fileutil
