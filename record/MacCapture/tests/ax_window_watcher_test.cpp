#include "MacCapture/ax_window_watcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace rr;
using namespace std::chrono_literals;

namespace {

struct Events {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::pair<RecordedEvent, double>> got;  // with the uptime it arrived at

  void add(const RecordedEvent& e) {
    std::lock_guard<std::mutex> lock(mutex);
    got.emplace_back(e, uptimeSeconds());
    cv.notify_all();
  }
  bool waitFor(std::size_t n, std::chrono::milliseconds timeout = 2000ms) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, timeout, [&] { return got.size() >= n; });
  }
  std::size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return got.size();
  }
};

AXWindowSnapshot snap(std::vector<std::string> lines, std::optional<std::string> url = std::nullopt, int32_t pid = 7) {
  AXWindowSnapshot s;
  s.pid = pid;
  s.window = EventWindow{"Doc", url};
  s.lines = std::move(lines);
  return s;
}

std::shared_ptr<AXWindowWatcher> watcher(Events& events, int64_t debounce, std::optional<int64_t> maxWait,
                                         int64_t frame, std::function<bool(int32_t)> suppressed = nullptr) {
  return AXWindowWatcher::make(
      debounce, maxWait, frame, [&events](const RecordedEvent& e) { events.add(e); },
      [suppressed](int32_t pid, const std::optional<EventApp>&, const std::optional<EventWindow>&) {
        return suppressed ? suppressed(pid) : false;
      });
}

}  // namespace

TEST(MacCaptureWindowWatcher, ClampsItsTimes) {
  Events e;
  EXPECT_EQ(watcher(e, 90000, std::nullopt, -5)->maxWaitMs(), 240000);
  EXPECT_EQ(watcher(e, 90000, std::nullopt, -5)->debounceMs(), 60000);
  EXPECT_EQ(watcher(e, 90000, std::nullopt, -5)->minContentFrameIntervalMs(), 0);
  EXPECT_EQ(watcher(e, 250, std::nullopt, 1000)->maxWaitMs(), 1000);
  EXPECT_EQ(watcher(e, 250, 0, 1000)->maxWaitMs(), 1);
  EXPECT_EQ(watcher(e, -3, std::nullopt, 0)->debounceMs(), 0);
}

TEST(MacCaptureWindowWatcher, ContentOnlyChanges) {
  struct Case {
    std::vector<std::string> a, b;
    bool expected;
  } cases[] = {
      {{"AXTextField value=\"a\""}, {"AXTextField value=\"ab\""}, true},
      {{"AXTextField value=\"a\\\"\""}, {"AXTextField value=\"b\""}, true},
      {{"AXButton \"OK\""}, {"AXButton \"OK\" [disabled]"}, false},
      {{"AXButton \"OK\""}, {"AXLink \"OK\""}, false},
      {{"A", "B"}, {"A"}, false},
      {{"A \"x\""}, {"A \"x\""}, false},
      {{"A \"unclosed"}, {"A \"unclosed2"}, false},
  };
  for (auto& c : cases) EXPECT_EQ(AXWindowWatcher::isContentOnlyChange(c.a, c.b), c.expected) << c.a[0];
}

TEST(MacCaptureWindowWatcher, DebouncesOneSignal) {
  Events events;
  auto w = watcher(events, 60, std::nullopt, 0);
  std::atomic<int> calls{0};
  double start = uptimeSeconds();
  w->notifyChanged([&] { calls++; return snap({"AXWindow \"Doc\""}); }, 1000);
  ASSERT_TRUE(events.waitFor(1));
  double after = events.got[0].second - start;
  EXPECT_GE(after, 0.055);
  EXPECT_LT(after, 0.5);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(events.got[0].first.ax->mode, "fullTree");
  EXPECT_EQ(events.got[0].first.kind, EventKind::windowChanged);
  EXPECT_EQ(events.got[0].first.target->pid, 7);
  EXPECT_EQ(events.got[0].first.timestampMs, 1000);
}

