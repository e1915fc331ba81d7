#include <gtest/gtest.h>

#include "MacCapture/followed_application_context.hpp"

using namespace rr;

namespace {

// Counts reads; the window's title is the read's number, so a kept answer shows as an old
// number. Window 9 cannot be confirmed.
class CountingContext final : public ApplicationContextResolving {
 public:
  mutable int apps = 0, windows = 0;
  std::optional<EventApp> application(int32_t) const override {
    ++apps;
    return EventApp{std::string("org.example.App"), std::to_string(apps)};
  }
  std::optional<EventWindow> window(int32_t pid) const override { return window(pid, std::nullopt); }
  std::optional<EventWindow> window(int32_t, std::optional<uint32_t> id) const override {
    ++windows;
    if (id == 9u) return std::nullopt;
    return EventWindow{std::to_string(windows), std::nullopt};
  }
};

std::string title(const std::optional<EventWindow>& w) { return w && w->title ? *w->title : "-"; }

}  // namespace

TEST(FollowedApplicationContextTest, KeptBetweenChangesOfHeardApplicationsOnly) {
  auto live = std::make_shared<CountingContext>();
  FollowedApplicationContext context(live);
  // Never heard: read every time.
  EXPECT_EQ(title(context.window(5)), "1");
  EXPECT_EQ(title(context.window(5)), "2");

  context.heard(5, false);
  EXPECT_EQ(title(context.window(5)), "3");
  EXPECT_EQ(title(context.window(5)), "3");
  EXPECT_EQ(title(context.window(5, 4u)), "4");  // each window number on its own
  EXPECT_EQ(title(context.window(5, 4u)), "4");
  EXPECT_EQ(context.application(5)->name, "1");
  EXPECT_EQ(context.application(5)->name, "1");
  // Typing changes nothing; a change drops everything kept.
  context.heard(5, false);
  EXPECT_EQ(title(context.window(5)), "3");
  context.heard(5, true);
  EXPECT_EQ(title(context.window(5)), "5");
  EXPECT_EQ(title(context.window(5, 4u)), "6");
  EXPECT_EQ(context.application(5)->name, "2");
  // A window that cannot be confirmed is asked for again.
  EXPECT_EQ(title(context.window(5, 9u)), "-");
  EXPECT_EQ(title(context.window(5, 9u)), "-");
  EXPECT_EQ(live->windows, 8);
}
