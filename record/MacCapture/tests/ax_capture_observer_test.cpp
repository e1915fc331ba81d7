#include "MacCapture/ax_capture_observer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop_fixture.hpp"
#include "base/testing/temp_dir.hpp"

using namespace rr;
using namespace rrtest;
using namespace std::chrono_literals;
namespace pd = platform::desktop;

namespace {

const char* kDesk = R"({"frontmost": 101, "apps": [
  {"pid": 101, "name": "Editor", "bundleIdentifier": "com.example.editor", "launchDate": 1,
   "focusedWindow": "w", "focusedElement": "field",
   "windows": [{"id": "w", "AXRole": "AXWindow", "AXTitle": "Doc", "windowNumber": 11, "frame": [0, 0, 400, 300],
     "children": [{"id": "field", "AXRole": "AXTextField", "AXValue": "a", "AXSelectedText": "a",
                   "AXSelectedTextRange": {"range": [0, 1]}, "frame": [10, 10, 100, 20]},
                  {"id": "list", "AXRole": "AXList", "AXSelectedRows": {"elements": ["r1"]},
                   "children": [{"id": "r1", "AXRole": "AXRow", "AXTitle": "One"}]}]}]},
  {"pid": 202, "name": "Other", "launchDate": 2, "focusedWindow": "w2",
   "windows": [{"id": "w2", "AXRole": "AXWindow", "AXTitle": "Other", "windowNumber": 22, "frame": [500, 0, 100, 100]}]},
  {"pid": 500, "name": "Recorder"}]})";

struct Events {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<RecordedEvent> got;
  void add(const RecordedEvent& e) {
    std::lock_guard<std::mutex> g(mutex);
    got.push_back(e);
    cv.notify_all();
  }
  bool waitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& pred, std::chrono::milliseconds t = 2000ms) {
    std::unique_lock<std::mutex> g(mutex);
    return cv.wait_for(g, t, [&] { return pred(got); });
  }
  std::size_t count(EventKind kind, std::optional<std::string> key = std::nullopt) {
    std::lock_guard<std::mutex> g(mutex);
    return std::count_if(got.begin(), got.end(), [&](auto& e) { return e.kind == kind && (!key || e.key == key); });
  }
  std::vector<RecordedEvent> all() {
    std::lock_guard<std::mutex> g(mutex);
    return got;
  }
};

auto has(EventKind kind, std::size_t n = 1, std::optional<std::string> key = std::nullopt) {
  return [=](const std::vector<RecordedEvent>& got) {
    return static_cast<std::size_t>(std::count_if(got.begin(), got.end(), [&](auto& e) {
             return e.kind == kind && (!key || e.key == key);
           })) >= n;
  };
}

struct Harness {
  std::shared_ptr<pd::DesktopModel> m = loadModel(kDesk);
  Events events;
  std::shared_ptr<AXWindowWatcher> watcher;
  std::shared_ptr<AXCaptureObserver> observer;
  std::atomic<int> contextChanges{0};

  explicit Harness(std::vector<int64_t> delays = {20, 20, 20}, std::shared_ptr<AXPriming> primer = nullptr,
                   int64_t debounceMs = 10, std::optional<int64_t> maxWaitMs = std::nullopt) {
    watcher = AXWindowWatcher::make(debounceMs, maxWaitMs, 0, [this](const RecordedEvent& e) { events.add(e); },
                                    [](int32_t, auto&, auto&) { return false; });
    AXCaptureObserver::Options o;
    o.watcher = watcher;
    o.reader = readerFor(m);
    auto model = m;
    o.factory = [model](int32_t pid, SystemAXNotificationSource::Receive receive) {
      return std::make_shared<SystemAXNotificationSource>(pid, std::move(receive), model, model);
    };
    o.recorderPID = 500;
    o.readinessRetryDelaysMs = std::move(delays);
    o.appAccessibility = primer;
    o.onContextChange = [this](int32_t, const std::string&, int64_t) { contextChanges++; };
    o.sink = [this](const RecordedEvent& e) { events.add(e); };
    o.workspace = m;
    observer = AXCaptureObserver::make(o);
  }
  ~Harness() { observer->stop(); }
};

}  // namespace

