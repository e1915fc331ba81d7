// Key input through the X input source: the text each key types, looked up with the
// keyboard's state through xkbcommon (keys per second), and the whole live path, XTest
// key presses to the tap's callback through the record listener (events per second).
//
// The live case needs an X server in DISPLAY (run it under Xvfb: xvfb-run -a ...).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/event_tap/event_tap.hpp"
#include "platform/event_tap/scripted_session.hpp"
#include "platform/event_tap/xrecord.hpp"
#include "platform/keyboard/key_typing.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace et = platform::event_tap;

namespace {

// X key codes of the letter row (q..p) and Shift.
constexpr unsigned kLetters[] = {24, 25, 26, 27, 28, 29, 30, 31, 32, 33};
constexpr unsigned kShift = 50;

void keyTyping(benchmark::State& state) {
  auto typing = platform::keyboard::KeyTyping::fromNames("us", "", "", "C");
  std::size_t keys = 0;
  for (auto _ : state) {
    for (unsigned i = 0; i < 100; ++i) {
      const bool shifted = i % 7 == 0;
      if (shifted) typing->keyDown(kShift);
      const auto key = kLetters[i % 10];
      auto typed = typing->keyDown(key);
      benchmark::DoNotOptimize(typed);
      typing->keyUp(key);
      if (shifted) typing->keyUp(kShift);
      ++keys;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(keys));
}
BENCHMARK(keyTyping);

void liveKeyInput(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  Display* d = display ? XOpenDisplay(display) : nullptr;
  std::string why;
  if (!d || !et::xrecord::start({}, &why)) {
    if (d) XCloseDisplay(d);
    state.SkipWithError(("needs an X server with RECORD in DISPLAY: " + why).c_str());
    return;
  }
  std::atomic<std::size_t> seen{0};
  auto tap = et::createTap(et::Location::session, et::Placement::headInsert, et::Options::listenOnly,
                           et::maskBit(et::EventType::keyDown), [&](et::EventType, const et::Event& e) {
                             if (!e.unicode.empty()) ++seen;
                             return std::optional(e);
                           });
  std::atomic<bool> done{false};
  std::thread loop([&] {
    auto& l = et::RunLoop::current();
    l.addSource(tap);
    while (!done) l.runInMode(0.01, false);
    l.removeSource(tap);
  });
  constexpr std::size_t kBatch = 1000;
  std::size_t total = 0;
  for (auto _ : state) {
    const std::size_t target = seen + kBatch;
    for (std::size_t i = 0; i < kBatch; ++i) {
      XTestFakeKeyEvent(d, kLetters[i % 10], True, 0);
      XTestFakeKeyEvent(d, kLetters[i % 10], False, 0);
    }
    XSync(d, False);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen < target && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    total += kBatch;
  }
  done = true;
  loop.join();
  et::xrecord::stop();
  XCloseDisplay(d);
  state.SetItemsProcessed(static_cast<int64_t>(total));
}
BENCHMARK(liveKeyInput)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
