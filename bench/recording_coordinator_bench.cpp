// Clicks through the recording coordinator while the accessibility reader answers slowly
// (each attribute read or hit test takes 2 ms, as a busy application's would): how many
// clicks per second reach events.jsonl, and the worst time one click waits in the queue
// from the tap handing it over to its line being written.
//
// Args: microseconds between clicks (0: one burst, as fast as the tap can hand
// them over) and the number of clicks.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "MacCapture/application_context.hpp"
#include "MacCapture/ax_application_windows.hpp"
#include "MacCapture/recording_coordinator.hpp"
#include "RecordReplayCore/session_store.hpp"
#include "base/time.hpp"
#include "platform/desktop/desktop_model.hpp"
#include "base/testing/temp_dir.hpp"

using namespace rr;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kReadCost = std::chrono::milliseconds(2);

const char* kDesk = R"({
  "frontmost": 101,
  "apps": [
    {"pid": 101, "bundleIdentifier": "com.example.forms", "name": "Forms", "focusedWindow": "w", "focusedElement": "field",
     "windows": [{"id": "w", "AXRole": "AXWindow", "AXTitle": "Order", "windowNumber": 11, "frame": [0, 0, 800, 600],
       "children": [
         {"id": "toolbar", "AXRole": "AXToolbar", "frame": [0, 0, 800, 40], "children": [
           {"id": "btn", "AXRole": "AXButton", "AXTitle": "Send", "AXIdentifier": "send", "frame": [10, 5, 100, 30],
            "children": [{"id": "label", "AXRole": "AXStaticText", "AXValue": "Send", "frame": [20, 10, 40, 20]}]}]},
         {"id": "field", "AXRole": "AXTextField", "AXValue": "", "AXDescription": "Quantity", "frame": [10, 50, 300, 30]}]}]}
  ],
  "windowOrder": [11]
})";

// Every accessibility call sleeps first; window-server lookups stay fast.
class SlowReader final : public AXReading {
 public:
  explicit SlowReader(std::shared_ptr<const AXReading> inner) : inner_(std::move(inner)) {}
  AXElement application(int32_t pid) const override { return inner_->application(pid); }
  AXElement systemWide() const override { return inner_->systemWide(); }
  std::optional<int32_t> pid(const AXElement& e) const override { return inner_->pid(e); }
  std::optional<AXAttributes> read(const AXElement& e, const std::vector<std::string>& names) const override {
    slow();
    return inner_->read(e, names);
  }
  std::optional<AXElement> hitTest(const AXElement& root, Point p) const override {
    slow();
    return inner_->hitTest(root, p);
  }
  std::vector<std::string> actions(const AXElement& e) const override {
    slow();
    return inner_->actions(e);
  }
  std::optional<uint32_t> windowID(const AXElement& e) const override { return inner_->windowID(e); }
  std::optional<AXWindowOwner> windowOwner(Point p) const override { return inner_->windowOwner(p); }
  std::optional<AXWindowOwner> windowOwner(Point p, int32_t including) const override {
    return inner_->windowOwner(p, including);
  }
  std::optional<Rect> windowBounds(uint32_t id) const override { return inner_->windowBounds(id); }

  mutable std::atomic<int64_t> calls{0};

 private:
  void slow() const {
    calls++;
    std::this_thread::sleep_for(kReadCost);
  }
  std::shared_ptr<const AXReading> inner_;
};

RecordedEvent pointer(EventKind kind, double x, double y) {
  auto e = newEvent(kind, EventSource::eventTap, base::nowMs());
  e.x = x;
  e.y = y;
  e.mouseButton = "left";
  if (kind != EventKind::mouseUp) e.clickCount = 1;
  return e;
}

int countClicks(const fs::path& events) {
  std::ifstream in(events);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) n += line.find("\"kind\":\"mouse.click\"") != std::string::npos;
  return n;
}

void BM_ClicksThroughTheCoordinator(benchmark::State& state) {
  const auto gap = std::chrono::microseconds(state.range(0));
  const int kClicks = int(state.range(1));
  const base::testing::TempDir dir("rr-coordinator-bench-");
  SessionStore store(dir / "recordings");
  auto service = std::make_shared<RecordingService>(store);
  auto session = service->start(RecordFilter::standard(), false);
  if (!session) {
    state.SkipWithError(session.error().c_str());
    return;
  }
  auto desktop = *platform::desktop::DesktopModel::load(kDesk);
  auto reader = std::make_shared<SlowReader>(std::make_shared<SystemAXReader>(desktop, desktop));

  RecordingCoordinator::Options o;
  o.service = service;
  o.reader = reader;
  o.recorderPID = 42;
  o.contextResolver = std::make_shared<SystemApplicationContextResolver>(
      reader, AXApplicationWindows::systemWindowOwner(desktop), desktop);
  o.frontmostPID = [] { return std::optional<int32_t>(101); };
  auto coordinator = RecordingCoordinator::make(std::move(o));

  double worstMs = 0, totalMs = 0, seconds = 0;
  int64_t clicks = 0;
  const int64_t callsBefore = reader->calls;
  for (auto _ : state) {
    std::vector<Clock::time_point> in(kClicks), written(kClicks);
    std::atomic<int> done{0};
    const auto began = Clock::now();
    for (int i = 0; i < kClicks; ++i) {
      const double x = 30 + (i % 5), y = 20;  // on the button's label
      in[std::size_t(i)] = Clock::now();
      coordinator->handleTapEvent(pointer(EventKind::mouseClick, x, y));
      coordinator->handleTapEvent(pointer(EventKind::mouseUp, x, y));
      // The queue is serial: this runs right after the click's line was written.
      coordinator->queue().async([&written, &done, i] {
        written[std::size_t(i)] = Clock::now();
        done++;
      });
      if (gap.count()) std::this_thread::sleep_until(in[std::size_t(i)] + gap);
    }
    while (done.load() < kClicks) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    seconds += std::chrono::duration<double>(Clock::now() - began).count();
    for (int i = 0; i < kClicks; ++i) {
      const double ms = std::chrono::duration<double, std::milli>(written[std::size_t(i)] - in[std::size_t(i)]).count();
      worstMs = std::max(worstMs, ms);
      totalMs += ms;
    }
    clicks += kClicks;
  }
  coordinator->drainAndFlush(false);
  const int recorded = countClicks(*store.directory(session->id) / "events.jsonl");
  if (recorded != clicks) state.SkipWithError("not every click reached events.jsonl");
  state.counters["clicks_per_s"] = double(clicks) / seconds;
  state.counters["worst_latency_ms"] = worstMs;
  state.counters["mean_latency_ms"] = totalMs / double(clicks);
  state.counters["ax_calls_per_click"] = double(reader->calls - callsBefore) / double(clicks);
  coordinator.reset();
}
// A burst, a fast clicker (10 clicks/s) and an ordinary one (4 clicks/s).
BENCHMARK(BM_ClicksThroughTheCoordinator)
    ->Args({0, 200})
    ->Args({100'000, 40})
    ->Args({250'000, 20})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
