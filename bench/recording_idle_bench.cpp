// What a recording costs while nobody touches the machine: the process's CPU time
// (every thread, from getrusage) per second of wall time while the main queue is pumped
// as a host pumps it, next to the same pumping with nothing recording.
//
// The Linux capture listens to the X server named by DISPLAY when one opens (run it
// under Xvfb for the real input path), else to the scripted input session.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>

#include "RRDesktopBridge/headless_environment.hpp"
#include "RRDesktopBridge/linux_environment.hpp"
#include "RecordReplayCore/recording_service.hpp"
#include "RecordReplayCore/session_store.hpp"
#include "platform/desktop/desktop_model.hpp"
#include "platform/desktop/x11/x11_display.hpp"
#include "platform/dispatch.hpp"
#include "platform/event_tap/scripted_session.hpp"
#include "base/testing/temp_dir.hpp"

using namespace rr;
namespace fs = std::filesystem;
namespace et = platform::event_tap;

namespace {

constexpr auto kIdle = std::chrono::seconds(3);

double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Pumps the main queue for kIdle per iteration and reports CPU ms per wall second.
void idle(benchmark::State& state) {
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    platform::mainloop::runFor(kIdle);
    cpu += cpuSeconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["cpu_ms_per_s"] = 1000 * cpu / wall;
}

struct Session {
  base::testing::TempDir dir{"rr-idle-bench-"};
  std::unique_ptr<SessionStore> store;
  std::shared_ptr<RecordingService> service;
  Session() {
    store = std::make_unique<SessionStore>(dir / "recordings");
    service = std::make_shared<RecordingService>(*store);
    (void)service->start(RecordFilter::standard(), false);
  }
  ~Session() {
    service.reset();
    store.reset();
  }
};

void BM_IdleNothingRecording(benchmark::State& state) { idle(state); }
BENCHMARK(BM_IdleNothingRecording)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleLinuxCapture(benchmark::State& state) {
  ::setenv("VEXA_RR_BROWSER_CAPTURE", "0", 1);  // no bridge polled here
  Session s;
  const bool x11 = platform::desktop::x11::openDisplay() != nullptr;
  LinuxInputSource input = x11 ? LinuxInputSource::xrecord()
                               : LinuxInputSource{[]() -> std::optional<std::string> {
                                                    et::scripted::setTrusted(true);
                                                    return std::nullopt;
                                                  },
                                                  [] { et::scripted::setTrusted(false); }};
  auto capture = std::make_shared<LinuxRecordingCapture>(s.service, *platform::desktop::DesktopModel::load("{}"),
                                                         std::move(input));
  if (auto r = capture->start(); !r.ok()) {
    state.SkipWithError("the capture did not start");
    return;
  }
  state.SetLabel(x11 ? "X RECORD input" : "scripted input");
  idle(state);
  capture->stop(false);
}
BENCHMARK(BM_IdleLinuxCapture)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stand-in with a controls folder: it reads its input file on a short timer.
void BM_IdleHeadlessCapture(benchmark::State& state) {
  Session s;
  auto capture = std::make_shared<HeadlessCapture>(s.service, s.dir.string());
  if (auto r = capture->start(); !r.ok()) {
    state.SkipWithError("the capture did not start");
    return;
  }
  idle(state);
  capture->stop(false);
}
BENCHMARK(BM_IdleHeadlessCapture)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
