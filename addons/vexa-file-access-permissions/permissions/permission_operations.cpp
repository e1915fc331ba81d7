#include "permissions/permission_operations.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace addons::file_access_permissions {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

IoError own(std::string_view text, IoKind kind = IoKind::Other) { return IoError::custom(kind, std::string(text)); }

bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

int open_nointr(const std::string& path, int flags) {
  int fd;
  do fd = ::open(path.c_str(), flags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int sync_to_storage(int fd) {
  int rc;
  do rc = ::fsync(fd);
  while (rc != 0 && errno == EINTR);
  return rc;
}

std::string parent_of(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

}  // namespace

std::string_view error_code(const IoError& error) {
  switch (error.kind) {
    case IoKind::NotFound: return "ENOENT";
    case IoKind::PermissionDenied: return "EACCES";
    case IoKind::ReadOnlyFilesystem: return "EROFS";
    case IoKind::StorageFull: return "ENOSPC";
    case IoKind::ResourceBusy: return "EBUSY";
    default: return "GenericFailure";
  }
}

OperationResult restrict_to_owner(const std::string& path, FileSystemCalls& calls) {
  auto fail = [](IoError e) { return OperationError{texts::kRestrictContext, std::move(e)}; };
  if (has_nul(path)) return fail(own(texts::kNulInPath, IoKind::InvalidInput));
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return fail(IoError::fromErrno(errno));
  const bool directory = S_ISDIR(st.st_mode);
  if (!directory && !S_ISREG(st.st_mode)) return fail(own(texts::kNotFileOrDirectory));

  int fd;
  if (directory) {
    fd = open_nointr(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } else {
    fd = open_nointr(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A file its owner may not write (0400) can still have its mode changed.
    if (fd < 0 && errno == EACCES) fd = open_nointr(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) return fail(IoError::fromErrno(errno));
  Descriptor guard(fd);

  auto ignores = calls.ignores_ownership(fd);
  if (!ignores) return fail(ignores.error());
  if (::fchmod(fd, directory ? 0700 : 0600) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP)
    return fail(IoError::fromErrno(errno));

  auto acl = calls.read_acl(fd);
  if (!acl) {
    auto os = acl.error().osCode;
    if (os && (*os == ENOTSUP || *os == EOPNOTSUPP)) return {};
    return fail(acl.error());
  }
  if (acl->has_value()) {
    if (auto cleared = calls.clear_acl(fd); !cleared) return fail(cleared.error());
    auto again = calls.read_acl(fd);
    if (!again) return fail(again.error());
    if (again->has_value()) return fail(own(texts::kAclNotCleared));
  }

  if (*ignores) return {};
  if (::fstat(fd, &st) != 0) return fail(IoError::fromErrno(errno));
  const bool mode_ok = directory ? (st.st_mode & 0777) == 0700 : (st.st_mode & 0677) == 0600;
  if (!mode_ok) return fail(own(texts::kModeNotVerified));
  if (st.st_uid != ::geteuid()) return fail(own(texts::kOwnerMismatch));
  return {};
}

// Whether the file may be deleted: the folder holding it must be writable and
// searchable, and in a sticky folder the caller must own the file or the folder.
OperationResult check_replacement_file_access(const std::string& path) {
  auto fail = [](IoError e) { return OperationError{texts::kReplaceFileContext, std::move(e)}; };
  if (has_nul(path)) return fail(own(texts::kNulInPath, IoKind::InvalidInput));
  struct stat file;
  if (::lstat(path.c_str(), &file) != 0) return fail(IoError::fromErrno(errno));
  const std::string parent = parent_of(path);
  if (::access(parent.c_str(), W_OK | X_OK) != 0) return fail(IoError::fromErrno(errno));
  struct stat folder;
  if (::stat(parent.c_str(), &folder) != 0) return fail(IoError::fromErrno(errno));
  const uid_t uid = ::getuid();
  if ((folder.st_mode & S_ISVTX) && uid != 0 && uid != file.st_uid && uid != folder.st_uid)
    return fail(IoError::fromErrno(EACCES));
  return {};
}

OperationResult check_replacement_directory_access(const std::string& path) {
  auto fail = [](IoError e) { return OperationError{texts::kDirectoryContext, std::move(e)}; };
  if (has_nul(path)) return fail(own(texts::kNulInPath, IoKind::InvalidInput));
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(own(texts::kExpectedDirectory, IoKind::InvalidInput));
  if (::access(path.c_str(), W_OK | X_OK) != 0) return fail(IoError::fromErrno(errno));
  return {};
}

OperationResult prepare_replacement_permissions(const std::string& existing, const std::string& replacement,
                                                bool /*require_same_owner*/, FileSystemCalls& calls) {
  auto fail = [](IoError e) { return OperationError{texts::kPrepareContext, std::move(e)}; };
  if (has_nul(existing) || has_nul(replacement)) return fail(own(texts::kNulInPath, IoKind::InvalidInput));
  int efd = open_nointr(existing, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (efd < 0 && errno == EACCES) efd = open_nointr(existing, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (efd < 0) return fail(IoError::fromErrno(errno));
  Descriptor e_guard(efd);
  int rfd = open_nointr(replacement, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (rfd < 0) return fail(IoError::fromErrno(errno));
  Descriptor r_guard(rfd);

  struct stat e_st, r_st;
  if (::fstat(efd, &e_st) != 0 || ::fstat(rfd, &r_st) != 0) return fail(IoError::fromErrno(errno));
  if (!S_ISREG(e_st.st_mode) || !S_ISREG(r_st.st_mode) || (e_st.st_dev == r_st.st_dev && e_st.st_ino == r_st.st_ino))
    return fail(own(texts::kNotDifferentFile));

  auto e_acl = calls.read_acl(efd);
  if (!e_acl) return fail(e_acl.error());
  if (::fchown(rfd, e_st.st_uid, e_st.st_gid) != 0) return fail(IoError::fromErrno(errno));
  if (::fchmod(rfd, e_st.st_mode & 07777) != 0) return fail(IoError::fromErrno(errno));
  if (e_acl->has_value()) {
    if (auto w = calls.write_acl(rfd, **e_acl); !w) return fail(w.error());
  } else {
    auto r_acl = calls.read_acl(rfd);
    if (!r_acl) return fail(r_acl.error());
    if (r_acl->has_value())
      if (auto c = calls.clear_acl(rfd); !c) return fail(c.error());
  }

  struct stat r_now, e_now;
  if (::fstat(rfd, &r_now) != 0 || ::fstat(efd, &e_now) != 0) return fail(IoError::fromErrno(errno));
  auto same_attributes = [&](const struct stat& s) {
    return (s.st_mode & S_IFMT) == (e_st.st_mode & S_IFMT) && (s.st_mode & 07777) == (e_st.st_mode & 07777) &&
           s.st_uid == e_st.st_uid && s.st_gid == e_st.st_gid;
  };
  if (!same_attributes(r_now) || !same_attributes(e_now)) return fail(own(texts::kChangedDuringPreparation));
  auto r_acl_now = calls.read_acl(rfd);
  if (!r_acl_now) return fail(r_acl_now.error());
  auto e_acl_now = calls.read_acl(efd);
  if (!e_acl_now) return fail(e_acl_now.error());
  auto same_acl = [&](const std::optional<ExtendedAcl>& now) {
    if (e_acl->has_value() != now.has_value()) return false;
    return !now || now->text() == (*e_acl)->text();
  };
  if (!same_acl(*r_acl_now) || !same_acl(*e_acl_now)) return fail(own(texts::kChangedDuringPreparation));

  if (sync_to_storage(rfd) != 0) return fail(IoError::fromErrno(errno));
  return {};
}

}  // namespace addons::file_access_permissions
