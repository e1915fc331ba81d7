#include "permissions/permission_operations.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/testing/run_unprivileged.hpp"
#include "permissions/owner_only_writer.hpp"
#include "base/testing/temp_dir.hpp"

using namespace addons::file_access_permissions;

namespace {

class Scratch {
 public:
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
  const std::string& path() const { return path_; }

 private:
  base::testing::TempDir dir_{"vexa-permissions-test-"};
  std::string path_ = dir_.string();
};

std::string make_file(const std::string& path, mode_t mode) {
  std::ofstream(path) << "content";
  ::chmod(path.c_str(), mode);
  return path;
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

int sh(const std::string& cmd) { return std::system(cmd.c_str()) == 0 ? 0 : 1; }

std::string getfacl(const std::string& path) {
  std::string out = path + ".acl";
  std::system(("getfacl -cp '" + path + "' > '" + out + "' 2>/dev/null").c_str());
  std::ifstream in(out);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool acl_tools() { return sh("command -v setfacl >/dev/null && command -v getfacl >/dev/null") == 0; }

// A volume double: reports what the test sets and can change the file behind the
// operation's back, as a volume that keeps its own idea of modes would.
class FakeVolume : public FileSystemCalls {
 public:
  bool ignores = false;
  bool acl_unsupported = false;
  bool clear_does_nothing = false;
  mode_t reported_mode = 0;  // when set, the file gets this mode when its ACL is read

  IoResult<bool> ignores_ownership(int) override { return ignores; }
  IoResult<std::optional<ExtendedAcl>> read_acl(int fd) override {
    if (reported_mode) ::fchmod(fd, reported_mode);
    if (acl_unsupported) return IoError::fromErrno(EOPNOTSUPP);
    if (clear_does_nothing) return std::optional<ExtendedAcl>(ExtendedAcl{"user::rw-\n", ""});
    return FileSystemCalls::read_acl(fd);
  }
  IoResult<void> clear_acl(int fd) override {
    if (clear_does_nothing) return {};
    return FileSystemCalls::clear_acl(fd);
  }
};

}  // namespace

TEST(AddonsPermissionsRestrict, ModesAndAcls) {
  Scratch s;
  std::string file = make_file(s / "f", 0644);
  ASSERT_TRUE(restrict_to_owner(file).ok());
  EXPECT_EQ(mode_of(file), 0600u);
  std::string exec = make_file(s / "x", 0755);
  ASSERT_TRUE(restrict_to_owner(exec).ok());
  EXPECT_EQ(mode_of(exec), 0600u);
  ASSERT_EQ(::mkdir((s / "d").c_str(), 0755), 0);
  ASSERT_TRUE(restrict_to_owner(s / "d").ok());
  EXPECT_EQ(mode_of(s / "d"), 0700u);

  if (!acl_tools()) GTEST_SKIP() << "setfacl/getfacl (package acl) are not installed";
  ASSERT_EQ(::mkdir((s / "inherit").c_str(), 0755), 0);
  ASSERT_EQ(sh("setfacl -m u:nobody:rwx -d -m u:nobody:rx '" + s / "inherit" + "'"), 0);
  ASSERT_EQ(sh("setfacl -m u:nobody:rw '" + file + "'"), 0);
  ASSERT_NE(getfacl(file).find("user:nobody"), std::string::npos);
  ASSERT_TRUE(restrict_to_owner(s / "inherit").ok());
  ASSERT_TRUE(restrict_to_owner(file).ok());
  EXPECT_EQ(getfacl(s / "inherit").find("nobody"), std::string::npos) << getfacl(s / "inherit");
  EXPECT_EQ(getfacl(file).find("nobody"), std::string::npos);
  EXPECT_EQ(mode_of(s / "inherit"), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);
}

TEST(AddonsPermissionsRestrict, Refusals) {
  Scratch s;
  std::string target = make_file(s / "target", 0644);
  ASSERT_EQ(::symlink(target.c_str(), (s / "link").c_str()), 0);
  auto r = restrict_to_owner(s / "link");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "cannot restrict file access to owner: owner restriction requires a regular file or directory");
  EXPECT_EQ(error_code(r.error().error), "GenericFailure");
  EXPECT_EQ(mode_of(target), 0644u);

  r = restrict_to_owner(s / "missing");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "cannot restrict file access to owner: No such file or directory (os error 2)");
  EXPECT_EQ(error_code(r.error().error), "ENOENT");

