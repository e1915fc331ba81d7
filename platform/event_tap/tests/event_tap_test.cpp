#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/event_tap/event_tap.hpp"
#include "platform/event_tap/scripted_session.hpp"

namespace et = platform::event_tap;
using namespace std::chrono_literals;

namespace {

et::Event key(et::EventType type, std::int64_t code, std::uint64_t flags = 0) {
  et::Event e;
  e.type = type;
  e.keycode = code;
  e.flags = flags;
  return e;
}

// Runs a thread's run loop with one tap until stopped.
struct TapThread {
  std::atomic<bool> stop{false};
  std::shared_ptr<et::Tap> tap;
  std::thread thread;
  std::atomic<bool> ready{false};

  TapThread(et::Options options, et::Callback callback) {
    tap = et::createTap(et::Location::session, et::Placement::headInsert, options,
                        et::maskBit(et::EventType::keyDown) | et::maskBit(et::EventType::keyUp), std::move(callback));
    thread = std::thread([this] {
      auto& loop = et::RunLoop::current();
      if (tap) loop.addSource(tap);
      ready = true;
      while (!stop) loop.runInMode(0.02, true);
      if (tap) loop.removeSource(tap);
    });
    while (!ready) std::this_thread::yield();
  }
  ~TapThread() {
    stop = true;
    thread.join();
  }
};

class PlatformEventTap : public ::testing::Test {
 protected:
  void SetUp() override {
    et::scripted::reset();
    et::scripted::setTrusted(true);
  }
};

}  // namespace

TEST_F(PlatformEventTap, TrustGatesTapsAndSessionStateFollowsEvents) {
  et::scripted::setTrusted(false);
  EXPECT_FALSE(et::isProcessTrusted());
  EXPECT_EQ(et::createTap(et::Location::session, et::Placement::headInsert, et::Options::defaultTap, ~0ull,
                          [](et::EventType, const et::Event& e) { return std::optional(e); }),
            nullptr);
  et::scripted::setTrusted(true);
  auto out = et::scripted::post(key(et::EventType::keyDown, 0x00, et::flag::shift));
  EXPECT_FALSE(out.swallowed);
  EXPECT_TRUE(et::keyState(0x00));
  EXPECT_EQ(et::flagsState(), et::flag::shift);
  et::scripted::post(key(et::EventType::keyUp, 0x00));
  EXPECT_FALSE(et::keyState(0x00));
}

TEST_F(PlatformEventTap, CallbackRunsOnTheLoopThreadAndDecides) {
  std::thread::id seen;
  TapThread t(et::Options::defaultTap, [&](et::EventType, const et::Event& e) -> std::optional<et::Event> {
    seen = std::this_thread::get_id();
    if (e.keycode == 0x0B) return std::nullopt;
    auto changed = e;
    changed.flags |= et::flag::command;
    return changed;
  });
  ASSERT_TRUE(t.tap);
  EXPECT_TRUE(et::scripted::post(key(et::EventType::keyDown, 0x0B)).swallowed);
  auto passed = et::scripted::post(key(et::EventType::keyDown, 0x00));
  ASSERT_TRUE(passed.delivered);
  EXPECT_EQ(passed.delivered->flags, et::flag::command);
  EXPECT_EQ(seen, t.thread.get_id());
  // Not in the mask: never reaches the callback.
  EXPECT_FALSE(et::scripted::post(key(et::EventType::flagsChanged, 0x0B)).swallowed);
}

TEST_F(PlatformEventTap, ListenOnlyTapsCannotSwallow) {
  int calls = 0;
  TapThread t(et::Options::listenOnly, [&](et::EventType, const et::Event&) -> std::optional<et::Event> {
    ++calls;
    return std::nullopt;
  });
  EXPECT_FALSE(et::scripted::post(key(et::EventType::keyDown, 1)).swallowed);
  EXPECT_EQ(calls, 1);
}

TEST_F(PlatformEventTap, SlowTapIsSwitchedOffByTimeoutAndToldSo) {
  et::scripted::setAnswerTimeout(30ms);
  std::atomic<int> notices{0};
  TapThread t(et::Options::defaultTap, [&](et::EventType type, const et::Event& e) -> std::optional<et::Event> {
    if (type == et::EventType::tapDisabledByTimeout) {
      ++notices;
      return e;
    }
    std::this_thread::sleep_for(80ms);
    return std::nullopt;
  });
  EXPECT_FALSE(et::scripted::post(key(et::EventType::keyDown, 1)).swallowed);
  EXPECT_FALSE(t.tap->isEnabled());
  for (int i = 0; i < 100 && notices == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(notices, 1);
  // Switched off: events pass untouched until it is enabled again.
  EXPECT_FALSE(et::scripted::post(key(et::EventType::keyDown, 1)).swallowed);
  t.tap->invalidate();
  t.tap->enable(true);
  EXPECT_FALSE(t.tap->isEnabled());
  EXPECT_EQ(et::scripted::liveTapCount(), 0u);
}

TEST_F(PlatformEventTap, UserInputNoticeSwitchesTapsOff) {
  std::atomic<int> notices{0};
  TapThread t(et::Options::defaultTap, [&](et::EventType type, const et::Event& e) -> std::optional<et::Event> {
    if (type == et::EventType::tapDisabledByUserInput) ++notices;
    return e;
  });
  et::scripted::disableAllByUserInput();
  for (int i = 0; i < 100 && notices == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(notices, 1);
  EXPECT_FALSE(t.tap->isEnabled());
  t.tap->enable(true);
  EXPECT_TRUE(t.tap->isEnabled());
}

// A loop run from another event loop is woken by each delivery instead of being polled.
TEST_F(PlatformEventTap, WakeHandlerTellsOfEveryDeliveryFromThePostingThread) {
  auto& loop = et::RunLoop::current();
  std::atomic<int> handled{0};
  auto tap = et::createTap(et::Location::session, et::Placement::headInsert, et::Options::listenOnly,
                           et::maskBit(et::EventType::keyDown), [&](et::EventType, const et::Event& e) {
                             ++handled;
                             return std::optional(e);
                           });
  ASSERT_TRUE(tap);
  loop.addSource(tap);
  std::atomic<int> wakes{0};
  std::atomic<bool> fromPoster{false};
  const auto self = std::this_thread::get_id();
  loop.setWakeHandler([&] {
    fromPoster = std::this_thread::get_id() != self;
    ++wakes;
  });
  auto postOne = [] { return std::thread([] { et::scripted::post(key(et::EventType::keyDown, 0x01)); }); };

  auto poster = postOne();
  for (int i = 0; i < 1000 && wakes == 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(fromPoster);
  EXPECT_EQ(handled, 0);  // woken, not run: the event waits for the loop
  loop.runInMode(0, false);
  poster.join();
  EXPECT_EQ(handled, 1);

  loop.setWakeHandler(nullptr);
  poster = postOne();
  EXPECT_EQ(loop.runInMode(5, true), et::RunLoop::Result::handledSource);
  poster.join();
  EXPECT_EQ(wakes, 1);
  loop.removeSource(tap);
}
