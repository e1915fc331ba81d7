#pragma once
// An exclusive advisory lock on a session's .recording.lock: held while the session
// records, so another process can tell a live recording from one whose recorder died.

#include <filesystem>
#include <memory>
#include <string>

namespace rr {

class SessionLock {
 public:
  // The held lock, or null when the file cannot be opened or another open file
  // description (in this or another process) holds the lock.
  static std::unique_ptr<SessionLock> acquire(const std::filesystem::path& url);
  // The same inside a session's open folder (its descriptor): never by path.
  static std::unique_ptr<SessionLock> acquire(int folder, const std::string& name);

  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // Deletes the file, then unlocks; does nothing once released.
  void release();

  int fd() const { return fd_; }
  const std::filesystem::path& url() const { return url_; }

 private:
  SessionLock(int fd, std::filesystem::path url, int folder = -1) : fd_(fd), url_(std::move(url)), folder_(folder) {}
  int fd_;
  std::filesystem::path url_;  // the name inside folder_ where there is one
  int folder_;                 // owned copy of the folder's descriptor, or -1
};

}  // namespace rr