  ASSERT_EQ(::mkfifo((s / "fifo").c_str(), 0644), 0);
  EXPECT_FALSE(restrict_to_owner(s / "fifo").ok());
  r = restrict_to_owner(std::string("a\0b", 3));
  EXPECT_EQ(r.error().message(), "cannot restrict file access to owner: file name contained an unexpected NUL byte");
}

TEST(AddonsPermissionsRestrict, VolumesThatIgnoreOwnersOrAcls) {
  Scratch s;
  std::string file = make_file(s / "f", 0644);
  FakeVolume volume;
  volume.reported_mode = 0644;
  auto r = restrict_to_owner(file, volume);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().error.message, "owner mode could not be verified");
  volume.ignores = true;  // ownership-less volume: the mode is not checked
  EXPECT_TRUE(restrict_to_owner(file, volume).ok());
  volume.ignores = false;
  volume.acl_unsupported = true;  // no ACL support: done after the chmod, unverified
  EXPECT_TRUE(restrict_to_owner(file, volume).ok());

  FakeVolume stubborn;
  stubborn.clear_does_nothing = true;
  r = restrict_to_owner(file, stubborn);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "cannot restrict file access to owner: inherited ACL could not be cleared");
}

TEST(AddonsPermissionsRestrict, ReadOnlyFileAsUnprivilegedUser) {
  VEXA_RERUN_UNPRIVILEGED("");
  Scratch s;
  std::string file = make_file(s / "ro", 0400);
  auto r = restrict_to_owner(file);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(mode_of(file), 0600u);
}

