#include "MacCapture/ax_input_target_sampler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/time.hpp"
#include "desktop_fixture.hpp"

using namespace rr;
using namespace rrtest;
using namespace std::chrono_literals;
namespace pd = platform::desktop;

namespace {

const char* kDesk = R"({"frontmost": 101, "apps": [
  {"pid": 101, "bundleIdentifier": "com.tarnwell.vexachat", "focusedWindow": "panel", "focusedElement": "name",
   "windows": [{"id": "panel", "AXRole": "AXSheet", "AXIdentifier": "save-panel", "windowNumber": null, "serverEntry": false,
     "serverWindow": 77, "frame": [0, 0, 600, 400], "children": [
       {"id": "name", "AXRole": "AXTextField", "AXTitle": "Save As", "frame": [10, 10, 200, 20]},
       {"id": "save", "AXRole": "AXButton", "AXTitle": "Save", "frame": [500, 350, 80, 30]}]}]},
  {"pid": 202, "bundleIdentifier": "com.example.other", "focusedWindow": "w2", "focusedElement": "f2",
   "windows": [{"id": "w2", "AXRole": "AXWindow", "AXIdentifier": "save-panel", "windowNumber": null, "serverEntry": false,
     "children": [{"id": "f2", "AXRole": "AXTextField", "frame": [10, 10, 10, 10]}]}]}],
  "serverWindows": [{"number": 77, "pid": 101, "layer": 0, "bounds": [0, 0, 600, 400]}]})";

// The sampler's clock stands still unless a test moves it, so a loaded machine
// cannot age a sample past the match window between two lines of a test.
struct Harness {
  std::shared_ptr<pd::DesktopModel> m = loadModel(kDesk);
  std::shared_ptr<std::atomic<int64_t>> clock = std::make_shared<std::atomic<int64_t>>(1'000'000);
  std::shared_ptr<AXInputTargetSampler> sampler;
  int64_t now() const { return clock->load(); }
  // `defaults`: only the workspace is given, the sampler finds the rest itself.
  explicit Harness(bool defaults = false) {
    AXInputTargetSampler::Options o;
    o.now = [c = clock] { return c->load(); };
    o.reader = readerFor(m);
    o.recorderPID = 500;
    if (defaults) {
      o.workspace = m;
      sampler = AXInputTargetSampler::make(o);
      return;
    }
    auto model = m;
    o.frontmostPID = [model]() -> std::optional<int32_t> {
      auto app = model->frontmostApplication();
      if (!app) return std::nullopt;
      return app->pid;
    };
    o.eligiblePID = inAppBrowserPredicate(m);
    sampler = AXInputTargetSampler::make(o);
  }
  ~Harness() { sampler->stop(); }
};

RecordedEvent key(const std::string& k, int64_t at, std::optional<int32_t> pid = 101) {
  RecordedEvent e;
  e.kind = EventKind::keyDown;
  e.key = k;
  e.timestampMs = at;
  if (pid) {
    TargetIdentity t;
    t.pid = pid;
    e.target = t;
  }
  return e;
}

RecordedEvent click(double x, double y, int64_t at, std::optional<uint32_t> window = std::nullopt) {
  RecordedEvent e;
  e.kind = EventKind::mouseClick;
  e.x = x;
  e.y = y;
  e.timestampMs = at;
  TargetIdentity t;
  t.pid = 101;
  t.windowID = window;
  e.target = t;
  return e;
}

