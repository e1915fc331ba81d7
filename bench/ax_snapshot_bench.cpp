// Snapshot, rendering and diff of a 5,000-node window, and the resolve of a click
// against a slow reader.
#include <benchmark/benchmark.h>

#include <string>

#include "MacCapture/ax_target_resolver.hpp"
#include "MacCapture/ax_tree_snapshot.hpp"
#include "RecordReplayCore/ax_tree_differ.hpp"
#include "platform/desktop/desktop_model.hpp"

namespace {

namespace pd = platform::desktop;

// A browser-shaped window: groups of 24 rows, each a link and a text, 5,000 nodes in all.
std::vector<std::string> textIds;

std::shared_ptr<pd::DesktopModel> bigWindow() {
  std::string rows;
  textIds.clear();
  int nodes = 2;
  for (int g = 0; nodes < 5000; ++g) {
    if (g) rows += ",";
    rows += R"({"id":"g)" + std::to_string(g) + R"(","AXRole":"AXGroup","children":[)";
    ++nodes;
    for (int r = 0; r < 24 && nodes < 4999; ++r) {
      if (r) rows += ",";
      std::string id = std::to_string(g) + "_" + std::to_string(r);
      rows += R"({"id":"l)" + id + R"(","AXRole":"AXLink","AXTitle":"Item )" + id + R"("},{"id":"t)" + id +
              R"(","AXRole":"AXStaticText","AXValue":"Detail text for )" + id + R"("})";
      nodes += 2;
      textIds.push_back("t" + id);
    }
    rows += "]}";
  }
  std::string json = R"({"frontmost":1,"apps":[{"pid":1,"name":"Browser","focusedWindow":"w","windows":[)"
                     R"({"id":"w","AXRole":"AXWindow","AXTitle":"Page","windowNumber":3,"frame":[0,0,1000,800],)"
                     R"("children":[{"id":"web","AXRole":"AXWebArea","AXURL":{"url":"https://example.com/"},"children":[)" +
                     rows + "]}]}]}]}";
  auto m = pd::DesktopModel::load(json);
  return m.ok() ? *m : nullptr;
}

void BM_SnapshotRenderDiff(benchmark::State& state) {
  auto m = bigWindow();
  rr::SystemAXReader reader(m, m);
  rr::AXTreeSnapshot snapshots(m);
  rr::AXTreeDiffer differ;
  auto allow = [](const std::optional<std::string>&) { return true; };
  auto before = snapshots.renderWindow(1, 40, 5000, rr::AXRenderOptions{}, reader, allow);
  const bool allChanged = state.range(0) == 1;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (allChanged) {
      ++round;
      for (auto& id : textIds) m->setAttribute(id, "AXValue", id + " v" + std::to_string(round));
    } else {
      m->setAttribute("t0_0", "AXValue", "changed " + std::to_string(++round));
    }
    state.ResumeTiming();
    auto after = snapshots.renderWindow(1, 40, 5000, rr::AXRenderOptions{}, reader, allow);
    auto payload = differ.diff(before->lines, after->lines);
    benchmark::DoNotOptimize(payload);
    before = std::move(after);
  }
  state.counters["lines"] = static_cast<double>(before ? before->lines.size() : 0);
}
BENCHMARK(BM_SnapshotRenderDiff)->Arg(0)->Arg(1)->ArgNames({"allChanged"})->Unit(benchmark::kMillisecond);

void BM_ResolveWithSlowReader(benchmark::State& state) {
  auto m = bigWindow();
  m->setFrame("l0_0", pd::Rect{10, 10, 100, 20});
  m->setFrame("t0_0", pd::Rect{20, 12, 50, 10});
  m->setDelay("t0_0", std::chrono::milliseconds(state.range(0)));
  auto reader = std::make_shared<rr::SystemAXReader>(m, m);
  rr::AXTargetResolver resolver(reader, 999);
  for (auto _ : state) {
    auto target = resolver.resolve(rr::Point{25, 15}, std::nullopt, std::nullopt);
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(BM_ResolveWithSlowReader)->Arg(0)->Arg(2)->ArgNames({"delayMs"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
