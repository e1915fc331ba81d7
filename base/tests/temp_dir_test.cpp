#include "base/testing/temp_dir.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

fs::perms perms_of(const fs::path& p) { return fs::symlink_status(p).permissions(); }

TEST(BaseTestingTempDir, FreshFolderWithThePrefixGoneAtTheEnd) {
  fs::path kept;
  {
    base::testing::TempDir a("base-temp-dir-"), b("base-temp-dir-");
    kept = a.path();
    EXPECT_NE(a.path(), b.path());
    EXPECT_EQ(a.path().parent_path(), fs::temp_directory_path());
    EXPECT_EQ(a.path().filename().string().rfind("base-temp-dir-", 0), 0u);
    EXPECT_TRUE(fs::is_directory(a.path()));
    EXPECT_TRUE(fs::is_empty(a.path()));
    EXPECT_EQ(a / "x", a.path() / "x");
    EXPECT_EQ(a.string(), a.path().string());
  }
  EXPECT_FALSE(fs::exists(kept));
}

// Extracted archives leave folders without write or even read rights; links are removed,
// never followed.
TEST(BaseTestingTempDir, RemovesReadOnlyFoldersAndLeavesLinkTargetsAlone) {
  base::testing::TempDir outside("base-temp-dir-outside-");
  std::ofstream(outside / "keep") << "k";
  fs::create_directory(outside / "shut");
  ::chmod((outside / "shut").c_str(), 0500);
  fs::path kept;
  {
    base::testing::TempDir dir("base-temp-dir-");
    kept = dir.path();
    fs::create_directories(dir / "a/b/c");
    std::ofstream(dir / "a/b/c/file") << "x";
    ::chmod((dir / "a/b/c/file").c_str(), 0400);
    ::chmod((dir / "a/b/c").c_str(), 0500);
    ::chmod((dir / "a/b").c_str(), 0000);
    ::chmod((dir / "a").c_str(), 0500);
    fs::create_directory_symlink(outside.path(), dir / "link");
    fs::create_directory_symlink(outside / "shut", dir / "shut-link");
  }
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(outside / "keep"));
  EXPECT_EQ(perms_of(outside.path()), fs::perms::owner_all);
  EXPECT_EQ(perms_of(outside / "shut"), fs::perms::owner_read | fs::perms::owner_exec);
}

}  // namespace
