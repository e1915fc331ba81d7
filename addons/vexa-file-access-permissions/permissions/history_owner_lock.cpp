#include "permissions/history_owner_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace addons::file_access_permissions {

using common::IoError;
using common::IoKind;

void HistoryOwnerLock::release() {
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0) ::close(fd);
}

common::IoResult<std::unique_ptr<HistoryOwnerLock>> try_lock_history_owner(const std::string& path) {
  auto failure = [](std::string_view prefix, const IoError& e) {
    return IoError::custom(IoKind::Other, std::string(prefix) + e.message);
  };
  if (path.find('\0') != std::string::npos)
    return failure(texts::kCannotOpenLock,
                   IoError::custom(IoKind::InvalidInput, "file name contained an unexpected NUL byte"));
  int fd;
  do fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure(texts::kCannotOpenLock, IoError::fromErrno(errno));
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return std::make_unique<HistoryOwnerLock>(fd);
  int err = errno;
  ::close(fd);
  if (err == EWOULDBLOCK) return std::unique_ptr<HistoryOwnerLock>{};
  return failure(texts::kCannotLock, IoError::fromErrno(err));
}

}  // namespace addons::file_access_permissions
