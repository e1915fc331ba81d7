#include "platform/dispatch.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::DelayedWork;
using platform::Group;
using platform::Queue;
using platform::Semaphore;
namespace mainloop = platform::mainloop;

namespace {

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

}  // namespace

TEST(Dispatch, SerialQueueRunsInOrderOnOneThreadAndKnowsItself) {
  auto q = Queue::serial(platform::queueLabel("coordinator"));
  EXPECT_EQ(q.label(), "ai.vexa.record-replay.coordinator");
  std::vector<int> order;
  std::set<std::thread::id> threads;
  std::atomic<bool> current{true};
  for (int i = 0; i < 200; ++i) {
    if (i % 50 == 0) q.sync([] {});  // the queue falls idle now and then
    q.async([&, i] {
      order.push_back(i);
      threads.insert(std::this_thread::get_id());
      if (!q.isCurrent()) current = false;
    });
  }
  q.sync([] {});
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
  EXPECT_TRUE(current);
  EXPECT_FALSE(q.isCurrent());
  // sync from the queue itself runs inline instead of deadlocking.
  bool inner = false;
  q.sync([&] { q.sync([&] { inner = true; }); });
  EXPECT_TRUE(inner);
}

TEST(Dispatch, DelayedWorkRunsOnceInDeadlineOrder) {
  auto q = Queue::serial("t");
  std::mutex m;
  std::vector<int> order;
  Semaphore done;
  // Hold the queue until everything is scheduled, so a slow machine cannot reorder them.
  Semaphore gate;
  q.async([&] { gate.wait(); });
  auto a = q.asyncAfter(60ms, [&] { { std::lock_guard l(m); order.push_back(2); } done.signal(); });
  auto b = q.asyncAfter(20ms, [&] { { std::lock_guard l(m); order.push_back(1); } done.signal(); });
  auto c = q.asyncAfter(-5s, [&] { { std::lock_guard l(m); order.push_back(0); } done.signal(); });
  gate.signal();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(done.wait(2s));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(a.hasStarted());
  a.cancel();  // after expiry: nothing changes
  EXPECT_FALSE(a.isCancelled());
}

TEST(Dispatch, CancelledOrDestroyedWorkNeverRuns) {
  auto q = Queue::serial("t");
  std::atomic<int> ran{0};
  auto kept = q.asyncAfter(30ms, [&] { ran += 100; });
  {
    auto dropped = q.asyncAfter(30ms, [&] { ran += 1; });
  }
  auto cancelled = q.asyncAfter(30ms, [&] { ran += 10; });
  cancelled.cancel();
  cancelled.cancel();
  EXPECT_TRUE(cancelled.isCancelled());
  // Moving a handle over a live one cancels the one overwritten.
  auto moved = q.asyncAfter(30ms, [&] { ran += 1000; });
  moved = std::move(kept);
  std::this_thread::sleep_for(150ms);
  q.sync([] {});
  EXPECT_EQ(ran.load(), 100);
}

TEST(Dispatch, CancelRacingExpiryRunsAtMostOnce) {
  auto q = Queue::serial("t");
  for (int i = 0; i < 300; ++i) {
    std::atomic<int> runs{0};
    auto w = q.asyncAfter(std::chrono::microseconds(i % 50), [&] { ++runs; });
    std::this_thread::sleep_for(std::chrono::microseconds((i * 7) % 60));
    w.cancel();
    q.sync([] {});
    EXPECT_LE(runs.load(), 1);
    EXPECT_EQ(runs.load() == 1, w.hasStarted());
    EXPECT_EQ(runs.load() == 0, w.isCancelled());
  }
}

TEST(Dispatch, ReleasedQueueStillRunsQueuedWorkAndLiveTimers) {
  Semaphore done;
  std::atomic<int> ran{0};
  DelayedWork later;
  {
    auto q = Queue::serial("t");
    q.async([&] { std::this_thread::sleep_for(20ms); ++ran; done.signal(); });
    later = q.asyncAfter(40ms, [&] { ++ran; done.signal(); });
  }
  ASSERT_TRUE(done.wait(2s));
  ASSERT_TRUE(done.wait(2s));
  EXPECT_EQ(ran.load(), 2);
}

TEST(Dispatch, MainQueueRunsOnlyWhenPumpedAndWakesItsHost) {
  mainloop::drain();
  std::atomic<int> woken{0};
  mainloop::setWakeHandler([&] { ++woken; });
  EXPECT_TRUE(platform::isMainThread());
  int ran = 0;
  bool onMain = false;
  std::thread([&] {
    EXPECT_FALSE(platform::isMainThread());
    Queue::main().async([&] {
      ++ran;
      onMain = Queue::main().isCurrent();
    });
  }).join();
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(readable(mainloop::wakeFd()));
  EXPECT_GE(woken.load(), 1);
  EXPECT_EQ(mainloop::drain(), 1u);
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(onMain);
  EXPECT_FALSE(readable(mainloop::wakeFd()));
  EXPECT_FALSE(mainloop::nextTimerDelay().has_value());

  auto timer = Queue::main().asyncAfter(30ms, [&] { ran = 10; });
  auto delay = mainloop::nextTimerDelay();
  ASSERT_TRUE(delay.has_value());
  EXPECT_LE(*delay, 30ms);
  EXPECT_TRUE(mainloop::runUntil([&] { return ran == 10; }, 2s));
  timer = Queue::main().asyncAfter(0ms, [&] { ran = 20; });
  timer.cancel();
  mainloop::runFor(20ms);
  EXPECT_EQ(ran, 10);
  EXPECT_FALSE(mainloop::nextTimerDelay().has_value());
  mainloop::setWakeHandler(nullptr);
}

TEST(Dispatch, SyncToMainFromAnotherThreadWaitsForThePump) {
  std::atomic<bool> finished{false};
  std::thread t([&] {
    Queue::main().sync([] {});
    finished = true;
  });
  EXPECT_TRUE(mainloop::runUntil([&] { return finished.load(); }, 2s));
  t.join();
  // On the main thread itself sync runs inline.
  bool inline_ = false;
  Queue::main().sync([&] { inline_ = true; });
  EXPECT_TRUE(inline_);
}

TEST(Dispatch, GroupWaitsAndNotifies) {
  Group g;
  EXPECT_TRUE(g.wait(0ms));
  auto q = Queue::global();
  std::atomic<int> n{0};
  for (int i = 0; i < 16; ++i) g.async(q, [&] { std::this_thread::sleep_for(5ms); ++n; });
  Semaphore notified;
  int seen = -1;
  auto s = Queue::serial("t");
  g.notify(s, [&] { seen = n.load(); notified.signal(); });
  EXPECT_TRUE(g.wait(5s));
  ASSERT_TRUE(notified.wait(2s));
  EXPECT_EQ(seen, 16);
  g.enter();
  EXPECT_FALSE(g.wait(10ms));
  g.leave();
  EXPECT_TRUE(g.wait(0ms));
}

TEST(Dispatch, SemaphoreCountsAndTimesOut) {
  Semaphore s(1);
  EXPECT_TRUE(s.wait(0ms));
  EXPECT_FALSE(s.wait(10ms));
  std::thread t([&] { std::this_thread::sleep_for(10ms); s.signal(); });
  EXPECT_TRUE(s.wait(2s));
  t.join();
}
