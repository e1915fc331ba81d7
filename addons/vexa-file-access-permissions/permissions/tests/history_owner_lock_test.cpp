#include "permissions/history_owner_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/testing/temp_dir.hpp"

using addons::file_access_permissions::try_lock_history_owner;

namespace {

// flock(1) as the competing holder: 0 when it got the lock at once, 1 when it was held.
int other_process_tries(const std::string& path) {
  int rc = std::system(("flock -n -E 7 '" + path + "' true").c_str());
  return WEXITSTATUS(rc) == 7 ? 1 : WEXITSTATUS(rc);
}

}  // namespace

TEST(AddonsHistoryOwnerLock, AcrossProcesses) {
  base::testing::TempDir tmp("vexa-history-lock-");
  std::string dir = tmp.string();
  std::string path = dir + "/history.lock";
  auto lock = try_lock_history_owner(path);
  ASSERT_TRUE(lock.ok()) << lock.error().message;
  ASSERT_TRUE(*lock);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(other_process_tries(path), 1);
  // A second open in this process is a second holder and finds it taken.
  auto second = try_lock_history_owner(path);
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(*second);
  (*lock)->release();
  (*lock)->release();
  EXPECT_EQ(other_process_tries(path), 0);
  EXPECT_EQ(::access(path.c_str(), F_OK), 0);  // left in place

  // Another process holds it: null until that process lets go.
  std::string ready = dir + "/ready";
  std::string release = dir + "/release";
  std::system(("flock '" + path + "' sh -c 'touch " + ready + "; while [ ! -e " + release +
               " ]; do sleep 0.02; done' &")
                  .c_str());
  while (::access(ready.c_str(), F_OK) != 0) ::usleep(10000);
  auto held = try_lock_history_owner(path);
  ASSERT_TRUE(held.ok());
  EXPECT_FALSE(*held);
  std::system(("touch '" + release + "'").c_str());
  bool got = false;
  for (int i = 0; i < 300 && !got; ++i) {
    auto again = try_lock_history_owner(path);
    ASSERT_TRUE(again.ok());
    got = static_cast<bool>(*again);
    if (!got) ::usleep(10000);
  }
  EXPECT_TRUE(got);
}

TEST(AddonsHistoryOwnerLock, MissingFolder) {
  auto lock = try_lock_history_owner("/nonexistent-vexa-folder/history.lock");
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().message, "cannot open history owner lock: No such file or directory (os error 2)");
}
