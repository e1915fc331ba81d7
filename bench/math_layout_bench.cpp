// A formula's road through the math library: parse, lay out, flatten into a
// display list, over the real formulas the repository carries.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "morvel-layout/engine.hpp"
#include "morvel-layout/to_display.hpp"
#include "morvel-parser/parser.hpp"

namespace {

std::vector<std::string> corpus() {
  std::vector<std::string> out;
  std::ifstream in(std::string(VEXA_SOURCE_DIR) + "/testdata/math/formulas.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t at = 0;
    for (int field = 0; field < 3; ++field) at = line.find('\t', at) + 1;
    out.push_back(line.substr(at));
  }
  return out;
}

void BM_ParseLayoutDisplay(benchmark::State& state) {
  const auto formulas = corpus();
  for (auto _ : state) {
    for (const auto& f : formulas) {
      auto parsed = morvel::parse_formula(f);
      if (!parsed.ok()) continue;
      const morvel::LayoutBox box = morvel::layout_expression(*parsed, morvel::LayoutOptions{});
      std::vector<morvel::DisplayItem> items;
      morvel::FontNameCache names;
      morvel::to_display_list(box, items, names, 0, box.height, 1);
      benchmark::DoNotOptimize(items);
    }
  }
  state.counters["us/formula"] = benchmark::Counter(
      static_cast<double>(formulas.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}
BENCHMARK(BM_ParseLayoutDisplay)->Unit(benchmark::kMillisecond);

void BM_LayoutDisplayOnly(benchmark::State& state) {
  std::vector<morvel::NodeList> parsed;
  for (const auto& f : corpus())
    if (auto p = morvel::parse_formula(f); p.ok()) parsed.push_back(std::move(*p));
  for (auto _ : state) {
    for (const auto& nodes : parsed) {
      const morvel::LayoutBox box = morvel::layout_expression(nodes, morvel::LayoutOptions{});
      std::vector<morvel::DisplayItem> items;
      morvel::FontNameCache names;
      morvel::to_display_list(box, items, names, 0, box.height, 1);
      benchmark::DoNotOptimize(items);
    }
  }
}
BENCHMARK(BM_LayoutDisplayOnly)->Unit(benchmark::kMillisecond);

void BM_DeepNesting(benchmark::State& state) {
  std::string f;
  for (int i = 0; i < state.range(0); ++i) f += "{";
  f += "x";
  for (int i = 0; i < state.range(0); ++i) f += "}";
  for (auto _ : state) {
    auto parsed = morvel::parse_formula(f);
    if (parsed.ok()) benchmark::DoNotOptimize(morvel::layout_expression(*parsed, morvel::LayoutOptions{}));
  }
}
BENCHMARK(BM_DeepNesting)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
