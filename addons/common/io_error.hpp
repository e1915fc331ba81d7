#pragma once
// The input/output error the add-ons report to script: a kind (named as script sees it),
// the system error number when the error came straight from a system call, and a text.
// System errors display as "<description> (os error <n>)"; others show their own text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"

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
using IoResult = base::Expected<T, IoError>;

}  // namespace addons::common
