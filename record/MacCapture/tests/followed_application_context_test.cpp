#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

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

namespace {

// A live read that needs an event handed on meanwhile, as a read waiting on the bus does
// while the bus's pump delivers: heard() runs on another thread and the read waits for it.
class ReadWaitingOnHeard final : public ApplicationContextResolving {
 public:
  FollowedApplicationContext* context = nullptr;
  mutable bool delivered = true;
  std::optional<EventApp> application(int32_t pid) const override {
    deliver(pid);
    return EventApp{std::string("org.example.App"), std::string("App")};
  }
  std::optional<EventWindow> window(int32_t pid) const override { return window(pid, std::nullopt); }
  std::optional<EventWindow> window(int32_t pid, std::optional<uint32_t>) const override {
    deliver(pid);
    return EventWindow{std::string("Title"), std::nullopt};
  }

 private:
  void deliver(int32_t pid) const {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    std::thread([c = context, pid, done] {
      c->heard(pid, true);
      c->heard(pid + 1, false);
      done->set_value();
    }).detach();
    delivered = delivered && future.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }
};

}  // namespace

TEST(FollowedApplicationContextTest, LiveReadsRunWithoutTheLockHeld) {
  for (bool followedBefore : {false, true}) {
    auto live = std::make_shared<ReadWaitingOnHeard>();
    auto context = std::make_unique<FollowedApplicationContext>(live);
    live->context = context.get();
    if (followedBefore) context->heard(7, false);
    EXPECT_TRUE(context->window(7, 3u).has_value());
    EXPECT_TRUE(context->window(7).has_value());
    EXPECT_TRUE(context->application(7).has_value());
    EXPECT_TRUE(live->delivered) << "heard() waited on a live read, followed before: " << followedBefore;
    // A read that a change overtook is not kept: asked again, the live resolver answers.
    EXPECT_TRUE(context->window(7).has_value());
    if (!live->delivered) context.release();  // a blocked thread still holds it
  }
}
