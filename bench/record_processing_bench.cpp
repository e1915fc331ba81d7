// Event-processing stages that run per event or per window change:
//   - fusion: steady ingest of native clicks and their page clicks with flushes every
//     100 ms, and the worst case of a full pending list (256 items) tested pairwise;
//   - accessibility diff: 5,000-line renderings with a small edit, and with every line
//     changed (the budget-bound path).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "RecordReplayCore/ax_tree_differ.hpp"
#include "RecordReplayCore/browser_event_fusion.hpp"

using namespace rr;

namespace {

RecordedEvent click(int64_t at, double x) {
  auto e = newEvent(EventKind::mouseClick, EventSource::eventTap, at);
  TargetIdentity t;
  t.pid = 412;
  t.windowID = 9031;
  t.role = "AXGroup";
  e.target = t;
  e.app = EventApp{"com.google.Chrome", "Chrome"};
  e.x = x;
  e.y = 300;
  e.mouseButton = "left";
  e.clickCount = 1;
  return e;
}

BrowserCaptureEvent page(int64_t at, double x, int serial) {
  BrowserCaptureEvent p;
  p.captureId = "cap";
  p.producerEpoch = "epoch";
  p.id = "evt-" + std::to_string(serial);
  p.timestampMs = at;
  p.kind = BrowserCaptureKind::click;
  p.browserInstanceId = "inst";
  p.browserProduct = "Chrome";
  p.documentId = "doc";
  p.url = "https://example.com/";
  p.activeTab = p.focusedWindow = p.isTrusted = true;
  p.visibility = "visible";
  BrowserMouse m;
  m.button = "left";
  m.clickCount = 1;
  m.screenX = x;
  m.screenY = 300;
  m.coordinateSpace = "screen-css-px";
  p.mouse = m;
  return p;
}

const BrowserNativeBinding kBinding{412, 9031, EventApp{"com.google.Chrome", "Chrome"}, true};

// One native click and its page click every 50 ms, flushed every 100 ms.
void BM_FusionSteadyIngest(benchmark::State& state) {
  BrowserEventFusion fusion(900, 256, 2'097'152, 180, 8.0);
  int64_t now = 0;
  int serial = 0;
  for (auto _ : state) {
    now += 50;
    benchmark::DoNotOptimize(fusion.ingestNative(click(now, now % 1000), now));
    benchmark::DoNotOptimize(fusion.ingestBrowser(page(now + 20, now % 1000 + 2, ++serial), kBinding, now + 20));
    if (now % 100 == 0) benchmark::DoNotOptimize(fusion.flush(now, false));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_FusionSteadyIngest);

// A flush over 128 native and 128 page items that all lie within the match window.
void BM_FusionFullPendingFlush(benchmark::State& state) {
  BrowserEventFusion fusion(1'000'000, 1'000, int64_t{1} << 40, 180, 8.0);
  for (int i = 0; i < 128; ++i) {
    fusion.ingestNative(click(i, 500), 0);
    fusion.ingestBrowser(page(i, 503, i), kBinding, 0);
  }
  for (auto _ : state) benchmark::DoNotOptimize(fusion.flush(1, false));
}
BENCHMARK(BM_FusionFullPendingFlush);

std::vector<std::string> rendering(int lines, int seed) {
  std::vector<std::string> out;
  out.reserve(lines);
  for (int i = 0; i < lines; ++i) {
    out.push_back("AXGroup[" + std::to_string(i) + "] AXStaticText \"row " +
                  std::to_string(seed * 100000 + i) + "\"");
  }
  return out;
}

void BM_AXDiffSmallEdit(benchmark::State& state) {
  const auto before = rendering(5000, 1);
  auto after = before;
  after[1200] = "AXButton \"changed\"";
  after.insert(after.begin() + 3000, "AXButton \"inserted\"");
  AXTreeDiffer differ;
  for (auto _ : state) benchmark::DoNotOptimize(differ.diff(before, after));
}
BENCHMARK(BM_AXDiffSmallEdit);

void BM_AXDiffEveryLineChanged(benchmark::State& state) {
  const auto before = rendering(5000, 1);
  const auto after = rendering(5000, 2);
  AXTreeDiffer differ;
  for (auto _ : state) benchmark::DoNotOptimize(differ.diff(before, after));
}
BENCHMARK(BM_AXDiffEveryLineChanged);

}  // namespace

BENCHMARK_MAIN();
