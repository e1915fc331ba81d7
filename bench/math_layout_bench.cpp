// A formula's road through the math library: parse, lay out, flatten into a
// display list, over the real formulas the repository carries.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "morvel-layout/engine.hpp"
#include "morvel-layout/to_display.hpp"
#include "morvel-parser/parser.hpp"
#include "morvel-parser/tests/formula_corpus.hpp"

namespace {

std::vector<std::string> corpus() {
  std::vector<std::string> out;
  for (auto& f : morvel::read_formula_corpus()) out.push_back(std::move(f.tex));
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

// Arguments nested in arguments: \frac{\frac{...}{y}}{y}, parsed and laid out. Past
// the nesting limit the parse fails; reaching that failure must cost as little.
void BM_NestedArguments(benchmark::State& state) {
  std::string f;
  for (int i = 0; i < state.range(0); ++i) f += "\\frac{";
  f += "x";
  for (int i = 0; i < state.range(0); ++i) f += "}{y}";
  for (auto _ : state) {
    auto parsed = morvel::parse_formula(f);
    if (parsed.ok()) benchmark::DoNotOptimize(morvel::layout_expression(*parsed, morvel::LayoutOptions{}));
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_NestedArguments)->Arg(125)->Arg(250)->Arg(500)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Constructs that lay their content out more than once or draw it more than
// once, nested n deep: time must grow linearly with n (doubling n about
// doubles the time). \pmb is laid out and counted; its display list grows
// as 2^n by nature, and the renderer refuses it past the item limit.
std::string nested(int kind, int n) {
  static const char* const kOpen[] = {"\\left(\\middle|", "\\pmb{", "\\sqrt{", "\\begin{array}{cc}a&"};
  static const char* const kClose[] = {"\\right)", "}", "}", "\\end{array}"};
  std::string f;
  for (int i = 0; i < n; ++i) f += kOpen[kind];
  f += "x";
  for (int i = 0; i < n; ++i) f += kClose[kind];
  return f;
}

void BM_NestedConstructs(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const auto parsed = morvel::parse_formula(nested(kind, static_cast<int>(state.range(1))));
  if (!parsed.ok()) {
    state.SkipWithError("does not parse");
    return;
  }
  for (auto _ : state) {
    const morvel::LayoutBox box = morvel::layout_expression(*parsed, morvel::LayoutOptions{});
    const std::size_t count = morvel::display_item_count(box);
    if (count <= morvel::kMaxDisplayItems) {
      std::vector<morvel::DisplayItem> items;
      morvel::FontNameCache names;
      morvel::to_display_list(box, items, names, 0, box.height, 1);
      benchmark::DoNotOptimize(items);
    }
    benchmark::DoNotOptimize(count);
  }
  static const char* const kNames[] = {"middle", "pmb", "sqrt", "array"};
  state.SetLabel(kNames[kind]);
}
BENCHMARK(BM_NestedConstructs)->ArgsProduct({{0, 1, 2, 3}, {16, 32, 64, 128}})->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
