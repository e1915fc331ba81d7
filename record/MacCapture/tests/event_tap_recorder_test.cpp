#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "MacCapture/event_tap_recorder.hpp"
#include "base/time.hpp"
#include "platform/event_tap/scripted_session.hpp"

namespace et = platform::event_tap;
using rr::EventKind;
using rr::MacEventTapRecorder;
using rr::RecordedEvent;

namespace {

et::Event ev(et::EventType type, std::uint64_t flags = 0) {
  et::Event e;
  e.type = type;
  e.flags = flags;
  return e;
}

et::Event click(et::EventType type, double x, double y, std::int64_t state = 1, std::uint64_t flags = 0) {
  auto e = ev(type, flags);
  e.x = x;
  e.y = y;
  e.clickState = state;
  return e;
}

et::Event key(et::EventType type, std::int64_t code, std::u16string text = {}, std::uint64_t flags = 0) {
  auto e = ev(type, flags);
  e.keycode = code;
  e.unicode = std::move(text);
  return e;
}

struct Collected {
  std::mutex m;
  std::vector<RecordedEvent> events;
  std::vector<rr::ScrollCaptureHint> scrolls;
  std::vector<RecordedEvent> copy() {
    std::lock_guard l(m);
    return events;
  }
};

// Posts from another thread while this thread's run loop delivers to the tap.
void postAll(const std::vector<et::Event>& events) {
  std::atomic<bool> done{false};
  std::thread poster([&] {
    for (const auto& e : events) et::scripted::post(e);
    done = true;
  });
  while (!done) et::RunLoop::current().runInMode(0.005, false);
  poster.join();
}

class MacCaptureEventTapRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    et::scripted::reset();
    et::scripted::setTrusted(true);
  }
  void TearDown() override { et::scripted::reset(); }
  Collected got;
  MacEventTapRecorder::Sink sink() {
    return [this](RecordedEvent e) {
      std::lock_guard l(got.m);
      got.events.push_back(std::move(e));
    };
  }
};

}  // namespace

TEST_F(MacCaptureEventTapRecorder, MapsPointerAndKeyEventsInOrder) {
  MacEventTapRecorder recorder(nullptr, nullptr, sink());
  ASSERT_TRUE(recorder.start().ok());
  et::Event targeted = click(et::EventType::leftMouseDown, 10, 20, 0);
  targeted.targetPID = 4242;
  targeted.targetWindow = 77;
  et::Event middle = click(et::EventType::otherMouseDown, 1, 2, 1);
  middle.buttonNumber = 2;
  et::Event other = click(et::EventType::otherMouseDown, 1, 2, 1);
  other.buttonNumber = 3;
  postAll({targeted,
           click(et::EventType::leftMouseUp, 11, 21),
           click(et::EventType::leftMouseDown, 5, 6, 3, et::flag::control),
           click(et::EventType::rightMouseDown, 7, 8, 1, et::flag::command | et::flag::shift),
           click(et::EventType::rightMouseUp, 7, 8),
           middle,
           click(et::EventType::otherMouseUp, 1, 2),
           other,
           key(et::EventType::keyDown, 0x00, u"A", et::flag::shift),
           key(et::EventType::keyDown, 0x24),
           key(et::EventType::keyUp, 0x00)});
  recorder.stop();
  const auto events = got.copy();
  ASSERT_EQ(events.size(), 9u);

  EXPECT_EQ(events[0].kind, EventKind::mouseClick);
  EXPECT_EQ(events[0].source, rr::EventSource::eventTap);
  EXPECT_EQ(events[0].clickCount, 1);  // click state 0 counts as one
  EXPECT_EQ(events[0].mouseButton, "left");
  EXPECT_EQ(events[0].x, 10);
  EXPECT_EQ(events[0].y, 20);
  EXPECT_FALSE(events[0].mouseModifiers);
  EXPECT_FALSE(events[0].capturedTarget);
  ASSERT_TRUE(events[0].target);
  EXPECT_EQ(events[0].target->pid, 4242);
  EXPECT_EQ(events[0].target->windowID, 77u);
  EXPECT_LE(std::abs(events[0].timestampMs - base::nowMs()), 5000);

  EXPECT_EQ(events[1].kind, EventKind::mouseUp);
  EXPECT_FALSE(events[1].clickCount);
  EXPECT_FALSE(events[1].target->pid);
  EXPECT_FALSE(events[1].target->windowID);

  EXPECT_EQ(events[2].kind, EventKind::mouseContextMenu);
  EXPECT_EQ(events[2].mouseButton, "left");
  EXPECT_EQ(events[2].clickCount, 3);
  EXPECT_EQ(events[2].mouseModifiers, (std::vector<std::string>{"control"}));

  EXPECT_EQ(events[3].kind, EventKind::mouseContextMenu);
  EXPECT_EQ(events[3].mouseButton, "right");
  EXPECT_EQ(events[3].mouseModifiers, (std::vector<std::string>{"shift", "cmd"}));

  EXPECT_EQ(events[4].mouseButton, "middle");
  EXPECT_EQ(events[4].kind, EventKind::mouseClick);
  EXPECT_EQ(events[5].mouseButton, "other");

  EXPECT_EQ(events[6].kind, EventKind::keyDown);
  EXPECT_EQ(events[6].key, "a|char:A");  // shift is part of the typed text
  EXPECT_EQ(events[7].key, "return|");
  EXPECT_EQ(events[8].kind, EventKind::keyUp);
  EXPECT_EQ(events[8].key, "a");
}