TEST(AddonsPermissionsChecks, DirectoryAccess) {
  Scratch s;
  make_file(s / "file", 0644);
  ASSERT_EQ(::mkdir((s / "dir").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((s / "dir").c_str(), (s / "dir-link").c_str()), 0);
  EXPECT_TRUE(check_replacement_directory_access(s / "dir").ok());
  EXPECT_TRUE(check_replacement_directory_access(s / "dir-link").ok());
  for (const char* bad : {"file", "missing"}) {
    auto r = check_replacement_directory_access(s / bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "cannot create files in this directory: expected directory");
    EXPECT_EQ(error_code(r.error().error), "GenericFailure");
  }
  auto r = check_replacement_file_access(s / "missing");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(error_code(r.error().error), "ENOENT");
  EXPECT_TRUE(check_replacement_file_access(s / "file").ok());
}

// Refusals as an unprivileged user: a read-only folder, and a sticky folder holding a
// file of another user (prepared by the root run, passed in VEXA_STICKY_DIR).
TEST(AddonsPermissionsChecks, RefusalsAsUnprivilegedUser) {
  const char* sticky = std::getenv("VEXA_STICKY_DIR");
  if (::geteuid() == 0) {
    Scratch root_owned;
    ::chmod(root_owned.path().c_str(), 01777);
    make_file(root_owned / "theirs", 0666);
    VEXA_RERUN_UNPRIVILEGED("VEXA_STICKY_DIR=" + root_owned.path());
  }
  Scratch s;
  ASSERT_EQ(::mkdir((s / "ro").c_str(), 0755), 0);
  make_file(s / "ro/file", 0644);
  ::chmod((s / "ro").c_str(), 0555);
  auto r = check_replacement_directory_access(s / "ro");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(error_code(r.error().error), "EACCES");
  EXPECT_EQ(r.error().message(), "cannot create files in this directory: Permission denied (os error 13)");
  r = check_replacement_file_access(s / "ro/file");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(error_code(r.error().error), "EACCES");
  EXPECT_EQ(r.error().message(), "cannot replace this file: Permission denied (os error 13)");

  if (!sticky) GTEST_SKIP() << "the sticky-folder half needs the folder a root run prepares";
  std::string theirs = std::string(sticky) + "/theirs";
  r = check_replacement_file_access(theirs);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(error_code(r.error().error), "EACCES");
  std::string mine = make_file(std::string(sticky) + "/mine", 0644);
  EXPECT_TRUE(check_replacement_file_access(mine).ok());
  ::unlink(mine.c_str());
}

TEST(AddonsPermissionsPrepare, CopiesOwnerModeAndAcl) {
  Scratch s;
  std::string e = make_file(s / "existing", 0640);
  std::string r = make_file(s / "replacement", 0644);
  // As root the owner really moves; otherwise it is ours on both sides.
  const uid_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
  const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
  ASSERT_EQ(::chown(e.c_str(), owner, group), 0);
  auto result = prepare_replacement_permissions(e, r, false);
  ASSERT_TRUE(result.ok()) << result.error().message();
  struct stat st;
  ASSERT_EQ(::stat(r.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);

  for (const auto& [a, b] : {std::pair{e, e}, std::pair{s.path(), r}}) {
    auto same = prepare_replacement_permissions(a, b, true);
    ASSERT_FALSE(same.ok());
    EXPECT_EQ(same.error().message(), "cannot preserve file access permissions: replacement must be a different regular file");
  }
  auto folder = prepare_replacement_permissions(e, s.path(), false);  // cannot be opened for writing
  EXPECT_EQ(folder.error().message(), "cannot preserve file access permissions: Is a directory (os error 21)");
  auto missing = prepare_replacement_permissions(s / "nope", r, false);
  EXPECT_EQ(error_code(missing.error().error), "ENOENT");

  if (!acl_tools()) GTEST_SKIP() << "setfacl/getfacl (package acl) are not installed";
  ASSERT_EQ(sh("setfacl -m u:nobody:r '" + e + "'"), 0);
  ASSERT_TRUE(prepare_replacement_permissions(e, r, false).ok());
  std::string expected = getfacl(e);
  std::string copied = getfacl(r);
  EXPECT_NE(expected.find("user:nobody:r--"), std::string::npos);
  EXPECT_EQ(copied, expected);
  EXPECT_EQ(mode_of(r), 0640u);
  // From an existing file without an ACL, the replacement's ACL is cleared.
  std::string plain = make_file(s / "plain", 0600);
  ASSERT_TRUE(prepare_replacement_permissions(plain, r, false).ok());
  EXPECT_EQ(getfacl(r).find("nobody"), std::string::npos);
  EXPECT_EQ(mode_of(r), 0600u);
}

TEST(AddonsPermissionsPrepare, WriteOnlyExistingAsUnprivilegedUser) {
  VEXA_RERUN_UNPRIVILEGED("");
  Scratch s;
  std::string e = make_file(s / "existing", 0200);  // not readable, but writable
  std::string r = make_file(s / "replacement", 0644);
  auto result = prepare_replacement_permissions(e, r, false);
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(mode_of(r), 0200u);
  // Someone else's file cannot be given to us by chown.
  auto denied = prepare_replacement_permissions("/etc/hostname", make_file(s / "r2", 0644), false);
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(error_code(denied.error().error), "EACCES");
}

TEST(AddonsPermissionsWriter, NeverCreatedHere) {
  for (const char* path : {"/tmp/x", "", "relative"}) {
    auto r = create_owner_only_writer(path);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "cannot create owner-only file: owner-only writer is only used on Windows");
    EXPECT_EQ(error_code(r.error().error), "GenericFailure");
  }
  Scratch s;
  int fd = ::open((s / "w").c_str(), O_WRONLY | O_CREAT, 0600);
  OwnerOnlyWriterState writer(fd);
  ASSERT_TRUE(writer.write("hello ").ok());
  ASSERT_TRUE(writer.write("world").ok());
  ASSERT_TRUE(writer.close().ok());
  ASSERT_TRUE(writer.close().ok());  // twice is fine
  auto late = writer.write("x");
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().message, "owner-only writer is closed");
  std::ifstream in(s / "w");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello world");
}
