// Ingest cost of the recording pipeline once a session already keeps N events, with a
// realistic mix: typing (key presses absorbed by their text), clicks, selection changes,
// submits and window changes carrying 20 KB accessibility renderings.
//
// Reports per-ingest median, 90th percentile and mean, over every kind in the mix and
// over window changes alone (whose line is dominated by redacting the 20 KB text).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "RecordReplayCore/recording_pipeline.hpp"
#include "base/testing/temp_dir.hpp"

using namespace rr;

namespace {

std::string accessibilityText(int seed) {
  std::string text;
  int line = 0;
  while (text.size() < 20 * 1024) {
    text += "AXGroup[" + std::to_string(line) + "] AXButton \"Item " + std::to_string(seed * 1000 + line) +
            "\" AXStaticText \"Quarterly report, page " + std::to_string(line % 37) + "\"\n";
    ++line;
  }
  return text;
}

class MixedEvents {
 public:
  RecordedEvent next() {
    const int slot = n_++ % 12;
    t_ += 700;
    RecordedEvent e;
    e.id = base::Uuid::random();
    e.timestampMs = t_;
    e.source = EventSource::eventTap;
    e.app = EventApp{std::string("com.example.Mail"), std::string("Mail")};
    e.window = EventWindow{std::string("Inbox"), std::nullopt};
    TargetIdentity t;
    t.pid = 501;
    t.windowID = 88;
    switch (slot) {
      case 0:
      case 3:
      case 6:
        e.kind = EventKind::keyDown;
        e.key = "h";
        break;
      case 1:
      case 4:
      case 7:
        e.kind = EventKind::keyboardTextInput;
        t.identifier = "compose.body";
        e.target = t;
        e.value = "hello there " + std::to_string(n_);
        break;
      case 2:
      case 8:
        e.kind = EventKind::mouseClick;
        t.identifier = "toolbar.button." + std::to_string(n_ % 5);
        t.role = "AXButton";
        e.target = t;
        e.x = 100 + n_ % 300;
        e.y = 40;
        e.clickCount = 1;
        e.mouseButton = "left";
        break;
      case 5:
        e.kind = EventKind::selectionChanged;
        e.source = EventSource::accessibility;
        t.identifier = "message.list";
        e.target = t;
        e.selectedItems = std::vector<std::string>{"Message " + std::to_string(n_)};
        break;
      case 9:
        e.kind = EventKind::keyboardSubmit;
        e.key = "return";
        break;
      default:
        e.kind = EventKind::windowChanged;
        e.source = EventSource::accessibility;
        e.ax = AXPayload{"fullTree", accessibilityText(n_ % 7)};
        break;
    }
    return e;
  }

 private:
  int n_ = 0;
  int64_t t_ = 1700000000000;
};

void BM_RecordingIngest(benchmark::State& state) {
  const std::size_t kept = static_cast<std::size_t>(state.range(0));
  const base::testing::TempDir dir("rr-bench-");
  RecordingPipeline pipeline(JSONLStore((dir / "events.jsonl").string()));
  MixedEvents mix;
  while (pipeline.normalizer().size() < kept) (void)pipeline.ingest(mix.next());

  std::vector<double> all;
  std::vector<double> windows;
  for (auto _ : state) {
    RecordedEvent e = mix.next();
    const bool window = e.kind == EventKind::windowChanged;
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(pipeline.ingest(e));
    auto us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    all.push_back(us);
    if (window) windows.push_back(us);
  }
  auto pct = [](std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
  };
  state.counters["median_us"] = pct(all, 0.5);
  state.counters["p90_us"] = pct(all, 0.9);
  state.counters["mean_us"] = all.empty() ? 0 : std::accumulate(all.begin(), all.end(), 0.0) / static_cast<double>(all.size());
  state.counters["window_median_us"] = pct(windows, 0.5);
  state.counters["kept"] = static_cast<double>(pipeline.normalizer().size());
}

}  // namespace

BENCHMARK(BM_RecordingIngest)->Arg(1000)->Arg(5000)->Arg(20000)->Iterations(600)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