TEST(MacCaptureCaptureObserver, FollowsTheFrontmostApplication) {
  Harness h;
  h.observer->start();
  ASSERT_TRUE(h.events.waitFor(has(EventKind::windowChanged)));
  auto first = h.events.all()[0];
  EXPECT_EQ(first.ax->mode, "fullTree");
  EXPECT_EQ(first.window->title, "Doc");
  EXPECT_EQ(h.observer->followedPID(), 101);
  EXPECT_EQ(h.m->workspaceObservers(), 2);

  // The recorder's own application: stop following, observe nothing.
  h.m->activate(500);
  EXPECT_EQ(h.observer->followedPID(), 500);
  EXPECT_EQ(h.m->liveObservers(), 0);
  h.m->activate(202);
  ASSERT_TRUE(h.events.waitFor(has(EventKind::windowChanged, 2)));
  EXPECT_EQ(h.events.all().back().window->title, "Other");
  // A notice without an application falls back to the frontmost process.
  h.m->setFrontmost(101);
  h.m->activate(101, false);
  EXPECT_EQ(h.observer->followedPID(), 101);
  ASSERT_TRUE(h.events.waitFor(has(EventKind::windowChanged, 3)));
  // A second start with the same frontmost process keeps the follow.
  std::size_t before = h.events.all().size();
  h.observer->start();
  std::this_thread::sleep_for(80ms);
  EXPECT_EQ(h.events.all().size(), before);  // no new follow, so no new initial snapshot
  EXPECT_GE(h.contextChanges.load(), 3);
  h.observer->stop();
  EXPECT_EQ(h.m->workspaceObservers(), 0);
  EXPECT_EQ(h.m->liveObservers(), 0);
}

TEST(MacCaptureCaptureObserver, NotificationsBecomeSelectionEventsAndSnapshots) {
  Harness h;
  h.observer->observe(101);
  ASSERT_TRUE(h.events.waitFor(has(EventKind::windowChanged)));
  h.m->post("app:101", "AXFocusedUIElementChanged");
  ASSERT_TRUE(h.events.waitFor(has(EventKind::selectionChanged)));
  ASSERT_TRUE(h.events.waitFor(has(EventKind::selectionChanged, 1)));
  h.m->post("field", "AXSelectedTextChanged");
  ASSERT_TRUE(h.events.waitFor(has(EventKind::selectionChanged, 2)));
  h.m->post("list", "AXSelectedRowsChanged");
  ASSERT_TRUE(h.events.waitFor(has(EventKind::selectionChanged, 3)));
  h.m->setAttribute("field", "AXValue", AXValue("ab"));
  h.m->post("field", "AXValueChanged");
  ASSERT_TRUE(h.events.waitFor(has(EventKind::windowChanged, 2)));
  auto all = h.events.all();
  auto diff = std::find_if(all.begin() + 1, all.end(), [](auto& e) { return e.kind == EventKind::windowChanged; });
  ASSERT_NE(diff, all.end());
  EXPECT_EQ(diff->ax->mode, "diffFromPrevious");
  std::vector<RecordedEvent> selections;
  std::copy_if(all.begin(), all.end(), std::back_inserter(selections),
               [](auto& e) { return e.kind == EventKind::selectionChanged; });
  ASSERT_EQ(selections.size(), 3u);
  EXPECT_EQ(selections[0].target->role, "AXTextField");
  EXPECT_FALSE(selections[0].value);
  EXPECT_EQ(selections[1].value, "a");
  EXPECT_EQ(selections[1].selectedRange, (TextRange{0, 1}));
  EXPECT_EQ(selections[2].selectedItems, (std::vector<std::string>{"One"}));
}

TEST(MacCaptureCaptureObserver, ReportsAnUnreadyObserverAfterTheLastRetry) {
  Harness h({15, 15, 15});
  h.m->setNotificationError("app:101", "AXWindowCreated", pd::axerr::cannotComplete);
  h.observer->observe(101);
  ASSERT_TRUE(h.events.waitFor(has(EventKind::debugError, 1, "ax_observer_unavailable")));
  std::this_thread::sleep_for(80ms);
  EXPECT_EQ(h.events.count(EventKind::debugError, "ax_observer_unavailable"), 1u);
  auto e = h.events.all();
  auto d = std::find_if(e.begin(), e.end(), [](auto& x) { return x.kind == EventKind::debugError; });
  EXPECT_EQ(d->value, AXCaptureObserver::kObserverUnavailableMessage);
  EXPECT_EQ(d->target->pid, 101);

  // Ended earlier: nothing is reported.
  Harness early({100, 100, 100});
  early.m->setNotificationError("app:101", "AXWindowCreated", pd::axerr::cannotComplete);
  early.observer->observe(101);
  early.observer->stop();  // the retries are still scheduled
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(early.events.count(EventKind::debugError), 0u);
}

