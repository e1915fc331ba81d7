#include <gtest/gtest.h>

#include "hotvane/platform/macos/tap.hpp"
#include "platform/event_tap/scripted_session.hpp"

using namespace hotvane;
namespace et = platform::event_tap;

namespace {

// Records what it sees; swallows presses of the keys it is told to.
struct Probe final : Listener {
  std::vector<KeyEvent>* seen;
  std::vector<Key> swallow;
  Probe(std::vector<KeyEvent>* s, std::vector<Key> w) : seen(s), swallow(std::move(w)) {}
  bool handle(const KeyEvent& e) override {
    seen->push_back(e);
    return std::find(swallow.begin(), swallow.end(), e.key) != swallow.end();
  }
};

class HotvaneTap : public ::testing::Test {
 protected:
  void SetUp() override {
    et::scripted::reset();
    state.handle = std::make_shared<TapHandle>();
    auto [tx, rx] = RegistrationQueue::make();
    sender = std::move(tx);
    state.registrations = std::move(rx);
  }
  void listen(std::vector<Key> swallow) {
    sender->send(Registration{std::make_unique<Probe>(&seen, std::move(swallow)), owner});
  }
  // True when swallowed.
  bool post(et::EventType type, std::uint16_t code, std::uint64_t flags = 0, bool repeat = false) {
    et::Event e;
    e.type = type;
    e.keycode = code;
    e.flags = flags;
    e.autorepeat = repeat ? 1 : 0;
    return !handle_tap_event(state, type, e).has_value();
  }
  std::string seenText() {
    std::string out;
    for (const auto& e : seen) {
      if (!out.empty()) out += ' ';
      out += e.release ? '-' : (e.repeat ? '~' : '+');
      out += e.key == Key::Unknown ? "?" : std::string(keyName(e.key));
    }
    seen.clear();
    return out;
  }

  TapState state;
  std::unique_ptr<RegistrationQueue::Sender> sender;
  std::shared_ptr<int> owner = std::make_shared<int>(0);
  std::vector<KeyEvent> seen;
};

constexpr auto kDown = et::EventType::keyDown;
constexpr auto kUp = et::EventType::keyUp;
constexpr auto kFlags = et::EventType::flagsChanged;
constexpr std::uint16_t A = 0x00, Ctrl = 0x3B, ShiftL = 0x38, ShiftR = 0x3C, Caps = 0x39, Fn = 0x3F;

}  // namespace

TEST_F(HotvaneTap, ReleaseIsSwallowedExactlyWhenItsPressWas) {
  listen({Key::A});
  EXPECT_FALSE(post(kFlags, Ctrl, et::flag::control));
  EXPECT_TRUE(post(kDown, A, et::flag::control));
  EXPECT_TRUE(post(kDown, A, et::flag::control, true));  // repeats too
  EXPECT_FALSE(post(kFlags, Ctrl, 0));                    // Ctrl let go first
  EXPECT_TRUE(post(kUp, A, 0));
  EXPECT_EQ(seenText(), "+ControlLeft +A ~A -ControlLeft -A");
  // A press let through keeps its release let through, whatever the listener says.
  owner = std::make_shared<int>(1);  // the first listener's owner is gone: dropped
  listen({});
  seen.clear();
  EXPECT_FALSE(post(kDown, A));
  EXPECT_FALSE(post(kUp, A));
  EXPECT_EQ(seenText(), "+A -A");
}

TEST_F(HotvaneTap, CapsLockAlwaysGivesPressAndReleaseAndPasses) {
  listen({Key::CapsLock});
  EXPECT_FALSE(post(kFlags, Caps, 0x10000));
  EXPECT_FALSE(post(kFlags, Caps, 0));
  EXPECT_EQ(seenText(), "+CapsLock -CapsLock +CapsLock -CapsLock");
}

TEST_F(HotvaneTap, BothShiftKeysAreToldApart) {
  listen({});
  post(kFlags, ShiftL, et::flag::shift);
  post(kFlags, ShiftR, et::flag::shift);
  post(kFlags, ShiftR, et::flag::shift);  // flag stays set: the right one went up
  post(kFlags, ShiftL, 0);
  EXPECT_EQ(seenText(), "+ShiftLeft +ShiftRight -ShiftRight -ShiftLeft");
}

TEST_F(HotvaneTap, UnseenReleasesAndDoublePresses) {
  listen({});
  EXPECT_FALSE(post(kUp, A));  // pressed before the tap existed
  EXPECT_EQ(seenText(), "");
  post(kDown, A);
  post(kDown, A);  // no release in between: a synthetic one comes first
  EXPECT_EQ(seenText(), "+A -A +A");
}

TEST_F(HotvaneTap, SwallowedFnReleaseSwallowsSecondaryFnEvents) {
  listen({Key::Fn});
  EXPECT_TRUE(post(kFlags, Fn, et::flag::secondaryFn));
  EXPECT_TRUE(post(kDown, 0xB3, et::flag::secondaryFn));  // Fn still down and swallowed
  EXPECT_TRUE(post(kFlags, Fn, 0));
  EXPECT_TRUE(post(kUp, 0xB3, 0));
  EXPECT_EQ(seenText(), "+Fn -Fn");
  sender->send(Registration{std::make_unique<Probe>(&seen, std::vector<Key>{}), owner = std::make_shared<int>(2)});
  EXPECT_FALSE(post(kFlags, Fn, et::flag::secondaryFn));  // a new press clears the mark
  EXPECT_FALSE(post(kDown, 0xB3, et::flag::secondaryFn));
}

TEST_F(HotvaneTap, ResyncForgetsKeysNoLongerDown) {
  listen({Key::A});
  et::scripted::setKeyDown(A, true);
  EXPECT_TRUE(post(kDown, A));
  et::scripted::setKeyDown(A, false);  // released while the tap was off
  et::Event notice;
  notice.type = et::EventType::tapDisabledByTimeout;
  handle_tap_event(state, notice.type, notice);
  EXPECT_EQ(seenText(), "+A -A");
  EXPECT_TRUE(state.swallowed.empty());
  EXPECT_TRUE(state.pressed.empty());
  EXPECT_FALSE(post(kUp, A));  // its late release is let through and reaches nobody
  EXPECT_EQ(seenText(), "");
}

TEST_F(HotvaneTap, UserInputNoticeOnlySetsTheFlag) {
  et::Event notice;
  notice.type = et::EventType::tapDisabledByUserInput;
  EXPECT_TRUE(handle_tap_event(state, notice.type, notice).has_value());
  EXPECT_TRUE(state.handle->userInputDisabled.load());
}
