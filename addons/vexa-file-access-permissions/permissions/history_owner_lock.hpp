#pragma once
// The history owner lock: an exclusive, non-blocking flock on a lock file the caller
// names. Each open of the file is its own holder, so a second try in the same process
// also finds the lock taken.

#include <memory>
#include <string>
#include <string_view>

#include "common/io_error.hpp"

namespace addons::file_access_permissions {

namespace texts {
inline constexpr std::string_view kCannotOpenLock = "cannot open history owner lock: ";
inline constexpr std::string_view kCannotLock = "cannot lock history: ";
}  // namespace texts

class HistoryOwnerLock {
 public:
  explicit HistoryOwnerLock(int fd) : fd_(fd) {}
  ~HistoryOwnerLock() { release(); }
  HistoryOwnerLock(const HistoryOwnerLock&) = delete;
  HistoryOwnerLock& operator=(const HistoryOwnerLock&) = delete;

  // Drops the lock; later calls do nothing.
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The lock, or null when another holder has it. Failures carry the whole message.
common::IoResult<std::unique_ptr<HistoryOwnerLock>> try_lock_history_owner(const std::string& path);

}  // namespace addons::file_access_permissions
