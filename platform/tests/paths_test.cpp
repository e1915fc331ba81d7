#include "platform/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/testing/scoped_env.hpp"

using base::testing::ScopedEnv;

TEST(Paths, ApplicationSupportFollowsXdgThenHome) {
  ScopedEnv xdg("XDG_DATA_HOME"), home("HOME");
  setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(platform::applicationSupportDirectory(), std::filesystem::path("/tmp/xdg-data"));
  // A relative XDG_DATA_HOME is ignored, as the base-directory rules say.
  setenv("XDG_DATA_HOME", "relative/dir", 1);
  EXPECT_EQ(platform::applicationSupportDirectory(),
            std::filesystem::path("/home/someone/.local/share"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(platform::applicationSupportDirectory(),
            std::filesystem::path("/home/someone/.local/share"));
  // Without HOME the password database still names a home folder.
  unsetenv("HOME");
  auto dir = platform::applicationSupportDirectory();
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ(dir->filename(), "share");
}
