#pragma once
// Tests of refusals need a user the system refuses things to; CI runs as root. A test
// calls VEXA_RERUN_UNPRIVILEGED(env) first: as root it runs itself again as user
// "nobody" (65534) through setpriv, checks that run passed and returns; in that run the
// macro does nothing and the test body goes on.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace addons_testing {

inline constexpr int kCannotDrop = -2;

// Exit status of this test run again as nobody, or kCannotDrop.
inline int rerun_as_nobody(const std::string& env) {
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) return kCannotDrop;
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return kCannotDrop;
  self[n] = 0;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  std::string cmd = "cd / && env " + env + " setpriv --reuid=65534 --regid=65534 --clear-groups '" + self +
                    "' --gtest_filter='" + filter + "' > /tmp/vexa-unprivileged-" + std::to_string(::getpid()) +
                    ".log 2>&1";
  int rc = std::system(cmd.c_str());
  int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  if (status == 0) std::remove(("/tmp/vexa-unprivileged-" + std::to_string(::getpid()) + ".log").c_str());
  return status;
}

}  // namespace addons_testing

#define VEXA_RERUN_UNPRIVILEGED(env)                                                                 \
  do {                                                                                               \
    if (::geteuid() == 0) {                                                                          \
      int status_ = addons_testing::rerun_as_nobody(env);                                            \
      if (status_ == addons_testing::kCannotDrop) GTEST_SKIP() << "cannot drop to user nobody here"; \
      EXPECT_EQ(status_, 0) << "the run as user nobody failed; see /tmp/vexa-unprivileged-"          \
                            << ::getpid() << ".log";                                                 \
      return;                                                                                        \
    }                                                                                                \
  } while (0)
