// Layout of the size-following constructs: an n x n matrix, n nested
// \left...\right groups and n extensible arrows. Time per formula should grow
// linearly with n (the complexity fit reports it).
#include <benchmark/benchmark.h>

#include <string>

#include "morvel-layout/engine.hpp"
#include "morvel-layout/to_display.hpp"
#include "morvel-parser/parser.hpp"

namespace {

std::string matrix(int n) {
  std::string tex = "\\begin{pmatrix}";
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) tex += (c ? "&a_{" : "a_{") + std::to_string(r) + std::to_string(c) + "}";
    tex += r + 1 < n ? "\\\\" : "";
  }
  return tex + "\\end{pmatrix}";
}

std::string nest(int n) {
  std::string tex;
  for (int i = 0; i < n; ++i) tex += "\\left(\\frac{x}{" + std::to_string(i) + "}+";
  tex += "y";
  for (int i = 0; i < n; ++i) tex += "\\right)";
  return tex;
}

std::string arrows(int n) {
  std::string tex;
  for (int i = 0; i < n; ++i)
    tex += std::string(i % 3 == 0 ? "\\xrightarrow" : i % 3 == 1 ? "\\xleftrightharpoons" : "\\xmapsto") + "[b" +
           std::to_string(i) + "]{a+" + std::string(static_cast<std::size_t>(i % 7), 'x') + "}";
  return tex;
}

void lay_out(benchmark::State& state, const std::string& tex, bool with_display = true) {
  auto parsed = morvel::parse_formula(tex);
  if (!parsed.ok()) {
    state.SkipWithError(parsed.error().message.c_str());
    return;
  }
  for (auto _ : state) {
    const morvel::LayoutBox box = morvel::layout_expression(*parsed, morvel::LayoutOptions{});
    if (!with_display) {
      benchmark::DoNotOptimize(box.width);
      continue;
    }
    std::vector<morvel::DisplayItem> items;
    morvel::FontNameCache names;
    morvel::to_display_list(box, items, names, 0, box.height, 1);
    benchmark::DoNotOptimize(items.data());
  }
  state.SetComplexityN(state.range(0));
}

void BM_Matrix(benchmark::State& state) { lay_out(state, matrix(static_cast<int>(state.range(0)))); }
void BM_MatrixLayoutOnly(benchmark::State& state) { lay_out(state, matrix(static_cast<int>(state.range(0))), false); }
void BM_ExtensibleArrowsLayoutOnly(benchmark::State& state) {
  lay_out(state, arrows(static_cast<int>(state.range(0))), false);
}
void BM_LeftRightNest(benchmark::State& state) { lay_out(state, nest(static_cast<int>(state.range(0)))); }
void BM_ExtensibleArrows(benchmark::State& state) { lay_out(state, arrows(static_cast<int>(state.range(0)))); }

// Cells grow as n squared: 5, 10, 20 give 25, 100, 400 cells.
BENCHMARK(BM_Matrix)->Arg(5)->Arg(10)->Arg(15)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatrixLayoutOnly)->Arg(5)->Arg(10)->Arg(15)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LeftRightNest)->DenseRange(2, 10, 4)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtensibleArrowsLayoutOnly)->Arg(10)->Arg(25)->Arg(50)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtensibleArrows)->Arg(10)->Arg(25)->Arg(50)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