TEST_F(MacCaptureEventTapRecorder, KeyUpCarriesOnlyTheName) {
  MacEventTapRecorder recorder(nullptr, nullptr, sink());
  ASSERT_TRUE(recorder.start().ok());
  postAll({key(et::EventType::keyUp, 0x00, u"a")});
  recorder.stop();
  const auto events = got.copy();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, EventKind::keyUp);
  EXPECT_EQ(events[0].key, "a");
}

// A dead key is no key press of its own: the key that completes it carries the text, and
// nothing stands between the typing before and after it. Its release still shows.
TEST_F(MacCaptureEventTapRecorder, DeadKeyPressLeavesItsTextToTheKeyThatEndsIt) {
  MacEventTapRecorder recorder(nullptr, nullptr, sink());
  ASSERT_TRUE(recorder.start().ok());
  auto dead = key(et::EventType::keyDown, 0x18);
  dead.composing = true;
  postAll({dead, key(et::EventType::keyUp, 0x18), key(et::EventType::keyDown, 0x0E, u"\u00E9")});
  recorder.stop();
  const auto events = got.copy();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, EventKind::keyUp);
  EXPECT_EQ(events[0].key, "=");
  EXPECT_EQ(events[1].key, "e|char:\u00E9");
}

TEST_F(MacCaptureEventTapRecorder, EncodeStrokeTable) {
  struct Case {
    std::int64_t code;
    std::u16string text;
    std::uint64_t flags;
    const char* want;
  } cases[] = {
      {0x00, u"a", 0, "a|char:a"},
      {0x00, u"A", et::flag::shift, "a|char:A"},
      {0x08, u"c", et::flag::command, "c|cmd"},
      {0x24, u"\r", 0, "return|"},
      {0x7B, u"", et::flag::alternate | et::flag::control, "left|control,option"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MacEventTapRecorder::encodeStroke(key(et::EventType::keyDown, c.code, c.text, c.flags)), c.want)
        << c.want;
  }
  // Typed text is read into sixteen UTF-16 units at most.
  auto longText = key(et::EventType::keyDown, 0x00, std::u16string(20, u'x'));
  EXPECT_EQ(MacEventTapRecorder::unicodeString(longText)->size(), 16u);
  EXPECT_FALSE(MacEventTapRecorder::unicodeString(key(et::EventType::keyDown, 0x00)));
}

TEST_F(MacCaptureEventTapRecorder, MaskFollowsSamplerAndScrollCallback) {
  MacEventTapRecorder plain(nullptr, nullptr, sink());
  EXPECT_FALSE(plain.eventMask() & et::maskBit(et::EventType::mouseMoved));
  EXPECT_FALSE(plain.eventMask() & et::maskBit(et::EventType::scrollWheel));
  EXPECT_TRUE(plain.eventMask() & et::maskBit(et::EventType::otherMouseUp));
  MacEventTapRecorder scrolling(nullptr, [](rr::ScrollCaptureHint) {}, sink());
  EXPECT_TRUE(scrolling.eventMask() & et::maskBit(et::EventType::scrollWheel));
}

TEST_F(MacCaptureEventTapRecorder, ScrollGoesToTheScrollCallbackOnly) {
  std::vector<rr::ScrollCaptureHint> hints;
  MacEventTapRecorder recorder(nullptr, [&](rr::ScrollCaptureHint h) { hints.push_back(h); }, sink());
  ASSERT_TRUE(recorder.start().ok());
  auto wheel = click(et::EventType::scrollWheel, 300, 400);
  wheel.targetPID = 12;
  postAll({wheel});
  recorder.stop();
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].pid, 12);
  EXPECT_FALSE(hints[0].windowID);
  EXPECT_EQ(hints[0].point.x, 300);
  EXPECT_TRUE(got.copy().empty());
}

TEST_F(MacCaptureEventTapRecorder, StartErrorsAndRestart) {
  et::scripted::setTrusted(false);
  {
    MacEventTapRecorder recorder(nullptr, nullptr, sink());
    auto r = recorder.start();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(rr::macCaptureError(r.failure()), rr::MacCaptureError::tapCreationFailed);
    EXPECT_FALSE(recorder.isRunning());
  }
  et::scripted::setTrusted(true);
  MacEventTapRecorder recorder(nullptr, nullptr, sink());
  recorder.stop();  // stopped: nothing happens
  ASSERT_TRUE(recorder.start().ok());
  auto again = recorder.start();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(rr::macCaptureError(again.failure()), rr::MacCaptureError::alreadyRunning);
  postAll({click(et::EventType::leftMouseDown, 1, 1)});  // the first tap still works
  recorder.stop();
  EXPECT_EQ(et::scripted::liveTapCount(), 0u);
  ASSERT_TRUE(recorder.start().ok());
  postAll({click(et::EventType::leftMouseDown, 2, 2)});
  recorder.stop();
  EXPECT_EQ(got.copy().size(), 2u);
}

