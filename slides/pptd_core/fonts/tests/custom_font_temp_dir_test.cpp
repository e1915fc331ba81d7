#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "pptd_core/fonts/custom_font_temp_dir.hpp"

namespace pptd {
namespace {
namespace fs = std::filesystem;

TEST(PptdAssetsCustomFontTempDir, MadeOnceExclusivelyAndRemovedWhenDropped) {
  fs::path made;
  {
    CustomFontTempDir dir;
    EXPECT_FALSE(dir.path().has_value());
    auto first = dir.ensure();
    ASSERT_TRUE(first.ok()) << first.error();
    made = *first;
    EXPECT_EQ(made.parent_path(), fs::temp_directory_path());
    const std::string prefix = "pptd-custom-fonts-" + std::to_string(::getpid()) + "-";
    EXPECT_EQ(made.filename().string().rfind(prefix, 0), 0u) << made;
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto again = dir.ensure();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, made);
    std::ofstream(made / "a.ttf") << "font";

    // A second holder never reuses an existing folder.
    CustomFontTempDir other;
    auto second = other.ensure();
    ASSERT_TRUE(second.ok());
    EXPECT_NE(*second, made);
  }
  EXPECT_FALSE(fs::exists(made));
}

}  // namespace
}  // namespace pptd
