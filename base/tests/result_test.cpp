#include "base/result.hpp"

#include <gtest/gtest.h>

TEST(Result, CarriesValueOrMessage) {
  base::Result<int> good = 7;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);

  base::Result<int> bad = base::fail("no such page");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "no such page");

  base::Result<void> done;
  EXPECT_TRUE(done.ok());
  base::Result<void> failed = base::fail("disk full");
  EXPECT_EQ(failed.error(), "disk full");
}
