// How long a stop from the controls takes to finalise a recording on the Linux capture,
// as the runtime itself reports it in its "RR notification stop_finalize_ms=" line: the
// capture stopped (input, observers, the coordinator drained), the session ended and
// written, the lease released. The wall time of the whole stop is the benchmark's time.
//
// Args: keys typed just before the stop (still on their way through the coordinator), and
// the browser bridge: -1 switched off, else a loopback bridge that reports that many more
// page events at the stop, which the final flush reads (128 a read) before the stop ends.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "RRCaptureRuntime/recording_runtime.hpp"
#include "RRDesktopBridge/headless_environment.hpp"
#include "RRDesktopBridge/linux_environment.hpp"
#include "RecordReplayCore/session_store.hpp"
#include "base/time.hpp"
#include "loopback_bridge.hpp"
#include "platform/desktop/desktop_model.hpp"
#include "platform/dispatch.hpp"
#include "platform/event_tap/scripted_session.hpp"
#include "base/testing/temp_dir.hpp"

using namespace rr;
namespace fs = std::filesystem;
namespace et = platform::event_tap;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kLine = "RR notification stop_finalize_ms=";

// Controls that only keep the runtime's handler, so the bench can press Done.
struct BenchControls : RecordingControls {
  std::function<void(RecordingControlAction)> onAction;
  void show(std::function<void(RecordingControlAction)> handler) override { onAction = std::move(handler); }
  void hide() override { onAction = nullptr; }
};

struct Log {
  std::mutex lock;
  std::vector<std::string> lines;
  std::optional<long> finalizeMs() {
    std::lock_guard<std::mutex> g(lock);
    for (const auto& l : lines)
      if (l.rfind(kLine, 0) == 0) return std::stol(l.substr(kLine.size()));
    return std::nullopt;
  }
};

et::Event key(et::EventType type, std::int64_t code, std::u16string text) {
  et::Event e;
  e.type = type;
  e.keycode = code;
  e.unicode = std::move(text);
  return e;
}

// The bridge's side of one capture at a time: gap events numbered from 1, `tail` more of
// them appearing when the stop arrives.
struct BridgeScript {
  std::mutex lock;
  std::string captureId;
  int64_t latest = 0;
  int64_t tail = 0;
  int reads = 0;

  rrtest::json reply(const rrtest::json& request) {
    std::lock_guard<std::mutex> g(lock);
    const std::string action = request.value("action", "");
    if (action == "browser_capture_start") {
      captureId = request["args"].value("captureId", "");
      latest = 0;
      reads = 0;
    }
    if (action == "browser_capture_stop") latest += tail;
    rrtest::json data = {{"protocolVersion", 1}, {"captureId", captureId}, {"producerEpoch", "epoch-1"},
                         {"state", action == "browser_capture_stop" ? "stopped" : "recording"},
                         {"latestSequence", latest}, {"firstAvailableSequence", 1}, {"droppedCount", 0},
                         {"capabilities", {{"topFrameOnly", true}, {"semanticContext", true}, {"screenshots", false},
                                           {"rawDOM", false}}}};
    if (action == "browser_capture_read") {
      ++reads;
      const int64_t after = request["args"].value("afterSequence", int64_t{0});
      rrtest::json events = rrtest::json::array();
      const int64_t now = base::nowMs();
      for (int64_t s = after + 1; s <= latest && events.size() < 128; ++s) {
        events.push_back({{"protocolVersion", 1}, {"captureId", captureId}, {"producerEpoch", "epoch-1"},
                          {"id", base::Uuid::random().text()}, {"sequence", s}, {"timestampMs", now},
                          {"receivedAtMs", now}, {"kind", "gap"}, {"browserInstanceId", "instance-1"},
                          {"browserProduct", "Chromium"}, {"windowId", 1}, {"tabId", 1}, {"frameId", 0},
                          {"documentId", "doc"}, {"url", "https://example.test/"}, {"activeTab", true},
                          {"focusedWindow", true}, {"visibility", "visible"}, {"isTrusted", true},
                          {"incognito", false}});
      }
      data["events"] = events;
      data["nextSequence"] = events.empty() ? after : events.back()["sequence"].get<int64_t>();
    }
    return {{"ok", true}, {"data", data}};
  }
  void forget() {
    std::lock_guard<std::mutex> g(lock);
    reads = 0;
  }
  int readCount() {
    std::lock_guard<std::mutex> g(lock);
    return reads;
  }
};

