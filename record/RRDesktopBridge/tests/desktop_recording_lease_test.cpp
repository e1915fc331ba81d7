#include "RRDesktopBridge/desktop_recording_lease.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/testing/temp_dir.hpp"

namespace rr {
namespace {

namespace fs = std::filesystem;

struct TempRoot {
  base::testing::TempDir folder{"rrlease-"};
  fs::path dir = folder.path();
};

unsigned modeOf(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(RRLease, OneHolderPerRootUntilReleased) {
  TempRoot t;
  const fs::path root = t.dir / "not" / "yet";
  auto first = DesktopRecordingLease::acquire(root);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(modeOf(root / ".runtime-owner"), 0700u);
  EXPECT_EQ(modeOf(root / ".runtime-owner" / "recording-activity.lock"), 0600u);
  auto second = DesktopRecordingLease::acquire(root);
  EXPECT_EQ(second.error(), "recording_owner_busy");
  (*first)->release();
  (*first)->release();  // a second release does nothing
  auto third = DesktopRecordingLease::acquire(root);
  ASSERT_TRUE(third);
  third->reset();  // dropping the last reference lets go as well
  EXPECT_TRUE(DesktopRecordingLease::acquire(root));
  EXPECT_TRUE(fs::exists(root / ".runtime-owner" / "recording-activity.lock"));
}

TEST(RRLease, SymbolicLinksAndForeignFoldersAreRefused) {
  TempRoot t;
  // The owner folder as a link to a real folder.
  fs::create_directories(t.dir / "elsewhere");
  fs::create_directories(t.dir / "a");
  fs::create_directory_symlink(t.dir / "elsewhere", t.dir / "a" / ".runtime-owner");
  EXPECT_EQ(DesktopRecordingLease::acquire(t.dir / "a").error(), "recording_owner_directory_invalid");
  // The lock file as a link.
  fs::create_directories(t.dir / "b" / ".runtime-owner");
  fs::create_symlink(t.dir / "target", t.dir / "b" / ".runtime-owner" / "recording-activity.lock");
  EXPECT_EQ(DesktopRecordingLease::acquire(t.dir / "b").error(), "recording_owner_lock_unavailable");
  EXPECT_FALSE(fs::exists(t.dir / "target"));
  // A folder of another user.
  fs::create_directories(t.dir / "c" / ".runtime-owner");
  if (::getuid() == 0) {
    ASSERT_EQ(::chown((t.dir / "c" / ".runtime-owner").c_str(), 12345, 12345), 0);
    EXPECT_EQ(DesktopRecordingLease::acquire(t.dir / "c").error(), "recording_owner_directory_invalid");
  }
  // A file in the way of the owner folder: the file system's own error.
  fs::create_directories(t.dir / "d");
  { FILE* f = std::fopen((t.dir / "d" / ".runtime-owner").c_str(), "w"); std::fclose(f); }
  auto blocked = DesktopRecordingLease::acquire(t.dir / "d");
  EXPECT_FALSE(blocked);
  EXPECT_FALSE(DesktopRecordingLease::failureFromRaw(blocked.error()));
  // An existing owner folder keeps its permissions.
  fs::create_directories(t.dir / "e" / ".runtime-owner");
  ::chmod((t.dir / "e" / ".runtime-owner").c_str(), 0750);
  EXPECT_TRUE(DesktopRecordingLease::acquire(t.dir / "e"));
  EXPECT_EQ(modeOf(t.dir / "e" / ".runtime-owner"), 0750u);
}

TEST(RRLease, RawValuesConvertBack) {
  for (auto f : {DesktopRecordingLease::Failure::busy, DesktopRecordingLease::Failure::unavailable,
                 DesktopRecordingLease::Failure::invalidOwnerDirectory}) {
    EXPECT_EQ(DesktopRecordingLease::failureFromRaw(DesktopRecordingLease::rawValue(f)), f);
  }
}

}  // namespace
}  // namespace rr
