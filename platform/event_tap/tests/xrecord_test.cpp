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

// Last: X defines macros (None, Bool) that clash with the test framework's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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
  std::atomic<bool> done{false}, listening{false};
  std::thread loopThread([&] {
    auto& loop = et::RunLoop::current();
    loop.addSource(tap);
    listening = true;
    while (!done) loop.runInMode(0.02, false);
    loop.removeSource(tap);
  });
  while (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(run({"xdotool", "type", "--delay", "20", "aB"}), 0);
  EXPECT_EQ(run({"xdotool", "mousemove", "100", "120", "click", "1"}), 0);
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       std::chrono::steady_clock::now() < until;) {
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

namespace {

// Listens to a display and collects the key-down events a tap sees.
struct KeyDowns {
  std::mutex m;
  std::vector<et::Event> seen;
  std::atomic<bool> done{false}, listening{false};
  std::shared_ptr<et::Tap> tap;
  std::thread loopThread;

  // Returns once the tap is on its run loop: keys sent before that would be missed.
  void start() {
    tap = et::createTap(et::Location::session, et::Placement::headInsert, et::Options::listenOnly,
                        et::maskBit(et::EventType::keyDown), [this](et::EventType, const et::Event& e) {
                          std::lock_guard l(m);
                          seen.push_back(e);
                          return std::optional(e);
                        });
    ASSERT_NE(tap, nullptr);
    loopThread = std::thread([this] {
      auto& loop = et::RunLoop::current();
      loop.addSource(tap);
      listening = true;
      while (!done) loop.runInMode(0.02, false);
      loop.removeSource(tap);
    });
    while (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The text of the first `keys` keys, waiting for them (a busy machine delivers late).
  std::u16string text(std::size_t keys) {
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < until;) {
      {
        std::lock_guard l(m);
        if (seen.size() >= keys) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::lock_guard l(m);
    std::u16string out;
    for (const auto& e : seen) out += e.unicode;
    return out;
  }
  ~KeyDowns() {
    done = true;
    if (loopThread.joinable()) loopThread.join();
  }
};

bool startListening(const std::string& display, std::string& why) {
  for (int i = 0; i < 100; ++i) {
    if (et::xrecord::start(display, &why)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

// The text of each key is what the focused application receives: Caps Lock, a layout
// switched with setxkbmap while listening, and a group locked by a request.
TEST(PlatformEventTapXRecord, TypedTextFollowsTheLiveKeyboard) {
  for (const char* tool : {"Xvfb", "xdotool", "setxkbmap"})
    if (!base::testing::on_path(tool)) GTEST_SKIP() << tool << " missing";
  et::scripted::reset();
  base::testing::Xvfb server("800x600x24");
  ASSERT_TRUE(server.start());
  const std::string display = server.display();
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_EQ(run({"setxkbmap", "us"}), 0);
  std::string why;
  ASSERT_TRUE(startListening(display, why)) << why;
  KeyDowns keys;
  keys.start();

  EXPECT_EQ(run({"xdotool", "key", "Caps_Lock"}), 0);
  EXPECT_EQ(run({"xdotool", "type", "--delay", "10", "caps"}), 0);
  EXPECT_EQ(run({"xdotool", "key", "Caps_Lock"}), 0);
  EXPECT_EQ(run({"setxkbmap", "ru"}), 0);
  EXPECT_EQ(run({"xdotool", "type", "--delay", "10", "привет"}), 0);
  EXPECT_EQ(keys.text(10), u"CAPSпривет");

  // Two groups, the second locked by a client's request rather than by a key.
  EXPECT_EQ(run({"setxkbmap", "us,ru"}), 0);
  Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  const KeyCode g = XKeysymToKeycode(d, XK_g);
  XTestFakeKeyEvent(d, g, True, 0);
  XTestFakeKeyEvent(d, g, False, 0);
  XSync(d, False);
  // Server times count in milliseconds: the lock comes strictly after the first key.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  XkbLockGroup(d, XkbUseCoreKbd, 1);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  XTestFakeKeyEvent(d, g, True, 0);
  XTestFakeKeyEvent(d, g, False, 0);
  XSync(d, False);
  XCloseDisplay(d);
  EXPECT_EQ(keys.text(12), u"CAPSприветgп");
  et::xrecord::stop();
}

// Under a layout with AltGr and dead keys: Right Alt picks the level the next keys type at
// and is no Option of its own; a dead key says it types nothing yet, and the key that ends
// it types the accented letter.
TEST(PlatformEventTapXRecord, AltGrIsALevelAndDeadKeysCompose) {
  for (const char* tool : {"Xvfb", "setxkbmap"})
    if (!base::testing::on_path(tool)) GTEST_SKIP() << tool << " missing";
  et::scripted::reset();
  base::testing::Xvfb server("320x240x24");
  ASSERT_TRUE(server.start());
  const std::string display = server.display();
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_EQ(run({"setxkbmap", "de"}), 0);
  std::string why;
  ASSERT_TRUE(startListening(display, why)) << why;
  KeyDowns keys;
  keys.start();
  Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  // X key codes: Right Alt, q, the dead acute left of Backspace, e.
  constexpr unsigned kRightAlt = 108, kQ = 24, kDeadAcute = 21, kE = 26;
  auto tap = [d](unsigned key) {
    XTestFakeKeyEvent(d, key, True, 0);
    XTestFakeKeyEvent(d, key, False, 0);
  };
  XTestFakeKeyEvent(d, kRightAlt, True, 0);
  tap(kQ);
  XTestFakeKeyEvent(d, kRightAlt, False, 0);
  tap(kDeadAcute);
  tap(kE);
  XSync(d, False);
  XCloseDisplay(d);
  EXPECT_EQ(keys.text(3), u"@\u00E9");
  et::xrecord::stop();
  run({"setxkbmap", "us"});

  std::lock_guard l(keys.m);
  ASSERT_EQ(keys.seen.size(), 3u);
  EXPECT_EQ(keys.seen[0].unicode, u"@");
  EXPECT_EQ(keys.seen[0].flags & et::flag::alternate, 0u);
  EXPECT_TRUE(keys.seen[1].composing);
  EXPECT_TRUE(keys.seen[1].unicode.empty());
  EXPECT_FALSE(keys.seen[2].composing);
  EXPECT_EQ(keys.seen[2].unicode, u"\u00E9");
}

// What a display refuses decides what a tap meets: a display without RECORD leaves the
// session trusted but without listen access; no display leaves it untrusted.
TEST(PlatformEventTapXRecord, RefusalsSetTrustAndListenAccess) {
  if (!base::testing::on_path("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  et::scripted::reset();
  base::testing::Xvfb server("320x240x24", {"-extension", "RECORD"});
  ASSERT_TRUE(server.start());
  std::string why;
  EXPECT_FALSE(et::xrecord::start(server.display(), &why));
  EXPECT_EQ(why, "the display has no RECORD extension");
  EXPECT_TRUE(et::isProcessTrusted());
  EXPECT_FALSE(et::preflightListenEventAccess());
  EXPECT_EQ(et::createTap(et::Location::session, et::Placement::headInsert, et::Options::listenOnly, 0,
                          [](et::EventType, const et::Event& e) { return std::optional(e); }),
            nullptr);
  server.stop();

  et::scripted::reset();
  EXPECT_FALSE(et::xrecord::start(":999999", &why));
  EXPECT_EQ(why, "cannot open the display");
  EXPECT_FALSE(et::isProcessTrusted());
}

// A client's keyboard grab, core or through the input extension, shows until it lets go;
// a pointer grab is none.
TEST(PlatformEventTapXRecord, KeyboardGrabsOfOtherClientsShow) {
  if (!base::testing::on_path("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  et::scripted::reset();
  base::testing::Xvfb server("320x240x24");
  ASSERT_TRUE(server.start());
  std::string why;
  ASSERT_TRUE(startListening(server.display(), why)) << why;
  auto eventually = [](auto predicate) {
    for (int i = 0; i < 100 && !predicate(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return predicate();
  };
  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_NE(d, nullptr);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
  XMapWindow(d, w);
  XSync(d, False);
  EXPECT_FALSE(et::xrecord::keyboardGrabWindow());

  ASSERT_EQ(XGrabKeyboard(d, w, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
  EXPECT_TRUE(eventually([&] { return et::xrecord::keyboardGrabWindow() == w; }));
  XUngrabKeyboard(d, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(eventually([&] { return !et::xrecord::keyboardGrabWindow(); }));

  ASSERT_EQ(XGrabPointer(d, w, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
            GrabSuccess);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(et::xrecord::keyboardGrabWindow());
  XUngrabPointer(d, CurrentTime);

  // The input extension's grab of the core keyboard, as toolkits grab a seat.
  int deviceId = 0;
  XIGetClientPointer(d, None, &deviceId);
  int count = 0;
  XIDeviceInfo* info = XIQueryDevice(d, deviceId, &count);
  ASSERT_TRUE(info && count == 1);
  const int keyboard = info[0].attachment;
  XIFreeDeviceInfo(info);
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XIEventMask mask{keyboard, sizeof bits, bits};
  ASSERT_EQ(XIGrabDevice(d, keyboard, w, CurrentTime, None, XIGrabModeAsync, XIGrabModeAsync, False, &mask), Success);
  EXPECT_TRUE(eventually([&] { return et::xrecord::keyboardGrabWindow() == w; }));
  XIUngrabDevice(d, keyboard, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(eventually([&] { return !et::xrecord::keyboardGrabWindow(); }));
  XCloseDisplay(d);
  et::xrecord::stop();
}
