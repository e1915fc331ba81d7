#include "base/environment.hpp"

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"

namespace {

TEST(BaseEnvironment, HoldsEveryVariableWithItsWholeValue) {
  base::testing::ScopedEnv set("VEXA_BASE_ENV_TEST", "a=b=c");
  base::testing::ScopedEnv empty("VEXA_BASE_ENV_EMPTY", "");
  base::testing::ScopedEnv cleared("VEXA_BASE_ENV_CLEARED", nullptr);
  const auto env = base::processEnvironment();
  ASSERT_TRUE(env.count("VEXA_BASE_ENV_TEST"));
  EXPECT_EQ(env.at("VEXA_BASE_ENV_TEST"), "a=b=c");
  ASSERT_TRUE(env.count("VEXA_BASE_ENV_EMPTY"));
  EXPECT_EQ(env.at("VEXA_BASE_ENV_EMPTY"), "");
  EXPECT_FALSE(env.count("VEXA_BASE_ENV_CLEARED"));
}

}  // namespace