TEST(MacCaptureWindowWatcher, AStreamIsSnapshotAtTheCeilingWithTheLatestSignal) {
  Events events;
  auto w = watcher(events, 50, 200, 0);
  std::atomic<int> provided{0};
  double start = uptimeSeconds();
  for (int i = 0; i < 30; ++i) {  // a signal every 20 ms for 600 ms
    w->notifyChanged([&, i] { provided++; return snap({"AXWindow \"Doc\"", "AXStaticText \"" + std::to_string(i) + "\" x" + std::to_string(i)}); }, 100 + i);
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(events.waitFor(3));
  std::this_thread::sleep_for(120ms);
  std::lock_guard<std::mutex> lock(events.mutex);
  ASSERT_GE(events.got.size(), 3u);
  ASSERT_LE(events.got.size(), 6u);
  EXPECT_EQ(provided.load(), static_cast<int>(events.got.size()));
  double first = events.got[0].second - start;
  EXPECT_GE(first, 0.19);
  EXPECT_LT(first, 0.45);
  double gap = events.got[1].second - events.got[0].second;
  EXPECT_GT(gap, 0.15);
  EXPECT_LT(gap, 0.45);
  // Each snapshot carries the latest signal's time; after the first, diffs follow.
  EXPECT_GE(events.got[0].first.timestampMs, 108);
  EXPECT_EQ(events.got[1].first.ax->mode, "diffFromPrevious");
  EXPECT_EQ(events.got.back().first.timestampMs, 129);
}

TEST(MacCaptureWindowWatcher, BaselineDecidesBetweenTreesDiffsAndSilence) {
  Events events;
  auto w = watcher(events, 0, std::nullopt, 0);
  w->emitNow(snap({"A", "B"}), 1);
  w->emitNow(snap({"A", "B"}), 2);                        // same window, nothing new
  w->emitNow(snap({"A", "B"}, "https://x.test/p"), 3);    // new address only
  w->emitNow(snap({"A", "C"}, "https://x.test/p"), 4);    // a diff
  w->emitNow(snap({"A", "C"}, "https://x.test/p", 8), 5); // another process
  w->resetBaseline();
  w->emitNow(snap({"A", "C"}, "https://x.test/p", 8), 6); // whole again after a reset
  ASSERT_TRUE(events.waitFor(5));
  std::this_thread::sleep_for(30ms);
  std::lock_guard<std::mutex> lock(events.mutex);
  ASSERT_EQ(events.got.size(), 5u);
  EXPECT_EQ(events.got[0].first.ax->text, "A\nB");
  EXPECT_EQ(events.got[1].first.timestampMs, 3);
  EXPECT_EQ(events.got[1].first.ax->mode, "fullTree");
  EXPECT_EQ(events.got[2].first.ax->mode, "diffFromPrevious");
  EXPECT_EQ(events.got[2].first.ax->text, "@@ line 1 @@\n~ C");
  EXPECT_EQ(events.got[3].first.ax->mode, "fullTree");
  EXPECT_EQ(events.got[4].first.timestampMs, 6);
  EXPECT_EQ(events.got[4].first.ax->mode, "fullTree");
}

TEST(MacCaptureWindowWatcher, HoldsBackTextOnlyChangesToOneFrame) {
  Events events;
  auto w = watcher(events, 0, std::nullopt, 150);
  double start = uptimeSeconds();
  w->emitNow(snap({"AXTextField value=\"\""}), 1);
  w->emitNow(snap({"AXTextField value=\"h\""}), 2);
  w->emitNow(snap({"AXTextField value=\"he\""}), 3);
  ASSERT_TRUE(events.waitFor(2));
  {
    std::lock_guard<std::mutex> lock(events.mutex);
    EXPECT_GE(events.got[1].second - start, 0.14);
    EXPECT_EQ(events.got[1].first.timestampMs, 3);
    EXPECT_EQ(events.got[1].first.ax->text, "@@ line 0 @@\n~ AXTextField value=\"he\"");
  }
  // A structural change drops a held-back frame and is sent at once, covering both.
  w->emitNow(snap({"AXTextField value=\"hel\""}), 4);
  w->emitNow(snap({"AXTextField value=\"hel\" [disabled]"}), 5);
  ASSERT_TRUE(events.waitFor(3));
  std::this_thread::sleep_for(200ms);
  std::lock_guard<std::mutex> lock(events.mutex);
  ASSERT_EQ(events.got.size(), 3u);
  EXPECT_EQ(events.got[2].first.timestampMs, 5);
  EXPECT_EQ(events.got[2].first.ax->text, "@@ line 0 @@\n~ AXTextField value=\"hel\" [disabled]");
}

TEST(MacCaptureWindowWatcher, StopFlushesAndSilences) {
  Events events;
  auto w = watcher(events, 5000, std::nullopt, 0);
  w->notifyChanged([] { return snap({"X"}); }, 9);
  w->stop();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events.got[0].first.timestampMs, 9);
  w->notifyChanged([] { return snap({"Y"}); }, 10);
  w->emitNow(snap({"Z"}), 11);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(events.size(), 1u);
  w->start();
  w->emitNow(snap({"X"}), 12);
  ASSERT_TRUE(events.waitFor(2));
  EXPECT_EQ(events.got[1].first.ax->mode, "fullTree");
}

TEST(MacCaptureWindowWatcher, SuppressedWindowsSendContextOnly) {
  Events events;
  std::atomic<bool> suppress{true};
  auto w = watcher(events, 0, std::nullopt, 0, [&](int32_t) { return suppress.load(); });
  w->emitNow(snap({"A"}), 1);
  ASSERT_TRUE(events.waitFor(1));
  EXPECT_FALSE(events.got[0].first.ax);
  EXPECT_EQ(events.got[0].first.window->title, "Doc");
  suppress = false;
  w->emitNow(snap({"A"}), 2);
  ASSERT_TRUE(events.waitFor(2));
  EXPECT_EQ(events.got[1].first.ax->mode, "fullTree");
}

TEST(MacCaptureWindowWatcher, ReleasedWatcherTimersDoNothing) {
  Events events;
  std::atomic<int> calls{0};
  {
    auto w = watcher(events, 30, std::nullopt, 0);
    w->notifyChanged([&] { calls++; return snap({"A"}); }, 1);
    std::this_thread::sleep_for(5ms);
  }
  std::this_thread::sleep_for(80ms);
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(events.size(), 0u);
}