TEST(MacCaptureCaptureObserver, UnreadableTreesAreReportedOncePerInterval) {
  Harness h;
  h.m->setError("w", "AXChildren", pd::axerr::cannotComplete);
  h.observer->observe(101);
  ASSERT_TRUE(h.events.waitFor(has(EventKind::debugError, 1, "ax_tree_unreadable")));
  h.m->post("app:101", "AXLayoutChanged");
  h.m->post("w", "AXTitleChanged");
  std::this_thread::sleep_for(120ms);
  EXPECT_EQ(h.events.count(EventKind::debugError, "ax_tree_unreadable"), 1u);
  EXPECT_EQ(h.events.count(EventKind::windowChanged), 0u);
}

namespace {
struct FocusingPrimer : AXPriming {
  std::shared_ptr<pd::DesktopModel> m;
  std::atomic<int> missingWindow{0};
  std::atomic<int> stops{0};
  bool prepare(int32_t, AXPrimingReason reason, const std::function<bool()>& isCurrent) override {
    if (reason != AXPrimingReason::missingWindow || !isCurrent()) return false;
    ++missingWindow;
    m->setFocus(101, "w", "field");
    return true;
  }
  void stop() override { ++stops; }
};
}  // namespace

TEST(MacCaptureCaptureObserver, PrimesAMissingWindowOnce) {
  auto primer = std::make_shared<FocusingPrimer>();
  Harness h({20}, primer);
  primer->m = h.m;
  h.m->setFocus(101, std::nullopt, std::nullopt);
  h.observer->observe(101);
  ASSERT_TRUE(h.events.waitFor(has(EventKind::windowChanged)));
  EXPECT_EQ(primer->missingWindow.load(), 1);
  h.observer->stop();
  EXPECT_EQ(primer->stops.load(), 1);
}

TEST(MacCaptureCaptureObserver, ScrollHintsAndStop) {
  Harness h;
  h.observer->observe(101);
  ASSERT_TRUE(h.events.waitFor(has(EventKind::windowChanged)));
  h.m->setAttribute("field", "AXValue", AXValue("scrolled"));
  h.observer->handleScroll(ScrollCaptureHint{5, 202, std::nullopt, Point{20, 20}});  // another process
  h.observer->handleScroll(ScrollCaptureHint{6, std::nullopt, std::nullopt, Point{NAN, 0}});
  h.observer->handleScroll(ScrollCaptureHint{7, std::nullopt, std::nullopt, Point{550, 50}});  // other window
  std::this_thread::sleep_for(80ms);
  EXPECT_EQ(h.events.count(EventKind::windowChanged), 1u);
  h.observer->handleScroll(ScrollCaptureHint{8, 101, 11u, Point{20, 20}});
  ASSERT_TRUE(h.events.waitFor(has(EventKind::windowChanged, 2)));
  EXPECT_EQ(h.events.all().back().timestampMs, 8);

  h.observer->stop();
  std::size_t before = h.events.all().size();
  h.m->post("app:101", "AXFocusedUIElementChanged");
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(h.events.all().size(), before);
}

TEST(MacCaptureCaptureObserver, StartStopUnderLoadIsClean) {
  Harness h({5, 5});
  std::atomic<bool> running{true};
  std::thread noise([&] {
    while (running) {
      h.m->post("app:101", "AXFocusedUIElementChanged");
      h.m->post("field", "AXValueChanged");
      h.m->post("app:202", "AXFocusedWindowChanged");
      std::this_thread::sleep_for(1ms);
    }
  });
  for (int i = 0; i < 25; ++i) {
    h.observer->start();
    h.m->activate(i % 2 ? 202 : 101);
    std::this_thread::sleep_for(2ms);
    h.observer->stop();
    std::size_t after = h.events.all().size();
    std::this_thread::sleep_for(3ms);
    EXPECT_EQ(h.events.all().size(), after) << i;  // nothing is delivered once stop() returned
  }
  running = false;
  noise.join();
  EXPECT_EQ(h.m->liveObservers(), 0);
}

namespace {

// An Electron-shaped application: its web content is hidden until an assistive client asks
// for it, then a page of a few hundred nodes appears.
std::string electronPage(int sections) {
  std::string children;
  for (int s = 0; s < sections; ++s) {
    if (s) children += ",";
    children += R"({"AXRole":"AXGroup","children":[{"AXRole":"AXHeading","AXTitle":"Section )" + std::to_string(s) + R"("})";
    for (int i = 0; i < 10; ++i)
      children += R"(,{"AXRole":"AXLink","AXTitle":"Item )" + std::to_string(s) + "." + std::to_string(i) +
                  R"("},{"AXRole":"AXStaticText","AXValue":"Detail )" + std::to_string(i) + R"("})";
    children += "]}";
  }
  return children;
}

}  // namespace

