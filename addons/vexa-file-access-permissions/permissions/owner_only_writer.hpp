#pragma once
// The owner-only file writer. This platform keeps owner-only files by mode bits, so the
// writer is never created here; its operations exist for the class's methods.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "permissions/permission_operations.hpp"

namespace addons::file_access_permissions {

namespace texts {
inline constexpr std::string_view kCreateWriterContext = "cannot create owner-only file";
inline constexpr std::string_view kWriterUnsupported = "owner-only writer is only used on Windows";
inline constexpr std::string_view kWriterPoisoned = "owner-only writer lock poisoned";
inline constexpr std::string_view kWriterClosed = "owner-only writer is closed";
inline constexpr std::string_view kWriteFailed = "owner-only write failed: ";
inline constexpr std::string_view kFlushFailed = "owner-only flush failed: ";
}  // namespace texts

// Shared between the script object and the operations in flight.
class OwnerOnlyWriterState {
 public:
  explicit OwnerOnlyWriterState(int fd) : fd_(fd) {}
  ~OwnerOnlyWriterState();
  OwnerOnlyWriterState(const OwnerOnlyWriterState&) = delete;
  OwnerOnlyWriterState& operator=(const OwnerOnlyWriterState&) = delete;

  // Failures carry the whole message (code "GenericFailure").
  common::IoResult<void> write(std::string_view data);
  common::IoResult<void> close();

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // an operation ended abnormally while holding the lock
  int fd_;
};

// Always fails here, without touching the path.
OperationResult create_owner_only_writer(const std::string& path);

}  // namespace addons::file_access_permissions
