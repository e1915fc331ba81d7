#include "RecordReplayCore/session_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "RecordReplayCore/session_store.hpp"

namespace rr {

std::unique_ptr<SessionLock> SessionLock::acquire(const std::filesystem::path& url) {
  auto ignored = createPrivateDirectories(url.parent_path());
  (void)ignored;
  int fd = ::open(url.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SessionLock>(new SessionLock(fd, url));
}

SessionLock::~SessionLock() { release(); }

void SessionLock::release() {
  if (fd_ == -1) return;
  // Deleted before unlocking, so whoever takes the lock next never finds a stale file
  // that a live recorder still holds.
  ::unlink(url_.c_str());
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace rr
