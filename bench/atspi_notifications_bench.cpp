// Accessibility notifications on a live desktop: how many AT-SPI events per second the
// observers hand on, what listening costs while nothing happens, and what the whole live
// capture (X input, accessibility observation with notifications, window snapshots)
// costs following a GTK window at rest and while it changes.
//
// Starts its own session bus, Xvfb and GTK window; needs Xvfb, dbus-daemon, at-spi2-core
// and python3-gi. Counters:
//   notes_per_s   notifications delivered on the observer's run loop per wall second
//   cpu_ms_per_s  CPU time of this process (every thread) per wall second
//   events_per_s  events the recording wrote per wall second (the session's bounds and
//                 the first snapshot included); window_changes of them are window
//                 snapshots. A window that keeps changing is not snapshotted until it
//                 rests: a read that a notification overtakes is dropped.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "RRDesktopBridge/linux_desktop_services.hpp"
#include "RRDesktopBridge/linux_environment.hpp"
#include "RecordReplayCore/recording_service.hpp"
#include "RecordReplayCore/session_store.hpp"
#include "platform/desktop/atspi/atspi_observers.hpp"
#include "platform/desktop/atspi/tests/accessible_desktop.hpp"
#include "platform/desktop/run_loop.hpp"
#include "platform/dispatch.hpp"
#include "base/testing/temp_dir.hpp"

namespace pd = platform::desktop;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Started once; stopped at exit, so no server outlives the run.
pd::testing::AccessibleDesktop* desktop() {
  static auto d = std::make_unique<pd::testing::AccessibleDesktop>();
  static const std::string skip = d->start(fs::path(VEXA_SOURCE_DIR) / "platform/desktop/atspi/tests/atspi_events_probe.py");
  return skip.empty() ? d.get() : nullptr;
}

std::atomic<int64_t> delivered{0};
void count(const pd::AXObserverRef&, const pd::AXElementRef&, const std::string&) { ++delivered; }

pd::RunLoop& loop() {
  static pd::RunLoop* l = [] {
    auto* r = new pd::RunLoop();
    std::thread([r] { r->run(); }).detach();
    return r;
  }();
  return *l;
}

// An observer of the window's application, hearing its value changes.
struct Listening {
  std::shared_ptr<pd::AtspiObservers> observers;
  pd::AXObserverRef observer;
  explicit Listening(pd::testing::AccessibleDesktop& d) {
    auto bus = d.backend;
    observers = std::make_shared<pd::AtspiObservers>([bus] { return bus; });
    observers->createObserver(d.app.pid, &count, observer);
    observers->schedule(observer, loop());
    observers->addNotification(observer, bus->application(d.app.pid), "AXValueChanged");
  }
  ~Listening() { observers->unschedule(observer, loop()); }
};

void BM_AtspiNotificationsDelivered(benchmark::State& state) {
  auto* d = desktop();
  if (!d) {
    state.SkipWithError("no desktop of our own could be started");
    return;
  }
  Listening listening(*d);
  const int sets = 1000;  // each replaces the text: a deletion and an insertion
  double wall = 0, cpu = 0;
  int64_t notes = 0;
  for (auto _ : state) {
    delivered = 0;
    const double c0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    d->app.writeLine("flood " + std::to_string(sets));
    auto last = t0;
    int64_t seen = 0;
    // Done when nothing more arrived for 300 ms.
    while (std::chrono::steady_clock::now() - last < 300ms) {
      std::this_thread::sleep_for(5ms);
      if (int64_t now = delivered.load(); now != seen) {
        seen = now;
        last = std::chrono::steady_clock::now();
      }
    }
    wall += std::chrono::duration<double>(last - t0).count();
    cpu += cpuSeconds() - c0;
    notes += seen;
    d->app.readLine(5s);  // the program's "done"
  }
  state.counters["notes_per_s"] = double(notes) / wall;
  state.counters["notes"] = double(notes) / double(state.iterations());
  state.counters["cpu_ms_per_s"] = 1000 * cpu / wall;
}
BENCHMARK(BM_AtspiNotificationsDelivered)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AtspiListeningIdle(benchmark::State& state) {
  auto* d = desktop();
  if (!d) {
    state.SkipWithError("no desktop of our own could be started");
    return;
  }
  Listening listening(*d);
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    const double c0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(3s);
    cpu += cpuSeconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["cpu_ms_per_s"] = 1000 * cpu / wall;
}
BENCHMARK(BM_AtspiListeningIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole live capture following the window; arg 0: at rest, arg N: the window's text
// changes N times a second.
void BM_LiveCaptureWithNotifications(benchmark::State& state) {
  auto* d = desktop();
  if (!d) {
    state.SkipWithError("no desktop of our own could be started");
    return;
  }
  ::setenv("VEXA_RR_BROWSER_CAPTURE", "0", 1);
  const base::testing::TempDir dir("rr-atspi-bench-");
  auto store = std::make_unique<rr::SessionStore>(dir / "recordings");
  auto service = std::make_shared<rr::RecordingService>(*store);
  (void)service->start(rr::RecordFilter::standard(), false);
  auto capture = std::make_shared<rr::LinuxRecordingCapture>(service, rr::LinuxDesktopServices::live(),
                                                             rr::LinuxInputSource::xrecord());
  if (auto r = capture->start(); !r.ok()) {
    state.SkipWithError("the capture did not start");
    return;
  }
  platform::mainloop::runFor(2s);  // the first snapshot of the window is taken
  const int rate = static_cast<int>(state.range(0));
  const double seconds = 3;
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    const double c0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    if (rate > 0) d->app.writeLine("pace " + std::to_string(rate) + " " + std::to_string(seconds));
    platform::mainloop::runFor(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(seconds)));
    cpu += cpuSeconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rate > 0) d->app.readLine(5s);
  }
  capture->stop(false);
  (void)service->stop(rr::RecordingEndReason::toolStopped);
  int64_t events = 0, windowChanges = 0;
  for (auto& entry : fs::recursive_directory_iterator(dir.path()))
    if (entry.path().filename() == "events.jsonl") {
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        ++events;
        if (line.find("\"window.changed\"") != std::string::npos) ++windowChanges;
      }
    }
  state.counters["window_changes"] = double(windowChanges);
  state.counters["cpu_ms_per_s"] = 1000 * cpu / wall;
  state.counters["events_per_s"] = double(events) / wall;
  capture.reset();
  service.reset();
  store.reset();
}
BENCHMARK(BM_LiveCaptureWithNotifications)->Arg(0)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
