#pragma once
// The four permission operations: make a file or folder owner-only and prove it, check
// that a file may be replaced or a folder written, and give a replacement file the owner,
// mode and extended ACL of the file it replaces. Each failure carries the operation's
// fixed context text; the binding shows "<context>: <error text>".

#include <string>
#include <string_view>

#include "permissions/file_system_calls.hpp"

namespace addons::file_access_permissions {

namespace texts {
inline constexpr std::string_view kRestrictContext = "cannot restrict file access to owner";
inline constexpr std::string_view kReplaceFileContext = "cannot replace this file";
inline constexpr std::string_view kDirectoryContext = "cannot create files in this directory";
inline constexpr std::string_view kPrepareContext = "cannot preserve file access permissions";
inline constexpr std::string_view kNotFileOrDirectory = "owner restriction requires a regular file or directory";
inline constexpr std::string_view kAclNotCleared = "inherited ACL could not be cleared";
inline constexpr std::string_view kModeNotVerified = "owner mode could not be verified";
inline constexpr std::string_view kOwnerMismatch = "temporary owner mismatch";
inline constexpr std::string_view kExpectedDirectory = "expected directory";
inline constexpr std::string_view kNotDifferentFile = "replacement must be a different regular file";
inline constexpr std::string_view kChangedDuringPreparation = "access permissions changed during preparation";
inline constexpr std::string_view kNulInPath = "file name contained an unexpected NUL byte";
}  // namespace texts

struct OperationError {
  std::string_view context;
  IoError error;
  std::string message() const { return std::string(context) + ": " + error.message; }
};

class [[nodiscard]] OperationResult {
 public:
  OperationResult() = default;
  OperationResult(OperationError error) : error_(std::move(error)), failed_(true) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const OperationError& error() const { return error_; }

 private:
  OperationError error_;
  bool failed_ = false;
};

// The rejection code for an error: "ENOENT", "EACCES", "EROFS", "ENOSPC", "EBUSY", else
// "GenericFailure".
std::string_view error_code(const IoError& error);

OperationResult restrict_to_owner(const std::string& path, FileSystemCalls& calls = FileSystemCalls::system());
OperationResult check_replacement_file_access(const std::string& path);
OperationResult check_replacement_directory_access(const std::string& path);
// `require_same_owner` changes nothing: the owner is always copied and verified.
OperationResult prepare_replacement_permissions(const std::string& existing, const std::string& replacement,
                                                bool require_same_owner,
                                                FileSystemCalls& calls = FileSystemCalls::system());

}  // namespace addons::file_access_permissions
