#pragma once
// The file-system services the permission operations rely on beyond plain POSIX calls:
// the volume's "ignores ownership" flag and the extended access-control list. The
// system implementation reads the volume type with fstatfs and the POSIX ACLs through
// libacl; tests replace single calls.
//
// An extended ACL is what the mode bits cannot express: access entries beyond owner,
// group and other, and for a folder the default (inheritable) entries. "No ACL" means
// neither is there.

#include <optional>
#include <string>

#include "common/io_error.hpp"

namespace addons::file_access_permissions {

using common::IoError;
using common::IoKind;
using common::IoResult;

struct ExtendedAcl {
  std::string access;        // full access ACL text when it has extended entries, else empty
  std::string default_acl;   // default ACL text of a folder, else empty

  // The text compared to prove a copy.
  std::string text() const { return access + (default_acl.empty() ? "" : "default:\n" + default_acl); }
  bool operator==(const ExtendedAcl&) const = default;
};

class FileSystemCalls {
 public:
  virtual ~FileSystemCalls() = default;

  // True on volumes that do not keep owners (FAT, exFAT, NTFS, SMB shares).
  virtual IoResult<bool> ignores_ownership(int fd);
  // The extended ACL, none when there is none. A volume without ACL support fails with
  // the system error EOPNOTSUPP.
  virtual IoResult<std::optional<ExtendedAcl>> read_acl(int fd);
  // Gives the file exactly this extended ACL (a file's access entries).
  virtual IoResult<void> write_acl(int fd, const ExtendedAcl& acl);
  // Leaves only what the mode bits say: the "empty" extended ACL.
  virtual IoResult<void> clear_acl(int fd);

  static FileSystemCalls& system();
};

}  // namespace addons::file_access_permissions
