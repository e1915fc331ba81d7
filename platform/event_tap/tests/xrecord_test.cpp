#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/xvfb.hpp"
#include "platform/event_tap/scripted_session.hpp"
#include "platform/event_tap/xrecord.hpp"

namespace et = platform::event_tap;
using base::testing::run;

// A real X server: typed keys and a click become the session's events.
TEST(PlatformEventTapXRecord, TypingAndClickingUnderXvfb) {
  if (!base::testing::on_path("Xvfb") || !base::testing::on_path("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  base::testing::Xvfb server("800x600x24");
  ASSERT_TRUE(server.start());
  const std::string display = server.display();
  std::string why;
  bool started = false;
  for (int i = 0; i < 100 && !(started = et::xrecord::start(display, &why)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(started) << why;

  std::mutex m;
  std::vector<et::Event> seen;
  auto tap = et::createTap(et::Location::session, et::Placement::headInsert, et::Options::listenOnly,
                           et::maskBit(et::EventType::keyDown) | et::maskBit(et::EventType::leftMouseDown),
                           [&](et::EventType, const et::Event& e) {
                             std::lock_guard l(m);
                             seen.push_back(e);
                             return std::optional(e);
                           });
  ASSERT_NE(tap, nullptr);
  std::atomic<bool> done{false};
  std::thread loopThread([&] {
    auto& loop = et::RunLoop::current();
    loop.addSource(tap);
    while (!done) loop.runInMode(0.02, false);
    loop.removeSource(tap);
  });
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(run({"xdotool", "type", "--delay", "20", "aB"}), 0);
  EXPECT_EQ(run({"xdotool", "mousemove", "100", "120", "click", "1"}), 0);
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard l(m);
      if (seen.size() >= 3) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  done = true;
  loopThread.join();
  et::xrecord::stop();
  server.stop();

  std::lock_guard l(m);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].type, et::EventType::keyDown);
  EXPECT_EQ(seen[0].keycode, 0x00);  // virtual key code of A
  EXPECT_EQ(seen[0].unicode, u"a");
  EXPECT_EQ(seen[1].keycode, 0x0B);  // B
  EXPECT_EQ(seen[1].unicode, u"B");
  EXPECT_TRUE(seen[1].flags & et::flag::shift);
  EXPECT_EQ(seen[2].type, et::EventType::leftMouseDown);
  EXPECT_EQ(seen[2].x, 100);
  EXPECT_EQ(seen[2].y, 120);
  EXPECT_EQ(seen[2].clickState, 1);
}
