#include "base/uuid.hpp"

#include <gtest/gtest.h>

#include <set>

TEST(Uuid, RandomVersion4InUpperCaseText) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto u = base::Uuid::random();
    std::string t = u.text();
    ASSERT_EQ(t.size(), 36u);
    EXPECT_EQ(t[14], '4');
    EXPECT_NE(std::string("89AB").find(t[19]), std::string::npos);
    for (char c : t) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-');
    EXPECT_EQ(base::Uuid::parse(t), u);
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(Uuid, ParseAcceptsEitherCaseOnlyInCanonicalForm) {
  auto lower = base::Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->text(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
  for (const char* bad : {"", "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d", "{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}",
                          "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4g", "0a1b2c3d-4e5f-4a6b-8c7d_9e0f1a2b3c4d",
                          " 0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4"})
    EXPECT_FALSE(base::Uuid::parse(bad)) << bad;
}