TEST(MacCaptureCaptureObserver, PrimesAnElectronApplicationAndCapturesItsPage) {
  namespace fs = std::filesystem;
  const base::testing::TempDir dir("vexa-electron-");
  fs::path bundle = dir / "Chat.app";
  fs::create_directories(bundle / "Contents" / "Resources");
  std::ofstream(bundle / "Contents" / "Resources" / "app.asar") << "x";
  auto m = loadModel(R"({"frontmost": 303, "apps": [{"pid": 303, "bundleIdentifier": "com.example.chat", "name": "Chat",
      "bundlePath": ")" + bundle.string() + R"(", "launchDate": 77, "focusedWindow": "win",
      "windows": [{"id": "win", "AXRole": "AXWindow", "AXTitle": "Chat", "windowNumber": 31, "frame": [0, 0, 900, 700],
        "children": [{"id": "web", "AXRole": "AXWebArea", "AXURL": {"url": "file:///app/index.html"}}]}]}]})");
  std::string page = electronPage(20);
  m->setWriteHook([page](pd::DesktopModel& d, const std::string& id, const std::string& name) {
    if (id == "app:303" && name == "AXEnhancedUserInterface")
      d.addChild("web", R"({"id":"main","AXRole":"AXGroup","children":[)" + page + "]}");
  });
  Events events;
  auto watcher = AXWindowWatcher::make(10, std::nullopt, 0, [&](const RecordedEvent& e) { events.add(e); },
                                       [](int32_t, auto&, auto&) { return false; });
  auto primer = std::make_shared<AXAccessibilityPrimer>(
      AXAccessibilityPrimer::systemOperations(m, m, m, m), [](const AXAccessibilityPrimer::Target&) { return true; },
      [&](const RecordedEvent& e) { events.add(e); });
  AXCaptureObserver::Options o;
  o.watcher = watcher;
  o.reader = readerFor(m);
  o.factory = [m](int32_t pid, SystemAXNotificationSource::Receive receive) {
    return std::make_shared<SystemAXNotificationSource>(pid, std::move(receive), m, m);
  };
  o.recorderPID = 500;
  o.readinessRetryDelaysMs = {20};
  o.appAccessibility = primer;
  o.sink = [&](const RecordedEvent& e) { events.add(e); };
  o.workspace = m;
  auto observer = AXCaptureObserver::make(o);
  observer->start();
  ASSERT_TRUE(events.waitFor(has(EventKind::windowChanged), 3000ms));
  auto e = events.all().front();
  EXPECT_EQ(e.app, (EventApp{"com.example.chat", "Chat"}));
  EXPECT_EQ(e.window, (EventWindow{"Chat", "file:///app/index.html"}));
  std::size_t lines = std::count(e.ax->text.begin(), e.ax->text.end(), '\n') + 1;
  EXPECT_EQ(lines, 3u + 20u * 21u + 20u);
  EXPECT_NE(e.ax->text.find("      AXLink \"Item 19.9\""), std::string::npos);
  EXPECT_EQ(m->writes(), (std::vector<std::string>{"app:303:AXManualAccessibility", "app:303:AXEnhancedUserInterface"}));
  EXPECT_EQ(events.count(EventKind::debugError), 0u);
  observer->stop();
  EXPECT_EQ(m->liveObservers(), 0);  // the priming observation ends with the capture
}

TEST(MacCaptureCaptureObserver, WhatChangedUnreportedWhileKeysArrivedIsReadOnceTheyStop) {
  // Reads forced while the field's text changes read the field alone; a row retitled with
  // no notification meanwhile shows once the changes stop.
  Harness h({20, 20, 20}, nullptr, 150, 20);
  h.observer->observe(101);
  ASSERT_TRUE(h.events.waitFor(has(EventKind::windowChanged)));
  std::string text = "a";
  for (int i = 0; i < 5; ++i) {
    text += "b";
    h.m->setAttribute("field", "AXValue", AXValue(text));
    if (i == 0) h.m->setAttribute("r1", "AXTitle", AXValue("Two"));
    h.m->post("field", "AXValueChanged");
    std::this_thread::sleep_for(15ms);
  }
  auto shows = [](const std::string& what) {
    return [what](const std::vector<RecordedEvent>& got) {
      return std::any_of(got.begin(), got.end(), [&](auto& e) {
        return e.kind == EventKind::windowChanged && e.ax && e.ax->text.find(what) != std::string::npos;
      });
    };
  };
  EXPECT_TRUE(h.events.waitFor(shows("AXRow \"Two\""), 3000ms));
  EXPECT_TRUE(h.events.waitFor(shows("value=\"" + text + "\""), 3000ms));
}
