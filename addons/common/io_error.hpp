#pragma once
// The input/output error the add-ons report to script: a kind (named as script sees it),
// the system error number when the error came straight from a system call, and a text.
// System errors display as "<description> (os error <n>)"; others show their own text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace addons::common {

enum class IoKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  HostUnreachable,
  NetworkUnreachable,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  NetworkDown,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  FilesystemLoop,
  StaleNetworkFileHandle,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  StorageFull,
  NotSeekable,
  QuotaExceeded,
  FileTooLarge,
  ResourceBusy,
  ExecutableFileBusy,
  Deadlock,
  CrossesDevices,
  TooManyLinks,
  InvalidFilename,
  ArgumentListTooLong,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,
  InProgress,
  Other,
  Uncategorized,
};

std::string_view ioKindName(IoKind kind);
IoKind ioKindFromErrno(int err);

struct IoError {
  IoKind kind = IoKind::Other;
  std::optional<int> osCode;  // set only for errors taken straight from a system call
  std::string message;        // the display text

  // The error of a failed system call (errno value `err`).
  static IoError fromErrno(int err);
  // An error raised by the add-on itself.
  static IoError custom(IoKind kind, std::string message) { return IoError{kind, std::nullopt, std::move(message)}; }
  // The same kind under a new text, without the system number (a wrapped error).
  IoError wrapped(std::string text) const { return IoError{kind, std::nullopt, std::move(text)}; }
};

// The description the system gives an error number (strerror, thread-safe).
std::string describeErrno(int err);

// A value or an IoError.
template <typename T>
class [[nodiscard]] IoResult {
 public:
  IoResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  IoResult(IoError error) : v_(std::in_place_index<1>, std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  const T* operator->() const { return &value(); }
  const IoError& error() const& { return std::get<1>(v_); }
  IoError&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, IoError> v_;
};

template <>
class [[nodiscard]] IoResult<void> {
 public:
  IoResult() = default;
  IoResult(IoError error) : error_(std::move(error)) {}
  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const IoError& error() const& { return *error_; }
  IoError&& error() && { return std::move(*error_); }

 private:
  std::optional<IoError> error_;
};

}  // namespace addons::common
