// Resolving page events against a full native window list with many bound windows:
// every resolve reads the list and reconciles every binding.
#include <benchmark/benchmark.h>

#include "MacCapture/browser_window_mapper.hpp"

using namespace rr;

namespace {

BrowserCaptureEvent pageOf(int64_t windowId, const platform::desktop::Rect& r) {
  BrowserCaptureEvent e;
  e.captureId = "cap";
  e.producerEpoch = "epoch";
  e.browserInstanceId = "inst";
  e.browserProduct = "Chrome";
  e.windowId = windowId;
  e.documentId = "doc";
  e.timestampMs = 1000;
  e.activeTab = e.focusedWindow = true;
  e.visibility = "visible";
  e.windowBounds = BrowserWindowBounds{r.x, r.y, r.width, r.height};
  return e;
}

void BM_ResolveWithBindings(benchmark::State& state) {
  const int windows = int(state.range(0)), bindings = int(state.range(1));
  std::vector<NativeWindow> list;
  for (int i = 0; i < windows; ++i) {
    NativeWindow w;
    w.pid = 100 + i;
    w.windowID = uint32_t(1 + i);
    w.app = EventApp{i < bindings ? "com.google.Chrome" : "com.example.other", std::nullopt};
    w.bounds = {double(i * 10), double(i * 7), 400, 300};
    w.launchDateMs = 5;
    w.isOnScreen = true;
    list.push_back(w);
  }
  auto mapper = BrowserWindowMapper::make([&] { return std::optional(list); },
                                          [](int32_t) { return std::optional<int64_t>(5); }, [] { return int64_t(2000); });
  for (int i = 0; i < bindings; ++i) {
    if (!mapper->binding(pageOf(i, list[std::size_t(i)].bounds))) state.SkipWithError("a window did not bind");
  }
  int64_t next = 0;
  for (auto _ : state) {
    auto r = mapper->resolve(pageOf(next, list[std::size_t(next)].bounds));
    benchmark::DoNotOptimize(r);
    next = (next + 1) % bindings;
  }
}
BENCHMARK(BM_ResolveWithBindings)->Args({300, 128})->Args({300, 16})->Args({1000, 128});

}  // namespace

BENCHMARK_MAIN();
