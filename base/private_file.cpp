#include "base/private_file.hpp"

#include <fcntl.h>

#include <cerrno>

#include "base/uuid.hpp"

namespace base {

namespace {

// `private_mode`: the mode is set against the umask too.
Result<void> writeBesideAndRename(const std::string& target, std::string_view data, mode_t mode, bool private_mode,
                                  FileOps& ops) {
  std::string folder = parentPath(target);
  std::string temp = (folder == "/" ? "/" : folder + "/") + std::string(kPrivateTempPrefix) + Uuid::random().text();

  int fd = ops.open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return posixError(errno, "create " + temp);

  Result<void> result = [&]() -> Result<void> {
    if (private_mode && ops.fchmod(fd, mode) != 0) return posixError(errno, "set mode of " + temp);
    auto w = writeAll(ops, fd, data, "write " + temp);
    if (!w) return w;
    int closing = fd;
    fd = -1;
    if (ops.close(closing) != 0) return posixError(errno, "close " + temp);
    if (ops.rename(temp, target) != 0) return posixError(errno, "rename " + temp + " to " + target);
    return {};
  }();

  if (fd >= 0) ops.close(fd);
  if (!result) ops.unlink(temp);  // after a rename the name is gone already
  return result;
}

}  // namespace

Result<void> writePrivateFile(const std::string& target, std::string_view data, FileOps& ops) {
  return writeBesideAndRename(target, data, 0600, true, ops);
}

Result<void> writeFileReplacing(const std::string& target, std::string_view data, mode_t mode, FileOps& ops) {
  return writeBesideAndRename(target, data, mode, false, ops);
}

}  // namespace base
