#include "permissions/owner_only_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace addons::file_access_permissions {

OwnerOnlyWriterState::~OwnerOnlyWriterState() {
  if (fd_ >= 0) ::close(fd_);
}

common::IoResult<void> OwnerOnlyWriterState::write(std::string_view data) {
  std::lock_guard lock(mutex_);
  if (poisoned_) return IoError::custom(IoKind::Other, std::string(texts::kWriterPoisoned));
  if (fd_ < 0) return IoError::custom(IoKind::Other, std::string(texts::kWriterClosed));
  try {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        std::string why = n == 0 ? "failed to write whole buffer" : IoError::fromErrno(errno).message;
        return IoError::custom(IoKind::Other, std::string(texts::kWriteFailed) + why);
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  } catch (...) {
    // Ended abnormally while holding the lock: later operations refuse.
    poisoned_ = true;
    throw;
  }
  return {};
}

common::IoResult<void> OwnerOnlyWriterState::close() {
  std::lock_guard lock(mutex_);
  if (poisoned_) return IoError::custom(IoKind::Other, std::string(texts::kWriterPoisoned));
  int fd = fd_;
  fd_ = -1;
  if (fd < 0) return {};
  int rc;
  do rc = ::fsync(fd);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    std::string why = IoError::fromErrno(errno).message;
    ::close(fd);
    return IoError::custom(IoKind::Other, std::string(texts::kFlushFailed) + why);
  }
  ::close(fd);
  return {};
}

OperationResult create_owner_only_writer(const std::string& /*path*/) {
  return OperationError{texts::kCreateWriterContext,
                        IoError::custom(IoKind::Unsupported, std::string(texts::kWriterUnsupported))};
}

}  // namespace addons::file_access_permissions