// Which error a refused or unverified tap raises, and that a failed start leaves no tap.
TEST_F(MacCaptureEventTapRecorder, StartOutcomesFollowTrustListenAccessAndRegistration) {
  struct Case {
    const char* what;
    bool trusted, listen, inputLive, listReadable;
    std::optional<rr::MacCaptureError> error;
  } cases[] = {
      {"all granted", true, true, true, true, std::nullopt},
      {"untrusted", false, true, true, true, rr::MacCaptureError::tapCreationFailed},
      {"untrusted, no listen access", false, false, true, true, rr::MacCaptureError::tapCreationFailed},
      {"trusted, no listen access", true, false, true, true, rr::MacCaptureError::inputMonitoringRequired},
      {"registration disabled", true, true, false, true, rr::MacCaptureError::tapUnavailable},
      {"tap list unreadable: the tap's own word counts", true, true, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    et::scripted::reset();
    et::scripted::setTrusted(c.trusted);
    et::scripted::setListenEventAccess(c.listen);
    et::scripted::setInputLive(c.inputLive);
    et::scripted::setTapListReadable(c.listReadable);
    MacEventTapRecorder recorder(nullptr, nullptr, sink());
    auto r = recorder.start();
    if (!c.error) {
      EXPECT_TRUE(r.ok()) << c.what;
      EXPECT_TRUE(recorder.isRunning()) << c.what;
    } else {
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(rr::macCaptureError(r.failure()), *c.error) << c.what;
      EXPECT_FALSE(recorder.isRunning()) << c.what;
      EXPECT_EQ(et::scripted::liveTapCount(), 0u) << c.what;
    }
  }
}

TEST_F(MacCaptureEventTapRecorder, NewRegistrationIsTheOneTapNotInTheSnapshot) {
  EXPECT_FALSE(MacEventTapRecorder::newRegistration(std::nullopt));
  const auto before = MacEventTapRecorder::registeredTaps();
  ASSERT_TRUE(before);
  auto noop = [](et::EventType, const et::Event& e) { return std::optional(e); };
  auto a = et::createTap(et::Location::session, et::Placement::headInsert, et::Options::listenOnly, 6, noop);
  auto found = MacEventTapRecorder::newRegistration(before);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->eventsOfInterest, 6u);
  // A tap that may change input is not this recorder's kind; two new ones name neither.
  auto active = et::createTap(et::Location::session, et::Placement::headInsert, et::Options::defaultTap, 6, noop);
  EXPECT_TRUE(MacEventTapRecorder::newRegistration(before));
  auto b = et::createTap(et::Location::session, et::Placement::headInsert, et::Options::listenOnly, 6, noop);
  EXPECT_FALSE(MacEventTapRecorder::newRegistration(before));
}

TEST_F(MacCaptureEventTapRecorder, DisabledTapIsReenabledAndReportedOnce) {
  MacEventTapRecorder recorder(nullptr, nullptr, sink());
  ASSERT_TRUE(recorder.start().ok());
  std::atomic<bool> done{false};
  std::thread t([&] {
    et::scripted::disableAllByTimeout();
    done = true;
  });
  while (!done) et::RunLoop::current().runInMode(0.005, false);
  t.join();
  et::RunLoop::current().runInMode(0.02, false);
  postAll({click(et::EventType::leftMouseDown, 3, 3)});  // the tap sees input again
  std::atomic<bool> done2{false};
  std::thread t2([&] {
    et::scripted::disableAllByUserInput();
    done2 = true;
  });
  while (!done2) et::RunLoop::current().runInMode(0.005, false);
  t2.join();
  et::RunLoop::current().runInMode(0.02, false);
  recorder.stop();
  const auto events = got.copy();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, EventKind::debugError);
  EXPECT_EQ(events[0].key, "event_tap_disabled_by_timeout");
  EXPECT_EQ(events[0].value,
            "event tap was disabled by the system (callback timeout) and re-enabled; input around this time may be "
            "missing");
  EXPECT_FALSE(events[0].target);
  EXPECT_EQ(events[1].kind, EventKind::mouseClick);
  EXPECT_EQ(events[2].key, "event_tap_disabled_by_user_input");
}

TEST_F(MacCaptureEventTapRecorder, StopWaitsForQueuedEvents) {
  std::atomic<int> delivered{0};
  MacEventTapRecorder recorder(nullptr, nullptr, [&](RecordedEvent) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ++delivered;
  });
  ASSERT_TRUE(recorder.start().ok());
  std::vector<et::Event> many(20, click(et::EventType::leftMouseDown, 1, 1));
  postAll(many);
  recorder.stop();
  EXPECT_EQ(delivered.load(), 20);
}