void BM_StopFromTheControls(benchmark::State& state) {
  const int keys = int(state.range(0));
  auto script = std::make_shared<BridgeScript>();
  script->tail = state.range(1);
  std::unique_ptr<rrtest::LoopbackBridge> bridge;
  if (state.range(1) < 0) {
    ::setenv("VEXA_RR_BROWSER_CAPTURE", "0", 1);
  } else {
    bridge = std::make_unique<rrtest::LoopbackBridge>([script](const rrtest::json& r) { return script->reply(r); });
    ::unsetenv("VEXA_RR_BROWSER_CAPTURE");
    ::setenv("VEXA_RR_TESSALINE_URL", bridge->url().c_str(), 1);
  }
  const base::testing::TempDir dir("rr-stop-bench-");
  auto controls = std::make_shared<BenchControls>();
  auto log = std::make_shared<Log>();
  auto desktop = *platform::desktop::DesktopModel::load("{}");

  RecordingRuntimeEnvironment env;
  env.makeCapture = [desktop](const std::shared_ptr<RecordingService>& service) {
    return std::make_shared<LinuxRecordingCapture>(service, desktop,
                                                   LinuxInputSource{[]() -> std::optional<std::string> {
                                                                      et::scripted::setTrusted(true);
                                                                      return std::nullopt;
                                                                    },
                                                                    [] { et::scripted::setTrusted(false); }});
  };
  env.controls = controls;
  env.scheduleLimit = [](double s, std::function<void()> expire) -> std::shared_ptr<RecordingDeadline> {
    return std::make_shared<MainQueueDeadline>(s, std::move(expire));
  };
  env.loadFilter = [] { return RecordingRuntimeEnvironment::FilterLoad{RecordFilter::standard(), std::nullopt}; };
  env.log = [log](const std::string& line) {
    std::lock_guard<std::mutex> g(log->lock);
    log->lines.push_back(line);
  };
  auto runtime = RecordingRuntime::make(SessionStore(dir / "recordings"), std::move(env));

  std::vector<double> reported;
  int flushReads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::lock_guard<std::mutex> g(log->lock);
      log->lines.clear();
    }
    script->forget();
    auto started = runtime->handle(RRRecordCommand::start, std::nullopt, false, false);
    if (!started.ok || !controls->onAction) {
      state.SkipWithError("the recording did not start");
      break;
    }
    // Typing that the tap has answered but the coordinator may still be folding.
    std::atomic<bool> typed{false};
    std::thread typist([&] {
      for (int i = 0; i < keys; ++i) {
        et::scripted::post(key(et::EventType::keyDown, 0, u"a"));
        et::scripted::post(key(et::EventType::keyUp, 0, u"a"));
      }
      typed = true;
      platform::Queue::main().async([] {});
    });
    platform::mainloop::runUntil([&] { return typed.load(); }, std::chrono::seconds(60));
    typist.join();
    // With a bridge, stop only once the capture there runs (a stop before it sends nothing).
    if (bridge) platform::mainloop::runUntil([&] { return script->readCount() > 0; }, std::chrono::seconds(30));
    const int readsBefore = script->readCount();
    state.ResumeTiming();

    controls->onAction(RecordingControlAction::stop);
    platform::mainloop::runUntil([&] { return log->finalizeMs().has_value(); }, std::chrono::seconds(30));

    state.PauseTiming();
    auto ms = log->finalizeMs();
    if (!ms) {
      state.SkipWithError("no stop_finalize_ms line");
      break;
    }
    reported.push_back(double(*ms));
    flushReads += script->readCount() - readsBefore;
    state.ResumeTiming();
  }
  runtime->shutdown();
  platform::mainloop::runFor(std::chrono::milliseconds(50));
  if (!reported.empty()) {
    double sum = 0;
    for (double v : reported) sum += v;
    state.counters["stop_finalize_ms_mean"] = sum / double(reported.size());
    state.counters["stop_finalize_ms_max"] = *std::max_element(reported.begin(), reported.end());
    state.counters["flush_reads"] = double(flushReads) / double(reported.size());
  }
}
BENCHMARK(BM_StopFromTheControls)
    ->Args({0, -1})
    ->Args({500, -1})
    ->Args({0, 0})
    ->Args({0, 300})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
