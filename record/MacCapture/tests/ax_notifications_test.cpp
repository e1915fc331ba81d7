#include "MacCapture/ax_notifications.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/time.hpp"
#include "desktop_fixture.hpp"

using namespace rr;
using namespace rrtest;
namespace pd = platform::desktop;

namespace {

const char* kDesk = R"({"apps":[{"pid":101,"windows":[{"id":"w","AXRole":"AXWindow","children":[
  {"id":"a","AXRole":"AXGroup"},{"id":"b","AXRole":"AXTextField"}]}]}]})";

std::vector<AXElement> manyRoots(const std::shared_ptr<pd::DesktopModel>& m, int n) {
  std::vector<AXElement> roots;
  for (int i = 0; i < n; ++i) roots.push_back(el(m, m->addChild("w", R"({"AXRole":"AXGroup"})")));
  return roots;
}

}  // namespace

TEST(MacCaptureNotificationSource, SubscriptionPlans) {
  auto m = loadModel(kDesk);
  AXElement app{m->appElement(101)};
  auto plan = SystemAXNotificationSource::subscriptionPlan(app, {}, std::nullopt);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].second.size(), 11u);
  plan = SystemAXNotificationSource::subscriptionPlan(app, manyRoots(m, 20), std::nullopt);
  EXPECT_EQ(plan.size(), 16u);
  EXPECT_EQ(plan[1].second.size(), 5u);
  plan = SystemAXNotificationSource::subscriptionPlan(app, {el(m, "w"), app, el(m, "w")}, el(m, "w"));
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].second.size(), 11u);
  EXPECT_EQ(plan[1].second.size(), 5u);
}

TEST(MacCaptureNotificationSource, RegistersRetriesAndStops) {
  auto m = loadModel(kDesk);
  m->setNotificationError("app:101", "AXWindowCreated", pd::axerr::cannotComplete);
  m->setNotificationError("w", "AXLayoutComplete", pd::axerr::notificationUnsupported);
  std::atomic<int> got{0};
  std::atomic<int64_t> at{0};
  auto source = std::make_shared<SystemAXNotificationSource>(
      101, [&](const AXElement&, const std::string& name, int64_t t) {
        if (name == "AXValueChanged") {
          at = t;
          got++;
        }
      },
      m, m);
  EXPECT_FALSE(source->isReady());
  EXPECT_EQ(m->registeredNotifications("app:101").size(), 10u);
  m->setNotificationError("app:101", "AXWindowCreated", std::nullopt);
  source->update({el(m, "w")}, el(m, "b"));
  EXPECT_TRUE(source->isReady());
  EXPECT_EQ(m->registeredNotifications("app:101").size(), 11u);
  EXPECT_EQ(m->registeredNotifications("w").size(), 4u);  // the unsupported one is not retried
  EXPECT_EQ(m->registeredNotifications("b").size(), 5u);
  // A focus move keeps the window's registrations and drops the old focus.
  source->update({el(m, "w")}, el(m, "a"));
  EXPECT_TRUE(m->registeredNotifications("b").empty());
  EXPECT_EQ(m->registeredNotifications("a").size(), 5u);

  m->post("a", "AXValueChanged");
  for (int i = 0; i < 500 && got.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(got.load(), 1);
  EXPECT_NEAR(static_cast<double>(at.load()), static_cast<double>(base::nowMs()), 2000);

  source->stop();
  source->stop();
  EXPECT_FALSE(source->isReady());
  source->update({el(m, "w")}, std::nullopt);
  EXPECT_TRUE(m->registeredNotifications("w").empty());
  EXPECT_TRUE(m->registeredNotifications("app:101").empty());
  EXPECT_EQ(m->liveObservers(), 0);
}

TEST(MacCaptureNotificationSource, AlreadyRegisteredCountsAndFailedObserversAreNeverReady) {
  auto m = loadModel(kDesk);
  m->setNotificationError("app:101", "AXTitleChanged", pd::axerr::notificationAlreadyRegistered);
  SystemAXNotificationSource ok(101, [](const AXElement&, const std::string&, int64_t) {}, m, m);
  EXPECT_TRUE(ok.isReady());
  m->setObserverError(101, pd::axerr::failure);
  SystemAXNotificationSource failed(101, [](const AXElement&, const std::string&, int64_t) {}, m, m);
  EXPECT_FALSE(failed.isReady());
}

TEST(MacCaptureNotificationRunLoop, SyncRunsInlineOnItsOwnThread) {
  auto& loop = AXNotificationRunLoop::shared();
  std::thread::id outer, inner;
  loop.sync([&] {
    outer = std::this_thread::get_id();
    loop.sync([&] { inner = std::this_thread::get_id(); });
  });
  EXPECT_EQ(outer, inner);
  EXPECT_NE(outer, std::this_thread::get_id());
  char name[32] = {};
  loop.sync([&] { pthread_getname_np(pthread_self(), name, sizeof name); });
  EXPECT_STREQ(name, "ai.vexa.record-");
}

TEST(MacCaptureNotificationThrottle, BurstsMuteAnElement) {
  auto m = loadModel(kDesk);
  AXElement a = el(m, "a"), b = el(m, "b");
  AXNotificationThrottle t;
  struct Step {
    int64_t at;
    bool ignored;
  } steps[] = {{0, false}, {100, false}, {200, false}, {300, false}, {400, false},
               {500, true}, {5499, true}, {5500, false}, {5600, false}};
  for (auto& s : steps) EXPECT_EQ(t.shouldIgnore(a, s.at), s.ignored) << s.at;
  EXPECT_FALSE(t.shouldIgnore(b, 500));  // per element
  AXNotificationThrottle window;
  for (int64_t at : {0, 1, 2, 3, 4}) EXPECT_FALSE(window.shouldIgnore(a, at));
  EXPECT_FALSE(window.shouldIgnore(a, 1000));  // the one at 0 is exactly a window old
  EXPECT_TRUE(window.shouldIgnore(a, 1000));
  EXPECT_TRUE(window.isMuted(a, 5999));
  EXPECT_FALSE(window.isMuted(a, 6000));
}

TEST(MacCaptureNotificationThrottle, PrunesOnlyStaleEntries) {
  auto m = loadModel(kDesk);
  AXNotificationThrottle t;
  t.maxTrackedElements = 4;
  auto roots = manyRoots(m, 6);
  for (int i = 0; i < 5; ++i) t.shouldIgnore(roots[i], 0);
  EXPECT_EQ(t.tracked(), 5u);  // all live: nothing evicted
  t.shouldIgnore(roots[5], 5000);
  EXPECT_EQ(t.tracked(), 1u);
}
