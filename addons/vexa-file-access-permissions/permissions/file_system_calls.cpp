#include "permissions/file_system_calls.hpp"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>

#include <cerrno>
#include <memory>

namespace addons::file_access_permissions {
namespace {

constexpr char kDefaultAclName[] = "system.posix_acl_default";

// Volume types whose files carry no real owner.
constexpr long kIgnoresOwnership[] = {
    0x4d44,      // msdos / vfat
    0x2011BAB0,  // exfat
    0x5346544e,  // ntfs
    0x7366746e,  // ntfs3
    0xFF534D42,  // cifs
    0xFE534D42,  // smb2
};

struct AclFree {
  void operator()(void* p) const { acl_free(p); }
};
using AclPtr = std::unique_ptr<struct __acl_ext, AclFree>;

IoResult<std::string> acl_text(acl_t acl) {
  ssize_t len = 0;
  char* text = acl_to_text(acl, &len);
  if (!text) return IoError::fromErrno(errno);
  std::string out(text, static_cast<std::size_t>(len));
  acl_free(text);
  return out;
}

std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

IoResult<bool> FileSystemCalls::ignores_ownership(int fd) {
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return IoError::fromErrno(errno);
  for (long magic : kIgnoresOwnership)
    if (static_cast<unsigned long>(fs.f_type) == static_cast<unsigned long>(magic)) return true;
  return false;
}

IoResult<std::optional<ExtendedAcl>> FileSystemCalls::read_acl(int fd) {
  ExtendedAcl out;
  AclPtr access(acl_get_fd(fd));
  if (!access) return IoError::fromErrno(errno);
  int equiv = acl_equiv_mode(access.get(), nullptr);
  if (equiv < 0) return IoError::fromErrno(errno);
  if (equiv == 1) {
    auto text = acl_text(access.get());
    if (!text) return std::move(text).error();
    out.access = std::move(*text);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) return IoError::fromErrno(errno);
  if (S_ISDIR(st.st_mode)) {
    AclPtr def(acl_get_file(proc_path(fd).c_str(), ACL_TYPE_DEFAULT));
    if (!def) return IoError::fromErrno(errno);
    if (acl_entries(def.get()) > 0) {
      auto text = acl_text(def.get());
      if (!text) return std::move(text).error();
      out.default_acl = std::move(*text);
    }
  }
  if (out.access.empty() && out.default_acl.empty()) return std::optional<ExtendedAcl>{};
  return std::optional<ExtendedAcl>{std::move(out)};
}

IoResult<void> FileSystemCalls::write_acl(int fd, const ExtendedAcl& acl) {
  if (!acl.access.empty()) {
    AclPtr parsed(acl_from_text(acl.access.c_str()));
    if (!parsed) return IoError::fromErrno(errno);
    if (acl_set_fd(fd, parsed.get()) != 0) return IoError::fromErrno(errno);
  }
  if (!acl.default_acl.empty()) {
    AclPtr parsed(acl_from_text(acl.default_acl.c_str()));
    if (!parsed) return IoError::fromErrno(errno);
    if (acl_set_file(proc_path(fd).c_str(), ACL_TYPE_DEFAULT, parsed.get()) != 0) return IoError::fromErrno(errno);
  }
  return {};
}

IoResult<void> FileSystemCalls::clear_acl(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return IoError::fromErrno(errno);
  AclPtr minimal(acl_from_mode(st.st_mode));
  if (!minimal) return IoError::fromErrno(errno);
  if (acl_set_fd(fd, minimal.get()) != 0) return IoError::fromErrno(errno);
  if (S_ISDIR(st.st_mode) && ::fremovexattr(fd, kDefaultAclName) != 0 && errno != ENODATA)
    return IoError::fromErrno(errno);
  return {};
}

FileSystemCalls& FileSystemCalls::system() {
  static FileSystemCalls calls;
  return calls;
}

}  // namespace addons::file_access_permissions
