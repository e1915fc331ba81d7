#include <gtest/gtest.h>

#include <thread>

#include "hotvane/hotkey/guard.hpp"
#include "hotvane/platform/macos/supervisor.hpp"
#include "platform/event_tap/scripted_session.hpp"

using namespace hotvane;
namespace et = platform::event_tap;
using namespace std::chrono_literals;

namespace {

// A tenth of the real clock: 20 ms rounds, 100 ms checks.
const SupervisorTiming kFast{20ms, 100ms, 200ms, 100ms};

template <typename F>
bool eventually(F f, std::chrono::milliseconds limit = 2000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return f();
}

class HotvaneSupervisor : public ::testing::Test {
 protected:
  void SetUp() override {
    et::scripted::reset();
    setSupervisorTiming(kFast);
  }
  void TearDown() override {
    sup.reset();
    EXPECT_TRUE(eventually([] { return supervisor_threads_running() == 0; }));
  }
  std::uint8_t status() const { return sup->status()->load(); }
  std::shared_ptr<Supervisor> sup;
};

}  // namespace

TEST_F(HotvaneSupervisor, InstallsOnceTrustedAndRemovesWhenWithdrawn) {
  refresh_permissions();  // no supervisor yet: creates none
  EXPECT_EQ(supervisor_threads_running(), 0);
  sup = register_listener(Registration{});
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(status(), 1);
  EXPECT_EQ(et::scripted::liveTapCount(), 0u);
  et::scripted::setTrusted(true);
  ASSERT_TRUE(eventually([&] { return status() == 0; }));
  EXPECT_EQ(et::scripted::liveTapCount(), 1u);
  et::scripted::setTrusted(false);
  ASSERT_TRUE(eventually([&] { return status() == 1; }));
  EXPECT_TRUE(eventually([] { return et::scripted::liveTapCount() == 0; }));
}

TEST_F(HotvaneSupervisor, TapOffByUserInputIsRemovedAndComesBack) {
  et::scripted::setTrusted(true);
  sup = register_listener(Registration{});
  ASSERT_TRUE(eventually([&] { return status() == 0; }));
  et::scripted::disableAllByUserInput();
  ASSERT_TRUE(eventually([&] { return status() == 1; }, 500ms));
  // Trust has not changed, but the probe after an installation leaves it unknown.
  EXPECT_TRUE(eventually([&] { return status() == 0; }));
}

TEST_F(HotvaneSupervisor, TimedOutTapIsEnabledAgainByTheCallback) {
  et::scripted::setTrusted(true);
  sup = register_listener(Registration{});
  ASSERT_TRUE(eventually([&] { return status() == 0; }));
  et::scripted::disableAllByTimeout();
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(status(), 0);
}

TEST_F(HotvaneSupervisor, SwallowsThroughARealTapThreadAndEndsWithTheLastReference) {
  et::scripted::setTrusted(true);
  auto box = BindingMailbox::make();
  auto [control, controlRx] = ControlChannel::make();
  sup = register_listener(Registration{
      std::make_unique<BindingListener>(std::get<Hotkey>(parse_hotkey("Ctrl+A")), false, std::move(controlRx),
                                        std::move(box.sender)),
      box.guard});
  ASSERT_TRUE(eventually([&] { return status() == 0; }));
  et::Event e;
  e.type = et::EventType::keyDown;
  e.keycode = 0x00;
  e.flags = et::flag::control;
  EXPECT_TRUE(et::scripted::post(e).swallowed);
  e.type = et::EventType::keyUp;
  e.flags = 0;
  EXPECT_TRUE(et::scripted::post(e).swallowed);
  auto down = box.receiver->tryReceive();
  ASSERT_TRUE(down);
  EXPECT_EQ(down->kind, BindingMessage::Kind::Down);
  EXPECT_EQ(box.receiver->tryReceive()->kind, BindingMessage::Kind::Up);
  sup.reset();
  EXPECT_TRUE(eventually([] { return supervisor_threads_running() == 0; }));
  EXPECT_EQ(et::scripted::liveTapCount(), 0u);
  EXPECT_FALSE(et::scripted::post(e).swallowed);
}