// Polls until a sample answers (the refreshes run on the sampler's queue).
std::optional<TargetIdentity> eventually(const std::function<std::optional<TargetIdentity>()>& ask) {
  for (int i = 0; i < 200; ++i) {
    if (auto t = ask()) return t;
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

}  // namespace

TEST(MacCaptureInputTargetSampler, FocusSamplesServeReturnKeys) {
  Harness h;
  h.sampler->start();
  auto t = eventually([&] { return h.sampler->target(key("return|", h.now())); });
  ASSERT_TRUE(t);
  int64_t now = h.now();
  ASSERT_TRUE(h.sampler->target(key("return|", now)));
  EXPECT_EQ(t->role, "AXTextField");
  EXPECT_EQ(t->title, "Save As");
  EXPECT_FALSE(t->windowID);
  EXPECT_FALSE(h.sampler->target(key("a|", now)));           // other keys never match
  h.sampler->observeInput(key("a|", now));                    // and close nothing
  EXPECT_TRUE(h.sampler->target(key("enter|", now)));
  EXPECT_FALSE(h.sampler->target(key("return|", now, 202)));  // another process
  EXPECT_FALSE(h.sampler->target(key("return|", now + 5000))); // too old
  h.sampler->observeInput(key("tab|", now));
  EXPECT_FALSE(h.sampler->target(key("return|", now)));
  h.sampler->stop();
  EXPECT_FALSE(h.sampler->target(key("return|", now)));
}

TEST(MacCaptureInputTargetSampler, NonEligibleApplicationsAreNeverSampled) {
  for (bool defaults : {false, true}) {
    Harness h(defaults);
    h.m->setFrontmost(202);
    h.sampler->start();
    std::this_thread::sleep_for(250ms);
    EXPECT_FALSE(h.sampler->target(key("return|", h.now(), 202)));
    h.m->setFrontmost(500);
    std::this_thread::sleep_for(250ms);
    EXPECT_FALSE(h.sampler->target(key("return|", h.now(), 500)));
  }
}

// With only the workspace given, the front application is the workspace's and the
// desktop application's file dialog is sampled.
TEST(MacCaptureInputTargetSampler, WorkspaceDefaultsSampleTheDesktopApplication) {
  Harness h(true);
  h.sampler->start();
  auto t = eventually([&] { return h.sampler->target(key("return|", h.now())); });
  ASSERT_TRUE(t);
  EXPECT_EQ(t->title, "Save As");
}

TEST(MacCaptureInputTargetSampler, PointerSamplesMatchNearbyClicks) {
  Harness h;
  h.m->setFocus(101, "panel", "save");  // a button: pointer sampling in this process
  h.sampler->start();
  std::this_thread::sleep_for(50ms);
  h.sampler->pointerMoved(Point{520, 360});
  auto t = eventually([&] { return h.sampler->target(click(520.4, 360, h.now())); });
  ASSERT_TRUE(t);
  int64_t now = h.now();
  EXPECT_EQ(t->role, "AXButton");
  EXPECT_EQ(t->windowID, 77u);
  EXPECT_FALSE(h.sampler->target(click(520.5, 360, now)));
  EXPECT_TRUE(h.sampler->target(click(520, 360, now, 77u)));
  EXPECT_FALSE(h.sampler->target(click(520, 360, now, 78u)));
  h.sampler->scrollObserved(h.now());
  EXPECT_FALSE(h.sampler->target(click(520, 360, h.now())));
  // A move closes the sample; the click after it needs a fresh one.
  h.sampler->pointerMoved(Point{530, 360});
  ASSERT_TRUE(eventually([&] { return h.sampler->target(click(530, 360, h.now())); }));
  h.sampler->pointerMoved(Point{540, 360});
  EXPECT_FALSE(h.sampler->target(click(530, 360, h.now())));
  EXPECT_TRUE(eventually([&] { return h.sampler->target(click(540, 360, h.now())); }));
  // A context change closes the sample. The sampler then takes a fresh one, later than
  // the change, so a click at the change's time matches neither.
  const int64_t change = h.now();
  h.clock->fetch_add(1);
  h.sampler->contextChanged(101, "AXTitleChanged", change);
  EXPECT_FALSE(h.sampler->target(click(540, 360, change)));
}

TEST(MacCaptureInputTargetSampler, StopFromItsOwnQueueDoesNotWait) {
  Harness h;
  h.sampler->start();
  std::atomic<bool> done{false};
  h.sampler->queue().async([&] {
    h.sampler->stop();
    done = true;
  });
  for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(done.load());
}
