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

std::unique_ptr<SessionLock> SessionLock::acquire(int folder, const std::string& name) {
  const int held = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (held < 0) return nullptr;
  int fd = ::openat(held, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) ::close(fd);
    ::close(held);
    return nullptr;
  }
  return std::unique_ptr<SessionLock>(new SessionLock(fd, name, held));
}

SessionLock::~SessionLock() { release(); }

void SessionLock::release() {
  if (fd_ == -1) return;
  // Deleted before unlocking, so whoever takes the lock next never finds a stale file
  // that a live recorder still holds.
  if (folder_ >= 0) ::unlinkat(folder_, url_.c_str(), 0);
  else ::unlink(url_.c_str());
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

}  // namespace rr
